// The wallet home's Settings place, reached from the rail: connecting a
// wallet there keeps its pairing while the home repaints around it.

#include "stelvane_admin/client_window.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/quintar/quintar_chain.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/wallet/wc/wc_client.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/shell/keys.h"
#include "quorvel_screens/wallet/coin_icon.h"
#include "quorvel_screens/wallet/wallet_home.h"
#include "quorvel_screens/wallet/wallet_screen.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"
#include "stelvane_view/frame_scheduler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// A pairing offer that waits for the wallet app; each wake of a session is
// counted; no traffic.
struct PlaceWcClient : quorvel::wallet::WcLinkClient {
    // The session flag is set once here, and connect() and disconnect() leave it alone, so a test
    // chooses up front whether the wallet begins with a session to wake.
    explicit PlaceWcClient(bool withSession) : session(withSession) {}
    bool hasSession() const override { return session; }
    QCoro::Task<void> attend() override {
        // A QCoro task runs as soon as it is called, so the count rises whether or not the wallet
        // awaits the result.
        ++attends;
        co_return;
    }
    QCoro::Task<std::shared_ptr<quorvel::wallet::WcConnecting>> connect(QStringList) override {
        ++offers;
        // Nothing in this client ever answers the offer, so the pairing stays pending until the
        // wallet or its screen ends it.
        co_return std::make_shared<quorvel::wallet::WcConnecting>(QStringLiteral("wc:place-offer@2"));
    }
    QCoro::Task<void> disconnect() override { co_return; }
    int offers = 0;
    int attends = 0;
    bool session = false;
};

