// Two friends' clients on the project's relay on loopback, each with its own
// store, own wallet and chat screen, both wallets on one local EVM node
// behind the relay's "/chain" stand-in: a request asked from the plus menu
// reaches the friend as its card, the friend pays it from the card through
// the approval sheet, and three blocks on the asker reads the payment and
// the request as paid; a payment text naming no real transfer does not.

#include "quorvel_messaging/tests/common/relay_clients.h"
#include "quorvel_screens/tests/conversation/thread_fixture.h"
#include "quorvel_messaging/tests/wallet/chain_node.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_screens/conversation/thread.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/pay_card.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_screens/wallet/chat_cards.h"
#include "quorvel_screens/wallet/wallet_request.h"
#include "quorvel_screens/wallet/wallet_send.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "quorvel_messaging/tests/wallet/dev_wallet.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace relay_testing;
using wallet::BigInt;

// Ana's words and also the node's, so her address is among the accounts the node starts with.
const QString kDevWords = QStringLiteral("test test test test test test test test test test test junk");
const QString kOtherWords =
    QStringLiteral("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");

// Until done, with the frames run as the screens need them.
bool paidShown(const std::function<bool()> &done, int ms = 30000) {
    // Frames run before done() is asked, so it sees the screens as just updated. It is called
    // again and again until it is true or the time is up, and must bear being repeated; some
    // callers also use it to store what they found.
    return stelvane::testing::pumpUntil(
        [&] {
            stelvane::view::pumpFrames();
            return done();
        },
        ms);
}

