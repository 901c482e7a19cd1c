/*
 * Turns a token text style into a QFont, leaving family, size and spacing at Qt's defaults where
 * the style doesn't set them.
 */
#include "brisomar/src/tokens/text_style.h"

namespace brisomar {

QFont TextStyle::font() const {
    QFont f;
    QStringList names;
    if (family) names.append(*family);
    if (fallbacks) names.append(*fallbacks);
    if (!names.isEmpty()) f.setFamilies(names);
    // A size of 0.3 rounds to 0, which QFont refuses, so 1 is the least.
    if (fontSize && *fontSize > 0) f.setPixelSize(qMax(1, qRound(*fontSize)));
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

} // namespace brisomar
