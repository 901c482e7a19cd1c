/*
 * Decides by scheme whether a link may be opened, turning down empty text, spaces, control
 * characters and whatever QUrl's strict parsing rejects.
 */
#include "stelvane_notes/src/core/open_link.h"

#include <QRegularExpression>
#include <QUrl>

namespace stelvane::notes::open_link {

bool canOpenLink(const QString &link) {
    static const QRegularExpression unprintable(QStringLiteral("[\\x00-\\x20\\x7f]"));
    if (link.isEmpty() || link.contains(unprintable))
        return false;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // These schemes have no host, so something must follow the colon: "tel:" has 4 units, not more
    // than 3 + 1, and fails.
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel") || scheme == QLatin1String("geo"))
        return link.size() > scheme.size() + 1;
    return false;
}

} // namespace stelvane::notes::open_link
