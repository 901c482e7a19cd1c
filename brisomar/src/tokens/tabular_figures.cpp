/*
 * Lays out one line glyph by glyph, giving each digit the widest digit's advance, and returns a
 * run with ok false when that can't be done.
 */
#include "brisomar/src/tokens/tabular_figures.h"

#include <QRawFont>

#include <algorithm>

namespace brisomar {

TabularRun tabularRun(const QString &line, const QFont &font) {
    TabularRun run;
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || line.isEmpty())
        return run;
    // Positions are matched to characters by index, so there must be one glyph per character;
    // glyph 0 means the face lacks the character.
    const QList<quint32> glyphs = raw.glyphIndexesForString(line);
    if (glyphs.size() != line.size() || glyphs.contains(0u))
        return run;
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    double cell = 0;
    for (const QPointF &a : raw.advancesForGlyphIndexes(raw.glyphIndexesForString(QStringLiteral("0123456789"))))
        cell = std::max(cell, a.x());
    QList<QPointF> at;
    double x = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const double a = advances.value(i).x();
        const bool digit = line[i] >= u'0' && line[i] <= u'9';
        // In a cell of 10, a digit 6 wide at x 20 is drawn at 22, and the next glyph starts at 30.
        at << QPointF(digit ? x + (cell - a) / 2 : x, 0);
        x += digit ? cell : a;
    }
    run.glyphs.setRawFont(raw);
    run.glyphs.setGlyphIndexes(glyphs);
    run.glyphs.setPositions(at);
    run.width = x;
    run.ok = true;
    return run;
}

} // namespace brisomar
