/*
 * Checks text before it is sent and shortens text that is too long, counting UTF-16 units and
 * keeping surrogate pairs together.
 */
#include "quorvel_messaging/market/market_text.h"

#include "quorvel_messaging/plugins/pack/plugin_pack.h"

namespace quorvel::market {

namespace {

// Steps over the low half of each good pair, so a low half met by the loop itself is a lone one.
bool pairsWhole(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<QString> MarketText::problem(const QString &text, int most)
{
    if (text.size() > most)
        return QStringLiteral("That's %1 characters, and at most %2 go: an emoji counts as two or more.")
            .arg(text.size())
            .arg(most);
    const bool blankEnds = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    if (blankEnds || !pairsWhole(text) || !PackRules::packCharactersOk(text, true))
        return QStringLiteral("Emoji made of several (like 👩💻), tabs and invisible characters can't be sent: take "
                              "them out.");
    return std::nullopt;
}

// With `most` 3, "ab cd" becomes "ab " and then "ab". A `most` below 0 counts as 0.
QString MarketText::cut(const QString &text, int most)
{
    if (text.size() <= most)
        return text;
    qsizetype keep = std::max(0, most);
    // A high half in last place would lose its partner: "a", an emoji and "b" cut to 2 units leave
    // "a".
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    QString out = text.left(keep);
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}

} // namespace quorvel::market
