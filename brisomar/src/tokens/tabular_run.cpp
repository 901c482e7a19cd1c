/*
 * Builds a glyph run in which digits have equal widths, after checking that the text needs it and
 * can be drawn without shaping. Each early return hands back a run with ok false.
 */
#include "brisomar/src/tokens/tabular_run.h"

#include <QRawFont>

#include <algorithm>

namespace brisomar {

TabularRun tabularRun(const QFont &font, const QString &text) {
    TabularRun out;
    // Only words that are drawn glyph after glyph from left to right: other
    // scripts need shaping, and words without figures gain nothing.
    bool figures = false;
    for (const QChar c : text) {
        if (c.isDigit())
            figures = true;
        const QChar::Script script = c.script();
        // A surrogate is half a character, so it would break the match of one glyph to one QChar
        // that the loop below relies on.
        if (c.isSurrogate() || (script != QChar::Script_Common && script != QChar::Script_Latin &&
                                script != QChar::Script_Greek && script != QChar::Script_Cyrillic))
            return out;
    }
    if (!figures)
        return out;
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return out;
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    // Glyph 0 stands for a character the face lacks; plain text drawing can then fall back to
    // another font.
    if (glyphs.size() != text.size() || glyphs.contains(0u))
        return out;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    const QList<quint32> digits = raw.glyphIndexesForString(QStringLiteral("0123456789"));
    double cell = 0;
    for (const QPointF &a : raw.advancesForGlyphIndexes(digits))
        cell = std::max(cell, a.x());
    QList<QPointF> at;
    double x = 0;
    // The font's own letter spacing after each glyph, as text drawn plainly has.
    const auto spaced = [&](double advance) {
        if (font.letterSpacingType() == QFont::PercentageSpacing) {
            const double percent = font.letterSpacing();
            // QFont reports 0 as a percentage when no spacing was set, so 0 means unchanged here,
            // not collapsed. At 110 percent an advance of 10 becomes 11.
            return percent == 0 || percent == 100 ? advance : advance * percent / 100.0;
        }
        return advance + font.letterSpacing();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const double a = advances.value(i).x();
        const bool digit = text[i] >= u'0' && text[i] <= u'9';
        // With a cell of 10, a digit 6 wide at x 20 is drawn at 22. Spacing is added after the
        // cell, so it doesn't shift the digit inside it.
        at << QPointF(digit ? x + (cell - a) / 2 : x, 0);
        x += spaced(digit ? cell : a);
    }
    out.glyphs.setRawFont(raw);
    out.glyphs.setGlyphIndexes(glyphs);
    out.glyphs.setPositions(at);
    out.width = x;
    out.ok = true;
    return out;
}

} // namespace brisomar
