// The wallet's cards in a chat: which message becomes which card, what a
// payment card looks up and when it does not, what an address card records,
// and where the request and question cards lead.
#include "quorvel_screens/wallet/chat_cards.h"
#include "quorvel_messaging/souls/souls.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_screens/wallet/wallet_send.h"
#include "quorvel_messaging/tests/wallet/dev_wallet.h"
#include "quorvel_screens/tests/wallet/wallet_friend.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quorvel::wallet_cards {
namespace {

using wallet::BigInt;
using wallet::WalletAsset;
using wallet::WalletChain;

// Written in mixed case, and compared exactly in that form where the book's own addresses and the
// shared address are checked.
const QString kCardsOwn = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");
const QString kCardsFriend = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
// "0x" and 64 hex digits, the length of a transaction hash. Each payment text uses this one hash,
// so two such messages count as the same transfer.
const QString kCardsTx = QStringLiteral("0x") + QString(64, u'b');

// The date grows by one second per id, so a higher id is also the newer message: id 2 lies one
// second after id 1. The lists in these tests put the newest first and rely on that.
Message cardMessage(qint64 id, QString body, bool outgoing) {
    Message m;
    m.id = id;
    m.kind = QStringLiteral("sms");
    m.body = std::move(body);
    m.outgoing = outgoing;
    m.date = QDateTime::fromMSecsSinceEpoch(1700000000000 + id * 1000);
    return m;
}

// Builds the body with the app's own words(), so the cards read the same text a real payment would
// send. The amount is in the smallest unit with 18 decimals: 500000000000000000 is 0.5 MON. A
// request id, if given, marks the payment as the answer to that request.
QString paymentText(const QString &to, std::optional<QString> request = std::nullopt) {
    const WalletAsset mon = WalletAsset::nativeOf(WalletChain::monadTestnet());
    return wallet::WalletPayment{mon.chain, mon, std::move(request), BigInt("500000000000000000"), to, kCardsTx, {}}
        .words();
}

// Asks for the same coin and amount as paymentText, so a payment that carries the same id is a
// full answer to it.
QString requestText(const QString &to, const QString &id) {
    return wallet::WalletRequest{WalletAsset::nativeOf(WalletChain::monadTestnet()), BigInt("500000000000000000"), to,
                                 id, {}}
        .words();
}

// The own wallet of the dev words, a chat on a navigator, Ana as the friend.
struct CardsWorld {
    CardsWorld() {
        w = wallet::testing::keptNowhere();
        chat = new QWidget;
        column = new QVBoxLayout(chat);
        nav = new stelvane::view::Navigator(chat);
        // The toast provider is built around the navigator, and the navigator around the chat, so
        // cards put in the chat find both above them.
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(480, 720);
        ui.window.resize(512, 760);
        ui.show();
        buddy = wallet_cards::testing::ana();
        // Sending puts the text into put and reports success, so a test can read what would have
        // gone to the friend.
        buddy.send = [this](QString text) -> QCoro::Task<bool> {
            put << text;
            co_return true;
        };
        // services holds bare pointers to members of this world, so it can't be used beyond it.
        services.wallet = w.get();
        services.payments = &payments;
        services.book = &book;
        // Both switches are read on each call. A test flips on or own and then shows a new card to
        // see the difference.
        services.walletOn = [this] { return on; };
        services.ownNetwork = [this] { return own; };
        // A QCoro task starts running when it is called, so the load is under way without being
        // awaited. The loop below drives it to its end.
        auto loading = w->load();
        Q_UNUSED(loading);
        // Loaded, with the own wallet made aside.
        for (int i = 0; i < 400 && !(w->loaded() && w->own()); ++i) {
            // Events are handled for up to 10 ms and then the thread sleeps for 5, which leaves
            // time to work done aside. After 400 rounds the loop gives up without an error, and a
            // test that needs the own wallet then fails at its own checks.
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    }
    // Widgets waiting for a deferred delete go now, while the wallet, the payments and the book
    // still exist: the destructor's body runs before any member is destroyed.
    ~CardsWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    void settle() {
        for (int i = 0; i < 20; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // The whole list goes along with the index, since a card can depend on other messages: a
    // repeated transfer or a request that was paid later. The callback counts the calls to open a
    // menu.
    std::optional<ChatCard> cardOf(const QList<Message> &messages, int index) {
        return walletCardFor(services, messages[index], buddy, messages, index, 2000, [this] { ++menus; });
    }
    // The card of the message at index, shown in the chat.
    WalletCardBox *show(const QList<Message> &messages, int index) {
        const std::optional<ChatCard> found = cardOf(messages, index);
        // A message that stays plain text gives null here, so tests that expect a card assert the
        // pointer.
        if (!found)
            return nullptr;
        // The cast gives null if the card is not a WalletCardBox, so show() is only for wallet
        // cards and not for the souls card.
        auto *box = qobject_cast<WalletCardBox *>(found->make());
        column->addWidget(box);
        box->show();
        settle();
        return box;
    }
    static QString textOf(QWidget *card, const char *key) {
        auto *l = card->findChild<QLabel *>(QString::fromUtf8(key));
        if (!l)
            return QStringLiteral("<none>");
        // Zero-width characters are taken out, so an address broken for wrapping still compares
        // equal to the plain constant.
        QString t = l->text();
        t.remove(QChar(0x200B));
        t.remove(QChar(0x200C));
        return t;
    }
    // Presses through the card's inner pressable and lets the result settle. The card must have
    // that child, as the lookup is used unchecked.
    void tap(WalletCardBox *box) {
        box->findChild<brisomar::BrisomarPressable *>(QStringLiteral("wallet-card-press"))->activate();
        settle();
    }

    // The models outlive the cards on the window.
    std::unique_ptr<wallet::Wallet> w;
    wallet::Payments payments;
    wallet::WalletBook book;
    brisomar::testing::Themed ui;
    QWidget *chat = nullptr;
    QVBoxLayout *column = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    WalletFriend buddy;
    ChatWallet services;
    QStringList put;
    bool on = true, own = true;
    int menus = 0;
};

TEST(ChatCards, WhichMessageBecomesWhichCard) {
    CardsWorld world;
    // The last line is what makes this a question card: the same sentence without it is one of the
    // cases below and stays plain text.
    const QString ask = QStringLiteral("What's your wallet address? I'd like to send you some coins.\nWallet ask: 1");
    const wallet::WalletAddress card{kCardsFriend, {10143}};
    // The same question as a notice must not become a card, whatever its text says.
    Message noticed = cardMessage(5, ask, false);
    noticed.notice = QStringLiteral("left");
    // A valid address text with an attachment stays an ordinary message, so the attachment is not
    // hidden behind a card.
    Message withPart = cardMessage(6, card.words(), false);
    withPart.parts << Attachment{7, QStringLiteral("image/png"), std::nullopt};
    // An empty prefix means that no card is expected. The fourth case also shows that blank space
    // around the text does not stop it from being recognised.
    const struct {
        Message message;
        const char *prefix;
    } cases[] = {
        {cardMessage(1, paymentText(kCardsOwn), false), "wallet-paid-"},
        {cardMessage(2, card.words(), false), "wallet-address-"},
        {cardMessage(3, requestText(kCardsOwn, QStringLiteral("0011223344556677")), true), "wallet-request-"},
        {cardMessage(4, QStringLiteral("  \n") + ask + QStringLiteral("\n"), false), "wallet-ask-"},
        {noticed, ""},
        {withPart, ""},
        {cardMessage(8, QStringLiteral("I sent you a postcard."), false), ""},
        {cardMessage(9, ask.left(ask.indexOf(u'\n')), false), ""},
        {cardMessage(10, QStringLiteral("hello"), false), ""},
        {cardMessage(11, quorvel::SoulsCard{3, QString(), QString(32, u'a')}.words(), true), "souls-card-"},
    };
    for (const auto &c : cases) {
        // Each message stands alone in its list, so no case can be changed by another one, for
        // instance as a repeat.
        const QList<Message> one{c.message};
        const std::optional<ChatCard> found = world.cardOf(one, 0);
        // The expected key is the prefix followed by the message's own key. No card and an empty
        // prefix both become an empty string, so one comparison covers both outcomes.
        EXPECT_EQ(found ? found->key.toStdString() : std::string(),
                  *c.prefix ? std::string(c.prefix) + c.message.key().toStdString() : std::string())
            << c.message.body.toStdString();
    }
}

TEST(ChatCards, ARepeatedPaymentIsNeverLookedUpAndWithoutChecksNoneIs) {
    CardsWorld world;
    // Newest first: the newer card carries the same transfer as the older.
    const QList<Message> chat{cardMessage(2, paymentText(kCardsOwn), false), cardMessage(1, paymentText(kCardsOwn), false)};
    // The repeat is the newer message at index 0; the older one at index 1 stays the genuine card.
    // Otherwise copying an old payment text would look like a second payment.
    auto *newer = qobject_cast<WalletPaymentCard *>(world.show(chat, 0));
    auto *older = qobject_cast<WalletPaymentCard *>(world.show(chat, 1));
    ASSERT_TRUE(newer && older);
    EXPECT_EQ(CardsWorld::textOf(newer, "wallet-card-title"), QStringLiteral("Payment card, repeated"));
    EXPECT_FALSE(newer->fields().lit);
    // Checked again in effect by the wait below: only the older card is expected to reach one
    // check.
    EXPECT_EQ(newer->checks(), 0);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return older->checks() == 1; }));
    EXPECT_EQ(CardsWorld::textOf(older, "wallet-card-title"), QStringLiteral("0.5 MON on Monad testnet from Ana"));
    EXPECT_TRUE(older->findChild<QWidget *>(QStringLiteral("wallet-card-coin")));
    // 22 rem at 16 pixels each is 352 pixels, well inside the 512 pixel window, so it is the
    // card's own limit that holds it back.
    EXPECT_LE(older->width(), 22 * 16) << "never wider than 22rem";

