// The console's start-up and a sign-in from its welcome: the wallet then
// holds the account's own wallet and reads its balance from a local EVM
// node through the relay in use (its "/chain" bridge in front of the node).

#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/client_core.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/account/account_fixture.h"
#include "quorvel_messaging/tests/account/test_words.h"
#include "quorvel_messaging/tests/wallet/chain_node.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/words.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_icons/src/icon_data.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "stelvane_crypto/net_signer.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/souls.h"
#include "quorvel_messaging/quintar/eip712.h"
#include "quorvel_messaging/quintar/quintar_chain.h"
#include "quorvel_messaging/quintar/quintar_spending.h"
#include "quorvel_messaging/quintar/quintar_v2.h"
#include "quorvel_messaging/quintar/quintar_voucher.h"
#include "quorvel_screens/wallet/quintar_move.h"
#include "quorvel_screens/wallet/coin_icon.h"
#include "quorvel_screens/wallet/send_out.h"
#include "quorvel_screens/wallet/shop_page.h"
#include "quorvel_screens/wallet/wallet_home.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/common/at_rest.h"
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_crypto/account_crypto.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"
#include "brisomar/src/tokens/theme_scope.h"

#include <QScrollArea>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace stelvane::admin {
namespace {

using stelvane::testing::waitFor;

// The directory relay, reached through a door that also carries the
// "/chain" bridge, as the network's relay does.
class AdminWalletStart : public quorvel::testing::DirectoryRelay {
protected:
    // The inherited SetUp runs first; the door built here is then put in its place. The order is
    // node, bridge, addresses, because the bridge needs the node's url and the addresses come from
    // the bridge.
    void SetUp() override {
        DirectoryRelay::SetUp();
        // The node is seeded with the same recovery words the tests make their account from. That
        // is why one of the node's own accounts can later be compared with the wallet's address.
        node = std::make_unique<quorvel::wallet::chaintest::ChainNode>(
            quorvel::wallet::chaintest::ChainNodeOptions{quorvel::testing::kWords.join(u' ')});
        // A node that can't run skips the test instead of failing it, with the node's own reason
        // as the message. The skip leaves SetUp here, so the bridge stays null, and the test body
        // isn't run.
        if (!node->running())
            GTEST_SKIP() << node->why().toStdString();
        bridge = std::make_unique<quorvel::wallet::chaintest::ChainBridge>(node->url());
        // The handler's result tells the bridge whether the request was taken. True means the
        // relay has accepted the exchange, and false hands it back untouched.
        bridge->other = [this](web::HttpExchange *x) {
            // Both conditions must hold: a path ending in "/hub" and a WebSocket upgrade. A plain
            // request to the same path gets false, and so does an upgrade on another path.
            if (!x->request().path().endsWith(QLatin1String("/hub")) || !x->isWebSocketUpgrade())
                return false;
            hub->accept(x);
            return true;
        };
        // From here on the fixture's address and the home hub both name the door, not the bare
        // relay. This has to happen before a test body boots a device or starts the console, or
        // their traffic would miss the bridge and its records.
        url = bridge->hub();
        quorvel::Net::setHomeHub(url);
    }

    // Declared before the bridge, so it is destroyed after it: members go in reverse order, and
    // the bridge never outlives the node whose url it was given.
    std::unique_ptr<quorvel::wallet::chaintest::ChainNode> node;
    // The tests also read this as a witness. It lists the methods and nodes it was asked for, and
    // its `answer` hook can make chosen replies go missing.
    std::unique_ptr<quorvel::wallet::chaintest::ChainBridge> bridge;
};

TEST_F(AdminWalletStart, SignedInTheWalletShowsItsOwnAddressAndItsBalanceOnTheChain) {
    // The one password serves twice: to create the account on the first device and to sign in on
    // the console's page.
    const QString password = QStringLiteral("correct horse battery");
    // The account is made elsewhere, with its username claimed.
    quorvel::testing::Device &made = device(QStringLiteral("made"));
    bootUp(made);
    ASSERT_TRUE(waitFor(made.account->create(quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                                             password)));
    made.shutdown();
    bootUp(made);
    // The restarted device must have brought the directory's count of "acct-put" to two before the
    // username is claimed. The test is for at least two, so a further put does no harm.
    ASSERT_TRUE(quorvel::testing::until([&] { return directory.count(QStringLiteral("acct-put")) >= 2; }));
    // The sign-in below is by this username, so the claim has to be made while this device is
    // still up. The forced refresh that follows must succeed before the device is shut down.
    waitFor(made.me->claimUsername(QStringLiteral("wallet")));
    ASSERT_TRUE(waitFor(made.account->refresh(true)));
    made.shutdown();

    // This computer: the console starts on a fresh folder, signed out.
    QTemporaryDir dir;
    // The variable has to be set before the core starts, so that the console uses the temporary
    // folder. The declaration order matters at the end too: window, core, variable and folder go
    // in that order, so the folder is still there while the core is taken down.
    testing::EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    ClientCore core;
    QWidget window;
    window.resize(1280, 720);
    // The start-up is waited for to its end, since the members of `core` used next, such as the
    // phone and the wallet, are dereferenced without a check.
    waitFor(adminMain(&window, {}, core));
    bool restarted = false;
    // Signing in restarts the app; here the process goes on.
    std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())->setRestart([&]() -> QCoro::Task<bool> {
        // The flag is the test's evidence that a restart was asked for. Answering true reports it
        // as done while the same process, core and window carry on.
        restarted = true;
        co_return true;
    });
    auto &wallet = *core.wallet;
    // Waiting for loaded() gives the next check its meaning: before loading, a missing own wallet
    // could simply mean that nothing had been read yet.
    ASSERT_TRUE(quorvel::testing::until([&] { return core.account && core.account->started() && wallet.loaded(); }));
    EXPECT_FALSE(wallet.own());

    // The welcome's sign-in.
    auto *signIn = window.findChild<quorvel::PairButton *>(QStringLiteral("admin-sign-in"));
    ASSERT_NE(signIn, nullptr);
    signIn->click();
    quorvel::SignInScreen *page = nullptr;
    // The page appears some time after the click, so the lookup is repeated and its result is kept
    // by the assignment inside the condition. When the wait succeeds, `page` is the widget that
    // was found.
    ASSERT_TRUE(quorvel::testing::until(
        [&] { return (page = window.findChild<quorvel::SignInScreen *>(QStringLiteral("admin-sign-in-page"))); }));
    page->usernameField()->setText(QStringLiteral("wallet"));
    page->passwordField()->setText(password);
    page->submit();
    // The own wallet turning non-null is the sign that the sign-in got through. It has up to a
    // minute, and on a timeout the message carries what the page itself gives as its problem.
    ASSERT_TRUE(quorvel::testing::until([&] { return wallet.own() != nullptr; }, 60000)) << page->problem().toStdString();
    // The restart is asked once the sign-in has settled, after the wallet.
    EXPECT_TRUE(quorvel::testing::until([&] { return restarted; }, 10000));

    // The node's own account 1 of the same words is the wallet's address.
    const stelvane::Json accounts = node->call(QStringLiteral("eth_accounts"));
    // Index 1 is read next, so the list must have at least two entries. With a shorter list the
    // test stops here.
    ASSERT_TRUE(accounts.is_array() && accounts.size() >= 2);
    const QString expected = QString::fromStdString(accounts[1].get<std::string>());
    const auto chain = quorvel::wallet::WalletChain::monadTestnet();
    ASSERT_TRUE(wallet.addressOn(chain));
    // Both sides are lowered because the letter case of a hex address carries only a checksum. The
    // same address may come checksummed from one source and in plain lower case from the other.
    EXPECT_EQ(wallet.addressOn(chain)->toLower(), expected.toLower());
    EXPECT_NE(wallet.addressOn(chain)->toLower(), quorvel::testing::kAddress.toLower()); // not the account's own key

    // Its balance, asked through the relay in use.
    EXPECT_EQ(quorvel::wallet::ChainRpc::relayHub()(), core.net->hubUrl());
    auto reading = wallet.balance(chain);
    const auto balance = waitFor(std::move(reading));
    ASSERT_TRUE(balance);
    // The chain counts in units of 10^-18, so 1234 whole coins are 1234 followed by eighteen
    // zeros. The figure is beyond 64 bits, hence the BigInt built from text.
    EXPECT_EQ(*balance, quorvel::wallet::BigInt("1234000000000000000000"));
    // A right balance alone doesn't tell which way the question went. These two records do: the
    // bridge saw the method, and it was asked for the chain's first listed node.
    EXPECT_TRUE(bridge->methods.contains(QStringLiteral("eth_getBalance")));
    EXPECT_TRUE(bridge->nodes.contains(chain.rpcs[0]));

