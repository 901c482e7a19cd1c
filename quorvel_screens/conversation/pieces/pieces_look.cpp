/*
 * Works out the fonts for the conversation's pieces and finds the emoji in their text. Sizes come
 * from the theme around the widget, or from fixed numbers where there is none, and are multiplied
 * by the text scale at that widget.
 */
#include "quorvel_screens/conversation/pieces/pieces_look.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_view/text_scale.h"

#include <QTextBoundaryFinder>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quorvel::conversation::pieces_look {

double scale(const QWidget *w) { return stelvane::view::textScaleAt(w); }

QFont textFont(const QWidget *w, const QString &size) {
    QFont f = w->font();
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    // Without a theme, 15 stands for every name but "sm" and "lg"; at a scale of 1.2 it gives 18
    // pixels. Qt takes no pixel size below 1, hence the floor.
    const double px = t ? t->fontSize(size) : (size == u"sm" ? 13 : size == u"lg" ? 18 : 15);
    f.setPixelSize(std::max(1, int(std::lround(px * scale(w)))));
    return f;
}

QFont emojiFont(QFont f, int pixelSize) {
    QStringList families = f.families();
    families.prepend(QStringLiteral("Noto Color Emoji"));
    f.setFamilies(families);
    f.setPixelSize(std::max(1, pixelSize));
    return f;
}

QList<QTextLayout::FormatRange> emojiRanges(const QString &text, const QStringList &families) {
    QList<QTextLayout::FormatRange> out;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    for (qsizetype to = graphemes.toNextBoundary(); to != -1; to = graphemes.toNextBoundary()) {
        const QStringView piece = QStringView(text).mid(from, to - from);
        const char32_t c = piece.toUcs4().value(0);
        // The first code point decides, or a U+FE0F anywhere in the grapheme: a keycap starts with
        // a plain digit and counts only through that selector.
        const bool emoji = c >= 0x1F000 || (c >= 0x2600 && c <= 0x27BF) || piece.contains(QChar(0xFE0F));
        if (emoji) {
            QTextCharFormat f;
            f.setFontFamilies(QStringList{QStringLiteral("Noto Color Emoji")} + families);
            // Start and length are in UTF-16 units, as QTextLayout counts them.
            out.append({int(from), int(to - from), f});
        }
        from = to;
    }
    return out;
}

} // namespace quorvel::conversation::pieces_look
