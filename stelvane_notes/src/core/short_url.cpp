#include "stelvane_notes/src/core/short_url.h"

#include "stelvane_notes/src/core/item_syntax.h"

#include <QRegularExpression>

namespace stelvane::notes::short_url {

namespace {

// Units of the first n code points, or of the last n.
qsizetype headUnits(const QString &s, int n) {
    // A surrogate pair is one step of two units; a lone surrogate is one step of one unit. Text
    // shorter than n code points is taken whole.
    qsizetype i = 0;
    for (int k = 0; k < n && i < s.size(); ++k)
        i += (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
    return i;
}
qsizetype tailUnits(const QString &s, int n) {
    qsizetype i = s.size();
    for (int k = 0; k < n && i > 0; ++k)
        i -= (s[i - 1].isLowSurrogate() && i - 2 >= 0 && s[i - 2].isHighSurrogate()) ? 2 : 1;
    return s.size() - i;
}

} // namespace

QString shortUrl(const QString &link) {
    static const QRegularExpression scheme(QStringLiteral("^[a-z][a-z0-9+.-]*:\\/\\/"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression www(QStringLiteral("^www\\."), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pathStart(QStringLiteral("[/?#]"));
    static const QRegularExpression leadingSlashes(QStringLiteral("^\\/+"));
    static const QRegularExpression trailingSlashes(QStringLiteral("\\/+$"));

    QString s = item_syntax::jsTrim(link);
    for (const QRegularExpression *prefix : {&scheme, &www})
        if (const QRegularExpressionMatch m = prefix->match(s); m.hasMatch())
            s.remove(0, m.capturedLength());
    const qsizetype cut = s.indexOf(pathStart);
    const QString host = cut < 0 ? s : s.left(cut);
    QString rest = cut < 0 ? QString() : s.mid(cut);
    // A path of slashes alone becomes empty here, so just the host is shown.
    rest.remove(leadingSlashes);
    rest.remove(trailingSlashes);
    if (rest.isEmpty())
        return host;
    // Up to 9 units the path stays whole. "notes/today" has 11 and becomes "not…day".
    if (rest.size() < 10)
        return host + QLatin1Char('/') + rest;
    // Cut at code points, never inside a surrogate pair.
    return host + QLatin1Char('/') + rest.left(headUnits(rest, 3)) + QChar(0x2026) + rest.right(tailUnits(rest, 3));
}

} // namespace stelvane::notes::short_url
