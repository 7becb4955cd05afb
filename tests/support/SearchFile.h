#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>
#include <vector>

namespace spindrel::test {

// Rows of a search database as stored, written and read with SQLite directly so that tests do
// not depend on the program's own database layer.
struct LinkRow {
    QString url;
    bool starting = false;
    int relevance = 0;
    QString searched = QStringLiteral("1900-01-01 00:00:00");
    bool operator==(const LinkRow&) const = default;
};

struct KeywordRow {
    QString keyword;
    int importance = 5;
    bool operator==(const KeywordRow&) const = default;
};

// How a failed expectation shows them.
void PrintTo(const LinkRow& row, std::ostream* out);
void PrintTo(const KeywordRow& row, std::ostream* out);

// The stored text of a link that has not been visited.
inline const QString NeverSearchedText = QStringLiteral("1900-01-01 00:00:00");

// Copies template.mdb to path and adds the rows, in order.
void makeSearchFile(const QString& path, const std::vector<LinkRow>& links,
                    const std::vector<KeywordRow>& keywords);
// Adds many unvisited or visited links quickly, in one transaction.
void addLinks(const QString& path, const std::vector<LinkRow>& links);

std::vector<LinkRow> readLinks(const QString& path);       // in rowid order
std::vector<KeywordRow> readKeywords(const QString& path); // in rowid order

// A visit record as stored in the table visits; counts as "keyword=count" joined by ",".
struct VisitRow {
    QString url;
    QString visited;
    QString finalUrl;
    int status = 0;
    QString contentType;
    qint64 bytes = 0;
    QString outcome;
    QString title;
    bool hasRelevance = false;
    int relevance = 0;
    QString counts;
};
// The records in rowid order; none when the file has no table visits.
std::vector<VisitRow> readVisits(const QString& path);

// Runs one statement against the file (for tests that break a file on purpose).
void execSql(const QString& path, const QString& sql);

// The rows a query gives, each column's value as text (an empty string for NULL).
std::vector<std::vector<QString>> queryRows(const QString& path, const char* sql);

// The file's bytes, or an empty array for a file that does not exist.
QByteArray bytesOf(const QString& path);

// What SQLite's own check of the whole file says: "ok" for a sound file.
QString integrityCheck(const QString& path);

} // namespace spindrel::test
