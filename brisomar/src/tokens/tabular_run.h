#pragma once

// Figures set tabular where the face can't be asked for them (Qt 6.4 applies
// no "tnum").

#include <QFont>
#include <QGlyphRun>
#include <QString>

namespace brisomar {

// Words whose digits each take the width of the widest digit, as tabular
// figures do: each glyph keeps its own shape, a digit centred in its cell.
// Not ok for words the face can't draw glyph by glyph; those are drawn as
// plain text.
struct TabularRun {
    bool ok = false;
    QGlyphRun glyphs; // positions from the run's start, on the baseline
    double width = 0;
};
TabularRun tabularRun(const QFont &font, const QString &text);

} // namespace brisomar