    // The relay in use is read again at every question: after a move, the
    // next one goes through the new relay.
    quorvel::wallet::chaintest::ChainBridge moved(node->url());
    // The second bridge stands before the same node, so the balance is bound to be the same. Only
    // its own list of methods, empty until now, can show that the next question came this way. The
    // hub address is changed through the state, and the next line checks that the net has taken it
    // up.
    core.net->state()->set(QStringLiteral("net_hub"), moved.hub());
    ASSERT_EQ(core.net->hubUrl(), moved.hub());
    auto again = wallet.balance(chain);
    EXPECT_EQ(waitFor(std::move(again)), quorvel::wallet::BigInt("1234000000000000000000"));
    EXPECT_TRUE(moved.methods.contains(QStringLiteral("eth_getBalance")));

    // The link is closed and waited for here, inside the test body, while the fixture's relay and
    // door are still up. They are taken down only after the body returns.
    waitFor(core.net->shutdown());
    core.scheduled->unlink();
}

// The wallet home's amounts are set in tabular figures: every digit takes
// the same width, so "1,111" and "8,888" are as wide as each other; a unit
// stands at 0.55 of its amount's size; the action tiles wear their marks.
TEST_F(AdminWalletStart, TheWalletHomesAmountsSetEveryDigitAtOneWidth) {
    const QString password = QStringLiteral("correct horse battery");
    quorvel::testing::Device &made = device(QStringLiteral("made"));
    bootUp(made);
    ASSERT_TRUE(waitFor(made.account->create(quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                                             password)));
    made.shutdown();
    bootUp(made);
    ASSERT_TRUE(quorvel::testing::until([&] { return directory.count(QStringLiteral("acct-put")) >= 2; }));
    waitFor(made.me->claimUsername(QStringLiteral("figures")));
    ASSERT_TRUE(waitFor(made.account->refresh(true)));
    made.shutdown();

    QTemporaryDir dir;
    testing::EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    ClientCore core;
    QWidget window;
    window.resize(1280, 720);
    waitFor(adminMain(&window, {}, core));
    // No check looks at the restart in this test, but the hook is still replaced: signing in asks
    // for one, and this process has to go on to the wallet screen.
    std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())->setRestart([]() -> QCoro::Task<bool> {
        co_return true;
    });
    auto &wallet = *core.wallet;
    ASSERT_TRUE(quorvel::testing::until([&] { return core.account && core.account->started() && wallet.loaded(); }));
    auto *signIn = window.findChild<quorvel::PairButton *>(QStringLiteral("admin-sign-in"));
    ASSERT_NE(signIn, nullptr);
    QTest::mouseClick(signIn, Qt::LeftButton);
    quorvel::SignInScreen *page = nullptr;
    ASSERT_TRUE(quorvel::testing::until(
        [&] { return (page = window.findChild<quorvel::SignInScreen *>(QStringLiteral("admin-sign-in-page"))); }));
    page->usernameField()->setText(QStringLiteral("figures"));
    page->passwordField()->setText(password);
    page->submit();
    ASSERT_TRUE(quorvel::testing::until([&] { return wallet.own() != nullptr; }, 60000)) << page->problem().toStdString();

    ASSERT_TRUE(core.client);
    QWidget *client = core.client->open();
    ASSERT_TRUE(client);
    client->resize(1300, 800);
    client->show();
    core.client->shell()->go(QStringLiteral("wallet"));
    // The held MON, read from the chain: 1,234.
    QLabel *whole = nullptr;
    // More than one label may bear this name, so the visible one is picked. The pointer is cleared
    // at the start of each pass, which keeps a label found in an earlier pass, and since hidden or
    // deleted, from being used.
    ASSERT_TRUE(testing::pumpUntil([&] {
        whole = nullptr;
        for (auto *l : client->findChildren<QLabel *>(QStringLiteral("wallet-home-held-10143-whole")))
            if (l->isVisible())
                whole = l;
        return whole != nullptr;
    }, 30000));
    EXPECT_EQ(whole->text(), QStringLiteral("1,234"));
    // The width comes from sizeHint, which follows from the text and the font, so no new layout is
    // needed after each setText. The first reading is of the real amount and must be taken before
    // the text is replaced.
    const int shown = whole->sizeHint().width();
    // Both samples have four digits and one comma, so a difference in width could come only from
    // the digits themselves.
    whole->setText(QStringLiteral("1,111"));
    const int ones = whole->sizeHint().width();
    whole->setText(QStringLiteral("8,888"));
    const int eights = whole->sizeHint().width();
    EXPECT_EQ(ones, eights);
    // The real "1,234" mixes narrow and wide digits. Its matching the row of ones shows that the
    // width doesn't depend on which digits are set.
    EXPECT_EQ(ones, shown);
    // The face's own digits differ: the equal widths are the cells'.
    const QFontMetricsF fm(whole->font());
    // This guards the two equalities above. In a face whose digits are all of one width they would
    // hold even if the label did nothing, so the test insists that ones are narrower than eights
    // when the plain font sets them.
    EXPECT_LT(fm.horizontalAdvance(QStringLiteral("1,111")), fm.horizontalAdvance(QStringLiteral("8,888")))
        << "the face's own digits differ in width";

    // The overview's action tiles wear the wallet's own drawn marks.
    const std::pair<const char *, const char *> marks[] = {
        {"deposit", "wallet-arrow-circle-down"}, {"withdraw", "wallet-arrow-circle-up"},
        {"send", "wallet-arrow-up-right"},       {"request", "wallet-arrow-down-left"},
        {"activity", "wallet-clock-counter-clockwise"}};
    // For each pair the first word completes the tile's object name and the second is the icon
    // expected inside. With "send", the tile is "wallet-home-action-send" and its icon must be
    // "wallet-arrow-up-right".
    for (const auto &[tile, mark] : marks) {
        QWidget *shownTile = nullptr;
        for (auto *w : client->findChildren<QWidget *>(QStringLiteral("wallet-home-action-") + QString::fromLatin1(tile)))
            if (w->isVisible())
                shownTile = w;
        ASSERT_NE(shownTile, nullptr) << tile;
        auto *icon = shownTile->findChild<brisomar::AppIcon *>();
        ASSERT_NE(icon, nullptr) << tile;
        // Turning the name into a std::string makes this a comparison of text. Two bare char
        // pointers would be compared by address.
        EXPECT_EQ(icon->icon().nameText().toStdString(), mark) << tile;
    }

    // Balances writes the unit at 0.55 of the figure's size.
    brisomar::BrisomarPressable *balances = nullptr;
    for (auto *p : client->findChildren<brisomar::BrisomarPressable *>(QStringLiteral("wallet-home-place-balances-press")))
        if (p->isVisible())
            balances = p;
    ASSERT_NE(balances, nullptr);
    QTest::mouseClick(balances, Qt::LeftButton, {}, balances->rect().center());
    QLabel *unit = nullptr, *figure = nullptr;
    // Both labels must be visible in the same pass. Clearing them together means the pair is never
    // made of one label from the overview and one from the place just opened.
    ASSERT_TRUE(testing::pumpUntil([&] {
        unit = figure = nullptr;
        for (auto *l : client->findChildren<QLabel *>(QStringLiteral("wallet-home-held-10143-unit")))
            if (l->isVisible())
                unit = l;
        for (auto *l : client->findChildren<QLabel *>(QStringLiteral("wallet-home-held-10143-whole")))
            if (l->isVisible())
                figure = l;
        return unit && figure;
    }, 30000));
    EXPECT_EQ(unit->text(), QStringLiteral("MON"));
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(unit);
    ASSERT_TRUE(tk);
    // The expected size is the theme's "xl" token times the text scale in force at the label, so
    // the check holds for whatever theme and scale the client starts with.
    const double xl = tk->fontSize(QStringLiteral("xl")) * stelvane::view::textScaleAt(unit);
    EXPECT_EQ(figure->font().pixelSize(), int(std::lround(xl)));
    // The unit is rounded from the unrounded size, not from the figure's rounded one. With xl at
    // 20.9 the figure is 21, and the unit is 20.9 × 0.55 = 11.495, so 11. Starting from 21 would
    // give 11.55 and so 12.
    EXPECT_EQ(unit->font().pixelSize(), int(std::lround(xl * 0.55)));

    waitFor(core.net->shutdown());
    core.scheduled->unlink();
}