struct SettingsPlaceWorld {
    explicit SettingsPlaceWorld(bool withSession = false, bool ownWallet = false) {
        quorvel::wallet::WcRelayConfig config = quorvel::wallet::Wallet::defaultConfig();
        config.projectId = QStringLiteral("0123456789abcdef0123456789abcdef");
        // The relay points at the loopback interface, so even a stray connection attempt would
        // stay on this machine.
        config.relayUrl = QStringLiteral("ws://127.0.0.1:9");
        wallet = std::make_unique<quorvel::wallet::Wallet>(
            quorvel::wallet::WalletVault{[]() -> QCoro::Task<quorvel::wallet::VaultRead> {
                                             // The vault reads as a default value and drops what
                                             // is written, so no test sees a pairing left by
                                             // another.
                                             co_return quorvel::wallet::VaultRead{};
                                         },
                                         [](QString) -> QCoro::Task<void> { co_return; }},
            quorvel::wallet::WalletAccount{[ownWallet]() -> QCoro::Task<QStringList> {
                                               // Both account callbacks copy the same flag, so the
                                               // words and the account id are there together or
                                               // missing together. Without an own wallet the words
                                               // are an empty list; with one, the split gives
                                               // twelve. The space that ends the first literal
                                               // keeps its last word apart from the next.
                                               if (!ownWallet)
                                                   co_return QStringList();
                                               co_return QStringLiteral("test test test test test test test test "
                                                                        "test test test junk")
                                                   .split(u' ');
                                           },
                                           [ownWallet]() -> std::optional<QString> {
                                               return ownWallet ? std::optional<QString>(QStringLiteral("0xaccount"))
                                                                : std::nullopt;
                                           }},
            config,
            [](QString) -> QCoro::Task<quorvel::HubLink *> {
                // The error travels through the task to whoever awaits it. The co_return after it
                // is never reached, but it makes the lambda a coroutine; without it the throw
                // would leave the call itself.
                throw stelvane::UserError(QStringLiteral("No relay in this test."));
                co_return nullptr;
            },
            [this, withSession](quorvel::wallet::WcRelay &) {
                auto c = std::make_unique<PlaceWcClient>(withSession);
                // The wallet owns the client and the world only borrows it. The pointer stays null
                // until the wallet asks for a client, which is why tests assert it before reading
                // the counts.
                client = c.get();
                return c;
            });
        // As the console fills the home: its Settings place is the embedded
        // wallet settings screen.
        quorvel::wallet_screens::WalletScreenServices ws;
        ws.wallet = wallet.get();
        // Links are recorded instead of opened, so a test can compare exactly what a press asked
        // for.
        ws.openLink = [this](QString url) { opened << url; };
        quorvel::wallet_screens::WalletHomeServices s;
        s.wallet = wallet.get();
        // The services are captured by value because the local ws is gone once the constructor
        // returns, while the home may ask for its settings screen at any time after that.
        s.settings = [ws]() -> QWidget * { return new quorvel::wallet_screens::WalletScreen(ws, true); };
        // The wallet is handed over before open(), so the window has it from the start.
        host.useWallet(s);
        window = host.open();
    }
    ~SettingsPlaceWorld() {
        // The window goes first, while the wallet, host and state its widgets may use still exist.
        // Flushing the deferred deletes then removes widgets queued by deleteLater(), which would
        // otherwise outlive those members.
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void settle() {
        // Thirty turns of 16 ms move the fake clock on by 480 ms. The clock steps before the
        // frames are pumped, so each frame sees a new time, and the events that follow carry out
        // what the frame posted.
        for (int i = 0; i < 30; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    void click(QWidget *w) {
        // A failed assertion returns from click() only. The test is marked as failed but its body
        // runs on, so later steps need their own null checks.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // A null key matches any object name, so find<WalletHome>(QString()) returns the first home in
    // the window. Hidden widgets are found as well, so a result does not prove that something is
    // on screen.
    template <class T> T *find(const QString &key) const { return window->findChild<T *>(key); }

    stelvane::FakeClock clock;
    quorvel::AppState state;
    quorvel::shell::Keys keys;
    std::unique_ptr<quorvel::wallet::Wallet> wallet;
    PlaceWcClient *client = nullptr;
    QStringList opened;
    // Declared after state and keys, whose addresses it takes, and after wallet, so it is built
    // later than they are and destroyed earlier.
    ClientHost host{&state, &keys};
    QWidget *window = nullptr;
};

TEST(WalletHomeSettingsPlace, APairingStartedThereStaysWhileTheHomeRepaints) {
    // With neither a session nor an own wallet, the home has nothing to show and must offer to
    // connect.
    SettingsPlaceWorld world;
    ASSERT_NE(world.window, nullptr);
    world.window->resize(1200, 800);
    world.window->show();
    world.settle();
    world.click(world.find<QAbstractButton>(QStringLiteral("rail-wallet")));
    // Checked here so that a wallet that failed to load is reported as such, not as a missing
    // connect button in the next step.
    ASSERT_TRUE(world.wallet->loaded());
    // No wallet yet: the home asks for one and leads to its Settings place.
    world.click(world.find<brisomar::BrisomarPressable>(QStringLiteral("wallet-home-connect-go-press")));
    auto *home = world.find<quorvel::wallet_screens::WalletHome>(QString());
    ASSERT_NE(home, nullptr);
    // The home's button only leads to the Settings place; the pairing itself starts from the row
    // pressed below.
    ASSERT_EQ(home->place(), quorvel::wallet_screens::WalletPlace::settings);
    auto *connect = world.find<quorvel::kit::SettingRow>(QStringLiteral("wallet-connect"));
    ASSERT_NE(connect, nullptr);
    // The press goes to the row's inner pressable, and click() then settles for thirty frames,
    // which gives the home time to repaint around the pending offer.
    world.click(connect->pressable());
    ASSERT_NE(world.client, nullptr);
    // Exactly one offer: a settings screen rebuilt by the repaint that asked again would make it
    // two.
    EXPECT_EQ(world.client->offers, 1);
    // The pairing offer stands, its code shown, after the home has repainted.
    ASSERT_TRUE(world.wallet->connecting()) << "the home's repaint must not end the pairing";
    QWidget *code = world.find<QWidget>(QStringLiteral("wallet-qr"));
    ASSERT_NE(code, nullptr);
    // Visibility is asked relative to the window, so a code hidden by itself or by a parent in
    // between fails here.
    EXPECT_TRUE(code->isVisibleTo(world.window));
    EXPECT_TRUE(world.find<QWidget>(QStringLiteral("wallet-cancel")));

    // Another place leaves the settings screen, and the pairing with it.
    world.click(world.find<brisomar::BrisomarPressable>(QStringLiteral("wallet-home-place-overview-press")));
    EXPECT_EQ(home->place(), quorvel::wallet_screens::WalletPlace::overview);
    // The wallet's state and the widget tree are both checked, since a code could vanish from the
    // screen while the pairing lived on underneath.
    EXPECT_FALSE(world.wallet->connecting());
    EXPECT_FALSE(world.find<QWidget>(QStringLiteral("wallet-qr")));
}

TEST(WalletHomeSettingsPlace, TheWalletsThatWorkStandAsPillsInTheirOwnNames) {
    SettingsPlaceWorld world;
    ASSERT_NE(world.window, nullptr);
    world.window->resize(1200, 800);
    world.window->show();
    world.settle();
    world.click(world.find<QAbstractButton>(QStringLiteral("rail-wallet")));
    world.click(world.find<brisomar::BrisomarPressable>(QStringLiteral("wallet-home-place-settings-press")));
    QWidget *box = world.find<QWidget>(QStringLiteral("wallet-works-with"));
    ASSERT_NE(box, nullptr);
    QStringList names;
    // findChildren() keeps the order of the children, so the joined names check the order as well
    // as the words, and front() and back() below are the first and last wallet named.
    QList<QLabel *> pills = box->findChildren<QLabel *>(QStringLiteral("wallet-works-with-pill"));
    for (QLabel *l : pills)
        names << l->text();
    EXPECT_EQ(names.join(u'|').toStdString(),
              "Coinbase Wallet|MetaMask|Phantom|Trust Wallet|Binance Wallet|Kraken Wallet|OKX Wallet|Rainbow|Ledger Live");
    ASSERT_FALSE(pills.isEmpty());
    // Each on its own ground.
    QImage alone(pills.front()->size(), QImage::Format_ARGB32_Premultiplied);
    // The label is rendered without the window background onto a clear image. An opaque pixel in
    // the middle of its top edge, one pixel down, can therefore only come from the pill's own
    // painting.
    alone.fill(Qt::transparent);
    pills.front()->render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(alone.pixelColor(alone.width() / 2, 1).alpha(), 255);
    // Narrow, they wrap onto more lines rather than run out of the box.
    world.window->resize(420, 800);
    world.settle();
    // Finds the furthest right edge in the parent's coordinates. QRect::right() is left plus width
    // minus one, so a pill 100 wide at x 200 reaches 299 and fits a parent 300 wide.
    int right = 0;
    for (QLabel *l : pills)
        right = std::max(right, l->geometry().right());
    EXPECT_LE(right, pills.front()->parentWidget()->width());
    // The width check alone would also pass if the pills were squeezed into one line; a last pill
    // lower than the first proves a second line.
    EXPECT_GT(pills.back()->y(), pills.front()->y());
}

TEST(WalletHomeSettingsPlace, BackInTheForegroundTheHomeWakesTheWallet) {
    // The client starts with a session, so there is one to wake.
    SettingsPlaceWorld world(true);
    ASSERT_NE(world.window, nullptr);
    world.window->resize(1200, 800);
    world.window->show();
    world.settle();
    world.click(world.find<QAbstractButton>(QStringLiteral("rail-wallet")));
    ASSERT_NE(world.find<quorvel::wallet_screens::WalletHome>(QString()), nullptr);
    ASSERT_NE(world.client, nullptr);
    // The count so far is the baseline, because opening the home may wake the wallet more than
    // once.
    const int opened = world.client->attends;
    EXPECT_GE(opened, 1) << "opening the home wakes the wallet";
    // The signal is emitted by hand, so the test does not depend on the desktop giving or taking
    // focus. Going inactive must leave the count as it was.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    world.settle();
    EXPECT_EQ(world.client->attends, opened);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    world.settle();
    // One more and no further: a second listener on the same signal would make it two.
    EXPECT_EQ(world.client->attends, opened + 1) << "the app came back while the home was shown";
}

TEST(WalletHomeSettingsPlace, TheOwnWalletsSettingsLinkToItsQuintarOnTheExplorer) {
    SettingsPlaceWorld world(false, true);
    ASSERT_NE(world.window, nullptr);
    world.window->resize(1200, 800);
    world.window->show();
    world.settle();
    world.click(world.find<QAbstractButton>(QStringLiteral("rail-wallet")));
    world.click(world.find<brisomar::BrisomarPressable>(QStringLiteral("wallet-home-place-settings-press")));
    ASSERT_TRUE(world.wallet->usingOwn());
    // The address is asked of the wallet rather than written out, so the expected link below is
    // built from the same value the screen has to use.
    const std::optional<QString> own = world.wallet->addressOn(quorvel::wallet::WalletChain::monadTestnet());
    ASSERT_TRUE(own);
    QWidget *links = world.find<QWidget>(QStringLiteral("quintar-links"));
    ASSERT_NE(links, nullptr) << "no Quintar links under the own wallet";
    auto *mine = links->findChild<quorvel::kit::SettingRow *>(QStringLiteral("quintar-link-mine"));
    ASSERT_NE(mine, nullptr);
    world.click(mine->pressable());
    // Comparing the whole list shows that one link was opened, and that none of the earlier
    // presses opened another.
    EXPECT_EQ(world.opened, QStringList{*quorvel::quintar::QuintarChain::testnet().holdingsPage(*own)});
    // The address row is marked with its network, the MON row with its coin.
    auto *address = world.find<quorvel::kit::SettingRow>(QStringLiteral("wallet-own-address"));
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(address->findChild<quorvel::wallet_screens::NetworkIcon *>());
    auto *mon = world.find<quorvel::kit::SettingRow>(QStringLiteral("wallet-own-mon"));
    ASSERT_NE(mon, nullptr);
    EXPECT_TRUE(mon->findChild<quorvel::wallet_screens::CoinIcon *>());
    // The Quintar row's mark is in the Quintar gold.
    auto *quintar = world.find<quorvel::kit::SettingRow>(QStringLiteral("wallet-own-quintar"));
    ASSERT_NE(quintar, nullptr);
    ASSERT_TRUE(quintar->row().iconInk);
    // The tokens are read from the row itself, so the ink and the expected gold are worked out
    // under the same theme.
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(quintar);
    ASSERT_TRUE(tk);
    EXPECT_EQ(quintar->row().iconInk(*tk), quorvel::wallet_screens::quintarGold(*tk));
}

// The own wallet's address is written as an address, in a right-to-left
// window too: small, monospaced, in the faint ink, read left to right. The
// Quintar row, which opens the explorer, ends with the external-link mark
// rather than an arrow in its words.
TEST(WalletHomeSettingsPlace, TheOwnAddressReadsLeftToRightAndTheExplorerRowEndsInItsMark) {
    SettingsPlaceWorld world(false, true);
    ASSERT_NE(world.window, nullptr);
    // Child widgets inherit the window's direction unless they set their own, so the left-to-right
    // check below passes only if the address is given its direction explicitly.
    world.window->setLayoutDirection(Qt::RightToLeft);
    world.window->resize(1200, 800);
    world.window->show();
    world.settle();
    world.click(world.find<QAbstractButton>(QStringLiteral("rail-wallet")));
    world.click(world.find<brisomar::BrisomarPressable>(QStringLiteral("wallet-home-place-settings-press")));
    auto *address = world.find<quorvel::kit::SettingRow>(QStringLiteral("wallet-own-address"));
    ASSERT_NE(address, nullptr);
    QLabel *shown = address->subtitleLabel();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->layoutDirection(), Qt::LeftToRight);
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(shown);
    ASSERT_TRUE(tk);
    // The expected font comes from the same helper the pages use, with its last argument asking
    // for monospace. Only the family is compared here; the size is checked against another row
    // below.
    const QFont mono = quorvel::kit::pageText(*tk, 12, std::nullopt, std::nullopt, true).font();
    EXPECT_EQ(shown->font().family(), mono.family());
    EXPECT_EQ(shown->palette().color(QPalette::WindowText), tk->color(QStringLiteral("app-ink-3")));
    // Extra small: below the small words of the other rows' subtitles.
    auto *mon = world.find<quorvel::kit::SettingRow>(QStringLiteral("wallet-own-mon"));
    ASSERT_TRUE(mon && mon->subtitleLabel());
    // QFontInfo gives the size in use; QFont::pixelSize() would return -1 for a font sized in
    // points.
    EXPECT_LT(QFontInfo(shown->font()).pixelSize(), QFontInfo(mon->subtitleLabel()->font()).pixelSize());

    auto *quintar = world.find<quorvel::kit::SettingRow>(QStringLiteral("wallet-own-quintar"));
    ASSERT_NE(quintar, nullptr);
    // The key ends in the id of the built-in asset at index 1, taken from the list so that it
    // follows the asset's id.
    auto *held = quintar->findChild<QLabel *>(QStringLiteral("wallet-own-held-") +
                                              quorvel::wallet::WalletAsset::builtIn().at(1).id());
    ASSERT_NE(held, nullptr);
    // The character is the north-east arrow, which must not stand in the words now that an icon
    // marks the link.
    EXPECT_FALSE(held->text().contains(QChar(0x2197))) << held->text().toStdString();
    // The search starts at the row's end rather than at the row, so the icon at its head cannot
    // pass for the link mark.
    QWidget *end = quintar->findChild<QWidget *>(QStringLiteral("row-value"));
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(end->findChild<brisomar::AppIcon *>()) << "the external-link mark";
}

} // namespace
} // namespace stelvane::admin
