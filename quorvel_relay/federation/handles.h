#pragma once

#include <QString>

namespace quorvel::relay::fed {

// The network's username rule, as the relay applies it to names it asks about.
struct Handles {
    // Trimmed, lower-cased, leading "@" removed.
    static QString tidy(const QString &text);
    static bool goodName(const QString &text);
};

} // namespace quorvel::relay::fed