// One friend: the store, the network client, the own wallet of its words
// with one payments checker, and the chat screen.
struct Payer {
    // The wallet is made here but not loaded; the fixture's SetUp does that, and until then
    // address() is empty.
    Payer(const QString &name, const QString &words) : client(name, link) {
        client.phone.setStandalone(true);
        w = wallet::testing::keptNowhere(words.split(u' '));
        chat = std::make_shared<wallet_cards::ChatWallet>();
        // The chat's wallet holds raw pointers to w, payments and book, members of this same
        // object, so a Payer has to stay where it was built.
        chat->wallet = w.get();
        chat->payments = &payments;
        chat->book = &book;
        // Both switches are fixed to on, so neither of them can hide the wallet or its network
        // from the chat.
        chat->walletOn = [] { return true; };
        chat->ownNetwork = [] { return true; };
    }
    ~Payer() {
        // The widgets go first, and then the deletions Qt has queued are delivered, all while the
        // store, the client and the wallet they were given still exist. Left to the members' own
        // destruction, queued deletions would run after those were gone.
        theme.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Empty while the wallet has no own account, for instance before it is loaded.
    QString address() const { return w->own() ? w->own()->address() : QString(); }

    // Builds the chat with the friend on the store the network client writes to, so what arrives
    // through the relay shows up in this screen. The friends, the list and the wallet replace the
    // fixture's defaults before the screen takes its services.
    ThreadScreen &open(const QString &friendAddress) {
        conversation::ThreadServices s = t.services();
        s.friends = client.friends.get();
        s.buddies = client.list.get();
        s.wallet = chat;
        const qint64 thread = t.thread(friendAddress);
        screen = new ThreadScreen(
            conversation::ThreadInputs{thread, {convtest::person(friendAddress)}, std::nullopt, false, {}}, s);
        nav = new stelvane::view::Navigator(screen);
        theme = std::make_unique<brisomar::BrisomarTheme>(brisomar::shippedSheet(),
                                                          brisomar::TokenAttrs{{"theme", "light"}, {"platform", "desktop"}});
        theme->setContent(nav);
        theme->resize(480, 1000);
        theme->show();
        // EXPECT rather than ASSERT, because a function that returns a value cannot use gtest's
        // ASSERT macros.
        EXPECT_TRUE(paidShown([&] { return !screen->state().loading(); }));
        return *screen;
    }
    // The wallet cards of the timeline's rows now, newest first.
    QList<wallet_cards::WalletCardBox *> boxes() const {
        QList<wallet_cards::WalletCardBox *> out;
        // Null before open() and again once the screen is deleted, since screen is a QPointer.
        if (!screen)
            return out;
        const int n = int(screen->timeline()->rows().size());
        for (int i = 0; i < n; ++i) {
            // A row without a widget is skipped, so the result covers the rows the list has built
            // at this moment and not the whole history. That is why the test jumps to the newest
            // row before it looks for late cards.
            QWidget *row = screen->timeline()->list()->rowWidget(i);
            if (!row)
                continue;
            // The row can be the card itself or hold it somewhere inside, so both are tried.
            auto *box = qobject_cast<wallet_cards::WalletCardBox *>(row);
            if (!box)
                box = row->findChild<wallet_cards::WalletCardBox *>();
            if (box)
                out << box;
        }
        return out;
    }
    // The titles and details of the chat's wallet cards, each "title | detail".
    QStringList cards() const {
        QStringList out;
        for (wallet_cards::WalletCardBox *box : boxes()) {
            auto *title = box->findChild<QLabel *>(QStringLiteral("wallet-card-title"));
            auto *detail = box->findChild<QLabel *>(QStringLiteral("wallet-card-detail"));
            QString line = (title ? title->text() : QString()) + QStringLiteral(" | ") + (detail ? detail->text() : QString());
            // Zero-width characters in the labels would make a line differ from the plain text the
            // test compares it with.
            line.remove(QChar(0x200B));
            line.remove(QChar(0x200C));
            out << line;
        }
        return out;
    }
    // Rows run from the newest, so of several cards with this name the newest built one is
    // returned.
    wallet_cards::WalletCardBox *card(const QString &name) const {
        for (wallet_cards::WalletCardBox *box : boxes())
            if (box->objectName() == name)
                return box;
        return nullptr;
    }
    QWidget *top() const { return nav && nav->current() ? nav->current()->page() : nullptr; }
    kit::ChoiceSheet *sheet() const {
        // A sheet can still be among the theme's children while hidden, so being found is not
        // enough; it has to be visible.
        for (kit::ChoiceSheet *s : theme->findChildren<kit::ChoiceSheet *>())
            if (s->isVisible())
                return s;
        return nullptr;
    }
    void choose(const QString &label) {
        // A failed ASSERT leaves this helper but not the test that called it; the test goes on to
        // its own next check.
        ASSERT_TRUE(paidShown([&] { return sheet() != nullptr; }));
        for (brisomar::BrisomarPressable *row : sheet()->rows())
            if (row->semanticLabel() == label) {
                row->activate();
                return;
            }
        FAIL() << "no row " << label.toStdString();
    }
    // A null parent, a missing row and a row that cannot be pressed all end in the same failed
    // check, with the key printed, rather than in a null dereference.
    void press(QWidget *in, const QString &key) {
        auto *r = in ? in->findChild<kit::SettingRow *>(key) : nullptr;
        ASSERT_TRUE(r && r->pressable()) << key.toStdString();
        r->pressable()->activate();
    }
    // Message texts from the screen's state, not from built rows, so scrolling does not change the
    // result.
    QStringList bodies(bool mine) const {
        QStringList out;
        for (const Message &m : screen->state().timeline().messages)
            if (m.outgoing == mine)
                out << m.body;
        return out;
    }

    // The order of these members matters: link is built from t.phone and client from link, and
    // members are initialised in the order they are declared.
    convtest::ThreadPhone t;
    std::shared_ptr<StoreRelayLink> link = std::make_shared<StoreRelayLink>(t.phone);
    RelayClient client;
    std::unique_ptr<wallet::Wallet> w;
    wallet::Payments payments;
    wallet::WalletBook book;
    std::shared_ptr<wallet_cards::ChatWallet> chat;
    std::unique_ptr<brisomar::BrisomarTheme> theme;
    QPointer<ThreadScreen> screen;
    QPointer<stelvane::view::Navigator> nav;
};

// Starts the node, the bridge and the relay, signs both friends in, makes them friends, loads
// their wallets and funds Bob. The friends are declared last, so they are destroyed before the
// relay, the bridge, the node and the tunnel they work with.
class WalletOnRelay : public ::testing::Test {
protected:
    void SetUp() override {
        node = std::make_unique<wallet::chaintest::ChainNode>(wallet::chaintest::ChainNodeOptions{kDevWords});
        // Without a running node the test is skipped, not failed. SetUp ends here in that case,
        // yet TearDown still runs.
        if (!node->running())
            GTEST_SKIP() << node->why().toStdString();
        bridge = std::make_unique<wallet::chaintest::ChainBridge>(node->url());
        // This hook outlives the test and captures the fixture, so TearDown has to replace it.
        wallet::ChainRpc::relayHub() = [this] { return bridge->hub(); };
        // Held through a QPointer, so the hook gives null once the tunnel is destroyed; that is
        // why TearDown leaves this one alone.
        wallet::ChainRpc::wayOut() = [held = QPointer<Tunnel>(&way)]() -> Tunnel * { return held.data(); };
        ASSERT_TRUE(relay.start());
        introduce({&ana.client, &bob.client});
        ana.client.start(relay.url);
        bob.client.start(relay.url);
        // Befriending goes through the relay, so both sides have to be signed in first.
        ASSERT_TRUE(soon([&] { return ana.client.hub()->signedIn() && bob.client.hub()->signedIn(); }));
        ASSERT_TRUE(befriend(ana.client, bob.client));
        for (RelayClient *c : {&ana.client, &bob.client})
            waitFor(c->friends->refresh());
        for (Payer *p : {&ana, &bob})
            waitFor(p->w->load());
        ASSERT_TRUE(ana.w->own() && bob.w->own());
        // Bob's words are none of the node's: his wallet is given 2 MON.
        const stelvane::Json accounts = node->call(QStringLiteral("eth_accounts"));
        // The first of the node's accounts pays Bob, so there has to be at least one.
        ASSERT_TRUE(accounts.is_array() && !accounts.empty());
        const stelvane::Json funding = node->call(QStringLiteral("eth_sendTransaction"),
                   stelvane::Json::array({stelvane::Json{{"from", accounts[0]},
                                                         {"to", bob.address().toStdString()},
                                                         {"value", "0x1bc16d674ec80000"}}}));
        ASSERT_TRUE(funding.is_string());
        // The transaction's hash is kept because the test later passes this transfer off as a
        // payment to Ana.
        fundingTx = QString::fromStdString(funding.get<std::string>());
    }
    void TearDown() override {
        // After a skipped or broken SetUp a client may never have been started, and then there is
        // nothing to shut down. Those that were started close before the relay stops.
        for (RelayClient *c : {&ana.client, &bob.client})
            if (c->started)
                waitFor(c->net.shutdown());
        relay.stop();
        wallet::ChainRpc::relayHub() = [] { return QString(); };
    }
    // Asks the node directly, not through the bridge, so the figure does not depend on what the
    // app has read or shown.
    BigInt heldOnChain(const QString &address) {
        const stelvane::Json v = node->call("eth_getBalance", stelvane::Json::array({address.toStdString(), "latest"}));
        return *wallet::chains::quantityOf(QString::fromStdString(v.get<std::string>()));
    }

