/*
 * Reads typed values out of JSON and text, giving nothing for a missing, mistyped or out-of-range
 * integer, so callers need a single test.
 */
#include "quorvel_relay/store/json_read.h"
#include "stelvane_base/bytes.h"

namespace quorvel::relay::store {

std::optional<QString> textOf(const stelvane::Json &obj, const char *key) { return stelvane::jsonText(obj, key); }

std::optional<qint64> integerOf(const stelvane::Json &obj, const char *key, qint64 lo, qint64 hi) {
    if (!obj.is_object())
        return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end())
        return std::nullopt;
    qint64 v = 0;
    // Asked first because is_number_integer also holds for unsigned values, and one above the
    // qint64 maximum would turn negative. Floats such as 1.0 are refused.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        v = qint64(u);
    } else if (it->is_number_integer()) {
        v = it->get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    if (v < lo || v > hi)
        return std::nullopt;
    return v;
}

std::optional<QByteArray> base64Of(const QString &text) {
    // Anything outside Latin-1 becomes '?', which the alphabet refuses.
    return stelvane::base64Strict(text.toLatin1());
}

bool isLowerHex32(const QString &text) {
    return stelvane::isLowerHex(text, 32);
}

// fromHex skips characters that are not hex digits, so check the text first, as HomeRecord::read
// does with isLowerHex32.
QByteArray unhex(const QString &text) { return QByteArray::fromHex(text.toLatin1()); }

std::string utf8Of(const QString &text) { return stelvane::toStd(text); }

} // namespace quorvel::relay::store
