// The wallet home on the own wallet of the dev words: its frame at the
// widths that matter, the places without a wallet, and the holdings read
// once per key, an answer from before a clear dropped.
#include "quorvel_screens/wallet/wallet_home.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "quorvel_screens/analytics/usage.h"

#include "quorvel_screens/app_scope.h"
#include "quorvel_messaging/app_state.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "quorvel_messaging/wallet/payments.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/tests/wallet/dev_wallet.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace quorvel::wallet_screens {
namespace {

using wallet::BigInt;

// The account id is given only together with the words, so without words the wallet loads as one
// that was never set up. The load is waited for here, so a home built on the result starts from a
// finished wallet and not from one still loading.
std::unique_ptr<wallet::Wallet> homeWallet(bool withWords) {
    auto w = wallet::testing::keptNowhere(withWords ? wallet::testing::devWords() : QStringList(),
                                          withWords ? std::optional<QString>(QStringLiteral("0xaccount")) : std::nullopt);
    stelvane::testing::waitFor(w->load());
    return w;
}

// Balance reads that wait until the test answers them, oldest first.
struct HeldReads {
    // Both fields are shared pointers because an ask exists twice: once in the deque, where the
    // test answers it, and once in the waiting coroutine. Copies point at the same latch and the
    // same answer, and the coroutine's copy keeps them alive for as long as it waits.
    struct Ask {
        std::shared_ptr<stelvane::web::Latch> go = std::make_shared<stelvane::web::Latch>();
        std::shared_ptr<std::optional<BigInt>> answer = std::make_shared<std::optional<BigInt>>();
    };
    std::deque<Ask> asks;
    // The lambda uses the captured this only before its first wait; after that the coroutine
    // touches nothing but its local ask. The HeldReads must stay at one address while the reader
    // can still be called.
    WalletHomeServices::Balance reader() {
        return [this](wallet::WalletChain, std::optional<wallet::WalletAsset>) -> QCoro::Task<std::optional<BigInt>> {
            Ask ask;
            // The ask is queued before the wait, so asks.size() counts the reads that were
            // started, answered or not. The tests rely on that to prove how often the home asked.
            asks.push_back(ask);
            co_await ask.go->wait();
            // The value is copied out of the shared slot, so answering leaves the slot in the
            // deque as it was. An empty optional stands for a failed read and goes back to the
            // home like any other answer.
            std::optional<BigInt> out = *ask.answer;
            co_return out;
        };
    }
    void answer(size_t i, std::optional<BigInt> v) {
        *asks[i].answer = std::move(v);
        // The value must be in its slot before the wake: the woken read takes whatever the slot
        // holds, and an earlier wake could hand it the empty optional, which means a failed read.
        asks[i].go->wake();
    }
};

// Puts a home on a themed window, with balance reads the test answers by hand and opened links
// collected in a list. The home is a plain pointer because the window's widget tree owns it once
// it has been added to the column.
struct HomeWorld {
    // A width of 1000 gives the wide frame. The more callback can add services or replace the ones
    // set here, such as the Quintar count.
    explicit HomeWorld(bool withWords = true, int width = 1000, std::function<void(WalletHomeServices &)> more = {})
        : wallet(homeWallet(withWords)) {
        WalletHomeServices s;
        s.wallet = wallet.get();
        s.balance = reads.reader();
        // A count of 0 is a known count, unlike an empty optional, so the home has a figure to
        // show even in tests that don't care about Quintar.
        s.quintar = [] { return std::optional<qint64>(0); };
        s.openLink = [this](QString url) { opened << url; };
        // This runs after the defaults, so a test's choice wins, and before the home is made,
        // because the home gets its services through its constructor.
        if (more)
            more(s);
        home = new WalletHome(s);
        ui.column->addWidget(home);
        // The size is set before the window is shown, so the first layout already has the width
        // under test and does not pass through another frame first.
        ui.window.resize(width, 700);
        ui.show();
        settle();
    }
    // Widgets replaced in a rebuild may still be waiting for a deferred delete. The destructor's
    // body runs before the members go, so those widgets are deleted while the wallet and the reads
    // still exist.
    ~HomeWorld() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // A frame can post events and an event can ask for another frame, so the two are run in turn.
    // Six rounds let a chain of such steps, for instance answer, rebuild and layout, come to rest
    // before the test looks.
    void settle() {
        for (int i = 0; i < 6; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // A missing widget gives "(none)" rather than an empty text, so a failed comparison tells an
    // absent widget from a blank one. Widgets that are not labels, such as a figure made of
    // several labels, are read by their accessible name.
    QString textOf(const QString &key) {
        QWidget *w = home->findChild<QWidget *>(key);
        if (!w)
            return QStringLiteral("(none)");
        if (auto *l = qobject_cast<QLabel *>(w))
            return l->text();
        return w->accessibleName();
    }

    brisomar::testing::Themed ui;
    std::unique_ptr<wallet::Wallet> wallet;
    HeldReads reads;
    QStringList opened;
    WalletHome *home = nullptr;
};

TEST(WalletHomeFrame, WidthsAndPlaces) {
    // 720 is the first wide width and belongs to the wide side; 719.9 is still narrow. The other
    // two arguments are the insets for the narrow and the wide frame, as the 500 and 800 cases
    // below show.
    EXPECT_TRUE(HomeFrame::of(720, 16, 24).wide);
    EXPECT_FALSE(HomeFrame::of(719.9, 16, 24).wide);
    const HomeFrame big = HomeFrame::of(2000, 16, 24);
    EXPECT_DOUBLE_EQ(big.side, 288);
    // The 1 is the line between the side and the content. At 2000 the content is 2000 - 288 - 1 =
    // 1711, and centring 880 in it gives an inset of (1711 - 880) / 2 = 415.5 on each side.
    EXPECT_DOUBLE_EQ(big.content, 2000 - 288 - 1);
    EXPECT_DOUBLE_EQ(big.content - 2 * big.inset, 880) << "a centred column 880 wide";
    // At 800 the side is narrower than the 288 above. The content is then 800 - 232 - 1 = 567,
    // less than the 880 column, so the inset stays at the plain 24.
    EXPECT_DOUBLE_EQ(HomeFrame::of(800, 16, 24).side, 232);
    EXPECT_DOUBLE_EQ(HomeFrame::of(800, 16, 24).inset, 24);
    EXPECT_DOUBLE_EQ(HomeFrame::of(500, 16, 24).inset, 16);

    // Four columns of 168 from 4 × 168 + 3 gaps, two from 2 × 168 + 1 gap.
    const std::pair<double, int> widths[] = {{4 * 168 + 3 * 12, 4}, {4 * 168 + 3 * 12 - 0.1, 3}, {2 * 168 + 12, 2},
                                             {2 * 168 + 12 - 0.1, 1}, {100, 1}, {5000, 4}};
    // With gaps of 12, four columns need 708 and two need 348; a tenth of a pixel less drops one
    // column. 100 is narrower than a single column and still gives one, and 5000 stays at the four
    // that were asked for as the most.
    for (const auto &[width, columns] : widths)
        EXPECT_EQ(wallet_home::gridColumns(width, 4, 168, 12), columns) << width;

    HomeWorld world;
    WalletHome &home = *world.home;
    EXPECT_TRUE(home.wide());
    EXPECT_TRUE(home.findChild<QWidget *>(QStringLiteral("wallet-home-side")));
    EXPECT_EQ(world.textOf(QStringLiteral("wallet-home-card-title")), QStringLiteral("Stelvane wallet"));
    EXPECT_EQ(world.textOf(QStringLiteral("wallet-home-card-status")), QStringLiteral("Built in"));
    EXPECT_TRUE(home.findChild<QWidget *>(QStringLiteral("wallet-home-test")));
    EXPECT_EQ(world.textOf(QStringLiteral("wallet-home-count-quintar")), QStringLiteral("0"))
        << "the Quintar row counts even at 0";
    // No friends list was given to this world, so there is nothing to count and the row carries no
    // number, not even a 0.
    EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("wallet-home-count-send")));

