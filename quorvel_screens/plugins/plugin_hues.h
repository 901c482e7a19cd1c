#pragma once

// A plug-in's colours, from its hue name in one token set: the shades its
// art is painted in, made once per token set and hue and kept while the
// token set lives.

#include "brisomar/src/tokens/tokens.h"

#include <QColor>
#include <QLinearGradient>

namespace quorvel::plugins_screens {

struct PluginHues {
    QColor start, end, hue, soft;
    QColor light; // the lighter of paper and ink
    QColor dark;  // the other one

    // start, 55 % of the way to end, end; from the top-start corner to the bottom-end one.
    QLinearGradient gradient(const QRectF &box, bool rtl) const;
    QColor middle() const;
    QColor tag() const;
    static QColor glass() { return QColor(255, 255, 255, 46); }
    static QColor glassRing() { return QColor(255, 255, 255, 77); }
    static QColor tagRing() { return QColor(255, 255, 255, 56); }
    static QColor faint() { return QColor(255, 255, 255, 26); }

    // From the token set's kept map; read under a child scope of the hue on a miss.
    static PluginHues of(const brisomar::Tokens &tokens, const QString &hue);
    // Read anew, without the map.
    static PluginHues read(const brisomar::Tokens &tokens, const QString &hue);
    // How many token sets keep a map now.
    static int keptSets();
};

// A length of plug-in art's corners, times the look's radius scale (0..1).
double pluginCorner(const brisomar::Tokens &tokens, double length);

} // namespace quorvel::plugins_screens
