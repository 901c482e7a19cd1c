// The Quintar move screen: the rules before a move, what the bridge's
// standing shows, linking, waiting vouchers, and a claim sent from the own
// wallet to a real local chain (the node is the oracle for what was sent).
#include "quorvel_screens/wallet/quintar_move.h"

#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/quintar/quintar_chain.h"
#include "quorvel_messaging/tests/wallet/chain_node.h"
#include "quorvel_messaging/tests/wallet/scripted_bridge.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/tests/wallet/dev_wallet.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QThread>

#include <QTest>
#include <gtest/gtest.h>

namespace quorvel::quintar_move {
namespace {

using stelvane::Json;
using wallet::BigInt;

// The wallet under test and the local node are both started from these words, so the addresses and
// the key below must belong to them. Changing the words means changing all three.
const QString kMoveWords = QStringLiteral("test test test test test test test test test test test junk");
const QString kMoveOwn = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8"); // index 1
const QByteArray kMoveBridgeKey =
    QByteArray::fromHex("ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80"); // index 0
// The address of the key above. The scripted bridge reports it as its signer, so it has to match
// the key that moveVoucher() signs with.
const QString kMoveBridgeSigner = QStringLiteral("0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266");

// Builds a voucher the way the bridge would send it: the fields are put together without a
// signature, their digest is signed with the bridge's key, and the signature is added to the JSON.
// Any field changed after signing would no longer match it, so new cases should go through the
// arguments.
Json moveVoucher(qint64 whole, int64_t deadline, QChar idDigit = u'b') {
    // One digit repeated 64 times makes a full 32-byte id. Claim rows are keyed by this id, so
    // vouchers shown together need different digits.
    const QString id = QStringLiteral("0x") + QString(64, idDigit);
    // Converts whole Quintar to the smallest unit, with 18 decimals: 3 becomes
    // 3000000000000000000.
    const BigInt amount = quintar::QuintarUnits::of(whole);
    const quintar::QuintarVoucher bare(kMoveOwn, amount, id, deadline, QString(), 10143,
                                       quintar::QuintarChain::currentBridge());
    const QByteArray sig = stelvane::crypto::AccountCrypto::signHash(kMoveBridgeKey, *bare.digest());
    return Json{{"to", kMoveOwn.toLower().toStdString()},
                {"amount", amount.str()},
                {"id", id.toStdString()},
                {"deadline", deadline},
                {"sig", ("0x" + sig.toHex()).toStdString()},
                {"chain", 10143},
                {"bridge", quintar::QuintarChain::currentBridge().toStdString()}};
}

// The relay's bridge: an answer takes a turn of the clock, as one over a
// socket would.
struct MoveBridge : quorvel::testing::ScriptedBridge {
    MoveBridge() { turn = Turn::clock; }
};

// The own wallet of the dev words, a navigator to push the screen on, the
// bridge and a balance that answers as told.
struct MoveWorld {
    // The service lambdas read onChain and held when called, so a test can still change them after
    // building the world, as long as it does so before open() makes the screen read them.
    MoveWorld() {
        w = wallet::testing::keptNowhere(kMoveWords.split(u' '));
        home = new QLabel(QStringLiteral("home"));
        nav = new stelvane::view::Navigator(home);
        toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
        nav->setMinimumSize(480, 720);
        ui.window.resize(512, 760);
        ui.show();
        services.wallet = w.get();
        services.api = [this] { return bridge.api(); };
        services.onChain = [this] { return onChain; };
        services.balance = [this](wallet::WalletChain, std::optional<wallet::WalletAsset>)
            -> QCoro::Task<std::optional<BigInt>> {
            // Copied to a local first: co_return on the member itself could move the value out and
            // leave the next read with nothing.
            const std::optional<BigInt> h = held;
            co_return h;
        };
        services.openLink = [this](QString url) { opened << url; };
        bridge.answer(QString(), Json{{"ok", true}, {"on", true}, {"signer", kMoveBridgeSigner.toStdString()}});
    }
    // Runs before any member is destroyed, so widgets waiting for deleteLater() go while the
    // wallet, the bridge and the services they may use still exist.
    ~MoveWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // First waits for the wallet to load, at most 400 rounds with a 5 ms sleep each, so two
    // seconds or somewhat more. Then it pumps frames and events so that rebuilds finish. Running
    // out of rounds raises no failure here; the checks that follow would show it.
    void settle() {
        for (int i = 0; i < 400 && !w->loaded(); ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        for (int i = 0; i < 20; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Pushes the page, finds the screen on it and waits until the screen has read its standing,
    // then settles again so the rows show what was read. Answers for "list" must be scripted
    // before this call. Returns null if the page holds no such screen, which callers assert on.
    QuintarMoveScreen *open(bool deposit) {
        kit::common::push(home, quintarMovePage(services, deposit));
        settle();
        QuintarMoveScreen *s = nav->current()->page()->findChild<QuintarMoveScreen *>();
        if (s)
            stelvane::testing::pumpUntil([&] { return s->read(); });
        settle();
        return s;
    }
    // Null means the row isn't shown, and the tests rely on that to check that a row was left out.
    kit::SettingRow *row(QWidget *in, const QString &key) const { return in->findChild<kit::SettingRow *>(key); }
    QString titleOf(QWidget *in, const QString &key) const {
        kit::SettingRow *r = row(in, key);
        return r ? r->row().title : QStringLiteral("<none>");
    }
    QString valueOf(QWidget *in, const QString &key) const {
        kit::SettingRow *r = row(in, key);
        return r ? r->row().value : QStringLiteral("<none>");
    }
    QString hintOf(QWidget *in) const {
        auto *l = in->findChild<QLabel *>(QStringLiteral("quintar-move-hint"));
        return l ? l->text() : QStringLiteral("<none>");
    }
    // A failed ASSERT in a helper returns from the helper alone, so the calling test is marked as
    // failed but carries on to its next line.
    void press(QWidget *in, const QString &key) {
        kit::SettingRow *r = row(in, key);
        ASSERT_TRUE(r && r->pressable()) << key.toStdString();
        r->pressable()->activate();
    }
    // Waits for the approval sheet to become the top page, for up to 60 seconds because the screen
    // may have several requests to the chain to finish first. Null if something else is on top
    // when the time runs out.
    kit::ChoiceSheet *sheet() {
        stelvane::testing::pumpUntil(
            [&] { return nav->current() && qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) != nullptr; },
            60000);
        settle();
        return nav->current() ? qobject_cast<kit::ChoiceSheet *>(nav->current()->page()) : nullptr;
    }

    // The order of the members matters: they are destroyed from last to first, so the window goes
    // before the bridge and the wallet that the services point at.
    std::unique_ptr<wallet::Wallet> w;
    MoveBridge bridge;
    brisomar::testing::Themed ui;
    QLabel *home = nullptr;
    stelvane::view::Navigator *nav = nullptr;
    brisomar::BrisomarToastProvider *toasts = nullptr;
    MoveServices services;
    bool onChain = false;
    std::optional<BigInt> held = BigInt("2500000000000000000"); // 2.5 Quintar
    QStringList opened;
};

// The answer to "list". Without a linked address "wallet" is sent as JSON null, and "free" counts
// whole Quintar, unlike a voucher's amount, which is in the smallest unit.
Json moveStanding(std::optional<QString> linked, qint64 free, Json vouchers = Json::array()) {
    return Json{{"ok", true},
                {"wallet", linked ? Json(linked->toStdString()) : Json()},
                {"free", free},
                {"vouchers", std::move(vouchers)}};
}

TEST(QuintarMove, TheRulesBeforeAMove) {
    // Drops everything but digits, so the minus sign and the decimal point vanish and "-3.4" can't
    // turn into a negative or a fraction. What remains is cut to nine digits.
    EXPECT_EQ(moveChars(QStringLiteral("12a-3.4 5")), QStringLiteral("12345"));
    EXPECT_EQ(moveChars(QStringLiteral("1234567890")), QStringLiteral("123456789")) << "no tenth digit";
    const struct {
        const char *typed;
        std::optional<qint64> n;
    } counts[] = {{"", {}}, {"0", {}}, {"000", {}}, {"abc", {}}, {"-3", {}}, {" 007 ", 7}, {"1", 1}, {"999999999", 999999999}};
    for (const auto &c : counts)
        EXPECT_EQ(moveCount(QString::fromLatin1(c.typed)), c.n) << c.typed;

    QuintarStanding standing;
    standing.wallet = kMoveOwn.toLower();
    standing.free = 4;
    const BigInt twoAndAHalf("2500000000000000000");
    // A missing count is reported before anything else. A deposit is then checked against the
    // whole Quintar in the wallet, so 2.5 allows 2 but not 3, and needs no link. A withdrawal
    // needs the link first and is then held against the standing's free amount, where 4 of 4
    // passes and 5 does not.
    const struct {
        bool deposit;
        std::optional<qint64> n;
        std::optional<BigInt> balance;
        std::optional<QuintarStanding> standing;
        bool linked;
        const char *why; // none: ready
    } cases[] = {
        {true, {}, twoAndAHalf, standing, true, "Say how many, in whole Quintar."},
        {false, {}, {}, {}, false, "Say how many, in whole Quintar."},
        {true, 3, twoAndAHalf, {}, false, "Your wallet holds 2 Quintar."},
        {true, 2, twoAndAHalf, {}, false, nullptr},
        {true, 3, {}, {}, false, nullptr}, // an unread balance is not compared
        {false, 3, {}, {}, false, "Link your Stelvane wallet first."}, // before the standing arrived
        {false, 5, {}, standing, true, "4 of your Quintar can be withdrawn now."},
        {false, 4, {}, standing, true, nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QString> why = moveWhy(c.deposit, c.n, c.balance, c.standing, c.linked);
        EXPECT_EQ(why.value_or(QStringLiteral("(ready)")).toStdString(), c.why ? c.why : "(ready)")
            << c.deposit << " " << c.n.value_or(-1);
    }

    // In milliseconds, whereas the voucher deadlines further down are in seconds.
    const qint64 now = 1'800'000'000'000;
    EXPECT_EQ(linkedWords(now, now), QStringLiteral("Linked."));
    EXPECT_EQ(linkedWords(now - 1, now), QStringLiteral("Linked."));
    // Seven days is 7 × 86,400,000 = 604,800,000 ms ahead. The beginning alone is compared,
    // because the date that follows depends on the local time zone.
    EXPECT_TRUE(linkedWords(now + 7 * 86'400'000LL, now).startsWith(u"Linked. Quintar can be withdrawn to it from "));

    // Open vouchers: state "open" (or none given) and a deadline not passed.
    const qint64 at = 1'800'000'000;
    const QDateTime nowTime = QDateTime::fromSecsSinceEpoch(at);
    const auto v = [](int64_t deadline) { return *quintar::QuintarVoucher::fromJson(moveVoucher(1, deadline)); };
    QuintarStanding list;
    list.vouchers = {{1, QStringLiteral("open"), v(at)},
                     {2, QStringLiteral("open"), v(at - 1)},
                     {3, QStringLiteral("claimed"), v(at + 100)},
                     {4, QStringLiteral("open"), v(at + 100)}};
    QList<qint64> open;
    for (const auto &e : list.open(nowTime))
        open << e.n;
    EXPECT_EQ(open, (QList<qint64>{1, 4}));
}

// Follows one screen from an unlinked wallet to a linked one. The same three vouchers are in both
// standings, so the changes in the rows and the hint come from the link.
TEST(QuintarMove, WithdrawingLinksTheOwnWalletFirstAndListsWaitingVouchers) {
    MoveWorld world;
    const int64_t later = QDateTime::currentSecsSinceEpoch() + 3 * 86400;
    // Three vouchers that differ in what decides whether they wait: one without a state and with
    // time left, one claimed, and one whose deadline passed ten seconds ago. Each has its own id
    // digit so that its row can be looked up.
    Json vouchers = Json::array();
    vouchers.push_back(moveVoucher(2, later, u'c'));
    vouchers.back()["n"] = 2; // no state: open
    vouchers.push_back(moveVoucher(6, later, u'd'));
    vouchers.back()["n"] = 6;
    vouchers.back()["state"] = "claimed";
    vouchers.push_back(moveVoucher(7, QDateTime::currentSecsSinceEpoch() - 10, u'e'));
    vouchers.back()["n"] = 7;
    world.bridge.answer(QStringLiteral("list"), moveStanding(std::nullopt, 5, vouchers));
    // A week ahead, so the text after linking names a date instead of the plain "Linked."
    const qint64 ready = QDateTime::currentMSecsSinceEpoch() + 7 * 86'400'000LL;
    world.bridge.answer(QStringLiteral("wallet"), Json{{"ok", true}, {"ready", ready}, {"moved", 0}});
    QuintarMoveScreen *screen = world.open(false);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), QStringLiteral("Withdraw Quintar"));
    EXPECT_EQ(world.valueOf(screen, QStringLiteral("quintar-move-in-app")), QStringLiteral("5"));
    EXPECT_EQ(world.valueOf(screen, QStringLiteral("quintar-move-in-wallet")), QStringLiteral("2.5"));
    EXPECT_EQ(world.hintOf(screen), QStringLiteral("Say how many, in whole Quintar."));
    EXPECT_EQ(world.titleOf(screen, QStringLiteral("quintar-move-link")), QStringLiteral("Link your Stelvane wallet"));
    // Only the open voucher whose deadline is ahead waits.
    EXPECT_EQ(world.titleOf(screen, QStringLiteral("quintar-move-claim-0x") + QString(64, u'c')),
              QStringLiteral("Claim 2 Quintar"));
    EXPECT_FALSE(world.row(screen, QStringLiteral("quintar-move-claim-0x") + QString(64, u'd')));
    EXPECT_FALSE(world.row(screen, QStringLiteral("quintar-move-claim-0x") + QString(64, u'e')));

    // 3 is within the 5 that are free, so the missing link is the one reason left for the button
    // to be off.
    screen->setAmount(QStringLiteral("3"));
    EXPECT_EQ(world.hintOf(screen), QStringLiteral("Link your Stelvane wallet first."));
    EXPECT_TRUE(world.row(screen, QStringLiteral("quintar-move-go"))->row().off());

    // Two quick presses link once, signed by the own wallet.
    world.press(screen, QStringLiteral("quintar-move-link"));
    // The second call comes before any events are pumped, while the first is still under way, so
    // it must be dropped.
    screen->link();
    EXPECT_TRUE(screen->busy());
    // Scripted before events run again: after linking, the screen reads the standing anew and has
    // to find the wallet in it. Set any later, that read could still get the unlinked answer.
    world.bridge.answer(QStringLiteral("list"), moveStanding(kMoveOwn.toLower(), 5, vouchers));
    // The first "list" came from opening the screen, the second from the read after linking.
    // Waiting for both the count and busy() avoids checking rows between the two.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->busy() && world.bridge.count("list") == 2; }));
    world.settle();
    ASSERT_EQ(world.bridge.count(QStringLiteral("wallet")), 1);
    // Each entry in asked is the name of a request and its body. The address must be the wallet's
    // own, and a signature must come with it.
    for (const auto &a : world.bridge.asked)
        if (a.first == u"wallet") {
            EXPECT_EQ(QString::fromStdString(a.second["address"].get<std::string>()), kMoveOwn);
            EXPECT_TRUE(QString::fromStdString(a.second["sig"].get<std::string>()).startsWith(u"0x"));
        }
    EXPECT_TRUE(screen->done().value_or(QString()).startsWith(u"Linked. Quintar can be withdrawn to it from "))
        << screen->done().value_or(QString()).toStdString();
    EXPECT_FALSE(world.row(screen, QStringLiteral("quintar-move-link"))) << "linked now";
    EXPECT_EQ(world.titleOf(screen, QStringLiteral("quintar-move-go")), QStringLiteral("Withdraw 3 Quintar"));
    // A change of the amount clears the done text.
    screen->setAmount(QStringLiteral("6"));
    EXPECT_EQ(world.hintOf(screen), QStringLiteral("5 of your Quintar can be withdrawn now."));
}

// Checks that a refused read and a refused deposit each show the bridge's own sentence, and that
// editing clears it. The second part covers Quintar that already live on the chain, where there is
// nothing to move in either direction.
TEST(QuintarMove, FailuresShowTheirSentenceAndOnChainShowsOneRow) {
    {
        MoveWorld world;
        world.bridge.answer(QStringLiteral("list"), Json{{"ok", false}, {"error", "paused"}}, 503);
        // With no balance to read and the standing refused, both amounts show a dash instead of a
        // zero that could be taken for an empty wallet.
        world.held.reset();
        QuintarMoveScreen *screen = world.open(true);
        ASSERT_TRUE(screen);
        EXPECT_EQ(world.valueOf(screen, QStringLiteral("quintar-move-in-app")), QStringLiteral("—"));
        EXPECT_EQ(world.valueOf(screen, QStringLiteral("quintar-move-in-wallet")), QStringLiteral("—"));
        EXPECT_EQ(world.hintOf(screen),
                  QStringLiteral("Withdrawals are paused while something is checked. Your Quintar is safe; try again later."));
        // Typing clears it.
        screen->setAmount(QStringLiteral("4"));
        // The balance is still unread, and an unread balance blocks nothing, so 4 can be offered
        // for deposit.
        EXPECT_EQ(world.titleOf(screen, QStringLiteral("quintar-move-go")), QStringLiteral("Deposit 4 Quintar"));
        EXPECT_EQ(world.hintOf(screen), QStringLiteral("You see the network's fee and approve it before anything is sent."));
        // The code can't be had: the bridge's sentence, and the standing read again.
        world.bridge.answer(QStringLiteral("list"), moveStanding(std::nullopt, 1));
        world.bridge.answer(QStringLiteral("code"), Json{{"ok", false}, {"error", "unreachable"}}, 502);
        world.press(screen, QStringLiteral("quintar-move-go"));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->busy() && world.bridge.count("list") == 2; }));
        world.settle();
        EXPECT_EQ(world.hintOf(screen), QStringLiteral("The relay can't be reached right now."));
        EXPECT_EQ(world.valueOf(screen, QStringLiteral("quintar-move-in-app")), QStringLiteral("1"));
        // Moving the caret in the field clears the sentence as typing does.
        auto *amount = screen->findChild<brisomar::BrisomarInput *>(QStringLiteral("quintar-move-amount"));
        ASSERT_TRUE(amount && amount->lineEdit());
        // The Home key moves the caret without changing the text, so this shows that clearing the
        // sentence does not depend on a new amount.
        QTest::keyClick(amount->lineEdit(), Qt::Key_Home);
        world.settle();
        EXPECT_FALSE(screen->error());
        EXPECT_EQ(world.hintOf(screen), QStringLiteral("You see the network's fee and approve it before anything is sent."));
    }
    // Depositing and withdrawing must look the same here: one row saying the Quintar are in the
    // wallet, with neither an amount field nor a button to go.
    for (bool deposit : {true, false}) {
        MoveWorld world;
        world.onChain = true;
        world.bridge.answer(QStringLiteral("list"), moveStanding(std::nullopt, 1));
        QuintarMoveScreen *screen = world.open(deposit);
        ASSERT_TRUE(screen);
        EXPECT_EQ(world.titleOf(screen, QStringLiteral("quintar-move-chain-only")),
                  QStringLiteral("Your Quintar is in your wallet already."));
        EXPECT_FALSE(world.row(screen, QStringLiteral("quintar-move-go")));
        EXPECT_FALSE(screen->findChild<brisomar::BrisomarInput *>(QStringLiteral("quintar-move-amount")));
    }
}

