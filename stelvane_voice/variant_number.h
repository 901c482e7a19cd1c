#pragma once

#include <QVariant>

namespace stelvane::voice {

// True when a value read from statistics or a native answer holds a number
// (not a text that happens to read as one).
inline bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace stelvane::voice