// The Quintar place's withdraw tile opens the move screen, whose column
// starts a spacing step 3 below the head.
TEST_F(AdminWalletStart, TheQuintarPlacesWithdrawTileOpensTheMoveScreenItsColumnThreeStepsDown) {
    const QString password = QStringLiteral("correct horse battery");
    quorvel::testing::Device &made = device(QStringLiteral("made"));
    bootUp(made);
    ASSERT_TRUE(waitFor(made.account->create(quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                                             password)));
    made.shutdown();
    bootUp(made);
    ASSERT_TRUE(quorvel::testing::until([&] { return directory.count(QStringLiteral("acct-put")) >= 2; }));
    waitFor(made.me->claimUsername(QStringLiteral("mover")));
    ASSERT_TRUE(waitFor(made.account->refresh(true)));
    made.shutdown();

    QTemporaryDir dir;
    testing::EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    ClientCore core;
    QWidget window;
    window.resize(1280, 720);
    waitFor(adminMain(&window, {}, core));
    std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())->setRestart([]() -> QCoro::Task<bool> {
        co_return true;
    });
    auto &wallet = *core.wallet;
    ASSERT_TRUE(quorvel::testing::until([&] { return core.account && core.account->started() && wallet.loaded(); }));
    auto *signIn = window.findChild<quorvel::PairButton *>(QStringLiteral("admin-sign-in"));
    ASSERT_NE(signIn, nullptr);
    QTest::mouseClick(signIn, Qt::LeftButton);
    quorvel::SignInScreen *page = nullptr;
    ASSERT_TRUE(quorvel::testing::until(
        [&] { return (page = window.findChild<quorvel::SignInScreen *>(QStringLiteral("admin-sign-in-page"))); }));
    page->usernameField()->setText(QStringLiteral("mover"));
    page->passwordField()->setText(password);
    page->submit();
    ASSERT_TRUE(quorvel::testing::until([&] { return wallet.own() != nullptr; }, 60000)) << page->problem().toStdString();

    ASSERT_TRUE(core.client);
    QWidget *client = core.client->open();
    ASSERT_TRUE(client);
    client->resize(1300, 800);
    client->show();
    core.client->shell()->go(QStringLiteral("wallet"));
    quorvel::wallet_screens::WalletHome *home = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        home = nullptr;
        for (auto *h : client->findChildren<quorvel::wallet_screens::WalletHome *>())
            if (h->isVisible())
                home = h;
        return home != nullptr;
    }));
    // The place is chosen by a call on the home. The click under test is the one on the withdraw
    // tile inside it.
    home->choose(quorvel::wallet_screens::WalletPlace::quintar);
    brisomar::BrisomarPressable *tile = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        // The tile is looked up under the home on every pass and has to be visible as well as
        // present, since the click is aimed at its centre.
        tile = home->findChild<brisomar::BrisomarPressable *>(QStringLiteral("wallet-home-quintar-withdraw-press"));
        return tile && tile->isVisible();
    }, 30000));
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    quorvel::quintar_move::QuintarMoveScreen *move = nullptr;
    // Being visible isn't enough to end this wait: the screen's read() must be true too. The
    // pointer is found afresh on each pass, so both conditions are about the same screen.
    ASSERT_TRUE(testing::pumpUntil([&] {
        move = nullptr;
        for (auto *m : client->findChildren<quorvel::quintar_move::QuintarMoveScreen *>())
            if (m->isVisible())
                move = m;
        return move && move->read();
    }, 30000));
    // One screen class serves both directions, so finding it doesn't prove that the right tile was
    // wired. A false deposit() shows that it opened for the withdrawal.
    EXPECT_FALSE(move->deposit());
    QScrollArea *list = nullptr;
    // Climbs from the screen through its parents and stops at the first scroll area, the nearest
    // one around it. If there is none the pointer stays null and the next check ends the test.
    for (QWidget *w = move; w && !list; w = w->parentWidget())
        list = qobject_cast<QScrollArea *>(w);
    ASSERT_TRUE(list);
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(move);
    ASSERT_TRUE(tk);
    // The margin belongs to the layout of the scrolled content, so it is the gap above the column
    // itself. Layout margins are whole pixels, hence the cast of the spacing token to int.
    EXPECT_EQ(list->widget()->layout()->contentsMargins().top(), int(tk->space(3)));

    waitFor(core.net->shutdown());
    core.scheduled->unlink();
}

// The rows of a picture that hold ink, as runs from top to bottom: ink is
// what differs from the picture's corner (the words' ground) by more than
// the edge of a glyph does.
std::vector<std::pair<int, int>> inkedRuns(const QImage &picture) {
    // The top left pixel is taken as bare ground, so the picture must have at least one pixel and
    // no ink in that corner.
    const QRgb ground = picture.pixel(0, 0);
    // The largest single channel difference counts, not the sum. On a clear ground a solid black
    // pixel differs only in alpha, by 255, and is ink. A faint black edge with an alpha of 80
    // stays under the limit of 96 and isn't.
    auto far = [&](QRgb p) {
        return std::max({std::abs(qRed(p) - qRed(ground)), std::abs(qGreen(p) - qGreen(ground)),
                         std::abs(qBlue(p) - qBlue(ground)), std::abs(qAlpha(p) - qAlpha(ground))}) > 96;
    };
    // Each pair holds the first and the last inked row, both included. Ink on rows 3 to 9 and 15
    // to 21 gives {3, 9} and {15, 21}.
    std::vector<std::pair<int, int>> runs;
    bool in = false;
    for (int y = 0; y < picture.height(); ++y) {
        bool inked = false;
        // One inked pixel settles the row, so the scan stops there and doesn't read on to the
        // right edge.
        for (int x = 0; x < picture.width() && !inked; ++x)
            inked = far(picture.pixel(x, y));
        // A run opens only where ink follows a blank row. A single blank row therefore splits a
        // glyph with a detached part, such as a dotted i, into two runs. The texts measured below,
        // hex addresses and the letter x, have no such parts.
        if (inked && !in)
            runs.push_back({y, y});
        // The last row moves down with the ink, so a run of one row keeps both ends equal and a
        // run touching the bottom edge needs no closing step.
        if (inked)
            runs.back().second = y;
        in = inked;
    }
    return runs;
}