    QString fundingTx;
    Tunnel way;
    std::unique_ptr<wallet::chaintest::ChainNode> node;
    std::unique_ptr<wallet::chaintest::ChainBridge> bridge;
    LoopbackRelay relay;
    Payer ana{QStringLiteral("ana"), kDevWords};
    Payer bob{QStringLiteral("bob"), kOtherWords};
};

// Several buttons can carry this name, and the one on show is the one a person could press.
QAbstractButton *paidPlus(ThreadScreen &screen) {
    for (QAbstractButton *b : screen.findChildren<QAbstractButton *>(QStringLiteral("composer-plus")))
        if (b->isVisible())
            return b;
    return nullptr;
}

TEST_F(WalletOnRelay, ARequestAskedInTheChatIsPaidFromItsCardAndReadAsPaid) {
    ThreadScreen &mine = ana.open(QStringLiteral("@bob"));
    bob.open(QStringLiteral("@ana"));
    // The address is fixed here because the request's expected text below spells it out.
    ASSERT_EQ(ana.address(), QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8"));

    // Ana: plus, "Request coins", 0.5 typed, the ask pressed.
    ASSERT_TRUE(paidShown([&] { return paidPlus(mine) != nullptr; }));
    paidPlus(mine)->click();
    ana.choose(QStringLiteral("Request coins"));
    wallet_request::RequestCoinsScreen *asking = nullptr;
    // The condition also stores the screen it finds, and asking is used only after it has held.
    ASSERT_TRUE(paidShown([&] {
        return ana.top() && (asking = ana.top()->findChild<wallet_request::RequestCoinsScreen *>()) != nullptr;
    }));
    auto *amount = asking->findChild<brisomar::BrisomarInput *>(QStringLiteral("request-coins-amount"));
    ASSERT_TRUE(amount && amount->lineEdit());
    // A line edit gets the keyboard focus only in the active window, and Bob's window was shown
    // after Ana's.
    QApplication::setActiveWindow(ana.theme.get());
    amount->lineEdit()->setFocus();
    QTest::keyClicks(amount->lineEdit(), QStringLiteral("0.5"));
    // The condition never holds, so this simply lets frames and events run for 200 ms after the
    // typing; the result is of no interest.
    paidShown([] { return false; }, 200);
    ana.press(asking, QStringLiteral("request-coins-send"));

    // Bob's chat has it as its words and as a card to pay.
    const QRegularExpression shape(QStringLiteral(
        "\\AI'm asking for 0\\.5 MON on Monad testnet\\.\\nWallet request: "
        "\\{\"c\":10143,\"id\":\"([0-9a-f]{16})\",\"to\":\"0x70997970C51812dc3A010C7d01b50e0d17dc79C8\","
        "\"v\":\"500000000000000000\"\\}\\z"));
    // Filled from the pattern's capture, the 16 hex digits that differ from request to request.
    // The payment text below must name this very id to be about this request.
    QString id;
    ASSERT_TRUE(paidShown([&] {
        for (const QString &b : bob.bodies(false))
            if (const auto m = shape.match(b); m.hasMatch())
                id = m.captured(1);
        // The text alone is not enough: the card is built from it in a later frame, so both are
        // awaited.
        return !id.isEmpty() && bob.card(QStringLiteral("wallet-request-card")) != nullptr;
    })) << bob.bodies(false).join(u'|').toStdString();

    // A text from Bob naming the request and a real transfer that is not
    // it (his own funding): the card says so, and the request stays unpaid.
    const wallet::WalletAsset mon = wallet::WalletAsset::nativeOf(wallet::WalletChain::monadTestnet());
    // The id, the amount and the payee all match the request and the transaction exists, but that
    // transaction moved 2 MON to Bob, not 0.5 MON to Ana. Only reading the transfer itself can
    // tell the difference.
    const QString forged =
        wallet::WalletPayment{mon.chain, mon, id, BigInt("500000000000000000"), ana.address(), fundingTx, {}}.words();
    // Sent as an ordinary chat message, the same way a payment's words would arrive.
    ASSERT_TRUE(waitFor(bob.client.friends->sendText(QStringLiteral("@ana"), forged)));
    const QString notIt = QStringLiteral("Not confirmed | This says bob sent you 0.5 MON on Monad testnet, but the "
                                         "transfer on Monad testnet doesn't show that.");
    // The request card is read again after the payment's own card, a moment later.
    ASSERT_TRUE(paidShown([&] {
        // Both halves have to hold at once: the payment's card refuses the claim, and no card says
        // "Paid."
        return !ana.cards().filter(notIt).isEmpty() && ana.cards().filter(QStringLiteral("Paid.")).isEmpty();
    })) << ana.cards().join(u'\n').toStdString();

    // Bob presses the card, then the send, and approves on the sheet.
    const BigInt before = heldOnChain(ana.address());
    // Ana's account already holds coins from the node, so her balance was noted first and the
    // payment is checked as a difference.
    bob.card(QStringLiteral("wallet-request-card"))
        ->findChild<brisomar::BrisomarPressable *>(QStringLiteral("wallet-card-press"))
        ->activate();
    wallet_send::SendCoinsScreen *pay = nullptr;
    ASSERT_TRUE(paidShown([&] { return bob.top() && (pay = bob.top()->findChild<wallet_send::SendCoinsScreen *>()); }))
        << (bob.top() ? bob.top()->metaObject()->className() : "no page");
    // The amount comes from the request's card; nobody typed it on Bob's side.
    EXPECT_EQ(pay->value(), BigInt("500000000000000000"));
    // why() holds the reason sending is not possible yet, so an empty one means the row can be
    // pressed.
    ASSERT_TRUE(paidShown([&] { return !pay->why(); })) << pay->why().value_or(QString()).toStdString();
    bob.press(pay, QStringLiteral("send-coins-send"));
    ASSERT_TRUE(paidShown([&] { return bob.sheet() != nullptr; }, 60000));
    // The sheet is open but not answered, and no signed transaction may have gone out through the
    // bridge before the approval.
    EXPECT_FALSE(bridge->methods.contains(QStringLiteral("eth_sendRawTransaction")));
    // The first row is the approval.
    bob.sheet()->choose(0);
    // Judged by the chain and not by a card: Ana's balance must have grown by exactly 0.5 MON.
    ASSERT_TRUE(paidShown([&] { return heldOnChain(ana.address()) - before == BigInt("500000000000000000"); }, 60000));

    // The payment reaches Ana; three blocks on, it reads as Bob's, and the
    // request as paid.
    ASSERT_TRUE(paidShown([&] {
        // The forged text came from Bob too and is among these messages, so it is ruled out by
        // comparing the whole text.
        for (const QString &b : ana.bodies(false))
            if (b.startsWith(QStringLiteral("I sent you 0.5 MON on Monad testnet.")) && b != forged)
                return true;
        return false;
    }));
    // New blocks are mined on demand, which gives the payment the depth it needs to read as
    // confirmed without waiting for time to pass.
    for (int i = 0; i < 3; ++i)
        node->call(QStringLiteral("evm_mine"));
    // Ana scrolls down to the newest.
    ana.screen->timeline()->list()->jumpTo(0);
    ASSERT_TRUE(paidShown(
        [&] {
            // Both lines are looked for in one snapshot and must match in full, so the payment's
            // card and the request's card have to agree at the same moment.
            const QStringList c = ana.cards();
            return c.contains(QStringLiteral("bob sent you 0.5 MON on Monad testnet | Confirmed on Monad testnet.")) &&
                   c.contains(QStringLiteral(
                       "You asked bob for 0.5 MON on Monad testnet | Paid. bob's payment is in the chat below."));
        },
        60000))
        << ana.cards().join(u'\n').toStdString();
    // The forged one still does not count.
    EXPECT_EQ(ana.cards().filter(notIt).size(), 1) << ana.cards().join(u'\n').toStdString();
    // Bob's side: his own payment and the request answered by it.
    bob.screen->timeline()->list()->jumpTo(0);
    // Exactly one card may say so: Bob's side ties the request to his real payment, and his
    // earlier forged text does not add a second.
    EXPECT_TRUE(paidShown([&] {
        return bob.cards().filter(QStringLiteral("Paid. Your payment is in the chat below.")).size() == 1;
    })) << bob.cards().join(u'\n').toStdString();
}

} // namespace
} // namespace quorvel
