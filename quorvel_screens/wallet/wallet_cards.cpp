/*
 * Builds the wallet's words and choices for a chat with one friend, and sends the user's address
 * card into it. Payments and requests are judged from what the caller hands in: the message list,
 * newest first, a function that reads a payment's state, and one that gives the user's own address
 * on a chain. paysMe is the shared test behind the card words and the chat totals: a friend's
 * claim must name the user's own address. Sharing runs as a chain of coroutines, from the question
 * to making the card to sending it, and records the addresses once the text has gone.
 */
#include "quorvel_screens/wallet/wallet_cards.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"

#include <QSet>


namespace quorvel::wallet_cards {

using wallet_screens::t;
using wallet_screens::tf;

namespace {

// A missing sender, a refused text and a thrown error all come back as false, so shareNow needs
// one failure message. The arguments are taken by value because the coroutine can outlive the call
// that started it.
QCoro::Task<bool> sendCard(WalletFriend buddy, QString text) {
    if (!buddy.send)
        co_return false;
    try {
        auto sending = buddy.send(text);
        const bool sent = co_await std::move(sending);
        co_return sent;
    } catch (...) {
        stelvane::logCaught(u"wallet", QStringLiteral("sharing the address"));
    }
    co_return false;
}

QCoro::Task<void> shareNow(QPointer<QWidget> context, ShareServices s, WalletFriend buddy, wallet::WalletAddress card) {
    QString text;
    // Making the words may throw. The text then stays empty, nothing is sent, and the user gets
    // the same message as for a failed send.
    try {
        text = card.words();
    } catch (...) {
        stelvane::logCaught(u"wallet", QStringLiteral("making the address card"));
    }
    bool sent = false;
    if (!text.isEmpty()) {
        auto sending = sendCard(buddy, text);
        sent = co_await std::move(sending);
    }
    // The book is written before the context is looked at: the friend has the address by now,
    // whether or not the chat is still open to show a toast.
    if (sent && s.book)
        for (const QString &a : card.addresses())
            s.book->shared(a);
    if (!context || !context->isVisible())
        co_return;
    kit::common::toast(context, sent ? tf("Shared your wallet address with {name}", {{"name", buddy.name}})
                                     : t("Couldn't share it. Check your connection and try again."));
}

} // namespace

bool isWalletAsk(const QString &text) { return text.trimmed() == wallet::pay_card::kAddressAsk; }

QList<kit::Choice> walletChoices(const WalletFriend &buddy, bool walletOn, ChoiceActions actions) {
    if (!walletOn)
        return {};
    kit::Choice send{QStringLiteral("Send coins"), stelvane::icons::lucide::circleDollarSign, std::move(actions.sendCoins)};
    send.detail = QStringLiteral("MON or USDC on Monad, from your own wallet");
    kit::Choice ask{QStringLiteral("Request coins"), stelvane::icons::lucide::arrowDown, std::move(actions.requestCoins)};
    ask.detail = tf("A card {name} pays with a press", {{"name", buddy.name}});
    kit::Choice share{QStringLiteral("Share my wallet address"), stelvane::icons::lucide::keyRound,
                      std::move(actions.shareAddress)};
    share.detail = tf("So {name} can send coins to you", {{"name", buddy.name}});
    return {send, ask, share};
}

// Without a lookup, or with no address of the user's on that chain, the answer is false: a payment
// that cannot be tied to the user is not counted as theirs.
bool paysMe(const wallet::WalletPayment &payment, const OwnOn &ownOn) {
    const std::optional<QString> own = ownOn ? ownOn(payment.chain) : std::nullopt;
    return own && wallet::EthAddress::same(*own, payment.to);
}

// The order of the tests decides the words. A repeated card is told as such whatever its state, an
// unchecked one next, then a friend's card to a foreign address, and the chain's state last. A
// failed transfer skips the address test, so it reads "Not sent" whoever was to receive it.
CardWords paymentCardWords(const wallet::WalletPayment &p, wallet::PaymentState state, bool checks, bool mine,
                           const QString &name, bool repeated, const OwnOn &ownOn, const std::optional<QString> &payer) {
    using wallet::PaymentState;
    const QString amount = p.asset.amount(p.value);
    const QString network = p.chain.name;
    const QString explorer = p.chain.explorerName;
    const QString says = mine ? QStringLiteral("This says you sent %1 %2").arg(name, amount)
                              : QStringLiteral("This says %1 sent you %2").arg(name, amount);
    if (repeated)
        return {QStringLiteral("Payment card, repeated"),
                QStringLiteral("The same transfer as the card above. Nothing more was sent.")};
    if (!checks)
        return {mine ? QStringLiteral("You wrote that you sent %1 %2").arg(name, amount)
                     : QStringLiteral("%1 says %2 was sent to you").arg(name, amount),
                QStringLiteral("Not checked. Add the Wallet plugin and it is looked up on %1.").arg(network)};
    const CardWords unmatched{
        QStringLiteral("Not confirmed"),
        mine ? QStringLiteral("%1, but the transfer on %2 doesn't show that. Look at it on %3.").arg(says, network, explorer)
             : QStringLiteral("%1, but the transfer on %2 doesn't show that. Look at it on %3 before counting on it.")
                   .arg(says, network, explorer)};
    // A friend's card about a transfer to someone else pays the user nothing.
    if (!mine && !paysMe(p, ownOn) && state != PaymentState::failed)
        return unmatched;
    switch (state) {
    case PaymentState::confirmed:
        return {mine ? QStringLiteral("You sent %1 %2").arg(name, amount)
                     : QStringLiteral("%1 sent you %2").arg(name, amount),
                p.note.isEmpty() ? QStringLiteral("Confirmed on %1.").arg(network) : p.note};
    case PaymentState::pending:
        return {amount + (mine ? QStringLiteral(" to ") : QStringLiteral(" from ")) + name,
                QStringLiteral("On its way. Waiting for %1 to confirm it.").arg(network)};
    case PaymentState::failed:
        return {QStringLiteral("Not sent"), QStringLiteral("This transfer failed on %1. No coins moved.").arg(network)};
    case PaymentState::unmatched: return unmatched;
    case PaymentState::missing:
        return {QStringLiteral("Not confirmed"), QStringLiteral("%1, but %2 has no such transfer.").arg(says, network)};
    case PaymentState::otherPayer:
        return {QStringLiteral("Not confirmed"),
                payer ? QStringLiteral("%1, but the transfer came from %2, not from the wallet %3 shared.")
                            .arg(says, wallet::EthAddress::shortForm(*payer), mine ? QStringLiteral("you") : name)
                      : QStringLiteral("%1, but the transfer came from another wallet than the one %2 shared.")
                            .arg(says, mine ? QStringLiteral("you") : name)};
    case PaymentState::reused:
        return {QStringLiteral("Not confirmed"),
                QStringLiteral("%1, but that transfer already backs an earlier card in this chat.").arg(says)};
    case PaymentState::unknown: break;
    }
    return {amount + (mine ? QStringLiteral(" to ") : QStringLiteral(" from ")) + name,
            QStringLiteral("Not confirmed yet. Checking with %1.").arg(network)};
}

bool repeatedPayment(const QList<Message> &messages, int index, const wallet::WalletPayment &payment) {
    // The search is for the exact text "tx":"<hash>" with both quotes, so a longer value that
    // merely begins with this one does not match. Messages run newest first, so the older ones are
    // those past index.
    const QString line = QStringLiteral("\"tx\":\"") + payment.tx + QLatin1Char('"');
    for (int j = index + 1; j < messages.size(); ++j)
        if (messages[j].body.contains(line))
            return true;
    return false;
}

bool requestPaid(const QList<Message> &messages, int index, const wallet::WalletRequest &request, bool requestMine,
                 const StateOf &stateOf) {
    using wallet::PaymentState;
    // The newer messages stand before index: for a request at index 3 they are 0, 1 and 2. The
    // other side has to pay, so a message with the same direction as the request is passed over.
    for (int j = 0; j < index && j < messages.size(); ++j) {
        const Message &newer = messages[j];
        // Only a text naming the request is read as a payment.
        if (newer.outgoing == requestMine || newer.notice || !newer.body.contains(request.id))
            continue;
        // Containing the id is a cheap first sieve. The parsed payment must then carry it as its
        // request field, since a text can mention an id anywhere.
        const std::optional<wallet::WalletPayment> pay = wallet::WalletPayment::of(newer.body);
        if (!pay || pay->request != request.id)
            continue;
        // Naming the request is not enough: it pays what was asked, to whom.
        if (pay->asset.id() != request.asset.id() || pay->value != request.value ||
            !wallet::EthAddress::same(pay->to, request.to))
            continue;
        const PaymentState state = stateOf ? stateOf(*pay) : PaymentState::unknown;
        // Confirmed, pending and unknown all count as paid, so a request stops asking as soon as a
        // matching payment is on its way. A refused one lets the search go on to the next message.
        switch (state) {
        case PaymentState::failed:
        case PaymentState::unmatched:
        case PaymentState::missing:
        case PaymentState::otherPayer:
        case PaymentState::reused: continue;
        default: return true;
        }
    }
    return false;
}

ChatTotals chatTotals(const std::vector<ChatPayment> &payments, const StateOf &stateOf, const OwnOn &ownOn) {
    using wallet::PaymentState;
    ChatTotals out;
    QSet<QString> seen;
    for (const ChatPayment &p : payments) {
        // Cards with the same claim are one transfer, and the first one met stands for it: two
        // cards over one transfer of 5 add 5, not 10. The claim is noted before the state is read,
        // so a later twin is passed over even if the first added nothing.
        const QString claim = p.card.claim();
        if (seen.contains(claim))
            continue;
        seen.insert(claim);
        const PaymentState state = stateOf ? stateOf(p.card) : PaymentState::unknown;
        if (state == PaymentState::confirmed) {
            if (!p.mine && !paysMe(p.card, ownOn))
                continue;
            auto &side = p.mine ? out.sent : out.received;
            side[p.card.asset.id()] += p.card.value;
        } else if (state == PaymentState::pending || state == PaymentState::unknown) {
            ++out.waiting;
        }
    }
    return out;
}

QString totalsWords(const std::map<QString, wallet::BigInt> &totals) {
    QStringList parts;
    // Walking the known assets rather than the map gives the words a steady order. An id in the
    // totals that is not among the known assets is left out.
    for (const wallet::WalletAsset &a : wallet::WalletAsset::known()) {
        const auto it = totals.find(a.id());
        if (it == totals.end() || it->second <= 0)
            continue;
        parts << wallet::chains::coinsWords(it->second, a.decimals) + QLatin1Char(' ') + a.symbol +
                     QStringLiteral(" on ") + a.chain.name;
    }
    return parts.isEmpty() ? t("Nothing yet") : parts.join(QStringLiteral(" · "));
}

QCoro::Task<void> shareWalletAddress(QWidget *contextIn, ShareServices s, WalletFriend buddy) {
    QPointer<QWidget> context(contextIn);
    if (s.book && s.store)
        s.book->attach(s.store);
    if (!s.wallet)
        co_return;
    if (!s.wallet->loaded()) {
        auto loading = s.wallet->load();
        co_await std::move(loading);
    }
    // A chat left or covered while the wallet loaded asks nothing.
    if (!context || !context->isVisible() || !s.wallet)
        co_return;
    const std::optional<wallet::WalletAddress> card = s.wallet->shareable();
    if (!card) {
        if (QWidget *page = s.settings ? s.settings() : nullptr)
            kit::common::push(context, page);
        kit::common::toast(context, t("Connect a wallet first, then share its address."));
        co_return;
    }
    kit::ChoicesOptions o;
    o.title = tf("Share {address} with {name}? Anyone who has an address can see what it holds and every transfer "
                 "it has made.",
                 {{"address", card->address}, {"name", buddy.name}});
    kit::Choice share{t("Share my address"), stelvane::icons::lucide::keyRound};
    // The action holds the card by value, so what is sent is the address named in the title, even
    // if the wallet changes while the question is open.
    share.action = [context, s, buddy, c = *card] {
        auto t = shareNow(context, s, buddy, c);
        Q_UNUSED(t);
    };
    kit::common::showChoices(context, {share}, o);
}

} // namespace quorvel::wallet_cards
