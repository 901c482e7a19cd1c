#pragma once

#include <QString>

namespace quorvel {

// The first `units` UTF-16 code units of the text, one fewer when the cut
// would split a surrogate pair.
inline QString cutUnits(const QString &text, int units) {
    if (text.size() <= units)
        return text;
    if (units > 0 && text.at(units - 1).isHighSurrogate() && text.at(units).isLowSurrogate())
        --units;
    return text.left(units);
}

} // namespace quorvel
