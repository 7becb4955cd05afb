// Which links a scope keeps, as a table of cases: the four kinds over starting URLs on several
// hosts, registrable domains from the public suffix list, and include and exclude patterns.
#include "crawl/Scope.h"

#include <gtest/gtest.h>

#include <ostream>

namespace spindrel::test {
namespace {

// One row of the table: a policy and its starting URLs, one link, and whether the scope admits
// that link. The name also becomes the last part of the test's name, so it has to be unique and
// made of letters, digits or underscores, or GoogleTest refuses it.
struct ScopeCase {
    const char* name;
    search::ScopeKind kind;
    std::vector<QString> starting;
    // Empty means no restriction beyond the kind. With several patterns one match suffices: a link
    // ending in .pdf is kept although "^https:" does not match it.
    QStringList include;
    // A match here drops the link even if an include pattern matches too. A link that matches
    // nothing here gains nothing by it and must still satisfy the kind.
    QStringList exclude;
    // Read as UTF-8, which the cases with letters beyond ASCII rely on. There é is two bytes yet
    // one letter, so "/caf.$" matches only if the pattern works on characters.
    const char* url;
    bool kept;
    // GoogleTest names the case instead of dumping its bytes.
    friend void PrintTo(const ScopeCase& c, std::ostream* out) { *out << c.name; }
};

class ScopeCases : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(ScopeCases, KeepsExactlyTheLinksWithinIt) {
    const ScopeCase& c = GetParam();
    search::CrawlPolicy policy;
    policy.scope = c.kind;
    policy.include = c.include;
    policy.exclude = c.exclude;
    // Built from the finished policy, so the kind and both pattern lists are set before this line.
    const crawl::Scope scope(policy, c.starting);
    EXPECT_EQ(scope.admits(QString::fromUtf8(c.url)), c.kept) << c.url;
}

using K = search::ScopeKind;
// Two starts that differ in scheme, letter case and port, so that cases can match through either
// one. Their registrable domains are example.co.uk and example.org, and the first one's folder is
// /shop/. Changing a URL here changes what many of the cases below mean.
const std::vector<QString> Shop{QStringLiteral("http://www.example.co.uk/shop/index.html"),
                                QStringLiteral("https://Docs.Example.org:8443/")};

INSTANTIATE_TEST_SUITE_P(
    Links, ScopeCases,
    ::testing::Values(
        ScopeCase{"AnyKeepsAnotherSite", K::Any, Shop, {}, {}, "http://elsewhere.net/", true},
        ScopeCase{
            "HostsKeepsTheSameHost", K::Hosts, Shop, {}, {}, "https://www.example.co.uk/x", true},
        ScopeCase{"HostsIgnoresLetterCaseAndPort",
                  K::Hosts,
                  Shop,
                  {},
                  {},
                  "http://docs.example.ORG/a",
                  true},
        ScopeCase{"HostsKeepsAnInternationalisedHostInEitherForm",
                  K::Hosts,
                  {QStringLiteral("http://B\u00dccher.example/")},
                  {},
                  {},
                  "http://xn--bcher-kva.example/a",
                  true},
        ScopeCase{"HostsKeepsAnAddressWrittenShort",
                  K::Hosts,
                  {QStringLiteral("http://127.0.0.1:8000/")},
                  {},
                  {},
                  "http://127.1/",
                  true},
        ScopeCase{"HostsLeavesOutALinkWithABadPort",
                  K::Hosts,
                  {QStringLiteral("http://127.0.0.1:8000/")},
                  {},
                  {},
                  "http://127.0.0.1:65536/",
                  false},
        ScopeCase{"HostsLeavesOutASubdomain",
                  K::Hosts,
                  Shop,
                  {},
                  {},
                  "http://shop.www.example.co.uk/",
                  false},
        ScopeCase{"HostsLeavesOutAnotherHost",
                  K::Hosts,
                  Shop,
                  {},
                  {},
                  "http://shop.example.co.uk/",
                  false},
        ScopeCase{"HostsLeavesOutAHostThatOnlyEndsLikeIt",
                  K::Hosts,
                  Shop,
                  {},
                  {},
                  "http://badwww.example.co.uk/",
                  false},
        ScopeCase{
            "DomainKeepsASiblingHost", K::Domain, Shop, {}, {}, "http://shop.example.co.uk/", true},
        ScopeCase{"DomainKeepsTheBareDomain", K::Domain, Shop, {}, {}, "http://example.org/", true},
        ScopeCase{"DomainLeavesOutAnotherDomainUnderTheSameSuffix",
                  K::Domain,
                  Shop,
                  {},
                  {},
                  "http://other.co.uk/",
                  false},
        ScopeCase{"DomainLeavesOutANameThatOnlyEndsLikeIt",
                  K::Domain,
                  Shop,
                  {},
                  {},
                  "http://notexample.org/",
                  false},
        ScopeCase{"DomainOfAnAddressIsTheAddress",
                  K::Domain,
                  {QStringLiteral("http://127.0.0.1:8000/")},
                  {},
                  {},
                  "http://127.0.0.2/",
                  false},
        ScopeCase{"PrefixKeepsWhatBeginsWithIt",
                  K::Prefix,
                  Shop,
                  {},
                  {},
                  "http://www.example.co.uk/shop/index.html?page=2",
                  true},
        ScopeCase{"PrefixLeavesOutTheRestOfTheHost",
                  K::Prefix,
                  Shop,
                  {},
                  {},
                  "http://www.example.co.uk/blog/",
                  false},
        ScopeCase{"PrefixOfABareHostLeavesOutALongerHost",
                  K::Prefix,
                  {QStringLiteral("http://docs.example.org")},
                  {},
                  {},
                  "http://docs.example.org.evil.net/",
                  false},
        ScopeCase{"PrefixOfABareHostWithAQueryIsTheRoot",
                  K::Prefix,
                  {QStringLiteral("http://docs.example.org?go=/a/b")},
                  {},
                  {},
                  "http://docs.example.org/c/d.html",
                  true},
        ScopeCase{"PrefixLeavesTheFragmentOut",
                  K::Prefix,
                  {QStringLiteral("http://docs.example.org/a/b.html#part/two")},
                  {},
                  {},
                  "http://docs.example.org/a/c.html",
                  true},
        ScopeCase{"IncludeKeepsAMatch",
                  K::Any,
                  Shop,
                  {QStringLiteral("/shop/")},
                  {},
                  "http://x.net/shop/a",
                  true},
        ScopeCase{"IncludeLeavesOutTheRest",
                  K::Any,
                  Shop,
                  {QStringLiteral("/shop/")},
                  {},
                  "http://x.net/blog/a",
                  false},
        ScopeCase{"AnyIncludeKeeps",
                  K::Any,
                  Shop,
                  {QStringLiteral("^https:"), QStringLiteral("\\.pdf$")},
                  {},
                  "http://x.net/a.pdf",
                  true},
        ScopeCase{"APatternMatchesLettersBeyondAscii",
                  K::Any,
                  Shop,
                  {QStringLiteral("/caf\u00e9/")},
                  {},
                  "http://x.net/caf\u00e9/menu",
                  true},
        ScopeCase{"ADotMatchesOneLetterBeyondAscii",
                  K::Any,
                  Shop,
                  {QStringLiteral("/caf.$")},
                  {},
                  "http://x.net/caf\u00e9",
                  true},
        ScopeCase{"ExcludeWinsOverInclude",
                  K::Any,
                  Shop,
                  {QStringLiteral("x\\.net")},
                  {QStringLiteral("\\?")},
                  "http://x.net/a?b",
                  false},
        ScopeCase{"ExcludeDoesNotWidenTheScope",
                  K::Hosts,
                  Shop,
                  {},
                  {QStringLiteral("nothing")},
                  "http://elsewhere.net/",
                  false}),
    [](const ::testing::TestParamInfo<ScopeCase>& info) { return std::string(info.param.name); });

// The registrable domain is the public suffix plus one label before it. With the suffix co.uk that
// gives example.co.uk; taking the last two labels would give co.uk and join unrelated sites.
TEST(RegistrableDomain, ComesFromThePublicSuffixList) {
    EXPECT_EQ(crawl::RegistrableDomain(QStringLiteral("www.example.co.uk")),
              QStringLiteral("example.co.uk"));
    // The suffix com is a single label, so both a and b are dropped.
    EXPECT_EQ(crawl::RegistrableDomain(QStringLiteral("a.b.example.com")),
              QStringLiteral("example.com"));
    // A private suffix of the list: each user's site is a domain of its own.
    EXPECT_EQ(crawl::RegistrableDomain(QStringLiteral("alice.github.io")),
              QStringLiteral("alice.github.io"));
    // A name of one label has nothing before a suffix and comes back whole, not empty.
    EXPECT_EQ(crawl::RegistrableDomain(QStringLiteral("localhost")), QStringLiteral("localhost"));
}

} // namespace
} // namespace spindrel::test