// Draws the widget into an image of its own size in logical pixels. One row of the picture is then
// one pixel of the layout and can be compared directly with font pixel sizes.
QImage pictureOf(QWidget *w) {
    QImage out(w->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without the fill, whatever the widget leaves unpainted
    // could pass for ink or spoil the ground colour taken from the corner.
    out.fill(Qt::transparent);
    w->render(&out);
    return out;
}

// The deposit place's wrapped words stand their line heights apart: the
// address 1.45 of its size, a step 1.35, a step's further words 1.45; an
// amount's one line is 1.15 of its size tall.
TEST_F(AdminWalletStart, TheWalletHomesWordsStandTheirLineHeightsApart) {
    const QString password = QStringLiteral("correct horse battery");
    quorvel::testing::Device &made = device(QStringLiteral("made"));
    bootUp(made);
    ASSERT_TRUE(waitFor(made.account->create(quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                                             password)));
    made.shutdown();
    bootUp(made);
    ASSERT_TRUE(quorvel::testing::until([&] { return directory.count(QStringLiteral("acct-put")) >= 2; }));
    waitFor(made.me->claimUsername(QStringLiteral("leading")));
    ASSERT_TRUE(waitFor(made.account->refresh(true)));
    made.shutdown();

    QTemporaryDir dir;
    testing::EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    ClientCore core;
    QWidget window;
    window.resize(1280, 720);
    waitFor(adminMain(&window, {}, core));
    std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())->setRestart([]() -> QCoro::Task<bool> {
        co_return true;
    });
    auto &wallet = *core.wallet;
    ASSERT_TRUE(quorvel::testing::until([&] { return core.account && core.account->started() && wallet.loaded(); }));
    auto *signIn = window.findChild<quorvel::PairButton *>(QStringLiteral("admin-sign-in"));
    ASSERT_NE(signIn, nullptr);
    QTest::mouseClick(signIn, Qt::LeftButton);
    quorvel::SignInScreen *page = nullptr;
    ASSERT_TRUE(quorvel::testing::until(
        [&] { return (page = window.findChild<quorvel::SignInScreen *>(QStringLiteral("admin-sign-in-page"))); }));
    page->usernameField()->setText(QStringLiteral("leading"));
    page->passwordField()->setText(password);
    page->submit();
    ASSERT_TRUE(quorvel::testing::until([&] { return wallet.own() != nullptr; }, 60000)) << page->problem().toStdString();

    // Steps whose words are all of one height, so each line's ink starts
    // where its line does.
    QStringList many;
    // Joined by spaces, the 120 words make 599 characters, enough to wrap over several lines. The
    // measurement below insists on at least three.
    for (int i = 0; i < 120; ++i)
        many << QStringLiteral("xxxx");
    const QString xs = many.join(u' ');
    // The translator compares whole strings, so this has to match the step's text to the letter.
    // If it didn't, no label would hold the row of x's and the lookup by text would come back
    // null.
    const QString firstStep = QStringLiteral("Copy your address, or let them scan the code.");
    const QString further = quorvel::wallet_screens::wallet_home::ownFundWords(true);
    // Set before the client is opened, so the deposit place is built with the replaced words.
    // Every other text passes through unchanged, and the strings are captured by copy, so the
    // function doesn't lean on this test's locals.
    stelvane::words::setTranslator([=](const QString &text) { return text == firstStep || text == further ? xs : text; });
    // The translator is set for the whole process, and a failed ASSERT leaves the test at once.
    // Clearing it in a destructor covers every way out, so later tests get their usual words.
    struct Untranslated {
        ~Untranslated() { stelvane::words::setTranslator({}); }
    } untranslated;

    ASSERT_TRUE(core.client);
    QWidget *client = core.client->open();
    ASSERT_TRUE(client);
    client->resize(1300, 800);
    client->show();
    core.client->shell()->go(QStringLiteral("wallet"));
    // Gives the first visible widget of that name, or null. The waits below call it again and
    // again, since a place's widgets exist only once it has been opened.
    auto shown = [&](const QString &key) -> QWidget * {
        for (auto *w : client->findChildren<QWidget *>(key))
            if (w->isVisible())
                return w;
        return nullptr;
    };
    // The overview's amount: one line.
    QWidget *whole = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] { return (whole = shown(QStringLiteral("wallet-home-held-10143-whole"))); }, 30000));
    // Once its line has been placed.
    ASSERT_TRUE(testing::pumpUntil([&] { return whole->height() == whole->sizeHint().height(); }));
    // QFontInfo reports the font really in use, which can differ from the one asked for. The
    // height being checked comes from that real font.
    const double amountSize = QFontInfo(whole->font()).pixelSize();
    // The tolerance allows for rounding to whole pixels. At a size of 22 the line should be 25.3
    // tall, so a height of 25 or 26 passes and 27 doesn't.
    EXPECT_LT(std::abs(whole->height() - 1.15 * amountSize), 1.0) << whole->height() << " at " << amountSize;

    QWidget *deposit = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] { return (deposit = shown(QStringLiteral("wallet-home-place-deposit-press"))); }));
    QTest::mouseClick(deposit, Qt::LeftButton, {}, deposit->rect().center());
    QLabel *address = nullptr;
    // The cast gives null for a widget that isn't a label, just as the lookup does when nothing is
    // shown, so the wait goes on in both cases.
    ASSERT_TRUE(testing::pumpUntil([&] {
        return (address = qobject_cast<QLabel *>(shown(QStringLiteral("wallet-home-address"))));
    }, 30000));
    // The lookup by text below searches inside a shown step and needs one to be there, so this
    // wait has to come first.
    ASSERT_TRUE(testing::pumpUntil([&] { return shown(QStringLiteral("wallet-home-step-2")) != nullptr; }));
    // Finds the label by its exact text. A null result reaches the check at the head of the loop,
    // so that check also proves that the replaced words arrived on the screen.
    auto wordsOf = [&](const char *step, const QString &text) -> QLabel * {
        for (auto *l : shown(QString::fromUtf8(step))->findChildren<QLabel *>())
            if (l->text() == text)
                return l;
        return nullptr;
    };
    // The address breaks into groups in a narrow box.
    address->resize(130, address->heightForWidth(130));
    // The column for the edge to measure exists because tops aren't alike in a hex address: a line
    // holding a "b" or "d" starts higher than one of only "a" and "c". Their feet all rest on the
    // baseline. Rows of x's have equal tops, so there the upper edge serves.
    const struct {
        const char *what;
        QLabel *words;
        double lineHeight;
        bool byBottom; // the lines' ink ends on the baseline (hex digits)
    } cases[] = {
        {"address", address, 1.45, true},
        {"step", wordsOf("wallet-home-step-1", xs), 1.35, false},
        {"further", wordsOf("wallet-home-step-2", xs), 1.45, false},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.words) << c.what;
        // Each wrapped line is expected to give one run, so the distance between neighbouring runs
        // is the distance between lines.
        const std::vector<std::pair<int, int>> runs = inkedRuns(pictureOf(c.words));
        // Three lines give at least two gaps to compare. The check also keeps the later division
        // by the number of gaps away from zero.
        ASSERT_GE(runs.size(), 3u) << c.what;
        // The distance expected in pixels, left unrounded. At a font size of 14 it is 20.3 for the
        // address and 18.9 for the first step.
        const double apart = c.lineHeight * QFontInfo(c.words->font()).pixelSize();
        auto at = [&](size_t i) { return c.byBottom ? runs[i].second : runs[i].first; };
        // A single gap can be off by a pixel or so, because each line lands on a whole row. With
        // 20.3 expected, gaps of 20 and 21 both pass.
        for (size_t i = 1; i < runs.size(); ++i)
            EXPECT_LE(std::abs(at(i) - at(i - 1) - apart), 1.5) << c.what << " line " << i;
        // The mean over all gaps is held to a tighter limit, since rounding evens out over several
        // lines. Lines at 0, 20, 41 and 61 average 20.33 against 20.3. A line height wrong by a
        // full pixel would pass gap by gap but fail here.
        EXPECT_LE(std::abs(double(at(runs.size() - 1) - at(0)) / double(runs.size() - 1) - apart), 0.75) << c.what;
        // The words are as tall as their lines.
        EXPECT_GE(c.words->heightForWidth(c.words->width()), int(std::floor(double(runs.size()) * apart))) << c.what;
    }

    waitFor(core.net->shutdown());
    core.scheduled->unlink();
}

