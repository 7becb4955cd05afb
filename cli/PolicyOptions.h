#pragma once

#include "search/CrawlPolicy.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>

namespace spindrel::cli {

// The crawl-policy settings a command line gives; each one left out keeps what it changes.
struct PolicyEdit {
    std::optional<search::ScopeKind> scope;
    std::optional<QStringList> include;
    std::optional<QStringList> exclude;
    std::optional<bool> robots;
    std::optional<double> delaySeconds;
    std::optional<int> perHost;
    std::optional<QString> userAgent;
    std::optional<std::int32_t> limit;
    std::optional<search::LinkReading> links;
    std::optional<search::WalkOrder> order;

    bool isEmpty() const;
    // policy with these settings in place of its own.
    search::CrawlPolicy appliedTo(search::CrawlPolicy policy) const;
};

// The options of new and set: --scope, --include, --exclude, --no-include, --no-exclude,
// --robots, --no-robots, --delay, --per-host, --user-agent, --limit, --links, --order.
QList<QCommandLineOption> PolicyOptions();

// The settings parser found among PolicyOptions(), or why they cannot be used.
std::variant<PolicyEdit, QString> ReadPolicyOptions(const QCommandLineParser& parser);

// The policy as set and show print it: one "name: value" line per setting.
QString PolicyText(const search::CrawlPolicy& policy);

} // namespace spindrel::cli
