/*
 * Carries crawl-policy settings from a command line to a policy and back to text. PolicyOptions
 * declares the options for a parser; once that parser has run, ReadPolicyOptions turns what it
 * found into a PolicyEdit or into a message saying why it cannot be used. A PolicyEdit holds a
 * value just for the settings given, so appliedTo can lay them over any policy and leave the rest
 * alone. PolicyText prints the resulting policy, one setting a line.
 */
#include "cli/PolicyOptions.h"

#include "fetch/UserAgent.h"

namespace spindrel::cli {

namespace {

// The parser looks an option up by its name, so the declarations and the reader share these
// constants. A name spelled differently in one of the two places would read as an option that was
// not given.
const QString ScopeOption = QStringLiteral("scope");
const QString IncludeOption = QStringLiteral("include");
const QString ExcludeOption = QStringLiteral("exclude");
const QString NoIncludeOption = QStringLiteral("no-include");
const QString NoExcludeOption = QStringLiteral("no-exclude");
const QString RobotsOption = QStringLiteral("robots");
const QString NoRobotsOption = QStringLiteral("no-robots");
const QString DelayOption = QStringLiteral("delay");
const QString PerHostOption = QStringLiteral("per-host");
const QString UserAgentOption = QStringLiteral("user-agent");
const QString LimitOption = QStringLiteral("limit");
const QString LinksOption = QStringLiteral("links");
const QString OrderOption = QStringLiteral("order");

QString seconds(double value) {
    return QString::number(value, 'g', 10) + QStringLiteral(" s");
}

} // namespace

// Tests whether each setting was given, not what it holds: --no-robots stores false and
// --no-include stores an empty list, and both count as edits. A setting added to PolicyEdit needs
// a place here and in appliedTo, or it would be given without effect.
bool PolicyEdit::isEmpty() const {
    return !scope && !include && !exclude && !robots && !delaySeconds && !perHost && !userAgent &&
           !limit && !links && !order;
}

// Works on its own copy of the policy, so the caller's stays as it was and the result has to be
// taken from the return value.
search::CrawlPolicy PolicyEdit::appliedTo(search::CrawlPolicy policy) const {
    if (scope)
        policy.scope = *scope;
    // The list is replaced whole, never extended: with a and b in the policy and --include c on
    // the command line, c alone remains. An empty list, as --no-include gives, therefore clears
    // the patterns.
    if (include)
        policy.include = *include;
    if (exclude)
        policy.exclude = *exclude;
    // The condition asks whether a value is present, so a stored false is copied too; that is how
    // --no-robots takes effect.
    if (robots)
        policy.robots = *robots;
    if (delaySeconds)
        policy.delaySeconds = *delaySeconds;
    if (perHost)
        policy.perHost = *perHost;
    if (userAgent)
        policy.userAgent = *userAgent;
    if (limit)
        policy.limit = *limit;
    if (links)
        policy.links = *links;
    if (order)
        policy.order = *order;
    return policy;
}

// An option with a value name as its last argument, such as SCOPE, takes a value; the four without
// one are plain flags. The limits and defaults in the help come from the same constants that
// ReadPolicyOptions checks against, so the two cannot drift apart.
QList<QCommandLineOption> PolicyOptions() {
    return {
        QCommandLineOption(
            ScopeOption,
            QStringLiteral("Which found links the search keeps: hosts, those to the hosts of "
                           "the starting URLs (the default of new); domain, those within their "
                           "registrable domains (www.example.co.uk and shop.example.co.uk are "
                           "both example.co.uk); prefix, those within the folder of a starting "
                           "URL, its address up to the last / of its path, query aside (from "
                           "http://h/manual/index.html, those that begin with "
                           "http://h/manual/; from http://h, the whole site); any, every link "
                           "(as a search without a policy is crawled)."),
            QStringLiteral("SCOPE")),
        QCommandLineOption(
            IncludeOption,
            QStringLiteral("Keep only links whose whole URL holds a match of this regular "
                           "expression (repeat for more: a link matching any of them is "
                           "kept). Patterns are RE2's: Perl's syntax, matched in linear time, "
                           "without backreferences or lookaround. With set, the patterns given "
                           "replace the stored ones."),
            QStringLiteral("REGEX")),
        QCommandLineOption(
            ExcludeOption,
            QStringLiteral("Keep no link whose URL holds a match of this regular expression "
                           "(repeat for more). With set, the patterns given replace the stored "
                           "ones."),
            QStringLiteral("REGEX")),
        QCommandLineOption(NoIncludeOption, QStringLiteral("Drop every include pattern.")),
        QCommandLineOption(NoExcludeOption, QStringLiteral("Drop every exclude pattern.")),
        QCommandLineOption(RobotsOption,
                           QStringLiteral("Obey each host's robots.txt (the default of new).")),
        QCommandLineOption(NoRobotsOption, QStringLiteral("Read no robots.txt.")),
        QCommandLineOption(
            DelayOption,
            QStringLiteral("The least time between the starts of two requests to one host, in "
                           "seconds (default 0; a larger Crawl-delay of robots.txt wins)."),
            QStringLiteral("SECONDS")),
        QCommandLineOption(PerHostOption,
                           QStringLiteral("Requests at once to one host, 1 to %1 (default %2).")
                               .arg(search::MaxPerHost)
                               .arg(search::DefaultPerHost),
                           QStringLiteral("N")),
        QCommandLineOption(
            UserAgentOption,
            QStringLiteral("The User-Agent of every request, robots.txt included, and the name "
                           "robots.txt is read for (default: %1; empty restores it).")
                .arg(fetch::ProgramUserAgent()),
            QStringLiteral("TEXT")),
        QCommandLineOption(LimitOption,
                           QStringLiteral("Pages a run visits at most, 1 to %1 (default %2).")
                               .arg(search::MaxPageLimit)
                               .arg(search::DefaultPageLimit),
                           QStringLiteral("N")),
        QCommandLineOption(
            LinksOption,
            QStringLiteral("How a page's links are read: html, every <a> and <area> element's "
                           "href as a browser reads the page (any attribute order or quoting, "
                           "character references, <base href>; comments and scripts passed "
                           "over), with its anchor text (the default of new); literal, only "
                           "anchors written \"<a href=\" with a quoted value (as a search "
                           "without a policy is crawled)."),
            QStringLiteral("READER")),
        QCommandLineOption(
            OrderOption,
            QStringLiteral("Which unvisited link a run visits next: best-first, the most "
                           "promising, judged by the keywords in its URL and anchor text, the "
                           "relevance of the pages that link to it and of the pages visited "
                           "near it in the site's folders (equal ones in table order; the "
                           "default of new); table, the first in the order stored (the "
                           "starting URLs, then the links as found: as a search without a "
                           "policy is crawled)."),
            QStringLiteral("ORDER")),
    };
}

// Stops at the first problem and returns its message alone, so a caller never gets a half-read
// edit. The parser must already have processed the command line with PolicyOptions among its
// options.
std::variant<PolicyEdit, QString> ReadPolicyOptions(const QCommandLineParser& parser) {
    PolicyEdit edit;
    if (parser.isSet(ScopeOption)) {
        const QString name = parser.value(ScopeOption);
        // An unknown name leaves the optional empty, which is what the next test looks for. When
        // the option is repeated, value() gives the last one: --scope any --scope hosts reads as
        // hosts.
        edit.scope = search::ScopeFromName(name);
        if (!edit.scope)
            return QStringLiteral("unknown scope \"%1\": use hosts, domain, prefix or any.")
                .arg(name);
    }
    if (parser.isSet(OrderOption)) {
        const QString name = parser.value(OrderOption);
        edit.order = search::OrderFromName(name);
        if (!edit.order)
            return QStringLiteral("unknown order \"%1\": use table or best-first.").arg(name);
    }
    // Both options of such a pair write the same field, so without this check the one read later
    // would silently win.
    if (parser.isSet(IncludeOption) && parser.isSet(NoIncludeOption))
        return QStringLiteral("--include and --no-include cannot be given together.");
    if (parser.isSet(ExcludeOption) && parser.isSet(NoExcludeOption))
        return QStringLiteral("--exclude and --no-exclude cannot be given together.");
    // Takes the patterns of every repetition, in the order typed, where value() would give just
    // the last.
    if (parser.isSet(IncludeOption))
        edit.include = parser.values(IncludeOption);
    // A list that is present but empty means "clear the patterns"; leaving the optional unset
    // would mean "keep them".
    if (parser.isSet(NoIncludeOption))
        edit.include = QStringList();
    if (parser.isSet(ExcludeOption))
        edit.exclude = parser.values(ExcludeOption);
    if (parser.isSet(NoExcludeOption))
        edit.exclude = QStringList();
    if (parser.isSet(RobotsOption) && parser.isSet(NoRobotsOption))
        return QStringLiteral("--robots and --no-robots cannot be given together.");
    if (parser.isSet(RobotsOption))
        edit.robots = true;
    if (parser.isSet(NoRobotsOption))
        edit.robots = false;
    if (parser.isSet(DelayOption)) {
        bool ok = false;
        const QString text = parser.value(DelayOption);
        // The number is read in the C locale, so "0.5" is accepted and "0,5" is not. A failed
        // conversion stores 0 here, but the edit is then dropped in favour of the message. Just
        // the form is tested at this point; the value is judged with the whole policy at the end.
        edit.delaySeconds = text.toDouble(&ok);
        if (!ok)
            return QStringLiteral("--delay \"%1\" is not a number of seconds.").arg(text);
    }
    // Reads one option as a whole number within low and high, both included. It returns the
    // problem, or nothing when number can be used. The value is read as a long long so that the
    // range is tested before any narrowing: 4294967297 is refused as too large, whereas cast to a
    // 32-bit int first it would pass as 1. Text such as "2.5", or a number too long even for a
    // long long, fails through ok.
    auto whole = [&](const QString& option, long long low, long long high,
                     long long& number) -> std::optional<QString> {
        bool ok = false;
        const QString text = parser.value(option);
        number = text.toLongLong(&ok);
        if (!ok || number < low || number > high)
            return QStringLiteral("--%1 \"%2\" must be a whole number from %3 to %4.")
                .arg(option, text)
                .arg(low)
                .arg(high);
        return std::nullopt;
    };
    // Shared by the two options below; each call of whole sets it anew before it is used.
    long long number = 0;
    if (parser.isSet(PerHostOption)) {
        if (auto problem = whole(PerHostOption, 1, search::MaxPerHost, number))
            return *problem;
        // Narrowed only here, after the range check has passed.
        edit.perHost = int(number);
    }
    if (parser.isSet(LimitOption)) {
        if (auto problem = whole(LimitOption, 1, search::MaxPageLimit, number))
            return *problem;
        edit.limit = std::int32_t(number);
    }
    if (parser.isSet(LinksOption)) {
        const QString name = parser.value(LinksOption);
        edit.links = search::LinkReadingFromName(name);
        if (!edit.links)
            return QStringLiteral("unknown link reader \"%1\": use html or literal.").arg(name);
    }
    // Trimming turns a value of blanks into an empty one. It still counts as given, so it replaces
    // a stored user agent with the empty text that stands for the program's own.
    if (parser.isSet(UserAgentOption))
        edit.userAgent = parser.value(UserAgentOption).trimmed();
    // The edit is checked as part of a complete policy, with default values around it, since the
    // policy it will finally be applied to is not known here. The default policy must itself pass,
    // or a command line without policy options would be refused. The full stop is added here, so
    // PolicyProblem's text should come without one.
    if (const std::optional<QString> problem =
            search::PolicyProblem(edit.appliedTo(search::CrawlPolicy())))
        return *problem + u'.';
    return edit;
}

// Each pattern gets a line of its own, so two include patterns give two "include:" lines and an
// empty list gives none.
QString PolicyText(const search::CrawlPolicy& policy) {
    QString text = QStringLiteral("scope: ") + search::ScopeName(policy.scope) + u'\n';
    for (const QString& pattern : policy.include)
        text += QStringLiteral("include: ") + pattern + u'\n';
    for (const QString& pattern : policy.exclude)
        text += QStringLiteral("exclude: ") + pattern + u'\n';
    text += QStringLiteral("robots.txt: ") +
            (policy.robots ? QStringLiteral("obeyed") : QStringLiteral("not read")) + u'\n';
    text += QStringLiteral("delay: ") + seconds(policy.delaySeconds) + u'\n';
    text += QStringLiteral("per host: ") + QString::number(policy.perHost) + u'\n';
    // An empty user agent is shown as the one it stands for, so this line does not tell whether
    // the policy names that text itself.
    text += QStringLiteral("user agent: ") +
            (policy.userAgent.isEmpty() ? fetch::ProgramUserAgent() : policy.userAgent) + u'\n';
    text += QStringLiteral("limit: ") + QString::number(policy.limit) +
            QStringLiteral(" pages a run\n");
    text += QStringLiteral("link reader: ") + search::LinkReadingName(policy.links) + u'\n';
    text += QStringLiteral("order: ") + search::OrderName(policy.order) + u'\n';
    return text;
}

} // namespace spindrel::cli