// From the wallet screen: a send whose answer and look-up are lost is told
// as one that may have gone out, and it did. Another amount typed after it
// is a new transfer: its sheet names the earlier one by its hash before
// anything more is signed, and once approved both are on the chain.
TEST_F(AdminWalletStart, AnotherAmountAfterAMaybeSentSendIsApprovedOnASheetNamingTheEarlierOne) {
    const QString password = QStringLiteral("correct horse battery");
    quorvel::testing::Device &made = device(QStringLiteral("made"));
    bootUp(made);
    ASSERT_TRUE(waitFor(made.account->create(quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                                             password)));
    made.shutdown();
    bootUp(made);
    ASSERT_TRUE(quorvel::testing::until([&] { return directory.count(QStringLiteral("acct-put")) >= 2; }));
    waitFor(made.me->claimUsername(QStringLiteral("payer")));
    ASSERT_TRUE(waitFor(made.account->refresh(true)));
    made.shutdown();

    QTemporaryDir dir;
    testing::EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    ClientCore core;
    QWidget window;
    window.resize(1280, 720);
    waitFor(adminMain(&window, {}, core));
    std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())->setRestart([]() -> QCoro::Task<bool> {
        co_return true;
    });
    auto &wallet = *core.wallet;
    ASSERT_TRUE(quorvel::testing::until([&] { return core.account && core.account->started() && wallet.loaded(); }));
    auto *signIn = window.findChild<quorvel::PairButton *>(QStringLiteral("admin-sign-in"));
    ASSERT_NE(signIn, nullptr);
    QTest::mouseClick(signIn, Qt::LeftButton);
    quorvel::SignInScreen *page = nullptr;
    ASSERT_TRUE(quorvel::testing::until(
        [&] { return (page = window.findChild<quorvel::SignInScreen *>(QStringLiteral("admin-sign-in-page"))); }));
    page->usernameField()->setText(QStringLiteral("payer"));
    page->passwordField()->setText(password);
    page->submit();
    ASSERT_TRUE(quorvel::testing::until([&] { return wallet.own() != nullptr; }, 60000)) << page->problem().toStdString();
    // Copied out as text once, because the address is asked about on the node several times
    // further down.
    const QString own = wallet.own()->address();
    const stelvane::Json accounts = node->call(QStringLiteral("eth_accounts"));
    ASSERT_TRUE(accounts.is_array() && accounts.size() >= 3);
    // The third of the node's accounts receives the money. The second is the wallet's own address,
    // as the first test of this fixture shows, so this transfer doesn't go back to its sender.
    const QString receiver = QString::fromStdString(accounts[2].get<std::string>());
    // Asks the node itself how many transactions an address has sent, so the answer doesn't depend
    // on what the wallet believes. It comes as hex text such as "0x1". A reply that isn't a string
    // gives an empty text, which fails the comparison instead of throwing.
    const auto count = [&](const QString &address) {
        const stelvane::Json n = node->call(QStringLiteral("eth_getTransactionCount"),
                                            stelvane::Json::array({address.toStdString(), "latest"}));
        return n.is_string() ? QString::fromStdString(n.get<std::string>()) : QString();
    };

    ASSERT_TRUE(core.client);
    QWidget *client = core.client->open();
    ASSERT_TRUE(client);
    client->resize(1300, 800);
    client->show();
    core.client->shell()->go(QStringLiteral("wallet"));
    quorvel::wallet_screens::WalletHome *home = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        home = nullptr;
        for (auto *h : client->findChildren<quorvel::wallet_screens::WalletHome *>())
            if (h->isVisible())
                home = h;
        return home != nullptr;
    }));
    home->choose(quorvel::wallet_screens::WalletPlace::withdraw);
    // A QPointer turns null if the card is deleted, so the waits below can test it before use
    // while events run and the screen changes.
    QPointer<quorvel::send_out::SendOutCard> card;
    ASSERT_TRUE(testing::pumpUntil([&] {
        card = home->sendOut();
        return card && card->isVisible() && card->asset();
    }, 30000));
    // Looks the field up afresh on every call and gives null if it isn't there. No line edit is
    // held across a rebuild of the card.
    const auto field = [&](const char *name) {
        auto *input = card->findChild<brisomar::BrisomarInput *>(QString::fromUtf8(name));
        return input ? input->lineEdit() : nullptr;
    };
    // Each coin's chip carries the coin's own mark beside its label and,
    // laid out, keeps its own height: a wrapping label does not squeeze it.
    for (const quorvel::wallet::WalletAsset &a : card->assets()) {
        const QString key = QStringLiteral("wallet-home-out-asset-") + a.id();
        // This wait only gives the layout time to settle, and its result isn't checked. If it runs
        // out, the checks below fail with the coin's id in the message.
        testing::pumpUntil([&] {
            auto *c = card->findChild<QWidget *>(key);
            return c && c->isVisible() && c->height() > 0;
        });
        auto *chip = card->findChild<QWidget *>(key);
        ASSERT_TRUE(chip) << a.id().toStdString();
        // A chip squeezed by the layout would end up lower than the height it asks for, so the two
        // are compared once it has been laid out.
        EXPECT_EQ(chip->height(), chip->sizeHint().height()) << a.id().toStdString();
        auto *coin = chip->findChild<quorvel::wallet_screens::CoinIcon *>();
        ASSERT_TRUE(coin) << a.id().toStdString();
        EXPECT_EQ(coin->width(), 22);
        EXPECT_EQ(coin->accessibleName(), a.label());
    }
    auto *fee = card->findChild<QWidget *>(QStringLiteral("wallet-home-out-fee"));
    ASSERT_TRUE(fee);
    auto *pump = fee->findChild<brisomar::AppIcon *>();
    ASSERT_TRUE(pump) << "the fee note has its mark";
    EXPECT_TRUE(pump->icon() == stelvane::icons::lucide::fuel);
    // So has the place's own note on the fee.
    bool notedFuel = false;
    // If the notes are missing the flag simply stays false, and the check after the loop reports
    // it.
    if (QWidget *notes = home->findChild<QWidget *>(QStringLiteral("wallet-home-withdraw-notes")))
        for (auto *mark : notes->findChildren<brisomar::AppIcon *>())
            notedFuel = notedFuel || mark->icon() == stelvane::icons::lucide::fuel;
    EXPECT_TRUE(notedFuel);
    // Paste shows the clipboard mark.
    auto *paste = card->findChild<quorvel::send_out::OutPill *>(QStringLiteral("wallet-home-out-paste"));
    ASSERT_TRUE(paste);
    // The icon may be absent, so it is tested before it is dereferenced.
    EXPECT_TRUE(paste->icon() && *paste->icon() == stelvane::icons::lucide::clipboard);
    // The card's head stands on the wallet home's 32-pixel disc.
    auto *disc = card->findChild<QWidget *>(QStringLiteral("wallet-home-out-head-disc"));
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->size(), QSize(32, 32));
    // Finds the sheet that is open now. A sheet already closed can still be in the widget tree for
    // a while, so its route must exist and not be popped, besides the widget being visible.
    const auto sheetShown = [&]() -> quorvel::kit::ChoiceSheet * {
        for (auto *c : client->findChildren<quorvel::kit::ChoiceSheet *>())
            if (const stelvane::view::Route *route = stelvane::view::Route::of(c);
                route && !route->isPopped() && c->isVisible())
                return c;
        return nullptr;
    };
    // Fills in the card, presses send and gives back the sheet that opens. A null result means
    // that a field, the button or the sheet didn't appear, and the caller's ASSERT ends the test
    // on it.
    const auto typeAmountAndSend = [&](const QString &amount) -> quorvel::kit::ChoiceSheet * {
        QLineEdit *to = field("wallet-home-out-to");
        QLineEdit *value = field("wallet-home-out-amount");
        if (!to || !value)
            return nullptr;
        // The receiver is typed only into an empty field. When the card still holds it at the
        // second send, only the amount is new.
        if (to->text().isEmpty())
            QTest::keyClicks(to, receiver);
        // The old amount is removed by selecting and deleting it, as a person would. Typed
        // straight after the first one, the second would read "0.250.1".
        value->selectAll();
        QTest::keyClick(value, Qt::Key_Backspace);
        QTest::keyClicks(value, amount);
        // The card makes its buttons again as it is typed in: the shown one.
        quorvel::send_out::OutPill *go = nullptr;
        // Waits for a button that is both visible and enabled, so the click waits until the card
        // accepts what was typed. The pointer is cleared on every pass for the same reason as
        // before: an earlier button may be gone.
        testing::pumpUntil([&] {
            go = nullptr;
            for (auto *b : card->findChildren<quorvel::send_out::OutPill *>(QStringLiteral("wallet-home-out-send")))
                if (b->isVisible() && b->enabled())
                    go = b;
            return go != nullptr;
        });
        if (!go)
            return nullptr;
        // Ready, it is filled in the card's orange: its start end, clear of the icon and words.
        const QImage look = go->grab().toImage();
        // The grabbed picture is in device pixels and the button's size in logical ones. A button
        // 120 wide grabbed 240 wide gives k = 2, and the sample five pixels in is then read at
        // column 10.
        const double k = double(look.width()) / go->width();
        const QColor fill = look.pixelColor(int(5 * k), int(go->height() / 2.0 * k));
        // The three channel differences are added up. Being off by 4 in each makes 12 and passes,
        // while 5 in each makes 15 and fails.
        EXPECT_LE(std::abs(fill.red() - 0xE5) + std::abs(fill.green() - 0x67) + std::abs(fill.blue() - 0x3A), 12)
            << fill.name().toStdString();
        QTest::mouseClick(go->pressable(), Qt::LeftButton);
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        testing::pumpUntil([&] { return (sheet = sheetShown()) != nullptr; }, 30000);
        return sheet;
    };

    // The node takes the first send; its answer and the look-up after it are lost.
    int lost = 0;
    // Returning false loses the answer and returning true lets it through. The transaction reaches
    // the node all the same, which the count of "0x1" further down confirms.
    bridge->answer = [&](const stelvane::Json &ask, stelvane::Json &) {
        const std::string method = ask.value("method", "");
        // Only the send and the look-up by hash use up the two losses, and other methods pass
        // untouched. After the send and one look-up have been lost the limit is reached, so the
        // second transfer gets all its answers.
        if (lost < 2 && (method == "eth_sendRawTransaction" || method == "eth_getTransactionByHash")) {
            ++lost;
            return false;
        }
        return true;
    };
    quorvel::kit::ChoiceSheet *sheet = typeAmountAndSend(QStringLiteral("0.25"));
    ASSERT_TRUE(sheet) << card->hint().toStdString();
    // Nothing has been sent from this wallet yet, so the first sheet must not carry the note. This
    // makes its presence on the second sheet meaningful.
    EXPECT_FALSE(sheet->findChild<QWidget *>(QStringLiteral("own-send-earlier")));
    QTest::mouseClick(sheet->rows().first(), Qt::LeftButton);
    // The first transfer ends in doubt, not in success, so the wait is for the card to stop being
    // busy. Waiting for a record of a sent transfer would run out.
    ASSERT_TRUE(testing::pumpUntil([&] { return card && !card->busy(); }, 60000));
    EXPECT_TRUE(card->hint().contains(QStringLiteral("before sending again"))) << card->hint().toStdString();
    // The address typed is named shortened, in the monospaced face, left to right.
    const auto shortIn = [&](const char *key) -> QLabel * {
        QWidget *part = card->findChild<QWidget *>(QString::fromUtf8(key));
        return part ? part->findChild<QLabel *>(QStringLiteral("wallet-home-out-short")) : nullptr;
    };
    // Three things must hold together: the shortened receiver, whatever its letter case; a
    // monospaced style hint; and left-to-right layout. A null label gives false, so the caller
    // needs no check of its own.
    const auto monoShort = [&](QLabel *l) {
        return l && l->text().compare(quorvel::wallet::EthAddress::shortForm(receiver), Qt::CaseInsensitive) == 0 &&
               l->font().styleHint() == QFont::Monospace && l->layoutDirection() == Qt::LeftToRight;
    };
    EXPECT_TRUE(monoShort(shortIn("wallet-home-out-good")));
    ASSERT_EQ(count(own), QStringLiteral("0x1")); // it did go out
    // The false argument asks for the block with transaction hashes alone, not whole transactions,
    // so the entry read next is a plain string. The block must hold exactly one transaction, which
    // makes that hash the first transfer's.
    const stelvane::Json block = node->call(QStringLiteral("eth_getBlockByNumber"), stelvane::Json::array({"latest", false}));
    ASSERT_TRUE(block.is_object() && block["transactions"].size() == 1);
    const QString firstHash = QString::fromStdString(block["transactions"][0].get<std::string>());

    // Another amount: the sheet names the earlier transfer before it sends.
    testing::pumpUntil([&] { return sheetShown() == nullptr; });
    // The first sheet has to be gone by now, or the helper could take it for the new one and
    // return it straight away.
    sheet = typeAmountAndSend(QStringLiteral("0.1"));
    ASSERT_TRUE(sheet);
    auto *earlier = sheet->findChild<QWidget *>(QStringLiteral("own-send-earlier"));
    ASSERT_TRUE(earlier);
    EXPECT_TRUE(earlier->isVisible());
    // The note has to contain the full hash taken from the node's block, which ties it to the
    // transfer that really went out.
    EXPECT_TRUE(earlier->accessibleName().contains(firstHash, Qt::CaseInsensitive)) << earlier->accessibleName().toStdString();
    // Opening the sheet must not send anything: the node's count stays at one until the first row
    // is pressed.
    EXPECT_EQ(count(own), QStringLiteral("0x1")) << "nothing more is sent before the approval";
    QTest::mouseClick(sheet->rows().first(), Qt::LeftButton);
    // The place of this line matters. It comes after the click, which leaves its own entry, and
    // before the wait, during which the feedback for the finished send is recorded. Clearing later
    // would wipe out what is checked below.
    brisomar::hapticRecorder().clear(); // the approving tap's own tick
    ASSERT_TRUE(testing::pumpUntil([&] { return card && card->sentRecord().has_value(); }, 60000)) << card->hint().toStdString();
    // Two on the chain means that the second transfer took a place of its own after the first and
    // didn't replace it.
    EXPECT_EQ(count(own), QStringLiteral("0x2"));
    EXPECT_TRUE(monoShort(shortIn("wallet-home-out-sent")));
    // The send that went out is felt as well as toasted.
    const auto &felt = brisomar::hapticRecorder().played();
    // Looks for the signal anywhere in the record, so other feedback played around it doesn't
    // matter.
    EXPECT_TRUE(std::any_of(felt.begin(), felt.end(), [](const brisomar::HapticRecorder::Played &p) {
        return p.signal == brisomar::HapticSignal::lightImpact;
    }));

    waitFor(core.net->shutdown());
    core.scheduled->unlink();
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// Signed in with an own wallet, the wallet's withdraw place leads to the
// Quintar move screen, whose explorer links show the bridge contract under
// the landmark and the contract address in the monospaced face.
TEST_F(AdminWalletStart, TheQuintarLinksShowTheBridgeAsALandmarkAndAddressesInMonospace) {
    const QString password = QStringLiteral("correct horse battery");
    quorvel::testing::Device &made = device(QStringLiteral("made"));
    bootUp(made);
    ASSERT_TRUE(waitFor(made.account->create(quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                                             password)));
    made.shutdown();
    bootUp(made);
    ASSERT_TRUE(quorvel::testing::until([&] { return directory.count(QStringLiteral("acct-put")) >= 2; }));
    waitFor(made.me->claimUsername(QStringLiteral("linker")));
    ASSERT_TRUE(waitFor(made.account->refresh(true)));
    made.shutdown();

    QTemporaryDir dir;
    testing::EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    ClientCore core;
    QWidget window;
    window.resize(1280, 720);
    waitFor(adminMain(&window, {}, core));
    // Replaced so that the restart asked for by the sign-in leaves this process running. Nothing
    // in this test depends on when it is asked.
    std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())->setRestart([]() -> QCoro::Task<bool> {
        co_return true;
    });
    auto &wallet = *core.wallet;
    ASSERT_TRUE(quorvel::testing::until([&] { return core.account && core.account->started() && wallet.loaded(); }));
    auto *signIn = window.findChild<quorvel::PairButton *>(QStringLiteral("admin-sign-in"));
    ASSERT_NE(signIn, nullptr);
    QTest::mouseClick(signIn, Qt::LeftButton);
    quorvel::SignInScreen *page = nullptr;
    ASSERT_TRUE(quorvel::testing::until(
        [&] { return (page = window.findChild<quorvel::SignInScreen *>(QStringLiteral("admin-sign-in-page"))); }));
    page->usernameField()->setText(QStringLiteral("linker"));
    page->passwordField()->setText(password);
    page->submit();
    ASSERT_TRUE(quorvel::testing::until([&] { return wallet.own() != nullptr; }, 60000)) << page->problem().toStdString();

    ASSERT_TRUE(core.client);
    QWidget *client = core.client->open();
    ASSERT_TRUE(client);
    client->resize(1300, 900);
    client->show();
    core.client->shell()->go(QStringLiteral("wallet"));
    quorvel::wallet_screens::WalletHome *home = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        home = nullptr;
        for (auto *h : client->findChildren<quorvel::wallet_screens::WalletHome *>())
            if (h->isVisible())
                home = h;
        return home != nullptr;
    }));
    home->choose(quorvel::wallet_screens::WalletPlace::withdraw);
    brisomar::BrisomarPressable *tile = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        tile = client->findChild<brisomar::BrisomarPressable *>(QStringLiteral("wallet-home-withdraw-quintar-press"));
        return tile && tile->isVisible();
    }, 30000));
    // Works the tile directly, without a mouse position, so the outcome doesn't hinge on where the
    // tile stands in the window.
    tile->activate();
    // This local name hides the fixture's `bridge` for the rest of the test. Here it is the
    // settings row for the bridge contract, not the door in front of the node.
    quorvel::kit::SettingRow *bridge = nullptr, *token = nullptr;
    // Both rows have to be visible in one and the same pass. The screen fills in over time, and
    // clearing the pair at the start keeps a row from an earlier pass out of it.
    ASSERT_TRUE(testing::pumpUntil([&] {
        bridge = token = nullptr;
        for (auto *r : client->findChildren<quorvel::kit::SettingRow *>())
            if (r->isVisible() && r->objectName() == u"quintar-link-bridge")
                bridge = r;
            else if (r->isVisible() && r->objectName() == u"quintar-link-token")
                token = r;
        return bridge && token;
    }, 30000));
    // The row's icon may be absent, so its presence is settled before its name is read.
    ASSERT_TRUE(bridge->row().icon);
    EXPECT_EQ(bridge->row().icon->nameText(), QStringLiteral("landmark"));
    // The subtitle's face: the look's monospaced one for the short address,
    // the page's for words.
    const auto faceOf = [](quorvel::kit::SettingRow *row) {
        // The subtitle's label is recognised by its text. The first family in the font's list is
        // given, or the plain family name when the list is empty. If no label matches, the result
        // is an empty string.
        for (auto *l : row->findChildren<QLabel *>())
            if (l->text() == row->row().subtitle)
                return l->font().families().value(0, l->font().family());
        return QString();
    };
    EXPECT_EQ(faceOf(token), QStringLiteral("JetBrains Mono"));
    // An empty name would also differ from the monospaced one, so a label that wasn't found would
    // slip through the next check. This one rules that out.
    EXPECT_FALSE(faceOf(bridge).isEmpty());
    EXPECT_NE(faceOf(bridge), QStringLiteral("JetBrains Mono"));

    waitFor(core.net->shutdown());
    core.scheduled->unlink();
}

