/*
 * Finds value cards in the texts of a chat: wallet payments and requests for the panel, and gifts
 * of quintar. It keeps no state; each result is worked out from the messages passed in. Lists come
 * newest first, so a higher index means an older message.
 */
#include "quorvel_screens/conversation/composer/value_cards.h"

#include "quorvel_messaging/standalone/username_chats.h"

namespace quorvel::conversation {

std::optional<Buddy> soulsFriendOf(const ThreadShape &shape, bool ownNetwork, const QList<Buddy> &friendsOnePerName) {
    if (shape.group() || shape.people.size() != 1 || !ownNetwork)
        return std::nullopt;
    const QString address = shape.people.first().address;
    if (!UsernameChats::isUsername(address))
        return std::nullopt;
    // The address's leading mark is dropped and case ignored, so "Reader" and "reader" are the
    // same name.
    const QString name = address.mid(1).toLower();
    for (const Buddy &b : friendsOnePerName)
        if (b.state == QLatin1String("yes") && b.username.toLower() == name)
            return b;
    return std::nullopt;
}

namespace {

// A cheap look at the opening words spares other messages the card parsers. A match proves nothing
// yet; the parsers still decide.
bool walletCandidate(const QString &text) {
    // Any white space leads, as the cards read it (not only ASCII's).
    qsizetype from = 0;
    while (from < text.size() && text.at(from).isSpace())
        ++from;
    const QStringView t = QStringView(text).mid(from);
    for (const char *lead : {"I sent you ", "My wallet address is ",
                             "What's your wallet address? I'd like to send you some coins.", "I'm asking for "})
        if (t.startsWith(QLatin1String(lead)))
            return true;
    return false;
}

} // namespace

WalletLists walletListsOf(const QList<Message> &messages, const wallet_cards::StateOf &stateOf) {
    WalletLists out;
    for (int i = 0; i < messages.size(); ++i) {
        const Message &m = messages[i];
        if (m.notice || !walletCandidate(m.body))
            continue;
        if (auto pay = wallet::WalletPayment::of(m.body))
            out.payments.push_back({*pay, m.outgoing});
        // The whole list and the position go along, because whether a request was paid depends on
        // other messages.
        if (auto request = wallet::WalletRequest::of(m.body))
            out.requests.push_back({*request, m.outgoing, wallet_cards::requestPaid(messages, i, *request, m.outgoing, stateOf)});
    }
    return out;
}

std::optional<SoulsCard> soulsHitOf(const Message &message, bool soulsFriend) {
    if (message.notice || !message.parts.isEmpty() || !soulsFriend)
        return std::nullopt;
    return SoulsCard::of(message.body);
}

bool soulsRepeat(const QList<Message> &messages, int index, const SoulsCard &card) {
    // Starts one past index, so the message is never taken for its own repeat.
    for (int j = index + 1; j < messages.size(); ++j) {
        const Message &older = messages[j];
        if (older.notice || !older.parts.isEmpty())
            continue;
        if (const auto other = SoulsCard::of(older.body); other && other->receiptId == card.receiptId)
            return true;
    }
    return false;
}

} // namespace quorvel::conversation
