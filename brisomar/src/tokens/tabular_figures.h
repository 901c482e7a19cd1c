#pragma once

// Figures set in even cells where the face can't be asked for tabular ones.

#include <QFont>
#include <QGlyphRun>
#include <QString>

namespace brisomar {

// A line whose digits each take the width of the widest digit, as tabular
// figures do, each glyph keeping its shape, a digit centred in its cell. Not
// ok where the face can't draw the line glyph by glyph: draw it as text then.
struct TabularRun {
    bool ok = false;
    QGlyphRun glyphs; // positions from the line's start on its baseline
    double width = 0;
};
TabularRun tabularRun(const QString &line, const QFont &font);

} // namespace brisomar
