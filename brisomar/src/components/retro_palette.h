#pragma once

#include "brisomar/src/tokens/tokens.h"

#include <QColor>
#include <QList>

namespace brisomar {

// The bevelled retro ("dial-up") chrome's palette, read from the theme's
// custom properties, each falling back to the app's paper and ink.
struct DialupColors {
    QColor chrome, onChrome, bevelHi, bevelLo, bevelShadow, bevelDark;
    QColor titlebar, titlebarEnd, titlebarInk;
    QColor paper, ink, ink3, ink4;
    QColor nameMine, nameTheirs;
    QList<QColor> names; // six
    QColor lineMine, lineTheirs;
    QColor titlebarClose, tooltip, onTooltip, highlight, onHighlight;
    bool dark = false;

    // A new palette from tokens, evaluated on each call.
    static DialupColors of(const Tokens &tokens);
    // The stable name colour of an id.
    QColor nameFor(const QString &id) const;
    // The index into names that nameFor uses.
    static int nameIndex(const QString &id);
    // The stable hash behind nameIndex (and the app's hue of an id): the
    // last ten ASCII letters and digits, h = h * 31 + c in 31 bits.
    static quint32 idHash(const QString &id);
};

namespace bevel {
// The chrome is on when --app-chrome-style is "bevel".
bool isBevelChrome(const Tokens &tokens);
} // namespace bevel

} // namespace brisomar