    world.own = false; // this device follows a phone
    // A new card for the same older message, which was looked up above. With own off, it may only
    // repeat what the friend says.
    auto *unchecked = qobject_cast<WalletPaymentCard *>(world.show(chat, 1));
    EXPECT_EQ(CardsWorld::textOf(unchecked, "wallet-card-title"), QStringLiteral("Ana says 0.5 MON on Monad testnet was "
                                                                                 "sent to you"));
    EXPECT_EQ(CardsWorld::textOf(unchecked, "wallet-card-detail"),
              QStringLiteral("Not checked. Add the Wallet plugin and it is looked up on Monad testnet."));
    // Events run before the count is read, so a lookup that starts late would still be caught.
    world.settle();
    EXPECT_EQ(unchecked->checks(), 0);
    EXPECT_FALSE(unchecked->waiting());
    // Its menu: the transfer on the explorer, and its hash.
    world.tap(unchecked);
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(world.nav->current()->page());
    ASSERT_TRUE(sheet);
    bool titled = false;
    // The sheet is searched for any label with the full title, as the test does not depend on
    // where the sheet places it.
    for (QLabel *l : sheet->findChildren<QLabel *>())
        titled = titled || l->text() == QStringLiteral("0.5 MON on Monad testnet, to ") + kCardsOwn;
    EXPECT_TRUE(titled);
}

TEST(ChatCards, AFailedTransferShowsACrossedCircleAndNoCoin) {
    CardsWorld world;
    // The node says the transfer was mined and reverted.
    wallet::ChainRpc node{WalletChain::monadTestnet(), [](QUrl, QString body) -> QCoro::Task<wallet::ChainAnswer> {
                              // Answers by method name, as a JSON-RPC node does, so the order in
                              // which the card asks its questions does not matter.
                              const stelvane::Json ask = stelvane::Json::parse(body.toStdString());
                              const std::string method = ask["method"];
                              stelvane::Json reply{{"jsonrpc", "2.0"}, {"id", 1}};
                              // The transfer itself matches the card: 0x6f05b59d3b20000 is
                              // 500000000000000000, or 0.5 MON, to the own address. Only the
                              // receipt's status 0x0, which means reverted, speaks against it. It
                              // sits in block 0x64 = 100 while the chain is at 0xc8 = 200, so it
                              // is 100 blocks deep.
                              if (method == "eth_getTransactionByHash")
                                  reply["result"] = stelvane::Json{{"from", kCardsFriend.toLower().toStdString()},
                                                                   {"to", kCardsOwn.toLower().toStdString()},
                                                                   {"value", "0x6f05b59d3b20000"}};
                              else if (method == "eth_getTransactionReceipt")
                                  reply["result"] = stelvane::Json{{"status", "0x0"}, {"blockNumber", "0x64"}};
                              else if (method == "eth_blockNumber")
                                  reply["result"] = "0xc8";
                              else
                                  reply["error"] = stelvane::Json{{"code", -32601}, {"message", "not here"}};
                              co_return wallet::ChainAnswer{QString::fromStdString(reply.dump()), 200};
                          }};
    // Set before the card is shown, so its first lookup already goes to this node.
    world.payments.readerOf = [&node](const WalletChain &) -> wallet::ChainRpc & { return node; };
    const QList<Message> chat{cardMessage(1, paymentText(kCardsOwn), false)};
    auto *card = qobject_cast<WalletPaymentCard *>(world.show(chat, 0));
    ASSERT_TRUE(card);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        // The lookup takes several answers in turn, so frames and events are run on each try until
        // the title changes.
        world.settle();
        return CardsWorld::textOf(card, "wallet-card-title") == QStringLiteral("Not sent");
    })) << CardsWorld::textOf(card, "wallet-card-title").toStdString();
    // The coin picture belongs to a payment that may have arrived; a failed one shows the crossed
    // circle in its place.
    EXPECT_FALSE(card->findChild<QWidget *>(QStringLiteral("wallet-card-coin")));
    auto *mark = card->findChild<brisomar::AppIcon *>(QStringLiteral("wallet-card-symbol"));
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->icon().nameText().toStdString(), "circle-x");
}

