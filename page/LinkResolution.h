#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace spindrel::page {

// Puts the links of one page behind the page's base URL. A base URL with an http or https
// scheme resolves a link by the web's reference-resolution rules (dot segments removed), keeping
// the base's scheme and host as written; any other base URL is simply put in front of the link.
class LinkResolver {
public:
    explicit LinkResolver(const QString& baseURL);
    LinkResolver(const LinkResolver&) = delete;
    LinkResolver& operator=(const LinkResolver&) = delete;

    // The URL a link that is not absolute http or https stands for, or nothing when the link
    // names a scheme that cannot be fetched (javascript:, news:, data:, ...). Fragment and query
    // are kept; the caller cuts them.
    std::optional<QString> resolve(QStringView link) const;

private:
    QString baseURL_;           // the views below look into it
    bool hierarchical_ = false; // the base begins with "http://" or "https://"
    QStringView scheme_;        // "http" or "https", as written
    QStringView authority_;     // host (and port) as written
    QStringView path_;
    std::optional<QStringView> query_;
};

// True when text begins with prefix, ASCII letters compared without regard to case. prefix is
// lower-case ASCII.
bool StartsWithAsciiNoCase(QStringView text, QStringView prefix);

// True when a link begins with "http://" or "https://" in any letter case.
bool IsAbsoluteHttpLink(QStringView link);

} // namespace spindrel::page
