/*
 * Decides which links belong to a search. The constructor reduces the starting URLs to hosts,
 * registrable domains or prefixes, as the policy's scope kind asks, and compiles the patterns
 * once. admits() then tests each link against that fixed data: first the kind, then the include
 * patterns, then the exclude patterns.
 */
#include "crawl/Scope.h"

#include <QUrl>

#include <libpsl.h>

#include <algorithm>
#include <memory>

namespace spindrel::crawl {

namespace {

struct FreePsl {
    void operator()(psl_ctx_t* context) const { psl_free(context); }
};

// The newest public suffix list there is: the one the system keeps up to date, else the one
// built into the library.
const psl_ctx_t* suffixList() {
    // Loaded at the first call and kept for the rest of the program. The built-in list belongs to
    // the library and must not be freed, so it stays outside the smart pointer.
    static const std::unique_ptr<psl_ctx_t, FreePsl> latest(psl_latest(nullptr));
    return latest ? latest.get() : psl_builtin();
}

std::vector<QRegularExpression> compiled(const QStringList& patterns) {
    std::vector<QRegularExpression> expressions;
    for (const QString& pattern : patterns)
        expressions.emplace_back(pattern);
    return expressions;
}

bool anyFound(const std::vector<QRegularExpression>& expressions, const QString& url) {
    return std::any_of(expressions.begin(), expressions.end(),
                       [&](const QRegularExpression& e) { return e.match(url).hasMatch(); });
}

bool withinDomain(const QString& host, const QString& domain) {
    return host == domain || (host.size() > domain.size() && host.endsWith(domain) &&
                              host[host.size() - domain.size() - 1] == u'.');
}

} // namespace

QString HostOf(const QString& url) {
    const QUrl parsed(url);
    if (!parsed.isValid())
        return {};
    return parsed.host(QUrl::FullyEncoded).toLower();
}

QString RegistrableDomain(const QString& host) {
    const QByteArray ascii = host.toUtf8();
    const psl_ctx_t* list = suffixList();
    if (list == nullptr)
        return host;
    // The result points into ascii, so it is copied into a QString before ascii goes away.
    const char* domain = psl_registrable_domain(list, ascii.constData());
    return domain != nullptr ? QString::fromUtf8(domain) : host;
}

// Starting URLs without a host add nothing under Hosts or Domain; if none has one, those kinds
// admit no link.
Scope::Scope(const search::CrawlPolicy& policy, const std::vector<QString>& startingUrls)
    : kind_(policy.scope), include_(compiled(policy.include)), exclude_(compiled(policy.exclude)) {
    for (const QString& url : startingUrls) {
        const QString host = HostOf(url);
        if (kind_ == search::ScopeKind::Hosts && !host.isEmpty())
            hosts_.push_back(host);
        else if (kind_ == search::ScopeKind::Domain && !host.isEmpty())
            hosts_.push_back(RegistrableDomain(host));
        else if (kind_ == search::ScopeKind::Prefix)
            prefixes_.push_back(url);
    }
}

bool Scope::withinKind(const QString& url) const {
    switch (kind_) {
    case search::ScopeKind::Any:
        return true;
    case search::ScopeKind::Hosts: {
        const QString host = HostOf(url);
        return !host.isEmpty() && std::find(hosts_.begin(), hosts_.end(), host) != hosts_.end();
    }
    case search::ScopeKind::Domain: {
        const QString host = HostOf(url);
        return !host.isEmpty() && std::any_of(hosts_.begin(), hosts_.end(), [&](const QString& d) {
            return withinDomain(host, d);
        });
    }
    // A plain, case-sensitive text comparison, so the scheme has to match as well.
    case search::ScopeKind::Prefix:
        return std::any_of(prefixes_.begin(), prefixes_.end(),
                           [&](const QString& prefix) { return url.startsWith(prefix); });
    }
    return true;
}

bool Scope::admits(const QString& url) const {
    if (!withinKind(url))
        return false;
    if (!include_.empty() && !anyFound(include_, url))
        return false;
    // With no exclude patterns nothing is found, and the link is kept.
    return !anyFound(exclude_, url);
}

} // namespace spindrel::crawl
