#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

namespace stelvane::notes::maths {

// The face formulas are drawn in (Latin Modern Math, shipped with the app)
// and what its maths table says, in em.
struct MathsFace {
    QString family; // as the font database knows it; empty when the face could not be added
    QByteArray data;
    bool hasTable = false;
    // Constants of the maths table.
    double axis = 0.25, fractionRule = 0.04;
    double superscript = 0.363, superscriptCramped = 0.289, subscript = 0.247;
    // The integral sign in text and in display: total height, advance, italic correction.
    struct Sign {
        double total, advance, italic;
        double ascent = 0, descent = 0; // ink above and below the baseline
        unsigned glyph = 0;             // its glyph in the face; 0 when unknown
    };
    Sign integral{1.112, 0.665, 0.332}, integralDisplay{2.223, 0.999, 0.591};
    double numerator = 0.394, numeratorDisplay = 0.677, denominator = 0.345, denominatorDisplay = 0.686;
    double radicalGap = 0.05, radicalDisplayGap = 0.148, radicalRule = 0.04, radicalAscender = 0.04;
    double radicalKernBefore = 0.278, radicalKernAfter = -0.556, radicalRaise = 0.6;
    // The radical sign's sizes, smallest first: total height and advance.
    struct Size {
        double total = 1, advance = 0.833;
    };
    std::vector<Size> surd{{1.0, 0.833}, {1.2, 1.0}, {1.8, 1.0}, {2.4, 1.0}, {3.0, 1.0}};
    // A delimiter's own sizes, smallest first (total height, advance, ink
    // above and below the baseline), and the parts that build it taller than
    // the largest, bottom first, each drawn from its baseline up to its full
    // advance; an extender repeats.
    struct Variant {
        unsigned glyph = 0;
        double total = 0, advance = 0, ascent = 0, descent = 0;
    };
    struct Part {
        unsigned glyph = 0;
        double start = 0, end = 0, full = 0, advance = 0;
        bool extender = false;
    };
    struct Stretchy {
        std::vector<Variant> sizes;
        std::vector<Part> parts;
    };
    QHash<uint, Stretchy> delimiters; // by code point
    double minConnectorOverlap = 0.02;
};

// Read once, from the app's resources.
const MathsFace &mathsFace();
// Reads a face's file: its family stays empty.
MathsFace readMathsFace(const QByteArray &data);

} // namespace stelvane::notes::maths
