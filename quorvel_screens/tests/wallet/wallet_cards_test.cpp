// Sharing the own address with a friend: the question names the address,
// the card goes into the chat and is recorded as shared only when sent;
// without a wallet the settings open instead.
#include "quorvel_screens/wallet/wallet_cards.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/tests/wallet/dev_wallet.h"
#include "quorvel_screens/tests/wallet/wallet_friend.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QThread>

#include <gtest/gtest.h>

namespace quorvel::wallet_cards {
namespace {

// Checks the wallet pieces of a chat in two ways. The sharing tests run the shareWalletAddress
// coroutine among real widgets: ShareWorld sets up the page, the wallet and a recording friend,
// the test starts the task, pumps until the wallet has loaded, answers the sheet, and then reads
// what was sent, what the book recorded and which toast shows. The remaining tests call plain
// functions with ready values: recognising an ask, the menu's choices, a payment card's words, the
// totals of a chat and whether a request is paid. CardsChat builds the payments for those on
// cards, totals and requests.
const QString kDevAddress = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");

struct ShareWorld {
    explicit ShareWorld(bool withWords) {
        // Not loaded yet.
        wallet = wallet::testing::keptNowhere(withWords ? wallet::testing::devWords() : QStringList(),
                                              withWords ? std::optional<QString>(QStringLiteral("0xaccount")) : std::nullopt);
        home = new QLabel(QStringLiteral("chat"));
        nav = new stelvane::view::Navigator(home);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(420, 640);
        ui.window.resize(452, 680);
        ui.show();
        buddy = wallet_cards::testing::ana();
        // The text is noted before the answer is given, so sent counts attempts, failed ones
        // included. The lambda reads answer when it runs, so a test may change it after this
        // constructor. It also captures this, so a ShareWorld must stay where it was made.
        buddy.send = [this](QString text) -> QCoro::Task<bool> {
            sent << text;
            const bool ok = answer;
            co_return ok;
        };
        // Plain pointers to members of this struct, so the sharing task must not be driven on
        // after the ShareWorld is gone.
        services.wallet = wallet.get();
        services.book = &book;
        services.settings = [this]() -> QWidget * {
            ++settingsOpened;
            return new QLabel(QStringLiteral("wallet settings"));
        };
    }
    // Runs the pending deletes now, while the wallet and the book are still there, instead of
    // leaving them to a later test.
    ~ShareWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void settle() {
        for (int i = 0; i < 20; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Until the wallet has loaded (its own wallet is made aside), then a few frames.
    void settleLoaded() {
        // The wait is bounded: 400 rounds with a sleep of 5 ms each make at least two seconds. A
        // wallet that never loads therefore ends the loop, and the test's own assertions report
        // it.
        for (int i = 0; i < 400 && !wallet->loaded(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        settle();
    }
    // Looks only at the page on top of the navigator, so it gives null when there is no sheet and
    // also when another page covers one.
    kit::ChoiceSheet *sheet() const {
        return nav->current() ? qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) : nullptr;
    }
    // Uses sheet() without a null check, so call it only after asserting that a sheet is up. The
    // question is found as the label that begins with "Share ".
    QString sheetTitle() const {
        for (QLabel *l : sheet()->findChildren<QLabel *>())
            if (l->text().startsWith(QStringLiteral("Share ")))
                return l->text();
        return {};
    }
    // Gives an empty string while no toast is showing, so a test can check for silence too.
    QString lastToast() const { return toasts->current() ? toasts->current()->message : QString(); }

    brisomar::testing::Themed ui;
    std::unique_ptr<wallet::Wallet> wallet;
    wallet::WalletBook book;
    QLabel *home = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    WalletFriend buddy;
    ShareServices services;
    QStringList sent;
    // What the friend's send reports back; set it to false to play a send that fails.
    bool answer = true;
    int settingsOpened = 0;
};

TEST(ShareWalletAddress, WaitsForTheWalletAsksThenSendsTheCardAndRecordsIt) {
    ShareWorld w(true);
    // The point of the test is lost if the wallet is already loaded: the call below has to start
    // early and wait by itself.
    ASSERT_FALSE(w.wallet->loaded());
    // The task starts running at this call and goes on inside the settle loops. It is not awaited,
    // because the test has to answer the sheet halfway through; waiting for the end here would
    // never return.
    auto sharing = shareWalletAddress(w.home, w.services, w.buddy);
    w.settleLoaded();
    ASSERT_TRUE(w.wallet->loaded());
    ASSERT_TRUE(w.sheet()) << w.lastToast().toStdString() << " opened " << w.settingsOpened;
    EXPECT_EQ(w.sheetTitle(), QStringLiteral("Share %1 with Ana? Anyone who has an address can see what it holds and "
                                             "every transfer it has made.")
                                  .arg(kDevAddress));
    EXPECT_TRUE(w.sent.isEmpty()) << "nothing goes before the yes";
    // Row 0 is the yes. Up to this point nothing may have been sent, as the check above shows.
    w.sheet()->choose(0);
    w.settle();
    ASSERT_EQ(w.sent.size(), 1);
    // The sent text is parsed back into a card, so the test proves that the friend's side can read
    // it, not just that it looks right.
    const std::optional<wallet::WalletAddress> card = wallet::WalletAddress::of(w.sent.first());
    ASSERT_TRUE(card) << w.sent.first().toStdString();
    EXPECT_EQ(card->address, kDevAddress);
    EXPECT_EQ(card->chains, std::vector<int64_t>{10143});
    // The book's own list holds the address only because the send came back true; the next test
    // shows the other case.
    EXPECT_EQ(w.book.mine(), QStringList{kDevAddress});
    EXPECT_EQ(w.lastToast(), QStringLiteral("Shared your wallet address with Ana"));
}

TEST(ShareWalletAddress, ASendThatFailsRecordsNothing) {
    ShareWorld w(true);
    w.answer = false;
    auto sharing = shareWalletAddress(w.home, w.services, w.buddy);
    w.settleLoaded();
    ASSERT_TRUE(w.sheet());
    w.sheet()->choose(0);
    w.settle();
    // The send was tried once and reported false. Recording comes after a successful send, so the
    // book stays empty and the toast asks to try again.
    EXPECT_EQ(w.sent.size(), 1);
    EXPECT_TRUE(w.book.mine().isEmpty());
    EXPECT_EQ(w.lastToast(), QStringLiteral("Couldn't share it. Check your connection and try again."));
}

TEST(ShareWalletAddress, WithoutAWalletTheSettingsOpen) {
    ShareWorld w(false);
    auto sharing = shareWalletAddress(w.home, w.services, w.buddy);
    w.settleLoaded();
    // The settings page is now on top, so no sheet is found; the question is never asked when
    // there is no address to share.
    EXPECT_FALSE(w.sheet());
    EXPECT_EQ(w.settingsOpened, 1);
    EXPECT_EQ(w.lastToast(), QStringLiteral("Connect a wallet first, then share its address."));
    EXPECT_TRUE(w.sent.isEmpty());
}

// A chat covered by another page while the wallet loads asks nothing; one
// covered while the card goes still records it, without a toast.
TEST(ShareWalletAddress, ACoveredChatAsksNothingAndToastsNothing) {
    {
        ShareWorld w(true);
        auto sharing = shareWalletAddress(w.home, w.services, w.buddy);
        auto *over = new QLabel(QStringLiteral("another page"));
        // The page goes over the chat before the wallet has loaded, so the chat is hidden when the
        // sharing task picks up again. An instant transition is used so that no animation keeps
        // the chat visible.
        w.nav->push(over, stelvane::view::Transition::instant());
        w.settle();
        ASSERT_FALSE(w.home->isVisible());
        w.settleLoaded();
        ASSERT_TRUE(w.wallet->loaded());
        EXPECT_FALSE(w.sheet()) << "the question stood over a covered chat";
        EXPECT_EQ(w.settingsOpened, 0);
    }
    {
        ShareWorld w(true);
        // The gate holds the send open until the test completes it, which gives the test a moment
        // in which the card is on its way. It is shared so that the waiting send and the test both
        // keep it alive.
        auto gate = std::make_shared<stelvane::Pending<bool>>();
        w.buddy.send = [&w, gate](QString text) -> QCoro::Task<bool> {
            w.sent << text;
            auto waiting = stelvane::outcome(gate);
            const bool sent = co_await std::move(waiting);
            co_return sent;
        };
        auto sharing = shareWalletAddress(w.home, w.services, w.buddy);
        w.settleLoaded();
        ASSERT_TRUE(w.sheet());
        w.sheet()->choose(0);
        w.settle();
        ASSERT_EQ(w.sent.size(), 1);
        // This time the chat is covered after the yes, while the send is still waiting at the
        // gate.
        w.nav->push(new QLabel(QStringLiteral("another page")), stelvane::view::Transition::instant());
        w.settle();
        ASSERT_FALSE(w.home->isVisible());
        gate->complete(true);
        w.settle();
        // The card did go out, so the address must be recorded even though nobody is looking at
        // the chat. Only the toast is left out.
        EXPECT_EQ(w.book.mine(), QStringList{kDevAddress});
        EXPECT_TRUE(w.lastToast().isEmpty()) << w.lastToast().toStdString();
    }
}

TEST(WalletAsk, OnlyTheTwoLinesAsTheyStand) {
    const QString ask = QStringLiteral("What's your wallet address? I'd like to send you some coins.");
    // White space around the whole text is accepted. A missing second line, another number in it,
    // or extra words on the first line each make it an ordinary message.
    const std::pair<QString, bool> cases[] = {
        {ask + QStringLiteral("\nWallet ask: 1"), true},
        {QStringLiteral(" \n") + ask + QStringLiteral("\nWallet ask: 1\n  "), true},
        {ask, false},
        {ask + QStringLiteral("\nWallet ask: 2"), false},
        {ask + QStringLiteral(" Please.\nWallet ask: 1"), false},
    };
    for (const auto &[text, isAsk] : cases)
        EXPECT_EQ(isWalletAsk(text), isAsk) << text.toStdString();
}

TEST(WalletChoices, ThreeWhileTheWalletIsOnNoneWhileOff) {
    WalletFriend ana;
    ana.name = QStringLiteral("Ana");
    int shared = 0;
    // The three callbacks belong to the choices in order, so the counter in third place must be
    // reached through on[2], the choice that shares the address.
    const QList<kit::Choice> on = walletChoices(ana, true, {{}, {}, [&] { ++shared; }});
    ASSERT_EQ(on.size(), 3);
    EXPECT_EQ(on[1].detail, QStringLiteral("A card Ana pays with a press"));
    EXPECT_EQ(on[2].label, QStringLiteral("Share my wallet address"));
    on[2].action();
    EXPECT_EQ(shared, 1);
    EXPECT_TRUE(walletChoices(ana, false, {}).isEmpty());
    // The hints are the table's, with the name filled in after.
    stelvane::words::setTranslator([](const QString &text) {
        return text == u"So {name} can send coins to you" ? QStringLiteral("Damit {name} dir Münzen schicken kann") : text;
    });
    EXPECT_EQ(walletChoices(ana, true, {}).at(2).detail, QStringLiteral("Damit Ana dir Münzen schicken kann"));
    // The translator is shared by the whole process, so it is cleared here; otherwise later tests
    // would get the German hint.
    stelvane::words::setTranslator({});
}

// A friend's payments to the user's own address and elsewhere, in every
// state the checker gives.
struct CardsChat {
    const wallet::WalletChain test = wallet::WalletChain::monadTestnet();
    const wallet::WalletAsset mon = wallet::WalletAsset::nativeOf(wallet::WalletChain::monadTestnet());
    const QString other = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
    // The same own address is given for each chain asked about, so a payment counts as being to
    // the user exactly when it goes to kDevAddress.
    OwnOn ownOn = [](const wallet::WalletChain &) { return std::optional<QString>(kDevAddress); };
    wallet::WalletPayment pay(const QString &to, QChar tx, wallet::BigInt value = wallet::BigInt("500000000000000000"),
                              QString note = {}) const {
        // The hash is 0x and one letter 64 times, so the letter names the transfer: two payments
        // made with the same letter are the same transfer. The default value is 0.5 MON at 18
        // decimals.
        return {test, mon, std::nullopt, value, to, QStringLiteral("0x") + QString(64, tx), note};
    }
};

TEST(PaymentCardWords, EachStateAndSideAndAFriendsCardToAnotherAddress) {
    using wallet::PaymentState;
    CardsChat c;
    const auto toMe = c.pay(kDevAddress, u'a');
    const auto elsewhere = c.pay(c.other, u'b');
    const QString amount = QStringLiteral("0.5 MON on Monad testnet");
    // The state alone does not decide the words. A confirmed transfer from Ana to another address
    // is still titled "Not confirmed", because the user received nothing. With checks false, a
    // confirmed state is ignored and the card only says what Ana claims. A repeated card says so
    // whatever its state. The user's own payment may go to any address, and its note takes the
    // place of the confirmation text.
    const struct {
        const char *what;
        wallet::WalletPayment payment;
        PaymentState state;
        bool checks, mine, repeated;
        QString title, detail;
    } cases[] = {
        {"theirs to me, confirmed", toMe, PaymentState::confirmed, true, false, false,
         QStringLiteral("Ana sent you ") + amount, QStringLiteral("Confirmed on Monad testnet.")},
        {"theirs elsewhere, confirmed", elsewhere, PaymentState::confirmed, true, false, false,
         QStringLiteral("Not confirmed"),
         QStringLiteral("This says Ana sent you %1, but the transfer on Monad testnet doesn't show that. Look at it "
                        "on Monadscan before counting on it.")
             .arg(amount)},
        {"mine, confirmed with a note", c.pay(c.other, u'c', wallet::BigInt("500000000000000000"), QStringLiteral("rent")),
         PaymentState::confirmed, true, true, false, QStringLiteral("You sent Ana ") + amount, QStringLiteral("rent")},
        {"repeated", toMe, PaymentState::confirmed, true, false, true, QStringLiteral("Payment card, repeated"),
         QStringLiteral("The same transfer as the card above. Nothing more was sent.")},
        {"not checked", toMe, PaymentState::confirmed, false, false, false,
         QStringLiteral("Ana says %1 was sent to you").arg(amount),
         QStringLiteral("Not checked. Add the Wallet plugin and it is looked up on Monad testnet.")},
        {"mine, pending", toMe, PaymentState::pending, true, true, false, amount + QStringLiteral(" to Ana"),
         QStringLiteral("On its way. Waiting for Monad testnet to confirm it.")},
        {"failed", toMe, PaymentState::failed, true, false, false, QStringLiteral("Not sent"),
         QStringLiteral("This transfer failed on Monad testnet. No coins moved.")},
        {"theirs, missing", toMe, PaymentState::missing, true, false, false, QStringLiteral("Not confirmed"),
         QStringLiteral("This says Ana sent you %1, but Monad testnet has no such transfer.").arg(amount)},
        {"theirs, unknown", toMe, PaymentState::unknown, true, false, false, amount + QStringLiteral(" from Ana"),
         QStringLiteral("Not confirmed yet. Checking with Monad testnet.")},
    };
    for (const auto &k : cases) {
        const CardWords w = paymentCardWords(k.payment, k.state, k.checks, k.mine, QStringLiteral("Ana"), k.repeated, c.ownOn);
        EXPECT_EQ(w.title, k.title) << k.what;
        // The detail is optional, so a missing one is compared as an empty string.
        EXPECT_EQ(w.detail.value_or(QString()), k.detail) << k.what;
    }
    // Another payer and a reused transfer are not confirmed, and say why.
    const CardWords payer = paymentCardWords(toMe, PaymentState::otherPayer, true, false, QStringLiteral("Ana"), false,
                                             c.ownOn, c.other);
    EXPECT_EQ(payer.title, QStringLiteral("Not confirmed"));
    EXPECT_TRUE(payer.detail->contains(QStringLiteral("0x3C44…93BC"))) << payer.detail->toStdString();
    const CardWords reused =
        paymentCardWords(toMe, PaymentState::reused, true, false, QStringLiteral("Ana"), false, c.ownOn);
    EXPECT_EQ(reused.title, QStringLiteral("Not confirmed"));
    EXPECT_TRUE(reused.detail->contains(QStringLiteral("earlier card")));
}

TEST(ChatTotals, OnlyConfirmedTransfersToTheRightSideCountAndTestnetTotalsShow) {
    using wallet::PaymentState;
    CardsChat c;
    const auto toMe = c.pay(kDevAddress, u'a');
    const auto elsewhere = c.pay(c.other, u'b');
    const auto mineSent = c.pay(c.other, u'c', wallet::BigInt("2000000000000000000"));
    const auto waiting = c.pay(kDevAddress, u'd');
    const auto failed = c.pay(kDevAddress, u'e');
    // Worked through: toMe stands twice but is one transfer, so received is 0.5 MON and not 1. The
    // payment elsewhere adds nothing, the user's own adds 2 MON to sent, the pending one only
    // raises waiting to 1, and the failed one counts nowhere.
    const std::vector<ChatPayment> payments{{toMe, false},  {toMe, false},    {elsewhere, false},
                                            {mineSent, true}, {waiting, false}, {failed, false}};
    // The payment elsewhere falls through to confirmed on purpose, so it is its receiver, and not
    // its state, that keeps it out of the totals.
    const StateOf stateOf = [&](const wallet::WalletPayment &p) {
        if (p.tx == waiting.tx)
            return PaymentState::pending;
        if (p.tx == failed.tx)
            return PaymentState::failed;
        return PaymentState::confirmed;
    };
    const ChatTotals totals = chatTotals(payments, stateOf, c.ownOn);
    EXPECT_EQ(totals.received.at(c.mon.id()), wallet::BigInt("500000000000000000"))
        << "the same card twice counts once; a card paying someone else not at all";
    EXPECT_EQ(totals.sent.at(c.mon.id()), wallet::BigInt("2000000000000000000"));
    EXPECT_EQ(totals.waiting, 1);
    EXPECT_EQ(totalsWords(totals.received), QStringLiteral("0.5 MON on Monad testnet")) << "testnet totals show";
    // Empty totals give words of their own rather than an empty line.
    EXPECT_EQ(totalsWords({}), QStringLiteral("Nothing yet"));
}

TEST(RequestPaid, OnlyByTheOtherSideForWhatWasAskedAndNotByATransferTheChainRefused) {
    using wallet::PaymentState;
    CardsChat c;
    const QString id = QStringLiteral("0123456789abcdef");
    const wallet::WalletRequest asked{c.mon, wallet::BigInt("500000000000000000"), kDevAddress, id, QString()};
    // Builds the text of a payment that names the request it answers, so requestPaid has to read
    // it from a message body as it would in a real chat.
    auto answer = [&](wallet::BigInt value, const QString &to, std::optional<QString> request) {
        wallet::WalletPayment p = c.pay(to, u'f', value);
        p.request = request;
        return p.words();
    };
    const auto message = [](const QString &body, bool mine) {
        Message m;
        m.body = body;
        m.outgoing = mine;
        return m;
    };
    const wallet::BigInt half("500000000000000000");
    // A payment settles the request only if the value, the receiver and the request id all match
    // and the friend sent it. Even one smallest unit more, half + 1, is refused. A pending
    // transfer already counts as paid, while failed, unmatched, missing, otherPayer and reused do
    // not.
    const struct {
        const char *what;
        QString body;
        bool mine;
        PaymentState state;
        bool paid;
    } cases[] = {
        {"the friend pays what was asked", answer(half, kDevAddress, id), false, PaymentState::confirmed, true},
        {"still on its way", answer(half, kDevAddress, id), false, PaymentState::pending, true},
        {"another value", answer(half + 1, kDevAddress, id), false, PaymentState::confirmed, false},
        {"another receiver", answer(half, c.other, id), false, PaymentState::confirmed, false},
        {"another request", answer(half, kDevAddress, QStringLiteral("fedcba9876543210")), false,
         PaymentState::confirmed, false},
        {"my own payment", answer(half, kDevAddress, id), true, PaymentState::confirmed, false},
        {"failed", answer(half, kDevAddress, id), false, PaymentState::failed, false},
        {"unmatched", answer(half, kDevAddress, id), false, PaymentState::unmatched, false},
        {"missing", answer(half, kDevAddress, id), false, PaymentState::missing, false},
        {"another payer", answer(half, kDevAddress, id), false, PaymentState::otherPayer, false},
        {"reused", answer(half, kDevAddress, id), false, PaymentState::reused, false},
    };
    for (const auto &k : cases) {
        // The list runs from newest to oldest: the payment is at 0 and the request it answers at
        // 1, which is the index passed below.
        const QList<Message> messages{message(k.body, k.mine), message(asked.words(), true)};
        const PaymentState state = k.state;
        EXPECT_EQ(requestPaid(messages, 1, asked, true, [state](const wallet::WalletPayment &) { return state; }), k.paid)
            << k.what;
    }
    // A payment older than the request pays nothing.
    const QList<Message> older{message(asked.words(), true), message(answer(half, kDevAddress, id), false)};
    // Here the request is the newest message, at index 0, and nothing stands after it in time. No
    // payment is left to ask about, so an empty state function is enough.
    EXPECT_FALSE(requestPaid(older, 0, asked, true, {}));
}

} // namespace
} // namespace quorvel::wallet_cards
