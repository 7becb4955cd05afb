// The store on arbitrary bytes written as a search file in a temporary program folder: the file
// is opened as the program opens a search, its keywords are read as the crawl reads them, its
// links walked as the crawl walks them, and the report's queries are run, the visit records
// with them.
//
// Checked: each step either fails with the store's Failure or gives a result (and never
// crashes), and the file is byte for byte as it was after all of them: reading a search never
// changes it.
#include "failure/Failure.h"
#include "search/ReportQuery.h"
#include "store/Connection.h"
#include "store/Dates.h"
#include "store/Recordset.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <new>

using namespace spindrel;
using namespace spindrel::fuzz;

namespace {

const QString& ProgramFolder() {
    static QTemporaryDir folder;
    static const QString path = folder.path();
    return path;
}

QString SearchPath() {
    return QDir(ProgramFolder()).filePath(QStringLiteral("fuzz.mdb"));
}

// Runs one step of the program's reading: a Failure, or memory running out, is a clean end.
template <typename Step> bool Try(Step&& step) {
    try {
        step();
        return true;
    } catch (const Failure& failure) {
        Check(failure.description().size() > 0, [&] {
            return QStringLiteral("a failure %1 without a description").arg(failure.code());
        });
    } catch (const std::bad_alloc&) {
    }
    return false;
}

// Every field of every row, from the first to the end.
void Walk(store::Recordset& rows, std::initializer_list<const char*> fields) {
    for (int guard = 0; !rows.Eof(); ++guard) {
        for (const char* field : fields)
            Try([&] { rows.Fields(QLatin1StringView(field)); });
        if (!Try([&] { rows.MoveNext(); }))
            return;
        Check(guard < 1000000, [] { return QStringLiteral("the walk does not end"); });
    }
}

void ReadSearch(const QString& path) {
    auto connection = std::make_shared<store::Connection>();
    connection->ConnectionTimeout = search::SearchFile::LockWaitSeconds;
    if (!Try([&] { connection->Open(path); }))
        return;
    {
        store::Recordset keywords;
        if (Try([&] { keywords.Open(store::Query::Keywords, connection); }))
            Walk(keywords, {"keyword", "importance"});
    }
    store::Recordset links;
    if (!Try([&] { links.Open(store::Query::Links, connection); }))
        return;
    Try([&] { links.MoveFirst(); });
    Walk(links, {"URL", "starting", "relevance", "searched"});
    // The crawl's step over visited links.
    Try([&] {
        links.MoveFirst();
        while (!links.Eof()) {
            links.MoveToNextEqual(QStringLiteral("searched"), store::NeverSearched());
            if (!links.Eof())
                links.MoveNext();
        }
    });
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("the search file is gone"));
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = SearchPath();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            Fail(QStringLiteral("the search file cannot be written"));
    }

    ReadSearch(path);
    Try([&] { search::ReadReportRows(path); });
    // The command line's report reads the visit records too, and its counts.
    Try([&] {
        search::ReportReader report(path, store::ReportChoice{true, 3});
        report.relevanceCounts();
        report.visitOutcomes();
        report.forEachVisitUrl([](const QString&) {});
        report.forEachPage([](const store::ReportLine&) {});
        report.forEachFailedVisit([](const store::VisitRecord&) {});
    });

    const QByteArray after = Contents(path);
    Check(after == bytes, [&] {
        qsizetype at = 0;
        while (at < std::min(after.size(), bytes.size()) && after[at] == bytes[at])
            ++at;
        return QStringLiteral("reading the search changed its file (%1 bytes, now %2; first "
                              "difference at byte %3)")
            .arg(QString::number(bytes.size()), QString::number(after.size()), QString::number(at));
    });
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1StringView(suffix));
    return 0;
}