    // The place shown already: no rebuild, no scroll; another: back to the top.
    const int before = home.rebuilds();
    // Choosing the current place must cost nothing, so the rebuild counter is compared before and
    // after. The next choice has to raise it by exactly one, which would also catch a place that
    // is built twice.
    home.choose(WalletPlace::overview);
    EXPECT_EQ(home.rebuilds(), before);
    home.choose(WalletPlace::activity);
    EXPECT_EQ(home.rebuilds(), before + 1);
    EXPECT_EQ(home.main()->verticalScrollBar()->value(), 0);
    // The explorer's name is taken from the chain, so the expected sentence follows the chain's
    // own data and the test does not fix which explorer the testnet uses.
    EXPECT_EQ(world.textOf(QStringLiteral("wallet-home-activity-once")),
              QStringLiteral("Each opens MonadVision in your browser.").replace(
                  QStringLiteral("MonadVision"), wallet::WalletChain::monadTestnet().explorerName));
    // The number in the key is the chain's id, here that of Monad testnet; keys of per-network
    // widgets end in it throughout these tests.
    auto *row = home.findChild<brisomar::BrisomarPressable *>(QStringLiteral("wallet-home-activity-10143-press"));
    ASSERT_TRUE(row);
    row->activate();
    world.settle();
    // The link is collected by the openLink service and no browser is started. It must be the
    // explorer's base plus the address of the wallet made from the dev words.
    EXPECT_EQ(world.opened, QStringList({wallet::WalletChain::monadTestnet().explorer +
                                         QStringLiteral("/address/0x70997970C51812dc3A010C7d01b50e0d17dc79C8")}));

    // 700 lies below the limit of 720, so the same home has to change its frame while it is on
    // screen: the side goes and the chips take its place.
    world.ui.window.resize(700, 700);
    world.settle();
    EXPECT_FALSE(home.wide());
    EXPECT_TRUE(home.findChild<QWidget *>(QStringLiteral("wallet-home-chips")));
    EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("wallet-home-side")));
}

TEST(WalletHomeFrame, WithoutAWalletEveryPlaceButSettingsAndQuintarAsksForOne) {
    HomeWorld world(false);
    WalletHome &home = *world.home;
    // The usage screen is looked up from the home's parent, so the home has to be found from the
    // page around it and not only from itself.
    EXPECT_EQ(usage::screenOfPage(home.parentWidget()), QStringLiteral("wallet/home"));
    EXPECT_EQ(world.textOf(QStringLiteral("wallet-home-card-title")), QStringLiteral("Not connected"));
    EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("wallet-home-card-status")));
    EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("wallet-home-card-copy")));
    EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("wallet-home-test")));
    for (WalletPlace p : {WalletPlace::overview, WalletPlace::balances, WalletPlace::deposit, WalletPlace::withdraw,
                          WalletPlace::send, WalletPlace::activity, WalletPlace::quintar, WalletPlace::settings}) {
        home.choose(p);
        // Quintar and settings are of use without a wallet, so they must not show the connect
        // prompt. The other six places must, and the place's name is printed when one of them
        // differs.
        const bool asks = p != WalletPlace::quintar && p != WalletPlace::settings;
        EXPECT_EQ(home.findChild<QWidget *>(QStringLiteral("wallet-home-connect")) != nullptr, asks)
            << PlaceFacts::of(p).name;
    }
    // The loop ends on settings, the very place the button should lead to. Without going back to
    // the overview first, the last check would hold even if the button did nothing.
    home.choose(WalletPlace::overview);
    auto *go = home.findChild<brisomar::BrisomarPressable *>(QStringLiteral("wallet-home-connect-go-press"));
    ASSERT_TRUE(go);
    go->activate();
    EXPECT_EQ(home.place(), WalletPlace::settings);
}

