#pragma once

#include "stelvane_notes/src/editor/maths/tex_parse.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <optional>
#include <vector>

class QPainter;

namespace stelvane::notes::maths {

// A typeset formula: a box measured from its baseline, holding glyphs and
// rules placed relative to its origin (left end of the baseline).
struct MathBox {
    double width = 0, height = 0, depth = 0; // height above, depth below the baseline
    struct Glyphs {
        QPointF at; // baseline start
        QString text;
        double size = 16;
        double stretch = 1; // drawn taller by this factor (a delimiter's size)
        unsigned glyph = 0; // a glyph of the face drawn in place of the text (a sign's larger size)
    };
    std::vector<Glyphs> glyphs;
    std::vector<QRectF> rules;
    struct Stroke {
        QPolygonF line;
        double width = 1;
    };
    std::vector<Stroke> strokes; // a radical's sign
    // The first equation array inside: each row's baseline, relative to this box's baseline.
    std::optional<std::vector<double>> rows;

    void shift(double dx, double dy);
    void append(const MathBox &other, double dx, double dy);
};

// Typesetting by the usual rules for maths: scripts, fractions, roots,
// delimiters, accents and arrays, at a size in px, in display or text style.
// With no OpenType MATH table read, the font parameters stand as fixed em
// fractions close to those of a Computer Modern-like maths face.
MathBox typeset(const MathNodeRef &node, double size, bool display);
MathBox typesetRow(const std::vector<MathNodeRef> &nodes, double size, bool display);
// Wrap parts set as one row, cut into one box per part.
std::vector<MathBox> typesetParts(const std::vector<std::vector<MathNodeRef>> &parts, double size, bool display);

// The face the formulas are drawn in.
QFont mathsFont(double size);
void paintMathBox(QPainter &p, const MathBox &box, QPointF origin, const QColor &color);

} // namespace stelvane::notes::maths
