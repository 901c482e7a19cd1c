/*
 * Ties one chat to the wallet code: it finds the chat's friend, turns wallet messages into cards
 * or single lines, and opens the wallet panel. friendOf is the gate for the rest, since cardOf,
 * offersPanel and openPanel all come to nothing without a friend. rowCards and rowLines both go
 * through cardOf, so the bubbles and the line look start from the same card. The functions those
 * two return keep no thread state of their own; it is passed in with each message.
 */
#include "quorvel_screens/conversation/thread_wallet.h"

#include "quorvel_screens/conversation/composer/value_cards.h"
#include "quorvel_screens/conversation/thread_state.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/souls/souls_receipts.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_screens/wallet/wallet_panel.h"
#include "quorvel_screens/wallet/wallet_request.h"

namespace quorvel::thread_wallet {

namespace {

// Address and text are taken by value because they must live in the coroutine's frame across the
// await. The two QPointers turn null if their objects are deleted meanwhile, so a chat closed
// during the send still yields the send's result.
QCoro::Task<bool> sendInto(QPointer<Friends> friends, QPointer<conversation::ThreadState> state, QString address,
                           QString text) {
    if (!friends)
        co_return false;
    auto sending = friends->sendText(address, text);
    const bool sent = co_await std::move(sending);
    // The chat shows what was written, while it is still open.
    if (sent && state) {
        // The reload is started but not awaited, so the caller does not wait for it; a QCoro task
        // goes on running after its Task object is dropped.
        auto loading = state->load();
        Q_UNUSED(loading);
    }
    co_return sent;
}

} // namespace

// All four services must be present before the chat is matched against the shown friends. The
// friend returned carries a send function already bound to this chat's address.
std::optional<wallet_cards::WalletFriend> friendOf(const conversation::ThreadState &state) {
    const conversation::ThreadServices &s = state.services();
    if (!s.wallet || !s.buddies || !s.friends || !s.phone)
        return std::nullopt;
    conversation::ThreadShape shape;
    shape.thread = state.thread();
    shape.people = state.people();
    // The id from quorvel() wins over the group tag; with neither, groupId keeps its default.
    if (const auto g = state.quorvel())
        shape.groupId = g->id;
    else if (state.groupTag())
        shape.groupId = *state.groupTag();
    const std::optional<Buddy> b =
        conversation::soulsFriendOf(shape, s.phone->ownNetwork(), s.buddies->shownFriends());
    if (!b)
        return std::nullopt;
    wallet_cards::WalletFriend f;
    f.address = shape.people.first().address;
    f.id = b->id;
    f.name = b->shown();
    // The send function may be kept longer than the chat, so it holds both objects weakly; called
    // once the friends service is gone, it gives false.
    QPointer<Friends> friends = s.friends;
    QPointer<conversation::ThreadState> held(const_cast<conversation::ThreadState *>(&state));
    const QString address = f.address;
    f.send = [friends, held, address](QString text) { return sendInto(friends, held, address, std::move(text)); };
    return f;
}

namespace {
// The card of a wallet message of the chat, when it is one.
std::optional<wallet_cards::ChatCard> cardOf(const Message &m, const conversation::ThreadState &state, double maxWidth,
                                             std::function<void()> menu) {
    const std::shared_ptr<wallet_cards::ChatWallet> w = state.services().wallet;
    // This look at the body comes before the friend lookup and the scan below, so ordinary
    // messages leave early.
    if (!w || !wallet::pay_card::walletCardLike(m.body))
        return std::nullopt;
    const std::optional<wallet_cards::WalletFriend> buddy = friendOf(state);
    if (!buddy)
        return std::nullopt;
    const QList<Message> &messages = state.timeline().messages;
    int index = -1;
    // Matched by key, since m may be a copy rather than an element of the list. walletCardFor
    // needs the position as well as the list, so a message that is not among the loaded ones gets
    // no card.
    for (int i = 0; i < messages.size(); ++i)
        if (messages[i].key() == m.key()) {
            index = i;
            break;
        }
    if (index < 0)
        return std::nullopt;
    return wallet_cards::walletCardFor(*w, m, *buddy, messages, index, maxWidth, std::move(menu));
}
} // namespace

std::function<std::optional<conversation::bubbles::RowCard>(const Message &, const conversation::ThreadState &)>
rowCards(std::function<double()> maxWidth, std::function<void(const Message &)> menu) {
    return [maxWidth, menu](const Message &m,
                            const conversation::ThreadState &state) -> std::optional<conversation::bubbles::RowCard> {
        // The width is asked for on each call, so a card built after a resize gets the new one.
        // The menu function holds its own copy of the message, as it can run long after this call.
        const std::optional<wallet_cards::ChatCard> found = cardOf(m, state, maxWidth ? maxWidth() : 0, [menu, m] {
            if (menu)
                menu(m);
        });
        if (!found)
            return std::nullopt;
        return conversation::bubbles::RowCard{found->signature, found->make};
    };
}

conversation::LineCard rowLines() {
    return [](const Message &m, const conversation::ThreadState &state) -> std::optional<conversation::RowLine> {
        // Width 0 and an empty menu will do, because only the line is drawn; a card that offers no
        // line leaves the message without one.
        std::optional<wallet_cards::ChatCard> found = cardOf(m, state, 0, {});
        if (!found || !found->line)
            return std::nullopt;
        conversation::RowLine line;
        line.signature = found->signature;
        line.text = found->line;
        // The card itself, never shown, goes on looking its payment up.
        line.keep = [make = found->make](QWidget *row) -> QObject * {
            QWidget *card = make ? make() : nullptr;
            if (card) {
                // Hidden explicitly, so showing the row does not show the card with it; as the
                // row's child it is deleted with the row.
                card->hide();
                card->setParent(row);
            }
            return card;
        };
        return line;
    };
}

void followLines(QObject *context, const wallet_cards::ChatWallet &w, std::function<void()> redraw) {
    // One flag shared by both connections folds a burst of changes into one redraw: three signals
    // before the event loop runs queue a single call. It is cleared before redraw runs, so a
    // change during the redraw queues another.
    auto queued = std::make_shared<bool>(false);
    const auto soon = [context, queued, redraw] {
        if (*queued)
            return;
        *queued = true;
        QMetaObject::invokeMethod(
            context,
            [queued, redraw] {
                *queued = false;
                if (redraw)
                    redraw();
            },
            Qt::QueuedConnection);
    };
    // With context as the receiver, Qt drops these connections, and a call still queued, when
    // context is destroyed.
    if (w.payments)
        QObject::connect(w.payments, &wallet::Payments::changed, context, soon);
    if (w.receipts)
        QObject::connect(w.receipts, &SoulsReceipts::changed, context, soon);
}

bool offersPanel(const conversation::ThreadState &state) {
    const std::shared_ptr<wallet_cards::ChatWallet> w = state.services().wallet;
    return w && w->on() && friendOf(state).has_value();
}

void openPanel(QWidget *context, const conversation::ThreadState &state) {
    const std::shared_ptr<wallet_cards::ChatWallet> w = state.services().wallet;
    const std::optional<wallet_cards::WalletFriend> buddy = friendOf(state);
    if (!w || !buddy)
        return;
    // Without a payments service each payment counts as unknown, and the lists can still be built.
    const wallet_cards::StateOf stateOf = [p = w->payments](const wallet::WalletPayment &pay) {
        return p ? p->stateOf(pay) : wallet::PaymentState::unknown;
    };
    // The lists are worked out once, from the messages loaded at this moment, and copied into the
    // panel's own types.
    const conversation::WalletLists lists = conversation::walletListsOf(state.timeline().messages, stateOf);
    std::vector<wallet_cards::ChatPayment> payments;
    for (const auto &p : lists.payments)
        payments.push_back({p.card, p.mine});
    std::vector<wallet_panel::PanelRequest> requests;
    for (const auto &r : lists.requests)
        requests.push_back({r.card, r.mine, r.paid});
    wallet_panel::PanelServices ps;
    ps.wallet = w->wallet;
    ps.payments = w->payments;
    ps.settingsPage = w->settingsPage;
    ps.share = w->share();
    // Each function below captures its own copy of coins, because the panel calls them after
    // openPanel has returned.
    const wallet_send::CoinsServices coins = w->coins();
    ps.sendCoins = [coins](QWidget *at, wallet_cards::WalletFriend f) { wallet_send::openSendCoins(at, coins, f); };
    ps.requestCoins = [coins](QWidget *at, wallet_cards::WalletFriend f) {
        wallet_request::openRequestCoins(at, coins, f);
    };
    ps.payRequest = [coins](QWidget *at, wallet_cards::WalletFriend f, wallet::WalletRequest r) {
        wallet_send::openPayRequest(at, coins, f, r);
    };
    wallet_panel::showWalletPanel(context, std::move(ps), *buddy, std::move(payments), std::move(requests));
}

} // namespace quorvel::thread_wallet
