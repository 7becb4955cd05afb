/*
 * Builds, changes and reads back search databases through plain SQLite calls, and turns a failure
 * to open, prepare or insert into a std::runtime_error that fails the test. Each public function
 * that runs SQL opens its own connection and closes it on return, so nothing is kept between calls
 * and the program can use the same file in between. makeSearchFile lays down the template first
 * and adds the rows after it; the table readers go by rowid, which for freshly added rows is the
 * order of insertion.
 */
#include "tests/support/SearchFile.h"

#include "store/SqliteHandles.h"

#include <QFile>
#include <QStringList>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace spindrel::test {

namespace {

using Db = store::DatabaseHandle;
using Statement = store::StatementHandle;

// SQLITE_OPEN_CREATE is left out, so a missing file is an error and not a new empty database.
Db openDb(const QString& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // The handle takes the connection before rc is checked: SQLite usually hands one back even
    // when opening fails, and it has to be closed then too.
    Db db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open " + path.toStdString());
    // While another connection holds the file's lock, calls retry for up to 5000 ms before they
    // fail with SQLITE_BUSY.
    sqlite3_busy_timeout(raw, 5000);
    return db;
}

// The statement must be finished before its connection closes; callers get that order by declaring
// it after the Db.
Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(db));
    return Statement(raw);
}

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The text belongs to SQLite, so it is copied before sqlite3_free; a null error cannot be
        // made into a string.
        std::string message = error ? error : "failed";
        sqlite3_free(error);
        throw std::runtime_error(sql + ": " + message);
    }
}

void bindText(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, since utf8 is gone when this function
    // returns and the statement runs later.
    sqlite3_bind_text(statement, index, utf8.constData(), static_cast<int>(utf8.size()),
                      SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* statement, int index) {
    // The text is fetched before its byte count, so that the count is for the UTF-8 form. NULL
    // gives a null pointer and 0 bytes, hence an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return QString::fromUtf8(text ? text : "", sqlite3_column_bytes(statement, index));
}

} // namespace

void addLinks(const QString& path, const std::vector<LinkRow>& links) {
    Db db = openDb(path);
    // One transaction saves a commit for each row. If a row throws, the connection closes without
    // COMMIT and SQLite rolls all the rows back.
    exec(db.get(), "BEGIN");
    Statement insert = prepare(
        db.get(), "INSERT INTO links (URL, starting, relevance, searched) VALUES (?, ?, ?, ?)");
    for (const LinkRow& row : links) {
        bindText(insert.get(), 1, row.url);
        sqlite3_bind_int(insert.get(), 2, row.starting ? 1 : 0);
        sqlite3_bind_int(insert.get(), 3, row.relevance);
        bindText(insert.get(), 4, row.searched);
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            throw std::runtime_error("cannot add link " + row.url.toStdString());
        // A stepped statement takes new bindings only after a reset.
        sqlite3_reset(insert.get());
    }
    exec(db.get(), "COMMIT");
}

void makeSearchFile(const QString& path, const std::vector<LinkRow>& links,
                    const std::vector<KeywordRow>& keywords) {
    // QFile::copy refuses to overwrite, so an earlier file has to go first.
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(SPINDREL_TEMPLATE_FILE), path))
        throw std::runtime_error("cannot copy the template to " + path.toStdString());
    // The copy takes over the template's permissions; with a read-only template the inserts below
    // would fail.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    addLinks(path, links);
    Db db = openDb(path);
    Statement insert =
        prepare(db.get(), "INSERT INTO keywords (keyword, importance) VALUES (?, ?)");
    for (const KeywordRow& row : keywords) {
        bindText(insert.get(), 1, row.keyword);
        sqlite3_bind_int(insert.get(), 2, row.importance);
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            throw std::runtime_error("cannot add keyword");
        sqlite3_reset(insert.get());
    }
}