// A real local chain behind the relay's "/chain" stand-in.
class QuintarMoveOnAChain : public ::testing::Test {
protected:
    // The order counts: the node has to run before the pass-through gets its address, and both
    // hooks must be set before the world builds a wallet and a screen that may use them. Without a
    // running node the test is skipped and world stays null, which TearDown() copes with.
    void SetUp() override {
        node = std::make_unique<wallet::chaintest::ChainNode>(wallet::chaintest::ChainNodeOptions{kMoveWords});
        if (!node->running())
            GTEST_SKIP() << node->why().toStdString();
        pass = std::make_unique<wallet::chaintest::ChainBridge>(node->url());
        // relayHub() hands out a reference to a shared hook, so this assignment outlives the test.
        // The lambda uses this fixture, which is why TearDown() has to replace it.
        wallet::ChainRpc::relayHub() = [this] { return pass->hub(); };
        // Holds a QPointer instead of a plain pointer, so once the tunnel is gone the hook returns
        // null. That is why it can stay in place after the test.
        wallet::ChainRpc::wayOut() = [held = QPointer<Tunnel>(&way)]() -> Tunnel * { return held.data(); };
        world = std::make_unique<MoveWorld>();
    }
    // The world goes first, while the node and the pass-through it may still be talking to are
    // alive. The hook is then replaced, so a later test can't call into a fixture that no longer
    // exists.
    void TearDown() override {
        world.reset();
        wallet::ChainRpc::relayHub() = [] { return QString(); };
    }

