#pragma once

#include "search/CrawlPolicy.h"
#include "search/UrlPatterns.h"
#include "text/UrlParts.h"

#include <QString>

#include <vector>

namespace spindrel::crawl {

// Which found links a search keeps: those within its scope (the starting URLs' hosts, their
// registrable domains, the starting URLs' folders, or any link), that match one of the
// include patterns when there are any, and match none of the exclude patterns. Patterns are
// regular expressions searched for anywhere in the whole URL, compiled once for the run. A scope
// serves one thread at a time.
class Scope {
public:
    // Fails with a Failure that names a pattern that cannot be used (search::PolicyProblem
    // says which), so that a pattern left out never widens the crawl.
    Scope(const search::CrawlPolicy& policy, const std::vector<QString>& startingUrls);

    bool admits(const QString& url) const;

private:
    bool withinKind(const QString& url) const;

    search::ScopeKind kind_;
    std::vector<QString> hostNames_; // Hosts: lower-case hosts; Domain: registrable domains
    mutable text::WebHostReader hosts_;
    std::vector<QString> prefixes_; // Prefix: the starting URLs' folders
    search::UrlPatterns include_;
    search::UrlPatterns exclude_;
};

// The folder of url, which a prefix scope keeps links within: url up to and including the last
// "/" of its path, without query or fragment ("http://h/manual/index.html?x" gives
// "http://h/manual/"); a URL without a path has the root folder ("http://h" gives "http://h/").
QString FolderOf(const QString& url);

// The host of url in lower case (internationalised names in their ASCII form), or empty when
// url names none.
QString HostOf(const QString& url);

// The registrable domain of host by the public suffix list ("www.example.co.uk" gives
// "example.co.uk"); host itself when it has none (an address, "localhost", a public suffix).
QString RegistrableDomain(const QString& host);

} // namespace spindrel::crawl
