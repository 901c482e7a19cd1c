/*
 * Builds the actions a chat with one person offers: friend steps for the bars, the wallet's
 * choices, the gift page, presses on security lines and the settings page. The functions first
 * test that the services and the friend they need are there, and give nothing or do nothing
 * otherwise. Actions handed back run later, so they carry copies of the records and a QPointer to
 * the widget or service they act on, and test it when pressed. What should follow a closed page
 * hangs on the popped signal of that page's route.
 */
#include "quorvel_screens/conversation/thread_offers.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/conversation/composer/value_cards.h"
#include "quorvel_screens/conversation/thread_state.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_screens/friends/safety_sheet.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/conversation/thread_wallet.h"
#include "quorvel_screens/wallet/wallet_request.h"

#include "stelvane_base/quietly.h"
#include "stelvane_base/user_error.h"
#include "stelvane_view/navigator.h"

#include <QPointer>

namespace quorvel::thread_offers {

namespace {

enum class Step { add, accept, decline };

// The three steps share one coroutine, so a friends service that is missing or has gone since the
// offer was built fails alike in each. The error reaches whoever awaits the task.
QCoro::Task<void> friendStep(QPointer<Friends> friends, Step step, QString address) {
    if (!friends)
        throw stelvane::UserError(QStringLiteral("no connection"));
    if (step == Step::add) {
        auto t = friends->add(std::move(address));
        co_await std::move(t);
    } else if (step == Step::accept) {
        auto t = friends->accept(std::move(address));
        co_await std::move(t);
    } else {
        auto t = friends->decline(std::move(address));
        co_await std::move(t);
    }
}

// Runs done once the page pushed over context since `before` was on top is
// popped; nothing when no page came.
void whenPopped(QWidget *context, stelvane::view::Route *before, std::function<void()> done) {
    // The page is recognised by the top route having changed since `before`. The connection has
    // context as its receiver, so done is not run if context is destroyed before the page is
    // popped.
    stelvane::view::Navigator *nav = stelvane::view::Navigator::of(context);
    stelvane::view::Route *now = nav ? nav->current() : nullptr;
    if (!now || now == before || !done)
        return;
    QObject::connect(now, &stelvane::view::Route::popped, context, [done = std::move(done)](const QVariant &) { done(); });
}

} // namespace

conversation::OfferServices offerServicesOf(const conversation::ThreadServices &s) {
    conversation::OfferServices o;
    o.phone = s.phone;
    o.state = s.state;
    // These two are read once, when the services are built; the offers function below asks the
    // friends service again at each call.
    o.paired = s.phone && s.phone->paired();
    o.phoneBuild = s.phone && s.phone->can();
    QPointer<Friends> friends = s.friends;
    o.offers = [friends](const E2eState &e2e) { return friends && friends->offers(e2e); };
    o.add = [friends](QString address) { return friendStep(friends, Step::add, std::move(address)); };
    o.accept = [friends](QString address) { return friendStep(friends, Step::accept, std::move(address)); };
    o.decline = [friends](QString address) { return friendStep(friends, Step::decline, std::move(address)); };
    return o;
}

bool friendPlus(const conversation::ThreadState &state) {
    // The notes to self count before the services are looked at, so they have the menu even
    // without a phone link or friends.
    if (state.notes())
        return true;
    const conversation::ThreadServices &s = state.services();
    if (!s.phone || !s.buddies)
        return false;
    conversation::ThreadShape shape;
    shape.thread = state.thread();
    shape.people = state.people();
    // The group's own record is preferred; the tag from the conversation stands in until a record
    // is known.
    if (const auto g = state.quorvel())
        shape.groupId = g->id;
    else if (state.groupTag())
        shape.groupId = *state.groupTag();
    return conversation::soulsFriendOf(shape, s.phone->ownNetwork(), s.buddies->shownFriends()).has_value();
}

QList<conversation::PlusChoice> walletChoices(QWidget *context, const conversation::ThreadState &state) {
    const std::shared_ptr<wallet_cards::ChatWallet> w = state.services().wallet;
    const std::optional<wallet_cards::WalletFriend> buddy = thread_wallet::friendOf(state);
    if (!w || !buddy)
        return {};
    QPointer<QWidget> at(context);
    // Copied out of the wallet, so that the actions below do not depend on the ChatWallet still
    // being there when a choice is pressed.
    const wallet_send::CoinsServices coins = w->coins();
    const wallet_cards::ShareServices share = w->share();
    wallet_cards::ChoiceActions actions;
    actions.sendCoins = [at, coins, f = *buddy] {
        if (at)
            wallet_send::openSendCoins(at, coins, f);
    };
    actions.requestCoins = [at, coins, f = *buddy] {
        if (at)
            wallet_request::openRequestCoins(at, coins, f);
    };
    actions.shareAddress = [at, share, f = *buddy] {
        if (!at)
            return;
        // The sharing goes on by itself after the task object is dropped; nothing here waits for
        // it.
        auto sharing = wallet_cards::shareWalletAddress(at, share, f);
        Q_UNUSED(sharing);
    };
    QList<conversation::PlusChoice> out;
    // Whether the wallet is on is read as the menu is built, not when a choice is pressed.
    for (const kit::Choice &c : wallet_cards::walletChoices(*buddy, w->on(), std::move(actions)))
        out << conversation::PlusChoice{c.label, c.icon, c.detail, c.action};
    return out;
}

void sendSouls(QWidget *context, const conversation::ThreadState &state, std::function<void()> done) {
    const std::shared_ptr<wallet_cards::ChatWallet> w = state.services().wallet;
    const std::optional<wallet_cards::WalletFriend> buddy = thread_wallet::friendOf(state);
    if (!context || !w || !w->sendQuintar || !buddy)
        return;
    stelvane::view::Navigator *nav = stelvane::view::Navigator::of(context);
    // Must be read before sendQuintar, which may push a page. If the top route is the same
    // afterwards, no page came and done is not run.
    stelvane::view::Route *before = nav ? nav->current() : nullptr;
    w->sendQuintar(context, *buddy);
    whenPopped(context, before, std::move(done));
}

// An empty function means the line takes no press. Otherwise the work is put off until the press,
// and the tests made here decide only whether a press is offered.
std::function<void()> linePress(QWidget *context, conversation::ThreadState &state, const Message &line) {
    const QString notice = line.notice.value_or(QString());
    const conversation::ThreadServices &s = state.services();
    QPointer<QWidget> at(context);
    QPointer<conversation::ThreadState> held(&state);
    if (notice == QLatin1String("device")) {
        const E2eState e2e = state.e2e();
        if (!s.showSafety || !e2e.safety || e2e.safety->isEmpty() || state.people().isEmpty())
            return {};
        // Person and encryption state are copied now, so the page shows the safety number known
        // when the line was built. The tests above make first() and the later reading of
        // e2e.safety valid.
        const Person first = state.people().first();
        return [at, held, first, e2e, phone = s.phone, show = s.showSafety] {
            if (!at)
                return;
            show(
                at, first.label(), *e2e.safety, e2e.verified, [held, phone, address = first.address](bool verified) {
                    // The coroutine takes its values as parameters, not captures: parameters live
                    // in the coroutine's frame, while captures would die with the lambda as soon
                    // as this callback returns.
                    auto mark = [](QPointer<Sms> phone, QPointer<conversation::ThreadState> held, QString address,
                                   bool verified) -> QCoro::Task<void> {
                        if (phone) {
                            auto t = phone->e2eVerify(address, verified);
                            co_await std::move(t);
                        }
                        // The state is read again after the mark was stored, so the thread shows
                        // the new mark. If storing throws, this is skipped and the failure goes to
                        // the log.
                        if (held) {
                            auto t = held->loadE2e();
                            co_await std::move(t);
                        }
                    };
                    auto t = stelvane::quietly(QStringLiteral("conversation"), QStringLiteral("a safety mark failed"),
                                               mark(phone, held, address, verified));
                    Q_UNUSED(t);
                });
        };
    }
    const std::optional<Buddy> moved = state.movedFriend();
    if (!moved)
        return {};
    safety_number_ui::SafetyServices safety;
    safety.buddies = s.buddies;
    safety.state = s.state;
    safety.phone = s.phone;
    if (notice == QLatin1String("moved"))
        return [at, safety, record = *moved] {
            if (at)
                safety_number_ui::showFriendSafetyNumber(at, safety, record);
        };
    // The choice between the claims, while the friend has not chosen yet.
    if (notice == QLatin1String("contested") && moved->is("contested"))
        return [at, safety, record = *moved] {
            if (at)
                safety_number_ui::showContestedFriend(at, safety, record);
        };
    return {};
}

void openSettings(QWidget *context, const conversation::ThreadState &state, std::function<void()> closed) {
    const conversation::ThreadServices &s = state.services();
    if (!context || !s.settingsPage || state.thread() < 0)
        return;
    // A negative thread has no settings yet and was turned away above; the page may still be
    // refused by returning null.
    QWidget *page = s.settingsPage(state.thread(), state.people());
    if (!page)
        return;
    stelvane::view::Route *route = kit::common::push(context, page);
    // When no route takes the page, nobody else has it and it is deleted here; after a successful
    // push it must not be.
    if (!route) {
        delete page;
        return;
    }
    if (closed)
        QObject::connect(route, &stelvane::view::Route::popped, context,
                         [closed = std::move(closed)](const QVariant &) { closed(); });
}

} // namespace quorvel::thread_offers