// The relay's Quintar bridge beside the relay's door, scripted by kind (the
// path after /quintar): a spend is answered with an ask for what was asked,
// from the wallet it is told, for the item's price plus `over`.
struct ShopBridge {
    // The address the typed data names as the spender. The test sets it to the own wallet's
    // address before the first buy.
    QString from;
    // Set by the test to the chosen item's price just before each buy, so that an ordinary ask is
    // for exactly what the shop shows.
    qint64 price = 0;
    // Added to the price in every ask. Zero makes an honest ask; the value 1 turns a price of 300
    // into an ask for 301, which the app must refuse to sign.
    qint64 over = 0;
    // A null value lets spends through, because only a JSON object is treated as a refusal.
    // Assigning a fresh Json therefore clears it again.
    stelvane::Json spendRefusal;     // set: the spend is refused with it
    QString signState = QStringLiteral("sent");
    // What the bridge reports when asked how a spend ended. The last of the refusals changes it to
    // "failed", and it is put back before each case.
    QString spentState = QStringLiteral("done");
    // Every request taken, in order of arrival, with its kind and parsed body. It is never
    // emptied, so a test that wants the requests of one step compares counts from before and
    // after.
    QList<std::pair<QString, stelvane::Json>> asked;

    int count(const QString &kind) const {
        int n = 0;
        for (const auto &a : asked)
            n += a.first == kind;
        return n;
    }
    // Searches from the newest request back. If no request of that kind has come, the result is a
    // null Json.
    stelvane::Json last(const QString &kind) const {
        for (auto it = asked.crbegin(); it != asked.crend(); ++it)
            if (it->first == kind)
                return it->second;
        return {};
    }

    // Answers a request under "/quintar" and returns true, or returns false with nothing recorded,
    // so the door can offer the exchange to the relay instead.
    bool take(web::HttpExchange *x) {
        const QString path = QString::fromUtf8(x->request().target).section(u'?', 0, 0);
        // The path must be exactly "/quintar" or go on with a slash, so a longer word that merely
        // begins the same way isn't taken.
        if (path != u"/quintar" && !path.startsWith(u"/quintar/"))
            return false;
        // Cuts off the nine characters of the prefix: "/quintar/spend" leaves "spend". The bare
        // "/quintar" has only eight, so nothing is left, and an empty kind stands for the question
        // about the bridge's state.
        const QString kind = path.mid(QStringLiteral("/quintar/").size());
        // A body that doesn't parse becomes a null Json and isn't an error, so requests without a
        // body are recorded and answered as well.
        const stelvane::Json body = stelvane::parseJson(x->request().body).value_or(stelvane::Json());
        asked.append({kind, body});
        int status = 200;
        // The answer each kind starts from. Signing and the question after a spend add their state
        // to it, and a kind with no branch of its own gets it as it is.
        stelvane::Json answer{{"ok", true}};
        if (kind.isEmpty()) {
            // Token and bridge come from the same functions the app is built with, so the
            // description agrees with the app's own constants and can't drift from them.
            answer = stelvane::Json{{"ok", true},
                                    {"on", true},
                                    {"v2",
                                     {{"chain", 10143},
                                      {"token", quorvel::wallet::quintarToken().toStdString()},
                                      {"bridge", quorvel::quintar::QuintarChain::currentBridge().toStdString()}}}};
        } else if (kind == u"spend" && spendRefusal.is_object()) {
            status = 400;
            answer = spendRefusal;
        } else if (kind == u"spend") {
            // The amount asked for goes into both the plain "n" and the typed data, so the two
            // agree even when `over` makes them wrong for the item.
            const qint64 n = price + over;
            answer = stelvane::Json{{"ok", true}, {"ask", std::string(32, 'c')}, {"n", n}, {"typed", typed(body, n)}};
            lastTyped = answer["typed"];
        } else if (kind == u"sign") {
            answer["state"] = signState.toStdString();
        } else if (kind == u"spent") {
            answer["state"] = spentState.toStdString();
            answer["tx"] = "0xfeed";
        }
        x->respond(web::HttpResponse::json(status, stelvane::dumpJson(answer)));
        return true;
    }