std::vector<LinkRow> readLinks(const QString& path) {
    Db db = openDb(path);
    Statement select =
        prepare(db.get(), "SELECT URL, starting, relevance, searched FROM links ORDER BY rowid");
    std::vector<LinkRow> rows;
    while (sqlite3_step(select.get()) == SQLITE_ROW)
        rows.push_back({columnText(select.get(), 0), sqlite3_column_int(select.get(), 1) != 0,
                        sqlite3_column_int(select.get(), 2), columnText(select.get(), 3)});
    return rows;
}

std::vector<KeywordRow> readKeywords(const QString& path) {
    Db db = openDb(path);
    Statement select = prepare(db.get(), "SELECT keyword, importance FROM keywords ORDER BY rowid");
    std::vector<KeywordRow> rows;
    while (sqlite3_step(select.get()) == SQLITE_ROW)
        rows.push_back({columnText(select.get(), 0), sqlite3_column_int(select.get(), 1)});
    return rows;
}

std::vector<VisitRow> readVisits(const QString& path) {
    Db db = openDb(path);
    std::vector<VisitRow> rows;
    Statement exists = prepare(
        db.get(), "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'visits'");
    if (sqlite3_step(exists.get()) != SQLITE_ROW || sqlite3_column_int(exists.get(), 0) == 0)
        return rows;
    // counts is a JSON array of objects: [{"keyword":"a","count":2},{"keyword":"b","count":1}]
    // comes out as "a=2,b=1". An empty array gives NULL, read as empty text.
    Statement select = prepare(
        db.get(), "SELECT URL, visited, final_url, status, content_type, bytes, outcome, title, "
                  "relevance, (SELECT group_concat(json_extract(value, '$.keyword') || '=' || "
                  "json_extract(value, '$.count'), ',') FROM json_each(counts)) "
                  "FROM visits ORDER BY rowid");
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        VisitRow row;
        row.url = columnText(select.get(), 0);
        row.visited = columnText(select.get(), 1);
        row.finalUrl = columnText(select.get(), 2);
        row.status = sqlite3_column_int(select.get(), 3);
        row.contentType = columnText(select.get(), 4);
        row.bytes = sqlite3_column_int64(select.get(), 5);
        row.outcome = columnText(select.get(), 6);
        row.title = columnText(select.get(), 7);
        // The type is asked before the value is read, as SQLite leaves it undefined after a
        // conversion. A NULL relevance reads as 0, so only hasRelevance tells it from a stored 0.
        row.hasRelevance = sqlite3_column_type(select.get(), 8) != SQLITE_NULL;
        row.relevance = sqlite3_column_int(select.get(), 8);
        row.counts = columnText(select.get(), 9);
        rows.push_back(std::move(row));
    }
    return rows;
}

void execSql(const QString& path, const QString& sql) {
    Db db = openDb(path);
    exec(db.get(), sql.toStdString());
}

std::vector<std::vector<QString>> queryRows(const QString& path, const char* sql) {
    Db db = openDb(path);
    Statement select = prepare(db.get(), sql);
    std::vector<std::vector<QString>> rows;
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        std::vector<QString>& row = rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(select.get()); ++i)
            row.push_back(columnText(select.get(), i));
    }
    return rows;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString integrityCheck(const QString& path) {
    Db db = openDb(path);
    Statement check = prepare(db.get(), "PRAGMA integrity_check");
    QStringList lines;
    while (sqlite3_step(check.get()) == SQLITE_ROW)
        lines << columnText(check.get(), 0);
    // A damaged file can give a row for each problem found, so the result may have several lines.
    return lines.join(u'\n');
}

void PrintTo(const LinkRow& row, std::ostream* out) {
    *out << row.url.toStdString() << " starting=" << row.starting << " relevance=" << row.relevance
         << " searched=" << row.searched.toStdString();
}

void PrintTo(const KeywordRow& row, std::ostream* out) {
    *out << row.keyword.toStdString() << ":" << row.importance;
}

} // namespace spindrel::test
