#pragma once

#include <QString>

namespace quorvel::relay {

// An account id as the relay's records write it: 32 lower-case hex digits.
inline bool isAccountId(const QString &s)
{
    if (s.size() != 32)
        return false;
    for (QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

} // namespace quorvel::relay
