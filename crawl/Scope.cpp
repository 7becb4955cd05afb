/*
 * Turns the starting URLs into the hosts, registrable domains or folders a crawl keeps to, and
 * tests found links against them. The constructor looks up the starting hosts' registrable domains
 * once, so withinKind only compares strings. admits asks withinKind first and encodes the URL for
 * the patterns only when it passes. Although admits is const, it uses the shared reader hosts_,
 * which ties a Scope to one thread at a time.
 */
#include "crawl/Scope.h"

#include "text/UrlParts.h"

#include <QStringEncoder>
#include <QVarLengthArray>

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
    // Loaded at the first call and owned here until exit; the built-in list belongs to the library
    // and is not freed.
    static const std::unique_ptr<psl_ctx_t, FreePsl> latest(psl_latest(nullptr));
    return latest ? latest.get() : psl_builtin();
}

bool withinDomain(QStringView host, const QString& domain) {
    return host == domain || (host.size() > domain.size() && host.endsWith(domain) &&
                              host[host.size() - domain.size() - 1] == u'.');
}

} // namespace

QString HostOf(const QString& url) {
    QString held;
    return text::WebHostOf(url, held).toString();
}

QString RegistrableDomain(const QString& host) {
    const QByteArray ascii = host.toUtf8();
    const psl_ctx_t* list = suffixList();
    if (list == nullptr)
        return host;
    // The result points into ascii, so it is copied into a QString while that buffer still lives.
    const char* domain = psl_registrable_domain(list, ascii.constData());
    return domain != nullptr ? QString::fromUtf8(domain) : host;
}

QString FolderOf(const QString& url) {
    const text::UrlParts parts = text::SplitUrl(url);
    const qsizetype origin = qsizetype(parts.origin().size());
    const std::size_t folder = parts.path.rfind(u'/');
    if (folder == std::u16string_view::npos)
        return url.left(origin + qsizetype(parts.path.size())) + u'/';
    return url.left(origin + qsizetype(folder) + 1);
}

Scope::Scope(const search::CrawlPolicy& policy, const std::vector<QString>& startingUrls)
    : kind_(policy.scope), include_(policy.include), exclude_(policy.exclude) {
    // A starting URL without a host adds nothing to a Hosts or Domain scope; if none has one, such
    // a scope admits no link.
    for (const QString& url : startingUrls) {
        const QString host = HostOf(url);
        if (kind_ == search::ScopeKind::Hosts && !host.isEmpty())
            hostNames_.push_back(host);
        else if (kind_ == search::ScopeKind::Domain && !host.isEmpty())
            hostNames_.push_back(RegistrableDomain(host));
        else if (kind_ == search::ScopeKind::Prefix)
            prefixes_.push_back(FolderOf(url));
    }
}

bool Scope::withinKind(const QString& url) const {
    switch (kind_) {
    case search::ScopeKind::Any:
        return true;
    case search::ScopeKind::Hosts: {
        const QStringView host = hosts_.hostOf(url);
        return !host.isEmpty() && std::any_of(hostNames_.begin(), hostNames_.end(),
                                              [&](const QString& h) { return host == h; });
    }
    case search::ScopeKind::Domain: {
        const QStringView host = hosts_.hostOf(url);
        return !host.isEmpty() &&
               std::any_of(hostNames_.begin(), hostNames_.end(),
                           [&](const QString& d) { return withinDomain(host, d); });
    }
    case search::ScopeKind::Prefix:
        return std::any_of(prefixes_.begin(), prefixes_.end(),
                           [&](const QString& prefix) { return url.startsWith(prefix); });
    }
    return true;
}

bool Scope::admits(const QString& url) const {
    if (!withinKind(url))
        return false;
    if (include_.isEmpty() && exclude_.isEmpty())
        return true;
    // RE2 reads UTF-8: the URL is encoded once for both lists, on the stack for any URL of
    // ordinary length.
    QStringEncoder encoder(QStringEncoder::Utf8);
    // requiredSpace is an upper bound, so the text's length comes from where the encoder stopped,
    // not from the array's size.
    QVarLengthArray<char, 1024> utf8(encoder.requiredSpace(url.size()));
    const std::string_view text(
        utf8.data(), std::size_t(encoder.appendToBuffer(utf8.data(), url) - utf8.data()));
    if (!include_.isEmpty() && !include_.anyFoundIn(text))
        return false;
    return !exclude_.anyFoundIn(text);
}

} // namespace spindrel::crawl
