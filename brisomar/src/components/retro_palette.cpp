/*
 * Resolves the retro chrome's colours through the token set's var() expressions and maps an id to
 * one of six name colours. A palette is a plain value filled at the moment of the call, so a later
 * theme change needs a new one. Name colours run from id to hash to index to list entry, with no
 * stored state, which keeps an id's colour slot the same from run to run.
 */
#include "brisomar/src/components/retro_palette.h"

namespace brisomar {

DialupColors DialupColors::of(const Tokens &t) {
    auto c = [&](const char *expr) { return t.colorOf(QString::fromLatin1(expr)); };
    DialupColors d;
    d.chrome = c("var(--app-chrome, var(--app-paper-2))");
    d.onChrome = c("var(--app-on-chrome, var(--app-ink))");
    d.bevelHi = c("var(--app-bevel-hi, var(--app-paper))");
    d.bevelLo = c("var(--app-bevel-lo, var(--app-paper-2))");
    d.bevelShadow = c("var(--app-bevel-shadow, var(--app-ink-4))");
    d.bevelDark = c("var(--app-bevel-dark, var(--app-ink))");
    d.titlebar = c("var(--app-titlebar, var(--app-ink))");
    // Falls back to the title bar's own colour before ink, so a theme that sets one title bar
    // colour has the same colour at both ends.
    d.titlebarEnd = c("var(--app-titlebar-end, var(--app-titlebar, var(--app-ink)))");
    d.titlebarInk = c("var(--app-titlebar-ink, var(--app-paper))");
    d.paper = c("var(--app-paper)");
    d.ink = c("var(--app-ink)");
    d.ink3 = c("var(--app-ink-3)");
    d.ink4 = c("var(--app-ink-4)");
    d.nameMine = c("var(--app-name-mine, var(--app-ink))");
    d.nameTheirs = c("var(--app-name-theirs, var(--app-ink))");
    for (int n = 1; n <= 6; ++n)
        d.names.append(t.colorOf(QStringLiteral("var(--app-name-%1, var(--app-name-theirs, var(--app-ink)))").arg(n)));
    d.lineMine = c("var(--app-line-mine, var(--app-ink))");
    d.lineTheirs = c("var(--app-line-theirs, var(--app-ink))");
    d.titlebarClose = c("var(--app-titlebar-close, var(--app-on-chrome, var(--app-ink)))");
    d.tooltip = c("var(--app-tooltip, var(--app-paper))");
    d.onTooltip = c("var(--app-on-tooltip, var(--app-ink))");
    d.highlight = c("var(--app-highlight, var(--app-ink))");
    d.onHighlight = c("var(--app-on-highlight, var(--app-paper))");
    d.dark = t.attrs().value(QStringLiteral("theme")) == QLatin1String("dark");
    return d;
}

// Punctuation is dropped first, so "a-1" and "a1" hash alike. Ids that share their last ten kept
// characters also share a hash, and an id with none hashes to 0.
quint32 DialupColors::idHash(const QString &id) {
    QString kept;
    for (QChar ch : id)
        if ((ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z'))
            kept.append(ch);
    if (kept.size() > 10)
        kept = kept.right(10);
    quint32 h = 0;
    for (QChar ch : kept)
        h = (h * 31 + ch.unicode()) & 0x7FFFFFFF;
    return h;
}

int DialupColors::nameIndex(const QString &id) { return int(idHash(id) % 6); }

// A default-built palette has no names and gives ink. The second modulo keeps the index in range
// if the list is shorter than six.
QColor DialupColors::nameFor(const QString &id) const {
    return names.isEmpty() ? ink : names[nameIndex(id) % names.size()];
}

namespace bevel {
// A missing token counts as off. Surrounding spaces are ignored, but the match is case-sensitive.
bool isBevelChrome(const Tokens &t) {
    const auto raw = t.raw(QStringLiteral("app-chrome-style"));
    return raw && raw->trimmed() == QLatin1String("bevel");
}
} // namespace bevel

} // namespace brisomar
