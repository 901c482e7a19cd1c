#pragma once

// A whole number as a channel or a peer gives it: any integer type, or a
// double with no fraction inside the exact range; anything else is none.

#include <QVariant>

#include <cmath>
#include <optional>

namespace quorvel {

inline std::optional<qint64> wholeNumberOf(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9e15)
            return qint64(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace quorvel