// A widget as it paints itself, over nothing.
QImage homeAlone(QWidget *w) {
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // DrawChildren is passed without DrawWindowBackground, so the ground Qt would fill in first is
    // left out. Pixels that no paint code touched stay at alpha 0, which is how the tests tell a
    // painted spot from a bare one.
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// The icon drawn inside a widget of the home, by the widget's key.
QString homeIconIn(WalletHome &home, const char *key) {
    QWidget *w = home.findChild<QWidget *>(QString::fromUtf8(key));
    // Both failures come back as readable text in brackets, so the comparison with an icon name
    // fails with its reason shown and no null pointer is followed.
    if (!w)
        return QStringLiteral("(no %1)").arg(QString::fromUtf8(key));
    auto *mark = w->findChild<brisomar::AppIcon *>();
    return mark ? mark->icon().nameText() : QStringLiteral("(no icon)");
}

TEST(WalletHomeLooks, TestMarksNetworkButtonsAndTheCodesBox) {
    HomeWorld world;
    WalletHome &home = *world.home;
    // The test network's marks are a flask.
    EXPECT_EQ(homeIconIn(home, "wallet-home-test").toStdString(), "flask-conical");
    EXPECT_EQ(homeIconIn(home, "wallet-home-badge").toStdString(), "flask-conical");
    // The flask is checked in three spots over two places: the mark and the badge on the overview,
    // and the note on the balances. Each choice is followed by a settle, so the widgets of the new
    // place are there to be found.
    home.choose(WalletPlace::balances);
    world.settle();
    EXPECT_EQ(homeIconIn(home, "wallet-home-test-note").toStdString(), "flask-conical");

    // The Networks card's buttons: 36-pixel discs, indigo and violet at 14 %
    // at rest, their words as the tip.
    home.choose(WalletPlace::overview);
    world.settle();
    const struct {
        const char *key;
        QColor hue;
        const char *tip;
    } buttons[] = {{"wallet-home-network-copy-10143", QColor(0x63, 0x66, 0xF1), "Copy address"},
                   {"wallet-home-network-open-10143", QColor(0x8B, 0x5C, 0xF6), "View on Monadscan"}};
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.key);
        QWidget *button = home.findChild<QWidget *>(QString::fromUtf8(b.key));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->size(), QSize(36, 36));
        EXPECT_EQ(button->toolTip().toStdString(), b.tip);
        // The point (18, 3) is in the middle column of the 36-pixel disc, just under its top edge:
        // inside the disc, but above the icon, so only the ground's colour is read.
        const QColor ground = homeAlone(button).pixelColor(18, 3);
        // 0.14 × 255 = 35.7, which rounds to an alpha of 36.
        EXPECT_EQ(ground.alpha(), 36) << "14 % of the hue";
        // The image is premultiplied, so at alpha 36 a channel has just 37 levels and one level is
        // about 7 once it is scaled back to 255. A tolerance of 10 allows for that rounding and
        // still tells indigo from violet.
        EXPECT_NEAR(ground.red(), b.hue.red(), 10) << "the hue, as far as 14 % keeps it";
        EXPECT_NEAR(ground.blue(), b.hue.blue(), 10);
    }

    // The code stands on white in a box with rounded corners.
    home.choose(WalletPlace::deposit);
    world.settle();
    EXPECT_EQ(homeIconIn(home, "wallet-home-faucet").toStdString(), "gift") << "the faucet gives";
    QWidget *box = home.findChild<QWidget *>(QStringLiteral("wallet-home-qr-box"));
    ASSERT_TRUE(box);
    const QImage shot = homeAlone(box);
    // (1, 1) lies outside the curve of a rounded corner, so it must be unpainted. A square white
    // box would have alpha 255 here.
    EXPECT_EQ(shot.pixelColor(1, 1).alpha(), 0) << "a rounded corner";
    // The middle of the top edge, 4 pixels down, is in the margin around the code, where the
    // ground has to be pure and opaque white.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 4), QColor(Qt::white));

    // The steps' numbers are green on their green-tinted discs.
    for (const char *key : {"wallet-home-step-1", "wallet-home-step-2", "wallet-home-step-3"}) {
        QWidget *step = home.findChild<QWidget *>(QString::fromUtf8(key));
        ASSERT_TRUE(step) << key;
        // The whole step is drawn here with its background, unlike in homeAlone, because the
        // colour is judged as it looks on the page.
        const QImage drawn = step->grab().toImage();
        bool green = false;
        for (int y = 0; y < drawn.height() && !green; ++y)
            for (int x = 0; x < drawn.width() / 4 && !green; ++x) {
                // Only the left quarter is searched, where the number stands, so green elsewhere
                // in the step cannot satisfy the check. Green has to lead red by more than 60 and
                // blue by more than 20; a grey or black stroke has no lead at all and fails.
                const QColor c = drawn.pixelColor(x, y);
                green = c.green() - c.red() > 60 && c.green() - c.blue() > 20;
            }
        EXPECT_TRUE(green) << key;
    }
}

TEST(WalletHomeLooks, TheSidebarStandsInTheAppsSideScope) {
    HomeWorld world;
    QWidget *side = world.home->findChild<QWidget *>(QStringLiteral("wallet-home-side"));
    ASSERT_TRUE(side);
    brisomar::BrisomarScope *scope = nullptr;
    // The walk starts at the side itself and stops at the first scope above it, since the nearest
    // scope is the one whose tokens apply.
    for (QWidget *w = side; w && !scope; w = w->parentWidget())
        scope = qobject_cast<brisomar::BrisomarScope *>(w);
    ASSERT_TRUE(scope) << "the side is read with the sidebar's class";
    // The test window has a theme around the home as well. A scope that lies inside the home
    // proves that the side got one of its own and did not simply find the outer one.
    EXPECT_TRUE(world.home->isAncestorOf(scope));
    // Its ground is that scope's page colour.
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(side);
    ASSERT_TRUE(tk);
    // The point is 2 pixels in from the bottom right corner, away from the rows, so the bare
    // ground is read. Alpha 255 shows that the side paints this ground itself and does not let the
    // page show through.
    const QColor ground = homeAlone(side).pixelColor(side->width() - 2, side->height() - 2);
    const QColor page = tk->color(QStringLiteral("brisomar-bg")).toRgb();
    EXPECT_EQ(ground.alpha(), 255);
    EXPECT_NEAR(ground.red(), page.red(), 1);
    EXPECT_NEAR(ground.green(), page.green(), 1);
    EXPECT_NEAR(ground.blue(), page.blue(), 1);
}

