/*
 * Offers to share the user's wallet address with a friend and sends it once they agree.
 * shareWalletAddress loads the wallet if needed and shows the choice; a press starts shareNow,
 * which sends through sendCard, records the addresses and shows a toast. Widgets and services are
 * held as QPointers and tested again after waits, since they can be destroyed meanwhile.
 */
#include "quorvel_messaging/wallet_screens/wallet_cards.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/kit/choices.h"
#include "quorvel_messaging/kit/common.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/wallet_screens/wallet_words.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"


namespace quorvel::wallet_cards {

using wallet_screens::t;
using wallet_screens::tf;

namespace {

// A missing send, a refusal and an exception all come back as false, so shareNow has one failure
// to handle.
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
    try {
        text = card.words();
    } catch (...) {
        // text stays empty after this, so nothing is sent and the user gets the failure toast.
        stelvane::logCaught(u"wallet", QStringLiteral("making the address card"));
    }
    bool sent = false;
    if (!text.isEmpty()) {
        auto sending = sendCard(buddy, text);
        sent = co_await std::move(sending);
    }
    // Recorded before the context test below; after it, a closed chat would lose the record of an
    // address already sent.
    if (sent && s.book)
        for (const QString &a : card.addresses())
            s.book->shared(a);
    if (!context)
        co_return;
    kit::common::toast(context, sent ? tf("Shared your wallet address with {name}", {{"name", buddy.name}})
                                     : t("Couldn't share it. Check your connection and try again."));
}

} // namespace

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
    // Loading may have suspended, and either object can be gone by now.
    if (!context || !s.wallet)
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
    // Everything is captured by value because the press can come after this coroutine has ended.
    // Dropping the task doesn't cancel shareNow: a QCoro task starts at once and runs on by
    // itself.
    share.action = [context, s, buddy, c = *card] {
        auto t = shareNow(context, s, buddy, c);
        Q_UNUSED(t);
    };
    kit::common::showChoices(context, {share}, o);
}

} // namespace quorvel::wallet_cards
