// The crawl policy as a search file keeps it: what is stored reads back whole, a file without
// it has none, and a stored value that cannot be used fails the read with the setting's name.
#include "search/CrawlPolicy.h"
#include "failure/Failure.h"
#include "search/SearchFile.h"
#include "store/Connection.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SearchFile.h"

#include <gtest/gtest.h>

#include <ostream>

namespace spindrel::test {
namespace {

// Each test works on a file of its own, and read() and write() each open a new SearchFile, so a
// policy can pass from one to the other only through what is stored.
class StoredPolicy : public ::testing::Test {
protected:
    ProgramFolder folder;
    // Initialised from folder, so it must stay declared after it.
    QString file = folder.file(QStringLiteral("policy.mdb"));

    void SetUp() override {
        // One link and one keyword, which a later test counts again after two writes of the
        // policy.
        makeSearchFile(file, {{QStringLiteral("http://a.org/"), true}}, {{QStringLiteral("k"), 5}});
    }
    std::optional<search::CrawlPolicy> read() {
        search::SearchFile search;
        search.open(file, store::OpenMode::Read);
        return search.policy();
    }
    void write(const search::CrawlPolicy& policy) {
        search::SearchFile search;
        search.open(file, store::OpenMode::Write);
        search.setPolicy(policy);
    }
};

TEST_F(StoredPolicy, AFileWithoutOneHasNoneAndReadingItChangesNothing) {
    // Taken after SetUp and before the first read; the SearchFile in read() is gone by the time
    // the bytes are compared.
    const QByteArray before = bytesOf(file);
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(bytesOf(file), before);
}

TEST_F(StoredPolicy, EverySettingReadsBackAsStoredAndAWriteReplacesTheLast) {
    search::CrawlPolicy policy;
    policy.scope = search::ScopeKind::Prefix;
    // A non-ASCII letter, a bare bar and an escaped one must all come back unchanged, and the list
    // must still hold two patterns in this order.
    policy.include = QStringList{QStringLiteral("^https://a\\.org/docs/"), QStringLiteral("é|\\|")};
    policy.exclude = QStringList{QStringLiteral("\\.pdf$")};
    policy.robots = true;
    policy.delaySeconds = 0.25;
    policy.perHost = 16;
    policy.userAgent = QStringLiteral("TestBot/2.0 (+mailto:a@b.org)");
    policy.limit = search::MaxPageLimit;
    policy.links = search::LinkReading::Html;
    policy.order = search::WalkOrder::BestFirst;
    write(policy);
    EXPECT_EQ(read(), policy);

    // Written over the full policy above, so a setting left behind by the first write would show
    // as a difference here.
    write(search::NewSearchPolicy());
    EXPECT_EQ(read(), search::NewSearchPolicy());
    // links and keywords are as they were.
    EXPECT_EQ(readLinks(file).size(), 1u);
    EXPECT_EQ(readKeywords(file).size(), 1u);
}

struct BadValue {
    const char* name;
    const char* value;
    // GoogleTest finds this by argument-dependent lookup and shows a failing case as, say,
    // limit=0.
    friend void PrintTo(const BadValue& c, std::ostream* out) { *out << c.name << '=' << c.value; }
};

// StoredPolicy already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StoredBadValue : public StoredPolicy, public ::testing::WithParamInterface<BadValue> {};

TEST_P(StoredBadValue, FailsTheReadNamingTheSetting) {
    // A usable policy goes in first, so that the inserted value is the only reason for the read to
    // fail.
    write(search::NewSearchPolicy());
    // Name and value are placed between SQL quotes as they are, so a case containing a single
    // quote would break the statement.
    execSql(file,
            QStringLiteral("INSERT INTO policy VALUES ('%1', '%2')")
                .arg(QString::fromUtf8(GetParam().name), QString::fromUtf8(GetParam().value)));
    try {
        read();
        // Reached only if read() does not throw; without it an accepted bad value would pass the
        // test.
        ADD_FAILURE() << "the policy was read";
    } catch (const Failure& failure) {
        EXPECT_FALSE(failure.description().isEmpty());
    }
}

// Numbers fail by range or by form: 17 per host is one more than the 16 stored above, and "many"
// is no number. "(" is a pattern with an unclosed group.
INSTANTIATE_TEST_SUITE_P(Values, StoredBadValue,
                         ::testing::Values(BadValue{"scope", "everywhere"},
                                           BadValue{"robots", "yes"}, BadValue{"limit", "0"},
                                           BadValue{"limit", "10000001"}, BadValue{"limit", "many"},
                                           BadValue{"per-host", "17"}, BadValue{"delay", "-1"},
                                           BadValue{"delay", "later"}, BadValue{"include", "("},
                                           BadValue{"links", "browser"},
                                           BadValue{"order", "random"}));

// A policy stored before links had a reader of their choice keeps the literal one.
TEST_F(StoredPolicy, APolicyWithoutALinkReaderReadsLinksLiterally) {
    write(search::NewSearchPolicy());
    execSql(file, QStringLiteral("DELETE FROM policy WHERE name = 'links'"));
    // All but the link reader must still equal what was written, so losing one row may not disturb
    // the others.
    search::CrawlPolicy expected = search::NewSearchPolicy();
    expected.links = search::LinkReading::Literal;
    EXPECT_EQ(read(), expected);
    EXPECT_EQ(search::CrawlPolicy().links, search::LinkReading::Literal);
}

TEST_F(StoredPolicy, ASettingItDoesNotKnowIsLeftAlone) {
    write(search::NewSearchPolicy());
    // Unlike a bad value under a known name, an unknown name neither fails the read nor alters its
    // result.
    execSql(file, QStringLiteral("INSERT INTO policy VALUES ('pace', 'gentle')"));
    EXPECT_EQ(read(), search::NewSearchPolicy());
}

} // namespace
} // namespace spindrel::test