TEST(ChatCards, AnAddressCardRecordsWhatWasShared) {
    CardsWorld world;
    const wallet::WalletAddress theirs{kCardsFriend, {10143}};
    const wallet::WalletAddress mine{kCardsOwn, {10143}};
    // Newest first: index 0 is the user's own card and index 1 the friend's.
    const QList<Message> chat{cardMessage(2, mine.words(), true), cardMessage(1, theirs.words(), false)};
    WalletCardBox *friendCard = world.show(chat, 1);
    ASSERT_TRUE(friendCard);
    EXPECT_EQ(CardsWorld::textOf(friendCard, "wallet-card-title"), QStringLiteral("Ana's wallet address"));
    EXPECT_EQ(CardsWorld::textOf(friendCard, "wallet-card-detail"), kCardsFriend);
    // Nothing was pressed yet: bringing up the friend's card is enough to put the address into the
    // book under the friend's id.
    const std::optional<wallet::WalletBook::Entry> learned = world.book.of(world.buddy.id);
    ASSERT_TRUE(learned);
    EXPECT_EQ(learned->card, theirs);
    // The entry bears the time of the message and not the time it was seen, so scrolling back to
    // an old card can't make it look new.
    EXPECT_EQ(learned->at, chat[1].date.toMSecsSinceEpoch());
    WalletCardBox *ownCard = world.show(chat, 0);
    EXPECT_EQ(CardsWorld::textOf(ownCard, "wallet-card-title"), QStringLiteral("You shared your wallet address"));
    // The outgoing card goes to the list of own addresses, apart from what is known of the friend.
    EXPECT_EQ(world.book.mine(), QStringList{kCardsOwn});
    // The friend's card leads to sending to them.
    world.tap(friendCard);
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(world.nav->current()->page());
    ASSERT_TRUE(sheet);
    // The first choice opens the send screen, which must carry the whole shared card with its
    // chains, not just the address.
    sheet->choose(0);
    world.settle();
    auto *send = world.nav->current()->page()->findChild<wallet_send::SendCoinsScreen *>();
    ASSERT_TRUE(send);
    EXPECT_EQ(send->theirs(), theirs);
}

