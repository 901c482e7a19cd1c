#pragma once

// What the JSON reader must agree with: the JSON library's own strict parse
// behind the 64-level bracket count, as every record was read before.

#include "stelvane_base/json.h"

#include <QByteArray>

#include <optional>

namespace stelvane::testing {

inline std::optional<Json> libraryRead(const QByteArray &bytes) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if ((c == '[' || c == '{') && ++depth > 64) {
            return std::nullopt;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

// Equal and of the same types all the way down (1, 1u and 1.0 compare equal).
inline bool sameTree(const Json &a, const Json &b) {
    if (a.type() != b.type() || a != b)
        return false;
    if (a.is_array()) {
        for (size_t i = 0; i < a.size(); ++i)
            if (!sameTree(a[i], b[i]))
                return false;
    } else if (a.is_object()) {
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (x.key() != y.key() || !sameTree(*x, *y))
                return false;
    }
    return true;
}

} // namespace stelvane::testing