    stelvane::Json lastTyped; // the typed data of the last ask

    // The typed data the bridge asks to be signed for a shop spend.
    stelvane::Json typed(const stelvane::Json &request, qint64 n) const {
        // Hashes the description of the request itself, so the data to be signed is bound to this
        // kind and this item. Another item gives another hash.
        const QByteArray what = stelvane::crypto::AccountCrypto::keccak(
            quorvel::quintar::quintar_spend::whatOf(request).toUtf8());
        // The domain ties a signature to one contract on one chain, and the message says who pays,
        // how much and for what. The deadline is reckoned from the clock at each ask, ten minutes
        // ahead.
        return stelvane::Json{{"domain",
                               {{"name", "Quintar"},
                                {"version", "2"},
                                {"chainId", 10143},
                                {"verifyingContract", quorvel::wallet::quintarToken().toStdString()}}},
                              {"primaryType", "Spend"},
                              {"message",
                               {{"from", from.toStdString()},
                                {"amount", quorvel::quintar::QuintarUnits::of(n).str()},
                                {"nonce", 1},
                                {"deadline", QDateTime::currentSecsSinceEpoch() + 600},
                                {"what", quorvel::quintar::QuintarCalls::hexOf(what).toStdString()}}}};
    }
};

// The directory relay behind a door that also carries the Quintar bridge.
class ShopOnChainStart : public quorvel::testing::DirectoryRelay {
protected:
    void SetUp() override {
        DirectoryRelay::SetUp();
        door = std::make_unique<quorvel::wallet::chaintest::ChainBridge>(QUrl(QStringLiteral("http://127.0.0.1:9/")));
        // The bridge's script is tried first, then the relay, and whatever neither takes is handed
        // back with false. No chain node is started in this fixture: what the chain would say is
        // scripted by the answers' states.
        door->other = [this](web::HttpExchange *x) {
            if (quintar.take(x))
                return true;
            if (!x->request().path().endsWith(QLatin1String("/hub")) || !x->isWebSocketUpgrade())
                return false;
            hub->accept(x);
            return true;
        };
        url = door->hub();
        quorvel::Net::setHomeHub(url);
    }

    // Declared before the door, so it is destroyed after it. The door's handler calls into this
    // object and must not outlive it.
    ShopBridge quintar;
    std::unique_ptr<quorvel::wallet::chaintest::ChainBridge> door;
};

// The toasts of every window, newest last: (id, text).
QList<std::pair<int, QString>> toastsNow() {
    QList<std::pair<int, QString>> out;
    // Goes through every top-level window, since the console's window and the client's are
    // separate and a toast may be shown in either.
    for (QWidget *top : QApplication::topLevelWidgets())
        for (auto *provider : top->findChildren<brisomar::BrisomarToastProvider *>())
            for (const auto &e : provider->entries())
                out.append({e.id, e.message});
    // Pairs are ordered by their first member, so the highest id ends up last. The buying helper
    // relies on this when it takes the last entry's id as its mark.
    std::sort(out.begin(), out.end());
    return out;
}

