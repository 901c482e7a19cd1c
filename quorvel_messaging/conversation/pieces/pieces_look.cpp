/*
 * Sizes fonts for the conversation pieces from the theme and the text scale at a widget, with
 * fixed sizes when there is no theme.
 */
#include "quorvel_messaging/conversation/pieces/pieces_look.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/text_scale.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quorvel::conversation::pieces_look {

double scale(const QWidget *w) { return stelvane::view::textScaleAt(w); }

QFont textFont(const QWidget *w, const QString &size) {
    QFont f = w->font();
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    const double px = t ? t->fontSize(size) : (size == u"sm" ? 13 : size == u"lg" ? 18 : 15);
    // Qt takes only whole pixel sizes above zero: 15 at a scale of 1.5 is 22.5 and rounds to 23.
    f.setPixelSize(std::max(1, int(std::lround(px * scale(w)))));
    return f;
}

QFont emojiFont(QFont f, int pixelSize) {
    QStringList families = f.families();
    // Put first so that it is tried before the text families, which stay as fallbacks.
    families.prepend(QStringLiteral("Noto Color Emoji"));
    f.setFamilies(families);
    f.setPixelSize(std::max(1, pixelSize));
    return f;
}

} // namespace quorvel::conversation::pieces_look
