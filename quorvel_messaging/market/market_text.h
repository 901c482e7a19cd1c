#pragma once

// The two checks every free text sent to the Marketplace passes, counting
// UTF-16 units as the service does.

#include <QString>

#include <optional>

namespace quorvel::market {

struct MarketText {
    // Why the text can't be sent as it is, as a sentence; none when it can.
    static std::optional<QString> problem(const QString &text, int most);
    // At most `most` units without splitting a pair; a cut text loses its
    // trailing white space, an uncut one is given back as it is.
    static QString cut(const QString &text, int most);
};

} // namespace quorvel::market