TEST(ChatCards, ARequestIsPaidFromItsCardUntilAPaymentAnswersIt) {
    CardsWorld world;
    const QString id = QStringLiteral("0011223344556677");
    // An incoming request with no payment in the list, so it is still open and can be paid.
    const QList<Message> open{cardMessage(1, requestText(kCardsFriend, id), false)};
    WalletCardBox *card = world.show(open, 0);
    ASSERT_TRUE(card);
    EXPECT_EQ(CardsWorld::textOf(card, "wallet-card-title"), QStringLiteral("Ana asks for 0.5 MON on Monad testnet"));
    EXPECT_EQ(CardsWorld::textOf(card, "wallet-card-detail"),
              QStringLiteral("To 0x3C44…93BC on Monad testnet. Press to pay: your wallet asks you first."));
    ASSERT_TRUE(card->fields().tap);
    world.tap(card);
    auto *pay = world.nav->current()->page()->findChild<wallet_send::SendCoinsScreen *>();
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->title(), QStringLiteral("Pay Ana"));
    // Back to the chat before the next card is shown, so the pay screen does not stay on top.
    world.nav->pop();
    world.settle();

    // Paid by the user's own later card: no more tap.
    const QList<Message> paid{cardMessage(2, paymentText(kCardsFriend, id), true), open[0]};
    // The payment is the newer message, outgoing, and carries the request's id. It is this id that
    // ties the two together, and the request at index 1 now reads as paid.
    WalletCardBox *answered = world.show(paid, 1);
    EXPECT_EQ(CardsWorld::textOf(answered, "wallet-card-detail"), QStringLiteral("Paid. Your payment is in the chat below."));
    EXPECT_FALSE(answered->fields().tap);
    // The plug-in off: no way to pay from here.
    world.on = false;
    // Uses the open list again, without the payment, so the lost tap comes from the switched-off
    // plugin and not from an answer.
    WalletCardBox *off = world.show(open, 0);
    EXPECT_EQ(CardsWorld::textOf(off, "wallet-card-detail"),
              QStringLiteral("Add the Wallet plugin in Settings › Plugins to pay it."));
    EXPECT_FALSE(off->fields().tap);
}