    Tunnel way;
    std::unique_ptr<wallet::chaintest::ChainNode> node;
    std::unique_ptr<wallet::chaintest::ChainBridge> pass;
    std::unique_ptr<MoveWorld> world;
};

// Goes through both answers to the approval sheet with one voucher: refused after a withdrawal,
// then approved from its waiting row. The pass-through's list of methods shows what was sent, and
// the node itself shows what arrived.
TEST_F(QuintarMoveOnAChain, AWithdrawalClaimsItsVoucherOnlyOnceApproved) {
    // An hour ahead, so the voucher is still open when its waiting row is pressed in the second
    // half.
    const int64_t deadline = QDateTime::currentSecsSinceEpoch() + 3600;
    Json voucher = moveVoucher(3, deadline);
    world->bridge.answer(QStringLiteral("list"), moveStanding(kMoveOwn.toLower(), 5));
    world->bridge.answer(QStringLiteral("withdraw"), Json{{"ok", true}, {"voucher", voucher}});
    QuintarMoveScreen *screen = world->open(false);
    ASSERT_TRUE(screen);
    screen->setAmount(QStringLiteral("3"));
    ASSERT_EQ(world->titleOf(screen, QStringLiteral("quintar-move-go")), QStringLiteral("Withdraw 3 Quintar"));

    // Said no: nothing reaches the node; the voucher then waits.
    world->press(screen, QStringLiteral("quintar-move-go"));
    kit::ChoiceSheet *sheet = world->sheet();
    ASSERT_TRUE(sheet);
    // The sheet is up and the bridge has already issued the voucher, yet no transaction may have
    // left before the user agrees.
    EXPECT_FALSE(pass->methods.contains(QStringLiteral("eth_sendRawTransaction")));
    // The same voucher as the bridge would list it afterwards, now with its number. The standing
    // that goes with it has 2 free, the 5 from before less the 3 in this voucher.
    Json waiting = voucher;
    waiting["n"] = 3;
    world->bridge.answer(QStringLiteral("list"), moveStanding(kMoveOwn.toLower(), 2, Json::array({waiting})));
    sheet->setFocus();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent() delivers the key at once, so the refusal is under way when it returns. The new
    // "list" answer therefore had to be scripted above.
    QApplication::sendEvent(sheet, &esc);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->busy() && world->bridge.count("list") == 2; }));
    world->settle();
    EXPECT_EQ(world->hintOf(screen), QStringLiteral("You said no. Nothing was sent."));
    EXPECT_FALSE(pass->methods.contains(QStringLiteral("eth_sendRawTransaction")));
    // The default id digit of moveVoucher() is b, which makes the key of the row for this voucher.
    const QString claimKey = QStringLiteral("quintar-move-claim-0x") + QString(64, u'b');
    ASSERT_EQ(world->titleOf(screen, claimKey), QStringLiteral("Claim 3 Quintar"));

    // Claimed from the waiting row: one transaction, to the bridge, with the claim.
    world->press(screen, claimKey);
    sheet = world->sheet();
    ASSERT_TRUE(sheet);
    // The first choice approves. The sending continues after this call, so the test has to wait
    // for it.
    sheet->choose(0);
    // A transaction hash alone isn't enough, since the screen may still be busy with what follows
    // the sending. The long limit leaves room for the round trips to the node.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->lastTx().has_value() && !screen->busy(); }, 60000));
    world->settle();
    // Counted over the whole test, so this one also confirms that the refused attempt sent
    // nothing.
    EXPECT_EQ(pass->methods.count(QStringLiteral("eth_sendRawTransaction")), 1);
    // Asked of the node directly and not through the screen, so the checks below compare what the
    // chain received with what the voucher calls for.
    const Json tx = node->call("eth_getTransactionByHash", Json::array({screen->lastTx()->toStdString()}));
    ASSERT_TRUE(tx.is_object());
    EXPECT_EQ(QString::fromStdString(tx["to"].get<std::string>()).toLower(),
              quintar::QuintarChain::currentBridge().toLower());
    EXPECT_EQ(QString::fromStdString(tx["from"].get<std::string>()).toLower(), kMoveOwn.toLower());
    // The call data must be the claim built from the voucher as the bridge issued it, signature
    // included. Both sides are put in lower case because the case of hex digits carries no meaning
    // here.
    EXPECT_EQ(QString::fromStdString(tx["input"].get<std::string>()).toLower(),
              quintar::QuintarVoucher::fromJson(voucher)->claimCall().toLower());
    // The hint shows the first ten characters of the hash, 0x and eight digits, followed by an
    // ellipsis.
    EXPECT_EQ(world->hintOf(screen), QStringLiteral("Claimed. It reaches your wallet in a few seconds (") +
                                         screen->lastTx()->left(10) + QChar(0x2026) + QStringLiteral(")."));
}

} // namespace
} // namespace quorvel::quintar_move
