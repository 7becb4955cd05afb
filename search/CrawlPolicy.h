#pragma once

#include "store/PolicyTable.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace spindrel::search {

// Which links a crawl keeps, before the include and exclude patterns narrow it further.
enum class ScopeKind {
    Any,    // every link
    Hosts,  // links to the hosts of the starting URLs
    Domain, // links within the registrable domains of the starting URLs
    Prefix, // links within the folder of one of the starting URLs (see Scope)
};

// How a visited page's links are read.
enum class LinkReading {
    Literal, // the anchors written "<a href=" with a quoted value, as the program always read them
    Html,    // every <a> and <area> element's href, as a browser reads the page, with anchor text
};

// Which unvisited link a run visits next.
enum class WalkOrder {
    Table,     // the first in the order stored: the starting links, then the links as found
    BestFirst, // the one whose estimated promise is highest; equal ones in the order stored
};

inline constexpr std::int32_t DefaultPageLimit = 1001;
inline constexpr std::int32_t MaxPageLimit = 10'000'000;
inline constexpr int DefaultPerHost = 6;
inline constexpr int MaxPerHost = 16;
// The longest pause a policy may ask for between two requests to one host, in seconds.
inline constexpr double MaxDelaySeconds = 3600.0;

// How a search is crawled, as its file keeps it. A file without a policy is crawled as the
// default-made value says: every link, no robots.txt, no delay, 1001 pages a run, links read
// literally, in table order.
struct CrawlPolicy {
    ScopeKind scope = ScopeKind::Any;
    QStringList include; // a link is kept only when it matches one of them (none: all)
    QStringList exclude; // a link that matches one of them is not kept
    bool robots = false;
    double delaySeconds = 0.0; // least time between the starts of two requests to one host
    int perHost = DefaultPerHost;
    QString userAgent; // empty: the program's own
    std::int32_t limit = DefaultPageLimit;
    LinkReading links = LinkReading::Literal;
    WalkOrder order = WalkOrder::Table;

    bool operator==(const CrawlPolicy&) const = default;
};

// What `new` gives a search unless told otherwise: it stays on the starting URLs' hosts, obeys
// robots.txt, reads links as a browser does and visits the most promising link first.
CrawlPolicy NewSearchPolicy();

QString ScopeName(ScopeKind scope);
std::optional<ScopeKind> ScopeFromName(const QString& name);
QString LinkReadingName(LinkReading reading);
std::optional<LinkReading> LinkReadingFromName(const QString& name);
QString OrderName(WalkOrder order);
std::optional<WalkOrder> OrderFromName(const QString& name);

// Whether a policy's include and exclude patterns are checked along with its other settings.
// A stored pattern may be one that this program no longer takes (it matched patterns with a
// backtracking engine once); set reads such a policy unchecked in order to replace it.
enum class PatternCheck { Checked, Unchecked };

// A pattern of the policy that cannot be used: the setting that holds it ("include" or
// "exclude") and why.
struct PatternFault {
    QString setting;
    QString problem;
};
std::optional<PatternFault> PatternsFault(const CrawlPolicy& policy);

// Why the policy cannot be used (a limit, a per-host count or a delay out of range, a pattern
// that is not a regular expression or that cannot be matched in linear time), or nothing when it
// can.
std::optional<QString> PolicyProblem(const CrawlPolicy& policy,
                                     PatternCheck patterns = PatternCheck::Checked);

// The policy as its table stores it, and back. Reading fails with a Failure that names
// the setting when a stored value cannot be read or is out of range, and a stored pattern that
// cannot be used together with the set command that replaces it; a setting it does not know is
// left alone.
store::PolicyRows PolicyToRows(const CrawlPolicy& policy);
CrawlPolicy PolicyFromRows(const store::PolicyRows& rows,
                           PatternCheck patterns = PatternCheck::Checked);

} // namespace spindrel::search
