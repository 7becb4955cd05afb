/*
 * Translates a crawl policy between its struct and the name/value rows of the policy table, and
 * checks that its values can be used. Writing and reading share the setting names and the
 * enum-to-name functions, so a value written by PolicyToRows is recognised by PolicyFromRows.
 * Reading first parses the rows one by one, then applies the range checks of PolicyProblem to the
 * finished struct, and looks at the patterns last and only on request. The checks hand back a
 * problem text, while reading turns a problem into a Failure.
 */
#include "search/CrawlPolicy.h"

#include "failure/Failure.h"
#include "search/UrlPatterns.h"

#include <cmath>
#include <utility>

namespace spindrel::search {

namespace {

// The names of the settings in the policy table.
const QString ScopeSetting = QStringLiteral("scope");
// Include and exclude may fill several rows, one per pattern; each other setting is written as one
// row.
const QString IncludeSetting = QStringLiteral("include");
const QString ExcludeSetting = QStringLiteral("exclude");
const QString RobotsSetting = QStringLiteral("robots");
const QString DelaySetting = QStringLiteral("delay");
const QString PerHostSetting = QStringLiteral("per-host");
const QString UserAgentSetting = QStringLiteral("user-agent");
const QString LimitSetting = QStringLiteral("limit");
const QString LinksSetting = QStringLiteral("links");
const QString OrderSetting = QStringLiteral("order");

// Never returns, so callers may use the parsed value right after the call without a second test.
[[noreturn]] void unreadable(const QString& name, const QString& value, const QString& why) {
    // The three texts go in through one arg call, so a "%3" inside a stored value is not mistaken
    // for a placeholder.
    throw Failure(
        TypeMismatchCode,
        QStringLiteral("the crawl policy's %1 \"%2\" cannot be used: %3").arg(name, value, why));
}

// Text that is not entirely a number, such as "" or "12.5", is refused, as is a number too large
// for 64 bits. The wide result lets callers check the range before narrowing.
long long wholeNumber(const QString& name, const QString& value) {
    bool ok = false;
    const long long number = value.toLongLong(&ok);
    if (!ok)
        unreadable(name, value, QStringLiteral("it is not a whole number"));
    return number;
}

} // namespace

// These choices are not what PolicyFromRows falls back on: it starts from a plain CrawlPolicy, so
// a missing row leaves the struct's own default.
CrawlPolicy NewSearchPolicy() {
    CrawlPolicy policy;
    policy.scope = ScopeKind::Hosts;
    policy.robots = true;
    policy.links = LinkReading::Html;
    policy.order = WalkOrder::BestFirst;
    return policy;
}

QString ScopeName(ScopeKind scope) {
    switch (scope) {
    case ScopeKind::Any:
        return QStringLiteral("any");
    case ScopeKind::Hosts:
        return QStringLiteral("hosts");
    case ScopeKind::Domain:
        return QStringLiteral("domain");
    case ScopeKind::Prefix:
        return QStringLiteral("prefix");
    }
    // Reached only by a value that is none of the enumerators.
    return QStringLiteral("any");
}

// Looks the name up by running ScopeName over the listed kinds, so the match is case-sensitive. A
// new kind must join this list too, or its written name cannot be read back.
std::optional<ScopeKind> ScopeFromName(const QString& name) {
    for (ScopeKind scope : {ScopeKind::Any, ScopeKind::Hosts, ScopeKind::Domain, ScopeKind::Prefix})
        if (ScopeName(scope) == name)
            return scope;
    return std::nullopt;
}

QString LinkReadingName(LinkReading reading) {
    return reading == LinkReading::Html ? QStringLiteral("html") : QStringLiteral("literal");
}

std::optional<LinkReading> LinkReadingFromName(const QString& name) {
    for (LinkReading reading : {LinkReading::Literal, LinkReading::Html})
        if (LinkReadingName(reading) == name)
            return reading;
    return std::nullopt;
}

QString OrderName(WalkOrder order) {
    return order == WalkOrder::BestFirst ? QStringLiteral("best-first") : QStringLiteral("table");
}

std::optional<WalkOrder> OrderFromName(const QString& name) {
    for (WalkOrder order : {WalkOrder::Table, WalkOrder::BestFirst})
        if (OrderName(order) == name)
            return order;
    return std::nullopt;
}

// Reports the first bad pattern, includes before excludes, together with the setting it belongs
// to. The pairs hold pointers, so neither list is copied.
std::optional<PatternFault> PatternsFault(const CrawlPolicy& policy) {
    for (const auto& [setting, patterns] :
         {std::pair{&IncludeSetting, &policy.include}, std::pair{&ExcludeSetting, &policy.exclude}})
        for (const QString& pattern : *patterns)
            if (std::optional<QString> problem = PatternProblem(pattern))
                return PatternFault{*setting, *problem};
    return std::nullopt;
}

// Returns the first problem found, or nothing when the policy can be used.
std::optional<QString> PolicyProblem(const CrawlPolicy& policy, PatternCheck patterns) {
    if (policy.limit < 1 || policy.limit > MaxPageLimit)
        return QStringLiteral("the page limit must lie between 1 and %1, not %2")
            .arg(MaxPageLimit)
            .arg(policy.limit);
    if (policy.perHost < 1 || policy.perHost > MaxPerHost)
        return QStringLiteral("the requests at once to one host must lie between 1 and %1, not "
                              "%2")
            .arg(MaxPerHost)
            .arg(policy.perHost);
    // The finiteness test is needed for NaN, which would pass both comparisons because each is
    // false for it.
    if (!std::isfinite(policy.delaySeconds) || policy.delaySeconds < 0 ||
        policy.delaySeconds > MaxDelaySeconds)
        return QStringLiteral("the delay must lie between 0 and %1 seconds").arg(MaxDelaySeconds);
    if (patterns == PatternCheck::Checked)
        if (std::optional<PatternFault> fault = PatternsFault(policy))
            return fault->problem;
    // Accepts space (0x20) to "~" (0x7e), so line breaks, tabs and accented letters are refused;
    // an empty user agent passes.
    for (const QChar c : policy.userAgent)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return QStringLiteral("the user agent may hold only printable ASCII characters");
    return std::nullopt;
}

// An empty pattern list adds no row, and patterns keep their order.
store::PolicyRows PolicyToRows(const CrawlPolicy& policy) {
    store::PolicyRows rows;
    rows.emplace_back(ScopeSetting, ScopeName(policy.scope));
    for (const QString& pattern : policy.include)
        rows.emplace_back(IncludeSetting, pattern);
    for (const QString& pattern : policy.exclude)
        rows.emplace_back(ExcludeSetting, pattern);
    rows.emplace_back(RobotsSetting, policy.robots ? QStringLiteral("on") : QStringLiteral("off"));
    // Seventeen significant digits bring any finite double back unchanged: 0.1 is written as
    // 0.10000000000000001 and reads back as the same value.
    rows.emplace_back(DelaySetting, QString::number(policy.delaySeconds, 'g', 17));
    rows.emplace_back(PerHostSetting, QString::number(policy.perHost));
    rows.emplace_back(UserAgentSetting, policy.userAgent);
    rows.emplace_back(LimitSetting, QString::number(policy.limit));
    rows.emplace_back(LinksSetting, LinkReadingName(policy.links));
    rows.emplace_back(OrderSetting, OrderName(policy.order));
    return rows;
}

CrawlPolicy PolicyFromRows(const store::PolicyRows& rows, PatternCheck patterns) {
    CrawlPolicy policy;
    // Rows with an unknown name are skipped. When a single-valued setting is repeated the last row
    // wins, while patterns add up.
    for (const auto& [name, value] : rows) {
        if (name == ScopeSetting) {
            const std::optional<ScopeKind> scope = ScopeFromName(value);
            if (!scope)
                unreadable(name, value, QStringLiteral("it is not hosts, domain, prefix or any"));
            policy.scope = *scope;
        } else if (name == IncludeSetting) {
            policy.include << value;
        } else if (name == ExcludeSetting) {
            policy.exclude << value;
        } else if (name == RobotsSetting) {
            if (value != QStringLiteral("on") && value != QStringLiteral("off"))
                unreadable(name, value, QStringLiteral("it is not on or off"));
            policy.robots = value == QStringLiteral("on");
        } else if (name == DelaySetting) {
            bool ok = false;
            // Parsing alone does not limit the value; a negative or non-finite delay is caught by
            // PolicyProblem after the loop.
            policy.delaySeconds = value.toDouble(&ok);
            if (!ok)
                unreadable(name, value, QStringLiteral("it is not a number"));
        } else if (name == PerHostSetting) {
            const long long number = wholeNumber(name, value);
            // Out-of-range numbers become -1, which PolicyProblem refuses. Narrowing them directly
            // could wrap into the valid range: 4294967297 would turn into 1 in a 32-bit int. Zero
            // passes here and is refused there.
            policy.perHost = number < 0 || number > MaxPerHost ? -1 : int(number);
        } else if (name == UserAgentSetting) {
            policy.userAgent = value;
        } else if (name == LimitSetting) {
            const long long number = wholeNumber(name, value);
            // Kept from wrapping in the same way as the per-host number.
            policy.limit = number < 0 || number > MaxPageLimit ? -1 : std::int32_t(number);
        } else if (name == LinksSetting) {
            const std::optional<LinkReading> reading = LinkReadingFromName(value);
            if (!reading)
                unreadable(name, value, QStringLiteral("it is not literal or html"));
            policy.links = *reading;
        } else if (name == OrderSetting) {
            const std::optional<WalkOrder> order = OrderFromName(value);
            if (!order)
                unreadable(name, value, QStringLiteral("it is not table or best-first"));
            policy.order = *order;
        }
    }
    // Patterns are left out here so that a bad one gets the fuller message below, which names its
    // setting.
    if (const std::optional<QString> problem = PolicyProblem(policy, PatternCheck::Unchecked))
        throw Failure(TypeMismatchCode,
                      QStringLiteral("the crawl policy cannot be used: ") + *problem);
    // An unchecked read returns the policy even with a bad pattern in it. In the message, %1
    // stands three times and each is replaced by the setting's name, which gives "--include" and
    // "--no-include" for an include pattern.
    if (patterns == PatternCheck::Checked)
        if (const std::optional<PatternFault> fault = PatternsFault(policy))
            throw Failure(TypeMismatchCode,
                          QStringLiteral("the crawl policy's %1 pattern cannot be used: %2; "
                                         "replace it with spindrel-cli set SEARCH --%1 "
                                         "PATTERN, or drop it with --no-%1")
                              .arg(fault->setting, fault->problem));
    return policy;
}

} // namespace spindrel::search
