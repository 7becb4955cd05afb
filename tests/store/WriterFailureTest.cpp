// A writer that cannot store says why in the user's terms, and leaves nothing behind: a disk
// that is full, a folder that allows no new files. A run takes its search for itself.
#include "tests/store/StoreFixture.h"
#include "tests/support/FileRights.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <ostream>

namespace spindrel::test {
namespace {

void makeSearch(const QString& file, bool wal) {
    makeSearchFile(file, {{QStringLiteral("http://host/a.html"), true}},
                   {{QStringLiteral("loom"), 5}});
    if (wal)
        execSql(file, QStringLiteral("PRAGMA journal_mode=WAL"));
}

// Opens file as a run does and stores one visit's stamp and relevance with one found link,
// in a transaction; gives the failure's description, or an empty text when it was stored.
QString storeAVisit(const QString& file) {
    try {
        const auto connection = openAs(store::OpenMode::Run, file);
        store::Recordset links;
        links.Open(store::Query::Links, connection);
        connection->BeginTrans();
        links.Collect(QStringLiteral("searched"), QDateTime::currentDateTime());
        links.Collect(QStringLiteral("relevance"), 4);
        links.AddNew();
        links.Collect(QStringLiteral("URL"),
                      QString(QStringLiteral("http://host/") + QString(3000, u'b') + u'/'));
        links.Collect(QStringLiteral("relevance"), 0);
        links.Collect(QStringLiteral("starting"), false);
        links.Collect(QStringLiteral("searched"), store::NeverSearched());
        links.Update();
        connection->CommitTrans();
        return {};
    } catch (const Failure& failure) {
        return failure.description();
    }
}

class WriterFailure : public ::testing::TestWithParam<Journal> {};

TEST_P(WriterFailure, AFullDiskIsNamedAndLeavesNothingBehind) {
    const SmallDisk disk(256 * 1024);
    if (!disk.available())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QString file = disk.file(QStringLiteral("s.mdb"));
    makeSearch(file, GetParam().wal);
    disk.fill();
    const QByteArray before = bytesOf(file);
    const QStringList listed = folderEntries(QFileInfo(file).absolutePath());

    const QString why = storeAVisit(file);

    EXPECT_TRUE(why.contains(QStringLiteral("the disk is full"))) << why.toStdString();
    EXPECT_TRUE(why.contains(file)) << why.toStdString();
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(folderEntries(QFileInfo(file).absolutePath()), listed);
}

TEST_P(WriterFailure, AFolderThatAllowsNoNewFilesIsNamed) {
    ProgramFolder folder;
    const QString closed = folder.file(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkdir(closed));
    const QString file = closed + QStringLiteral("/s.mdb");
    makeSearch(file, GetParam().wal);
    const QByteArray before = bytesOf(file);
    const QStringList listed = folderEntries(closed);
    ASSERT_TRUE(QFile::setPermissions(closed, QFile::ReadOwner | QFile::ExeOwner));
    const AtExit reopen{[&] {
        QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }};
    const ObeyFilePermissions obey;
    if (!obey.obeyed())
        GTEST_SKIP() << "this process may make files in any folder";

    const QString why = storeAVisit(file);

    EXPECT_TRUE(
        why.contains(QStringLiteral("the folder \"%1\" does not allow new files").arg(closed)))
        << why.toStdString();
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(folderEntries(closed), listed);
}

TEST_P(WriterFailure, ARunTakesItsSearchForItselfWhileOtherUsersStillOpenIt) {
    ProgramFolder folder;
    const QString file = folder.file(QStringLiteral("s.mdb"));
    makeSearch(file, GetParam().wal);
    {
        const auto run = openAs(store::OpenMode::Run, file);
        const Failure second = failureOf([&] { openAs(store::OpenMode::Run, file); });
        EXPECT_TRUE(second.description().contains(
            QStringLiteral("another run of this search is in progress")))
            << second.what();
        // Neither a reader nor a writer that is no run is refused.
        EXPECT_TRUE(openAs(store::OpenMode::Read, file)->isOpen());
        EXPECT_TRUE(openAs(store::OpenMode::Write, file)->isOpen());
    }
    // Given back with the connection.
    EXPECT_EQ(storeAVisit(file), QString());
    EXPECT_EQ(readLinks(file).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Journals, WriterFailure,
                         ::testing::Values(Journal{"rollback", false}, Journal{"WAL", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace spindrel::test
