#pragma once

#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"
#include "windows/ReportWindow.h"

#include <QByteArray>
#include <QFile>
#include <QListWidget>
#include <QString>

#include <vector>

namespace spindrel::test {

// A stamp of a link that the crawl has already visited, so that a run leaves it alone.
inline const QString VisitedText = QStringLiteral("2024-05-01 10:00:00");

inline LinkRow visited(const QString& url, int relevance) {
    return LinkRow{url, false, relevance, VisitedText};
}

inline std::vector<QString> itemsOf(const ReportWindow& report) {
    std::vector<QString> items;
    for (int row = 0; row < report.lstReport->count(); ++row)
        items.push_back(report.lstReport->item(row)->text());
    return items;
}

// Puts a prepared search in the WAL journal that the program keeps its searches in, as any
// earlier save or run has left it, so that a byte comparison shows what the report itself
// writes.
inline void keepInWalJournal(const QString& path) {
    execSql(path, QStringLiteral("PRAGMA journal_mode=WAL"));
}

} // namespace spindrel::test