// The home's body is a settings pane of its own: the embedded settings
// place's rows are settings rows of a pane whose finder the home made.
TEST(WalletHomeLooks, TheSettingsPlaceStandsInAPaneOfTheHomesOwn) {
    HomeWorld world(true, 1000, [](WalletHomeServices &s) {
        // The service returns a bare settings row with no pane around it, so any pane the row
        // finds further down must come from the home.
        s.settings = []() -> QWidget * {
            kit::SettingRowFields f;
            f.title = QStringLiteral("Recovery words");
            auto *row = new kit::SettingRow(f);
            row->setObjectName(QStringLiteral("wallet-home-test-row"));
            return row;
        };
    });
    WalletHome &home = *world.home;
    home.choose(WalletPlace::settings);
    world.settle();
    const QList<kit::SettingRow *> rows = home.findChildren<kit::SettingRow *>();
    ASSERT_FALSE(rows.isEmpty());
    auto *pane = home.findChild<kit::SettingsPaneScope *>(QStringLiteral("wallet-home-pane"));
    ASSERT_TRUE(pane);
    for (kit::SettingRow *row : rows) {
        // Each row looks up the pane that applies to it, and its finder is compared with that of
        // the home's pane by identity. A row that stood under another pane would find a pane too,
        // but with a different finder.
        const kit::SettingsPane *found = kit::SettingsPaneScope::maybeOf(row);
        ASSERT_TRUE(found) << row->objectName().toStdString();
        EXPECT_EQ(found->finder, pane->value().finder) << row->objectName().toStdString();
    }
}

TEST(WalletHomeLooks, TheWaysToEarnStandOnGoldMarksAndNothingAtRest) {
    HomeWorld world;
    WalletHome &home = *world.home;
    home.choose(WalletPlace::quintar);
    world.settle();
    auto *way = home.findChild<brisomar::BrisomarPressable *>(QStringLiteral("wallet-home-way-invite"));
    ASSERT_TRUE(way);
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(way);
    ASSERT_TRUE(tk);
    QWidget *disc = way->findChild<QWidget *>(QStringLiteral("souls-way-disc"));
    ASSERT_TRUE(disc) << "the icon stands on a disc of the page colour";
    // The disc's width comes from the theme's spacing scale and is rounded as a whole-pixel widget
    // size, so the test follows the scale and fixes no number.
    EXPECT_EQ(disc->width(), int(std::lround(tk->space(10))));
    auto *mark = disc->findChild<brisomar::AppIcon *>();
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->sizeHint(), QSize(18, 18));
    // Its strokes are drawn in the gold.
    const QImage drawn = homeAlone(disc);
    const QColor gold = quintarGold(*tk);
    bool golden = false;
    for (int y = 0; y < drawn.height() && !golden; ++y)
        for (int x = 0; x < drawn.width() && !golden; ++x) {
            const QColor c = drawn.pixelColor(x, y);
            // Full alpha leaves out the half-covered pixels at the edges of a stroke, whose colour
            // is mixed. 6 per channel allows for rounding, and one such pixel is enough, because
            // it can only come from a stroke in the gold.
            golden = c.alpha() == 255 && std::abs(c.red() - gold.red()) <= 6 && std::abs(c.green() - gold.green()) <= 6 &&
                     std::abs(c.blue() - gold.blue()) <= 6;
        }
    EXPECT_TRUE(golden);
    // At rest the tile itself paints nothing at its corner.
    EXPECT_EQ(homeAlone(way).pixelColor(2, 2).alpha(), 0);
}

// Quintar's face is a disc of its gold at 18 %, the sparkle in the middle.
TEST(WalletHomeLooks, QuintarsFaceIsAGoldDiscAtEighteenPercent) {
    HomeWorld world;
    WalletHome &home = *world.home;
    home.choose(WalletPlace::balances);
    world.settle();
    const auto q = wallet::WalletAsset::token(10143, wallet::quintarToken());
    ASSERT_TRUE(q);
    // The balance rows are keyed by the asset's own id, so the key is built from the token and not
    // written out. The face is taken as the first item of the row's layout, which makes that order
    // part of what the test relies on.
    QWidget *row = home.findChild<QWidget *>(QStringLiteral("wallet-home-balance-") + q->id());
    ASSERT_TRUE(row && row->layout() && row->layout()->count() > 0);
    QWidget *face = row->layout()->itemAt(0)->widget();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->size(), QSize(40, 40));
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(face);
    ASSERT_TRUE(tk);
    // (20, 4) is in the middle column of the 40-pixel disc, near its top and above the sparkle.
    const QColor ground = homeAlone(face).pixelColor(20, 4);
    // 0.18 × 255 = 45.9, which rounds to 46. At that alpha one level of a premultiplied channel is
    // worth about 5.5, hence the tolerance of 10 on the colours below.
    EXPECT_EQ(ground.alpha(), 46) << "18 % of the gold";
    const QColor gold = quintarGold(*tk);
    EXPECT_NEAR(ground.red(), gold.red(), 10);
    EXPECT_NEAR(ground.green(), gold.green(), 10);
}