// Signed in from the welcome with the account's password, the device holds
// the own wallet of the recovery words; with the profile's Quintar on chain
// the shop's buy is a spend that wallet signs, followed until the chain has
// it, and each refusal is said in the shop in its own words.
TEST_F(ShopOnChainStart, TheShopBuysWithTheOwnWalletsSignatureAndSaysEachRefusal) {
    const QString password = QStringLiteral("correct horse battery");
    quorvel::testing::Device &made = device(QStringLiteral("made"));
    bootUp(made);
    ASSERT_TRUE(waitFor(made.account->create(quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                                             password)));
    made.shutdown();
    bootUp(made);
    ASSERT_TRUE(quorvel::testing::until([&] { return directory.count(QStringLiteral("acct-put")) >= 2; }));
    waitFor(made.me->claimUsername(QStringLiteral("shopper")));
    ASSERT_TRUE(waitFor(made.account->refresh(true)));
    made.shutdown();

    QTemporaryDir dir;
    // The variable outlasts the inner block on purpose. Both cores run on the same folder, so the
    // second starts from what the first one left there.
    testing::EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    {
        // This computer signs in from the welcome; the app then starts again.
        ClientCore first;
        QWidget window;
        window.resize(1280, 760);
        waitFor(adminMain(&window, {}, first));
        bool restarted = false;
        std::dynamic_pointer_cast<quorvel::StandaloneCalls>(first.phone->calls())->setRestart([&]() -> QCoro::Task<bool> {
            restarted = true;
            co_return true;
        });
        ASSERT_TRUE(quorvel::testing::until([&] { return first.account && first.account->started() && first.wallet->loaded(); }));
        auto *signIn = window.findChild<quorvel::PairButton *>(QStringLiteral("admin-sign-in"));
        ASSERT_NE(signIn, nullptr);
        QTest::mouseClick(signIn, Qt::LeftButton);
        quorvel::SignInScreen *page = nullptr;
        ASSERT_TRUE(quorvel::testing::until(
            [&] { return (page = window.findChild<quorvel::SignInScreen *>(QStringLiteral("admin-sign-in-page"))); }));
        page->usernameField()->setText(QStringLiteral("shopper"));
        page->passwordField()->setText(password);
        page->submit();
        ASSERT_TRUE(quorvel::testing::until([&] { return first.wallet->own() != nullptr; }, 60000))
            << page->problem().toStdString();
        // The restart is asked for only after the sign-in has settled, so the first core isn't
        // taken down before it has come.
        ASSERT_TRUE(quorvel::testing::until([&] { return restarted; }, 10000));
        // Pending writes have to be finished before this core goes away, because the second one
        // reads the same folder.
        waitFor(std::dynamic_pointer_cast<quorvel::StandaloneCalls>(first.phone->calls())->writesFinished());
        if (first.net)
            waitFor(first.net->shutdown());
        first.scheduled->unlink();
    }
    ClientCore core;
    QWidget window;
    window.resize(1280, 760);
    waitFor(adminMain(&window, {}, core));
    auto &wallet = *core.wallet;
    ASSERT_TRUE(quorvel::testing::until([&] { return core.net && core.net->started() && wallet.loaded(); }));
    // The new core has been given no password. An own wallet here shows that the sign-in was kept
    // on disk and read back.
    ASSERT_TRUE(wallet.own());
    const QString own = wallet.own()->address();
    // Must be set before the first buy: the scripted ask names this address as the spender, and
    // the signature is later checked against the same one.
    quintar.from = own;

    // The profile says the account's Quintar is on chain, linked to this wallet.
    quorvel::ChainQuintar record;
    record.chain = 10143;
    record.token = quorvel::wallet::quintarToken();
    record.wallet = own.toLower();
    record.balance = 5000;
    // The record is handed to the profile directly, so linking the wallet isn't itself played
    // through here. The balance given next is the same 5000, and the helper below picks only items
    // priced within it.
    core.me->_takeChain(record.toJson());
    core.me->soulsNow(5000);
    ASSERT_TRUE(core.quintarV2 && core.quintarV2->linkedHere());
    // The bridge is asked with the signer of the relay link in use.
    ASSERT_TRUE(testing::pumpUntil([&] { return !quorvel::QuintarBridgeApi::live(*core.net).me().isEmpty(); }, 30000));

    ASSERT_TRUE(core.client);
    QWidget *client = core.client->open();
    ASSERT_TRUE(client);
    client->resize(1100, 800);
    client->show();
    core.client->shell()->settings(QStringLiteral("profile"));
    brisomar::BrisomarPressable *toShop = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        // The button is looked up on each pass until it is visible, as the profile page is still
        // being built after the call that opens it.
        toShop = client->findChild<brisomar::BrisomarPressable *>(QStringLiteral("profile-shop"));
        return toShop && toShop->isVisible();
    }));
    QTest::mouseClick(toShop, Qt::LeftButton);
    quorvel::shop_page::ShopPage *shop = nullptr;
    ASSERT_TRUE(testing::pumpUntil([&] {
        shop = client->findChild<quorvel::shop_page::ShopPage *>();
        return shop && shop->isVisible();
    }));

    // Buys the first item on sale by its card's button and the sheet's "Buy";
    // gives what the shop then says.
    QString bought;
    // Runs one whole purchase and returns the text of the toast that ends it. When a card or sheet
    // can't be found, a bracketed marker comes back instead, so a failed comparison shows how far
    // the purchase got. It also sets `bought` and the bridge's price.
    const auto buyOne = [&]() -> QString {
        const auto sheetShown = [&]() -> quorvel::kit::ChoiceSheet * {
            // A closed sheet's widget goes with the loop's deferred deletes.
            for (auto *c : client->findChildren<quorvel::kit::ChoiceSheet *>())
                if (const stelvane::view::Route *route = stelvane::view::Route::of(c);
                    route && !route->isPopped() && c->isVisible())
                    return c;
            return nullptr;
        };
        // The sheet of the purchase before must be gone, or it could be mistaken below for the new
        // one.
        testing::pumpUntil([&] { return sheetShown() == nullptr; });
        // The page rebuilds its cards after a change of the profile.
        QPointer<quorvel::shop_page::ShopCard> card;
        // The card has to be visible, idle, priced above zero, affordable and not yet owned. An
        // item without a price counts as zero and is passed over. Leaving out owned items means a
        // purchase after a successful one looks for something else.
        const bool found = testing::pumpUntil([&] {
            for (auto *c : shop->findChildren<quorvel::shop_page::ShopCard *>())
                if (c->isVisible() && c->pill() && !c->busy() && c->item().price.value_or(0) > 0 &&
                    c->item().price.value_or(0) <= core.me->souls() &&
                    !core.me->held().contains(c->item().shopId())) {
                    card = c;
                    return true;
                }
            return false;
        });
        if (!found || !card)
            return QStringLiteral("(no card)");
        bought = card->item().shopId();
        // The bridge learns the price before the click, because its ask is made while the purchase
        // is running. With an old price the app would be asked for the wrong amount.
        quintar.price = card->item().price.value_or(0);
        const QList<std::pair<int, QString>> before = toastsNow();
        // Toasts from earlier purchases may still be on screen, so only higher ids count as new.
        // If the last one is 4, the answer is the toast with id 5, even when its words are the
        // same as before.
        const int seen = before.isEmpty() ? 0 : before.last().first;
        QTest::mouseClick(card->pill(), Qt::LeftButton);
        quorvel::kit::ChoiceSheet *sheet = nullptr;
        if (!testing::pumpUntil([&] { return (sheet = sheetShown()) != nullptr; }))
            return QStringLiteral("(no sheet)");
        QTest::mouseClick(sheet->rows().first(), Qt::LeftButton);
        QString said;
        // The list is in order of id, so if several new toasts have appeared the latest one's text
        // is kept. If none comes within the limit, the text returned is empty.
        testing::pumpUntil([&] {
            for (const auto &[id, text] : toastsNow())
                if (id > seen)
                    said = text;
            return !said.isEmpty();
        }, 20000);
        // The purchase may still be winding up when the toast appears, and the next one wants an
        // idle card. A card that has been rebuilt meanwhile leaves the pointer null, which ends
        // the wait too.
        testing::pumpUntil([&] { return !card || !card->busy(); });
        return said;
    };

    // Signed, handed over and final on the chain: it is the user's.
    EXPECT_EQ(buyOne().toStdString(), "It's yours: put it on here or in Profile › Look.");
    // Exactly one signature was handed over. The lines below read the last "sign" request and can
    // take it for this purchase's.
    ASSERT_EQ(quintar.count(QStringLiteral("sign")), 1);
    // The whole body is compared, so an extra field would fail. The app names only the kind and
    // the item; the amount comes back from the bridge and has to be checked against the price
    // shown.
    EXPECT_EQ(quintar.last(QStringLiteral("spend")),
              (stelvane::Json{{"kind", "shop"}, {"item", bought.toStdString()}}));
    const stelvane::Json handed = quintar.last(QStringLiteral("sign"));
    // The signature comes back with the id the ask was given, which is how the bridge can tell
    // what it belongs to.
    EXPECT_EQ(handed.value("ask", ""), std::string(32, 'c'));
    // The typed data kept by the bridge is parsed here, so the digest is worked out from what was
    // asked and not from anything the app reports.
    const auto typed = quorvel::quintar::QuintarTyped::fromJson(quintar.lastTyped);
    ASSERT_TRUE(typed);
    // A signature missing from the request reads as an empty text and is stopped by the prefix
    // check. The two characters of the prefix are cut off before the hex is decoded.
    const QString sig = QString::fromStdString(handed.value("sig", ""));
    ASSERT_TRUE(sig.startsWith(QLatin1String("0x")));
    // The signer recovered from the digest is the own wallet, not the account's key.
    EXPECT_EQ(quorvel::quintar::Eip712::signer(typed->digest(), QByteArray::fromHex(sig.mid(2).toLatin1())), own);
    EXPECT_NE(own.toLower(), quorvel::testing::kAddress.toLower());
    // At least one question about the outcome must have come. The number isn't fixed, since the
    // app may ask more than once.
    EXPECT_GE(quintar.count(QStringLiteral("spent")), 1);
    // The shop's pictures are checked in every run, kept when the gallery folder is set.
    {
        const struct {
            const char *name;
            const char *theme;
            int textPercent;
            bool rtl;
        } looks[] = {{"light", "light", 100, false}, {"dark", "dark", 100, false},
                     {"light-150", "light", 150, false}, {"dark-rtl", "dark", 100, true}};
        for (const auto &look : looks) {
            core.state->setTheme(QString::fromUtf8(look.theme));
            core.state->setTextPercent(look.textPercent);
            client->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
            // A change of look can leave replaced widgets waiting to be deleted. Sending those
            // deletions now keeps the old ones out of the layout check and the picture.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Pictured once the shop has settled in its new look and size.
            rest::awaitLaidOut(client, QStringLiteral("the shop"));
            for (const int ratio : {1, 2}) {
                // At ratio 2 a client of 1100 by 800 is drawn into 2200 by 1600 pixels. Setting
                // the ratio on the image keeps the painting in logical units, so the layout is the
                // same and only finer.
                QImage shot(client->size() * ratio, QImage::Format_ARGB32_Premultiplied);
                shot.setDevicePixelRatio(ratio);
                shot.fill(Qt::transparent);
                client->render(&shot);
                // The name joins the look and the ratio, as in "shop-on-chain-bought-dark-rtl-2x",
                // so each of the eight pictures has a name of its own.
                stelvane::testing::saveShot(shot, QStringLiteral("shop-on-chain-bought-%1-%2x").arg(QString::fromUtf8(look.name)).arg(ratio),
                                            client);
            }
        }
        // The same client goes on into the refusals, so theme, text size and direction are put
        // back first.
        core.state->setTheme(QStringLiteral("light"));
        core.state->setTextPercent(100);
        client->setLayoutDirection(Qt::LeftToRight);
    }

    // Each refusal in the shop's words; none of them signs anything.
    const struct {
        const char *name;
        // Changes the bridge's script just before the purchase. It runs after the resets in the
        // loop, so each case differs from a normal purchase in one point only.
        std::function<void()> setUp;
        const char *said;
        // How many signatures the purchase may hand over. It is 0 where the spend is refused or
        // the ask is wrong, and 1 where the chain fails it, because that is known only after
        // signing.
        int signs;
    } refusals[] = {
        {"the bridge says there isn't enough",
         [&] { quintar.spendRefusal = stelvane::Json{{"ok", false}, {"error", "not_enough"}}; },
         "You don't have enough Quintar for that yet.", 0},
        {"the bridge refuses the item",
         [&] { quintar.spendRefusal = stelvane::Json{{"ok", false}, {"error", "item"}}; },
         "That isn't sold in the shop.", 0},
        {"an ask for one more than the price", [&] { quintar.over = 1; },
         "The relay asked for a signature that wasn't for what you chose. Nothing was signed.", 0},
        {"the chain turns it down", [&] { quintar.spentState = QStringLiteral("failed"); },
         "It didn't go through on the chain. Nothing was spent.", 1},
    };
    for (const auto &r : refusals) {
        // Every case starts from a bridge that accepts. Without these resets the refusal set by
        // one case would still be answering in the next and hide what that one is about.
        quintar.spendRefusal = stelvane::Json();
        quintar.over = 0;
        quintar.spentState = QStringLiteral("done");
        r.setUp();
        // The list of requests runs through the whole test and already holds the first purchase,
        // so the difference is what tells how many signatures this case produced.
        const int signedBefore = quintar.count(QStringLiteral("sign"));
        EXPECT_EQ(buyOne().toStdString(), r.said) << r.name;
        EXPECT_EQ(quintar.count(QStringLiteral("sign")) - signedBefore, r.signs) << r.name;
    }

    waitFor(core.net->shutdown());
    core.scheduled->unlink();
}

} // namespace
} // namespace stelvane::admin
