/*
 * Lowers a copy of the text, then swaps curly quotes one for one, leaving the caller's string
 * untouched.
 */
#include "quorvel_screens/kit/fold.h"

namespace quorvel::kit::fold {

QString fold(const QString &text) {
    QString out = text.toLower();
    for (QChar &c : out) {
        if (c == QChar(0x2018) || c == QChar(0x2019))
            c = u'\'';
        else if (c == QChar(0x201C) || c == QChar(0x201D))
            c = u'"';
    }
    return out;
}

} // namespace quorvel::kit::fold