TEST(WalletHomeHoldings, OwnTestnetTotalsShowAndAnAnswerFromBeforeAClearIsDropped) {
    HomeWorld world;
    WalletHome &home = *world.home;
    const QString mon = QStringLiteral("wallet-home-held-10143");
    ASSERT_EQ(world.reads.asks.size(), 1u) << "MON on Monad testnet, asked once however often built";
    EXPECT_EQ(world.textOf(mon), QStringLiteral("…"));
    // A read before a send, then the clear after it, then the read after.
    home.readAgain();
    world.settle();
    ASSERT_EQ(world.reads.asks.size(), 2u);
    // Balances are in the smallest unit, with 18 decimals: 10^22 / 10^18 = 10,000. This answer is
    // valid in itself and is dropped only because it was asked for before the clear; shown, it
    // would bring back the amount from before the send.
    world.reads.answer(0, BigInt("10000000000000000000000")); // 10,000 MON, before the send
    world.settle();
    EXPECT_EQ(world.textOf(mon), QStringLiteral("…")) << "the answer from before the clear is dropped";
    // 99995 × 10^17 divided by 10^18 is 9,999.5. This read was started after the clear, so it is
    // the one that counts, whatever the order in which the answers arrive.
    world.reads.answer(1, BigInt("9999500000000000000000"));
    world.settle();
    EXPECT_EQ(world.textOf(mon), QStringLiteral("9,999.5")) << "the own wallet's tile shows the testnet total";
    // Showing the answer rebuilds the tile, and that must not ask again, or each answer would
    // start another read.
    EXPECT_EQ(world.reads.asks.size(), 2u);

    home.choose(WalletPlace::balances);
    world.settle();
    // MON, then QNTAR under Monad testnet while the account's Quintar is in the app.
    EXPECT_TRUE(home.findChild<QWidget *>(QStringLiteral("wallet-home-balance-10143")));
    const auto q = wallet::WalletAsset::token(10143, wallet::quintarToken());
    ASSERT_TRUE(q);
    EXPECT_TRUE(home.findChild<QWidget *>(QStringLiteral("wallet-home-balance-") + q->id()));
    // Only the token is new on this place, so just one read is added. MON's figure is taken from
    // the answer already held.
    ASSERT_EQ(world.reads.asks.size(), 3u);
    // An empty answer is a failed read. It has to show as words on its own row and not as a
    // balance of 0, and it must leave MON's figure beside it untouched.
    world.reads.answer(2, std::nullopt);
    world.settle();
    EXPECT_EQ(world.textOf(QStringLiteral("wallet-home-held-") + q->id()), QStringLiteral("Couldn't read"));
    EXPECT_EQ(world.textOf(mon), QStringLiteral("9,999.5 MON"));
}

TEST(WalletHomeHoldings, AtTheLargestTextTheFiguresAndTheCardTitleShowWhole) {
    brisomar::testing::Themed ui;
    AppState state;
    // This test builds its own tree because the home has to stand inside an app scope and a text
    // scale, which HomeWorld does not provide. The 150 % is set first and the home is put in last,
    // after the refresh, so the home never depends on a later change of size.
    state.setTextPercent(150);
    auto *scope = new AppScope(&state);
    auto *scale = new AppTextScale;
    scope->setContent(scale);
    scale->refresh();
    auto wallet = homeWallet(true);
    HeldReads reads;
    WalletHomeServices s;
    s.wallet = wallet.get();
    s.balance = reads.reader();
    s.quintar = [] { return std::optional<qint64>(0); };
    auto *home = new WalletHome(s);
    scale->setContent(home);
    ui.column->addWidget(scope);
    ui.window.resize(1000, 700);
    ui.show();
    const auto settle = [] {
        for (int i = 0; i < 6; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    };
    settle();
    ASSERT_FALSE(reads.asks.empty());
    // 1234567891234 followed by 12 zeros, divided by 10^18, is 1,234,567.891234, shown with four
    // decimals. A long figure at the largest text is the hardest one to fit on the tile.
    reads.answer(0, BigInt("1234567891234000000000000"));
    settle();
    QWidget *figure = home->findChild<QWidget *>(QStringLiteral("wallet-home-held-10143"));
    ASSERT_TRUE(figure);
    // The accessible name is compared first, so the widths below are measured on the finished
    // figure and not on the "…" that stands there until the answer comes.
    ASSERT_EQ(figure->accessibleName(), QStringLiteral("1,234,567.8912"));
    // The figure is drawn in several labels. Each has to get at least the width its text asks for,
    // or digits would be cut off at the edge while the accessible name still read correctly.
    for (QLabel *part : figure->findChildren<QLabel *>())
        EXPECT_GE(part->width(), part->sizeHint().width()) << part->text().toStdString();
    auto *title = home->findChild<QLabel *>(QStringLiteral("wallet-home-card-title"));
    ASSERT_TRUE(title);
    // The title may wrap, so its width says nothing. The text is laid out again at the label's
    // real width, with 10000 as a height it cannot reach, and the height that needs has to fit in
    // the label.
    const QRect needed = title->fontMetrics().boundingRect(QRect(0, 0, title->width(), 10000), Qt::TextWordWrap, title->text());
    EXPECT_LE(needed.height(), title->height()) << title->text().toStdString();
}

TEST(WalletHomeDeposit, TheCodeReadsBackAsTheAddressAndCopyTakesItWhole) {
    HomeWorld world;
    WalletHome &home = *world.home;
    home.choose(WalletPlace::deposit);
    world.settle();
    QWidget *qr = home.findChild<QWidget *>(QStringLiteral("wallet-home-qr"));
    ASSERT_TRUE(qr);
    // A standard reader is the oracle.
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbar.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed";
    // The code is drawn at three times its size, so each module covers enough pixels for the
    // reader. The device pixel ratio lets the widget paint in its usual coordinates while the
    // image gets the detail, and the white fill gives the code a light ground.
    QImage shot(qr->size() * 3, QImage::Format_ARGB32);
    shot.setDevicePixelRatio(3);
    shot.fill(Qt::white);
    qr->render(&shot);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("code.png"));
    ASSERT_TRUE(shot.save(file));
    QProcess read;
    // With --raw the reader prints the content without the kind of code in front, and -q leaves
    // out its summary. What remains is the address and a line end, which trimmed() removes.
    read.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    ASSERT_TRUE(read.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(read.readAllStandardOutput()).trimmed(),
              QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8"));
    auto *copy = home.findChild<brisomar::BrisomarPressable *>(QStringLiteral("wallet-home-deposit-copy-press"));
    ASSERT_TRUE(copy);
    copy->activate();
    // The address is compared with its mixed case. Those capitals are its checksum, so a copy in
    // lower case or one shortened for display would fail.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8"));
}

TEST(WalletHomeDeposit, TheNetworkShownIsTheOneChosenWhileTheWalletStillHasIt) {
    const wallet::WalletChain main = wallet::WalletChain::monad(), test = wallet::WalletChain::monadTestnet();
    using Chains = std::vector<wallet::WalletChain>;
    // Each row gives the wallet's networks, the one chosen and the id expected. A choice counts
    // only while the wallet has that network; otherwise the first is shown, and nothing when there
    // are no networks.
    const struct {
        Chains chains;
        std::optional<wallet::WalletChain> chosen;
        std::optional<int64_t> shown;
    } cases[] = {
        {{}, std::nullopt, std::nullopt},
        {{}, test, std::nullopt},
        {{main, test}, std::nullopt, main.id},
        {{main, test}, test, test.id},
        {{main}, test, main.id}, // the wallet changed: the first again
    };
    for (const auto &c : cases) {
        const auto on = wallet_home::depositChain(c.chains, c.chosen);
        // Networks are compared by id, and an empty result is turned into an empty id, so "none"
        // can be expected in the same table as a network.
        EXPECT_EQ(on ? std::optional<int64_t>(on->id) : std::nullopt, c.shown);
    }
}

TEST(WalletHomeQuintar, OwnWalletMovesQuintarFromDepositAndWithdrawAndReadsAgainAfter) {
    QList<bool> moves;
    // A guarded pointer turns null when the screen is deleted, whoever deletes it, so the deletes
    // below cannot hit a screen that is gone already.
    QPointer<QWidget> moveScreen;
    int asides = 0;
    // The services hold these locals by reference. They are declared before the world, so they
    // outlive the home that calls the services.
    HomeWorld world(true, 1000, [&](WalletHomeServices &s) {
        s.quintarOnChain = [] { return false; };
        s.moveQuintar = [&](bool deposit) -> QWidget * {
            moves << deposit;
            moveScreen = new QWidget;
            return moveScreen;
        };
        s.postBalances = [&]() -> QWidget * {
            ++asides;
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("put-aside"));
            return w;
        };
    });
    WalletHome &home = *world.home;
    home.choose(WalletPlace::deposit);
    world.settle();
    EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("wallet-home-deposit-chains"))) << "one network, no chips";
    EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("wallet-home-quintar-here")));
    auto *in = home.findChild<brisomar::BrisomarPressable *>(QStringLiteral("wallet-home-deposit-quintar-press"));
    ASSERT_TRUE(in);
    ASSERT_EQ(world.reads.asks.size(), 1u);
    // The first read is finished before the move, so a second ask later on cannot be mistaken for
    // this one still being open.
    world.reads.answer(0, BigInt("5"));
    in->activate();
    world.settle();
    ASSERT_EQ(moves, QList<bool>{true});
    // Nothing tells the home how the move ended; the end of the screen is its signal. A held
    // balance is otherwise not read again on changing places, so the second read counted below is
    // due to this delete.
    delete moveScreen; // the screen closes (or had no navigator to go on)
    home.choose(WalletPlace::overview);
    world.settle();
    EXPECT_EQ(world.reads.asks.size(), 2u) << "the balances are read again once the move screen is gone";

    home.choose(WalletPlace::withdraw);
    world.settle();
    auto *out = home.findChild<brisomar::BrisomarPressable *>(QStringLiteral("wallet-home-withdraw-quintar-press"));
    ASSERT_TRUE(out);
    out->activate();
    world.settle();
    // The flag given to the service is the direction: true brings Quintar in from the deposit
    // place, false takes it out from the withdraw place. Both buttons use the same service, so the
    // order of the flags shows which one was pressed.
    EXPECT_EQ(moves, (QList<bool>{true, false}));
    delete moveScreen;
    EXPECT_TRUE(home.findChild<QWidget *>(QStringLiteral("put-aside"))) << "the put-aside section ends Withdraw";
    // The clear rebuilds the place, which throws its widgets away. The put-aside section has to
    // come through that as the same widget, and the counter would be 2 if the service had been
    // asked for it again.
    home.readAgain();
    world.settle();
    EXPECT_TRUE(home.findChild<QWidget *>(QStringLiteral("put-aside")));
    EXPECT_EQ(asides, 1) << "made once, kept across rebuilds";
}