TEST(ChatCards, TheFriendsQuestionSharesTheAddressWithAPress) {
    CardsWorld world;
    const QString ask = QStringLiteral("What's your wallet address? I'd like to send you some coins.\nWallet ask: 1");
    // The same text in both directions: only the outgoing flag decides whether the card reports
    // the question or offers to answer it.
    const QList<Message> chat{cardMessage(2, ask, true), cardMessage(1, ask, false)};
    WalletCardBox *mine = world.show(chat, 0);
    EXPECT_EQ(CardsWorld::textOf(mine, "wallet-card-title"), QStringLiteral("You asked Ana for a wallet address"));
    EXPECT_FALSE(mine->fields().tap);
    WalletCardBox *theirs = world.show(chat, 1);
    EXPECT_EQ(CardsWorld::textOf(theirs, "wallet-card-detail"),
              QStringLiteral("So Ana can send you coins. Press to share yours."));
    world.tap(theirs);
    // The sheet may come up some turns after the press, so it is waited for before a choice is
    // made.
    ASSERT_TRUE(stelvane::testing::pumpUntil(
        [&] { return qobject_cast<kit::ChoiceSheet *>(world.nav->current()->page()) != nullptr; }));
    qobject_cast<kit::ChoiceSheet *>(world.nav->current()->page())->choose(0);
    world.settle();
    // Exactly one message must go out for one choice.
    ASSERT_EQ(world.put.size(), 1);
    // The sent text is parsed back as an address card, which proves that the friend's side can
    // read it and that it holds the user's own address.
    EXPECT_EQ(wallet::WalletAddress::of(world.put.first())->address, kCardsOwn);
}

} // namespace
} // namespace quorvel::wallet_cards
