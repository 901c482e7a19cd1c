/*
 * Looks for the first right-to-left character or control in the name and, on finding one, wraps
 * the whole name in U+2068 and U+2069.
 */
#include "quorvel_screens/kit/apart_name.h"

namespace quorvel::kit {

QString apartName(const QString &name) {
    for (const QChar c : name) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return QChar(0x2068) + name + QChar(0x2069);
        default: break;
        }
    }
    return name;
}

} // namespace quorvel::kit