TEST(WalletHomeQuintar, QuintarOnChainShowsTheNoteInsteadOfTheMoves) {
    HomeWorld world(true, 1000, [](WalletHomeServices &s) {
        s.quintarOnChain = [] { return true; };
        // The move service is given all the same, so the missing buttons can be due only to
        // Quintar being on chain and not to a service that isn't there.
        s.moveQuintar = [](bool) -> QWidget * { return new QWidget; };
    });
    WalletHome &home = *world.home;
    home.choose(WalletPlace::deposit);
    world.settle();
    EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("wallet-home-deposit-quintar")));
    EXPECT_TRUE(home.findChild<QWidget *>(QStringLiteral("wallet-home-quintar-here")));
    home.choose(WalletPlace::withdraw);
    world.settle();
    EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("wallet-home-withdraw-quintar")));
}

// The Quintar place under each standing: the own wallet off chain moves
// Quintar and holds tokens; a record on chain shows its card instead; no
// wallet at all ends after the ways. The links follow the record's wallet.
TEST(WalletHomeQuintar, ThePlaceFollowsTheWalletAndTheRecord) {
    // This address is in lower case and differs from that of the dev words. The link checked at
    // the end therefore shows both whose wallet was used and that the address was put into its
    // checksummed form.
    const QString linked = QStringLiteral("0x3c44cdddb6a900fa2b585dd299e03d12fa4293bc");
    // The first two flags are the input and the last four say which parts must show. Tokens and
    // moves go together, and the card takes their place when there is a record; the links need a
    // wallet, and the third row has none.
    const struct {
        const char *name;
        bool words;
        bool record;
        bool tokens, moves, card, links;
    } rows[] = {
        {"own wallet, off chain", true, false, true, true, false, true},
        {"own wallet, on chain", true, true, false, false, true, true},
        {"no wallet", false, false, false, false, false, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // A new world is made for each row, so nothing built for one standing can be found in the
        // next. The services refer to the row and the linked address, which both outlive the world
        // of that round.
        HomeWorld world(r.words, 1000, [&](WalletHomeServices &s) {
            s.quintarOnChain = [&] { return r.record; };
            s.chainRecord = [&]() -> std::optional<ChainQuintar> {
                if (!r.record)
                    return std::nullopt;
                ChainQuintar c;
                c.wallet = linked;
                return c;
            };
            // The service is given in each round and answers null without a record, so the place
            // has to cope with a card that is not there.
            s.chainCard = [&]() -> QWidget * {
                if (!r.record)
                    return nullptr;
                auto *w = new QWidget;
                w->setObjectName(QStringLiteral("chain-card"));
                return w;
            };
            s.moveQuintar = [](bool) -> QWidget * { return new QWidget; };
        });
        WalletHome &home = *world.home;
        home.choose(WalletPlace::quintar);
        world.settle();
        const auto has = [&](const char *key) { return home.findChild<QWidget *>(QString::fromUtf8(key)) != nullptr; };
        // The count card and the four ways are checked before the flags because they don't depend
        // on the standing: they must be there even without a wallet.
        EXPECT_TRUE(has("wallet-home-quintar-card"));
        EXPECT_TRUE(has("wallet-home-quintar-ways"));
        for (const char *way : {"wallet-home-way-feedback", "wallet-home-way-invite", "wallet-home-way-send",
                                "wallet-home-way-shop"})
            EXPECT_TRUE(has(way)) << way;
        EXPECT_EQ(has("wallet-home-quintar-tokens"), r.tokens);
        EXPECT_EQ(has("wallet-home-quintar-withdraw"), r.moves);
        EXPECT_EQ(has("wallet-home-quintar-deposit"), r.moves);
        EXPECT_EQ(has("chain-card"), r.card);
        EXPECT_EQ(has("quintar-links"), r.links);
        if (r.record) {
            // The record's wallet, not this device's, in its checksummed form.
            auto *mine = home.findChild<kit::SettingRow *>(QStringLiteral("quintar-link-mine"));
            ASSERT_TRUE(mine);
            // The row's own press handler is called directly, so no pointer event or visible
            // position is needed.
            mine->row().onPress();
            // The count is asserted before the first link is read, so a press that opened nothing
            // ends the test here and does not index an empty list.
            ASSERT_EQ(world.opened.size(), 1);
            EXPECT_TRUE(world.opened[0].contains(QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC")))
                << world.opened[0].toStdString();
        }
    }
}

// The counts grouped by threes on the card and the overview's tile; the
// tile's lock line adds what is locked in the app and on chain; the ways
// and the help button open what start-up gave.
TEST(WalletHomeQuintar, CountsLockedQuintarAndTheWays) {
    // These values are read through references by the services below, so the test can change them
    // under a living home. The home shows the change once readAgain() has made it ask again.
    qint64 souls = 1000000;
    std::optional<LockedSouls> locked;
    qint64 onChainLocked = 0;
    QStringList opened;
    HomeWorld world(true, 1000, [&](WalletHomeServices &s) {
        s.quintar = [&] { return std::optional<qint64>(souls); };
        s.locked = [&] { return locked; };
        s.chainRecord = [&]() -> std::optional<ChainQuintar> {
            // With nothing locked on chain there is no record at all, which is a different case
            // from a record with 0. It keeps the first half of the test free of any chain data.
            if (!onChainLocked)
                return std::nullopt;
            ChainQuintar c;
            c.locked = onChainLocked;
            return c;
        };
        s.feedback = [&](QWidget *) { opened << QStringLiteral("feedback"); };
        s.guide = [&](QWidget *) { opened << QStringLiteral("guide"); };
        // The call is noted and no screen is given back, so the home must accept a null here and
        // go on.
        s.referral = [&]() -> QWidget * {
            opened << QStringLiteral("invite");
            return nullptr;
        };
    });
    WalletHome &home = *world.home;
    EXPECT_EQ(world.textOf(QStringLiteral("wallet-home-quintar-n")), QStringLiteral("1,000,000"));
    EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("wallet-home-quintar-locked"))) << "nothing locked";
    // 12 are locked in the app and 3 on chain, so the lock line has to say 15. The free count
    // drops to 0 at the same time, which shows that the line depends on what is locked and not on
    // what is left to spend.
    LockedSouls l;
    l.n = 12;
    locked = l;
    onChainLocked = 3;
    souls = 0;
    home.readAgain();
    world.settle();
    EXPECT_EQ(world.textOf(QStringLiteral("wallet-home-quintar-n")), QStringLiteral("0"));
    QWidget *lock = home.findChild<QWidget *>(QStringLiteral("wallet-home-quintar-locked"));
    ASSERT_TRUE(lock);
    // The lock line is made of more than one widget, so the texts of its labels are gathered
    // first; on a failure all of them are printed.
    QStringList words;
    for (QLabel *t : lock->findChildren<QLabel *>())
        words << t->text();
    EXPECT_TRUE(words.contains(QStringLiteral("15 quintar locked"))) << words.join(u'|').toStdString();
    // The tile leads to the place.
    auto *tile = home.findChild<brisomar::BrisomarPressable *>(QStringLiteral("wallet-home-quintar-press"));
    ASSERT_TRUE(tile);
    tile->activate();
    world.settle();
    EXPECT_EQ(home.place(), WalletPlace::quintar);
    EXPECT_EQ(world.textOf(QStringLiteral("wallet-home-quintar-count")), QStringLiteral("0"));
    EXPECT_TRUE(home.findChild<QWidget *>(QStringLiteral("souls-locked"))) << "the locked card";
    for (const char *key : {"wallet-home-way-feedback", "wallet-home-way-invite"}) {
        auto *way = home.findChild<brisomar::BrisomarPressable *>(QString::fromUtf8(key));
        ASSERT_TRUE(way) << key;
        way->activate();
    }
    auto *help = home.findChild<brisomar::BrisomarPressable *>(QStringLiteral("wallet-home-quintar-guide-press"));
    ASSERT_TRUE(help);
    help->activate();
    // The list is in the order of the presses, so each button is matched with its own service and
    // none may have fired twice.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("feedback"), QStringLiteral("invite"), QStringLiteral("guide")}));
}

// Friends of every kind on a list read from store: the send place lists the
// accepted ones, one per username, with the address each shared.
struct SendPlaceWorld {
    explicit SendPlaceWorld(bool ownNetwork) : side(QStringLiteral("me")) {
        // The id is one character repeated 32 times, so each record can be told by a single letter
        // in the widget keys. The last argument is the record's time, which decides between two
        // records of one username.
        const auto record = [](const char *user, QChar idDigit, const char *state, qint64 at) {
            Buddy b;
            b.username = QString::fromUtf8(user);
            b.id = QString(32, idDigit);
            b.key = QStringLiteral("a2V5");
            b.state = QString::fromUtf8(state);
            b.a = at;
            return b;
        };
        stelvane::Json list = stelvane::Json::array();
        // The list has one record for each case: alice and Alice are one username in different
        // case, with the later at time 2; bob is only asked, carl is blocked, and dora is accepted
        // without a known address. Two of the five are left to list.
        for (const Buddy &b : {record("alice", u'a', "yes", 1), record("Alice", u'b', "yes", 2),
                               record("bob", u'c', "sent", 3), record("carl", u'd', "blocked", 4),
                               record("dora", u'e', "yes", 5)})
            list.push_back(b.toJson());
        // The list goes into the store as text before load() is called, so the friends take the
        // same way in as on a real start and nothing is put into the list directly.
        side.port->stored = QString::fromUtf8(stelvane::dumpJson(list));
        auto loading = side.list->load();
        stelvane::testing::waitFor(std::move(loading));
        // The address is learned for the later of the two Alice records. If the place kept the
        // earlier one, its row would show no address.
        book.learn(QString(32, u'b'),
                   wallet::WalletAddress::on(wallet::WalletChain::monad(),
                                             QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC")),
                   10);
        world = std::make_unique<HomeWorld>(true, 1000, [&, ownNetwork](WalletHomeServices &s) {
            s.buddies = side.list.get();
            s.book = &book;
            s.ownNetwork = [ownNetwork] { return ownNetwork; };
            s.go = [&](QWidget *, QString place) { went << place; };
            // Address and name are joined into one text, so a single comparison checks both parts
            // of the friend handed to the send screen.
            s.sendCoins = [&](QWidget *, wallet_cards::WalletFriend f) { sendsTo << f.address + u' ' + f.name; };
        });
        world->home->choose(WalletPlace::send);
        world->settle();
    }
    // The order of these members matters: the home's services refer to the friends, the book and
    // the lists, so the world stands last, is destroyed first and never outlives what it points
    // to.
    friends_testing::Side side;
    wallet::WalletBook book;
    QStringList went, sendsTo;
    std::unique_ptr<HomeWorld> world;
};

TEST(WalletHomeSend, AcceptedFriendsOnePerUsernameWithTheAddressTheyShared) {
    SendPlaceWorld w(true);
    WalletHome &home = *w.world->home;
    const QString alice(32, u'a'), later(32, u'b'), dora(32, u'e');
    EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("wallet-home-friend-") + alice))
        << "the later record of the same username is kept";
    ASSERT_TRUE(home.findChild<QWidget *>(QStringLiteral("wallet-home-friend-") + later));
    ASSERT_TRUE(home.findChild<QWidget *>(QStringLiteral("wallet-home-friend-") + dora));
    for (const QChar d : {u'c', u'd'})
        EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("wallet-home-friend-") + QString(32, d)))
            << "requests and blocked people are not listed";
    // The count follows the rows listed and not the five records stored: the later Alice and dora
    // make 2.
    EXPECT_EQ(w.world->textOf(QStringLiteral("wallet-home-count-send")), QStringLiteral("2"));
    EXPECT_EQ(w.world->textOf(QStringLiteral("wallet-home-friend-address-") + later),
              QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"));
    // A friend without an address is still listed, with words in place of the address, and keeps
    // the send, request and share buttons checked below.
    EXPECT_EQ(w.world->textOf(QStringLiteral("wallet-home-friend-address-") + dora),
              QStringLiteral("No wallet address shared yet"));
    for (const char *button : {"send", "request", "share"})
        EXPECT_TRUE(home.findChild<QWidget *>(QStringLiteral("wallet-home-friend-%1-").arg(QString::fromUtf8(button)) +
                                              dora));
    auto *send = home.findChild<brisomar::BrisomarPressable *>(QStringLiteral("wallet-home-friend-send-") + later +
                                                               QStringLiteral("-press"));
    ASSERT_TRUE(send);
    send->activate();
    // The username goes on with an @ in front and in the case of the kept record, so this also
    // shows which of the two Alice records was used.
    EXPECT_EQ(w.sendsTo, QStringList{QStringLiteral("@Alice Alice")});

    // An address learned later shows at once.
    w.book.learn(dora,
                 wallet::WalletAddress::on(wallet::WalletChain::monad(),
                                           QStringLiteral("0x90F79bf6EB2c4f870365E785982E1f101E93b906")),
                 20);
    // Nothing but a settle follows the learning: no readAgain() and no change of place. The row
    // has to hear of the new address from the book itself.
    w.world->settle();
    EXPECT_EQ(w.world->textOf(QStringLiteral("wallet-home-friend-address-") + dora),
              QStringLiteral("0x90F79bf6EB2c4f870365E785982E1f101E93b906"));
}

TEST(WalletHomeSend, AComputerFollowingThePhoneListsNoFriends) {
    // The friends are loaded just as in the test before; only the ownNetwork answer differs, so
    // the empty place is not due to an empty list.
    SendPlaceWorld w(false);
    WalletHome &home = *w.world->home;
    EXPECT_TRUE(home.findChild<QWidget *>(QStringLiteral("wallet-home-no-friends")));
    EXPECT_FALSE(home.findChild<QWidget *>(QStringLiteral("wallet-home-friends")));
    // "(none)" means that the count itself is missing, not that it reads 0.
    EXPECT_EQ(w.world->textOf(QStringLiteral("wallet-home-count-send")), QStringLiteral("(none)"));
    auto *contacts = home.findChild<brisomar::BrisomarPressable *>(QStringLiteral("wallet-home-contacts-press"));
    ASSERT_TRUE(contacts);
    contacts->activate();
    // The button goes through the go service with the name of the place, so the home asks to be
    // led to the contacts and opens nothing itself.
    EXPECT_EQ(w.went, QStringList{QStringLiteral("contacts")});
}

} // namespace
} // namespace quorvel::wallet_screens
