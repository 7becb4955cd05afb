#pragma once

#include "search/CrawlPolicy.h"

#include <QRegularExpression>
#include <QString>

#include <vector>

namespace spindrel::crawl {

// Which found links a search keeps: those within its scope (the starting URLs' hosts, their
// registrable domains, the starting URLs as prefixes, or any link), that match one of the
// include patterns when there are any, and match none of the exclude patterns. Patterns are
// regular expressions searched for anywhere in the whole URL.
class Scope {
public:
    // The policy's patterns must be valid (search::PolicyProblem says so).
    Scope(const search::CrawlPolicy& policy, const std::vector<QString>& startingUrls);

    bool admits(const QString& url) const;

private:
    bool withinKind(const QString& url) const;

    search::ScopeKind kind_;
    std::vector<QString> hosts_;    // Hosts: lower-case hosts; Domain: registrable domains
    std::vector<QString> prefixes_; // Prefix: the starting URLs
    std::vector<QRegularExpression> include_;
    std::vector<QRegularExpression> exclude_;
};

// The host of url in lower case (internationalised names in their ASCII form), or empty when
// url names none.
QString HostOf(const QString& url);

// The registrable domain of host by the public suffix list ("www.example.co.uk" gives
// "example.co.uk"); host itself when it has none (an address, "localhost", a public suffix).
QString RegistrableDomain(const QString& host);

} // namespace spindrel::crawl
