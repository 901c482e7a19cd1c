/*
 * Turns a byte count into short text with a decimal unit.
 */
#include "quorvel_messaging/files/file_kinds.h"

#include <cmath>

namespace quorvel::file_kinds {

namespace {

QString oneDecimal(double x) { return QString::number(std::round(x * 10.0) / 10.0, 'f', 1); }

} // namespace

QString fileSize(qint64 bytes) {
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1'000'000)
        return QString::number(qint64(std::round(double(bytes) / 1e3))) + QStringLiteral(" KB");
    if (bytes >= 1'000'000'000)
        return oneDecimal(double(bytes) / 1e9) + QStringLiteral(" GB");
    // The unit and the number of decimals are chosen before rounding, so 9960000 bytes give "10.0
    // MB" and 999999999 give "1000 MB".
    const double x = double(bytes) / 1e6;
    if (x < 10)
        return oneDecimal(x) + QStringLiteral(" MB");
    return QString::number(qint64(std::round(x))) + QStringLiteral(" MB");
}

} // namespace quorvel::file_kinds
