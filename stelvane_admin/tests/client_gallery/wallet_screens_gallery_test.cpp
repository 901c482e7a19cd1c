// The wallet home through the client's real root: its places wide and
// narrow, with the own wallet holding a long balance and with no wallet at
// all, and the own-wallet approval sheet over it; in light and dark at 2x,
// at 150 % text and right to left (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include <QScrollArea>
#include <QScrollBar>

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/tests/friends/people_fixture.h"
#include "quorvel_screens/updates/update_notice.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_screens/wallet/own_approve.h"
#include "quorvel_screens/wallet/chain_quintar_card.h"
#include "quorvel_screens/wallet/quintar_move.h"
#include "quorvel_screens/wallet/souls_send.h"
#include "quorvel_messaging/quintar/quintar_v2.h"
#include "quorvel_screens/kit/common.h"
#include "brisomar/src/components/page_frame.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"
#include "quorvel_screens/wallet/referral_page.h"
#include "quorvel_screens/wallet/wallet_home.h"
#include "quorvel_screens/wallet/wallet_screen.h"
#include "quorvel_screens/wallet/wallet_panel.h"
#include "quorvel_screens/wallet/chat_cards.h"
#include "quorvel_screens/wallet/wallet_request.h"
#include "quorvel_screens/wallet/wallet_send.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/tests/friends/friends_fixture.h"
#include "quorvel_messaging/wallet/payments.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QVBoxLayout>

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace stelvane::admin {
namespace {

// One way the same screens are drawn. The theme and text size go to AppState before the page is
// built, while the direction is set on the root widget afterwards, so a new kind of variation
// needs both a field here and a line in WalletRoot's constructor.
struct WalletLook {
    // Ends the picture's file name and labels failed checks, so two looks with one name would also
    // give their pictures one name.
    const char *name;
    const char *theme;
    int textPercent;
    bool rtl;
};

// The variations are tried one or two at a time and not fully crossed: larger text is seen only in
// light, right to left only in dark. Each row added here multiplies the pictures of every test
// below, as they all run through the whole table.
const WalletLook kWalletLooks[] = {
    {"light-2x", "light", 100, false},
    {"dark-2x", "dark", 100, false},
    {"light-150-2x", "light", 150, false},
    {"dark-rtl-2x", "dark", 100, true},
};

// Plays 30 rounds of 16 ms, 480 ms on the fake clock, without waiting in real time. The clock
// moves first so that the frames pumped next see the new time, and Qt's events come last to carry
// out the layout and repaint those frames asked for. A change that needs more than 480 ms of this
// clock is not finished by one call.
void settleWallet(stelvane::FakeClock &clock) {
    for (int i = 0; i < 30; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// Builds a loaded wallet that keeps nothing between tests. With own set, the account gives twelve
// words and an address; without it, an empty list and no address. The two answers have to change
// together, or the wallet would hold words without an account or the reverse.
std::unique_ptr<quorvel::wallet::Wallet> galleryWallet(bool own) {
    // Both ends finish at once: reading gives a default VaultRead and writing drops its text.
    // Whatever one root's wallet writes is therefore gone for the next, and no picture depends on
    // the order of the tests.
    quorvel::wallet::WalletVault vault{
        []() -> QCoro::Task<quorvel::wallet::VaultRead> { co_return quorvel::wallet::VaultRead{}; },
        [](QString) -> QCoro::Task<void> { co_return; }};
    quorvel::wallet::WalletAccount account{
        [own]() -> QCoro::Task<QStringList> {
            if (!own)
                co_return QStringList();
            // Split at the spaces, because the account hands over a list with one word per entry.
            co_return QStringLiteral("test test test test test test test test test test test junk").split(u' ');
        },
        [own]() -> std::optional<QString> {
            // Only a marker that an account exists. It doesn't have the form of a chain address,
            // so a test that needs a real one brings its own.
            return own ? std::optional<QString>(QStringLiteral("0xaccount")) : std::nullopt;
        }};
    // Without the own wallet, connecting one is offered (on loopback).
    quorvel::wallet::WcRelayConfig config = quorvel::wallet::Wallet::defaultConfig();
    if (!own) {
        config.projectId = QStringLiteral("0123456789abcdef0123456789abcdef");
        // A loopback address keeps an attempt to connect on this machine. The branch with the own
        // wallet leaves the default settings untouched.
        config.relayUrl = QStringLiteral("ws://127.0.0.1:9");
    }
    auto w = std::make_unique<quorvel::wallet::Wallet>(vault, account, config);
    // The load is waited for here, so screens built from the returned wallet start from its loaded
    // state and not from a moment in between.
    stelvane::testing::waitFor(w->load());
    return w;
}

// Everything one picture needs, from the fake clock to the shown window. Members are built in the
// order they stand and destroyed in reverse, and several hold on to earlier ones: phone takes
// calls, state takes phone, and the window is given pointers to state, notice and counted. Keep a
// member below those it uses. Tests build a fresh one for each look and push their own page over
// home.
struct WalletRoot {
    // Noon on 5 March 2026 in local time. settleWallet moves this clock on, while the home's own
    // now service below keeps answering exactly noon, so dates worded from it don't drift with the
    // number of settling rounds.
    stelvane::FakeClock clock{QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toMSecsSinceEpoch()};
    brisomar::ViewData view;
    std::shared_ptr<quorvel::people_testing::PeoplePhone> calls = std::make_shared<quorvel::people_testing::PeoplePhone>();
    quorvel::Sms phone{calls};
    quorvel::AppState state{phone};
    quorvel::updates::UpdateNotice notice{nullptr};
    quorvel::QuietAnalytics counted;
    std::unique_ptr<quorvel::wallet::Wallet> wallet;
    // Friends for the Send place: long names, one with a shared address.
    quorvel::friends_testing::Side friends{QStringLiteral("me")};
    // Lent by pointer to the home and, through galleryCoins, to the send and request screens. A
    // test can teach it an address before opening such a screen.
    quorvel::wallet::WalletBook book;
    // Looked up inside the page and not owned here. It is what the tests push further pages from,
    // so it must not be used after the window is gone.
    quorvel::wallet_screens::WalletHome *home = nullptr;
    std::unique_ptr<client_gallery::HostedWindow> hosted; // the window, opened by its host
    RovorirAdezizariApp *root = nullptr;
    QSize size;
    bool rtl = false;

    // The flag full decides two things at once: whether the wallet has an own account, and whether
    // the services below answer with long figures or with nothing. The size is in logical pixels;
    // the picture comes out at twice that in each direction.
    WalletRoot(const WalletLook &look, bool full, QSize at) : wallet(galleryWallet(full)), size(at), rtl(look.rtl) {
        view.pixelRatio = 2;
        view.size = QSizeF(size);
        // The source is one setting for the whole process and the lambda reads this object's view.
        // So only one WalletRoot may live at a time, and the destructor has to take the source
        // away again. It is set before any widget is made, so that they find the ratio and size
        // from the start.
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        state.setTheme(QString::fromUtf8(look.theme));
        state.setTextPercent(look.textPercent);
        phone.setStandalone(true);
        quorvel::wallet_screens::WalletHomeServices s;
        s.wallet = wallet.get();
        // Three answers: nothing without the wallet, nothing for a token, and for the chain's own
        // coin a 25-digit count of its smallest unit. With 18 decimals that count reads
        // 1234567.891234, long enough to show whether a balance wraps or is cut.
        s.balance = [full](quorvel::wallet::WalletChain, std::optional<quorvel::wallet::WalletAsset> asset)
            -> QCoro::Task<std::optional<quorvel::wallet::BigInt>> {
            if (!full || asset)
                co_return std::nullopt; // the token: "Couldn't read"
            co_return quorvel::wallet::BigInt("1234567891234000000000000");
        };
        // Without the wallet this is a real zero and not an empty answer, so the screens draw a
        // count of 0 and not a failed read.
        s.quintar = [full] { return std::optional<qint64>(full ? 12345 : 0); };
        s.quintarOnChain = [] { return false; };
        s.moveQuintar = [](bool) -> QWidget * { return nullptr; };
        s.now = [] { return QDateTime(QDate(2026, 3, 5), QTime(12, 0)); };
        if (full) {
            // Quintar locked in the welcome gift and by a friend.
            s.locked = [] {
                // The total of 1250 is the sum of the two entries, 1000 and 250, and has to be
                // kept so if either changes. The start date lies seven days before the fixed now.
                // The second entry names ana, who is also one of the friends stored below.
                return quorvel::LockedSouls::from(stelvane::Json{
                    {"n", 1250},
                    {"since", "2026-02-26"},
                    {"age", 30},
                    {"list", stelvane::Json::array({stelvane::Json{{"n", 1000}, {"until", "grown"}},
                                                    stelvane::Json{{"n", 250}, {"until", "friend"}, {"friend", "ana"}}})}});
            };
            stelvane::Json list = stelvane::Json::array();
            // The letter is repeated 32 times to make each friend's id. The book is later taught
            // an address for the id made of b, which is ana's, so she has an address to send to
            // and the other two do not.
            const std::pair<const char *, QChar> people[] = {
                {"bartholomew_kristoffersen_ngata_of_the_north", u'a'}, {"ana", u'b'}, {"cyrus", u'c'}};
            for (const auto &[user, digit] : people) {
                quorvel::Buddy b;
                b.username = QString::fromUtf8(user);
                b.id = QString(32, digit);
                b.key = QStringLiteral("a2V5");
                list.push_back(b.toJson());
            }
            // The list has to be in the port before load() runs, since load() reads it from there.
            // Without the own wallet this whole branch is skipped and the friends list is handed
            // over without being loaded.
            friends.port->stored = QString::fromUtf8(stelvane::dumpJson(list));
            auto loading = friends.list->load();
            stelvane::testing::waitFor(std::move(loading));
            book.learn(QString(32, u'b'),
                       quorvel::wallet::WalletAddress::on(quorvel::wallet::WalletChain::monad(),
                                                          QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC")),
                       10);
        }
        s.buddies = friends.list.get();
        s.book = &book;
        s.ownNetwork = [] { return true; };
        quorvel::wallet_screens::WalletScreenServices ws;
        ws.wallet = wallet.get();
        // The settings place gets the same balance answers as the home, so both show the same
        // figures for the same wallet.
        ws.balance = s.balance;
        // The lambda takes ws by value because it is called when the settings place is opened,
        // long after this constructor's locals are gone. The copy still holds a plain pointer to
        // the wallet, which lives as long as this object.
        s.settings = [ws]() -> QWidget * { return new quorvel::wallet_screens::WalletScreen(ws, true); };
        QWidget *page = quorvel::wallet_screens::walletHomePage(s);
        home = page->findChild<quorvel::wallet_screens::WalletHome *>();
        // The theme and text size are already in state at this point, so the window opens in the
        // look asked for and doesn't have to change over after it is shown.
        hosted = std::make_unique<client_gallery::HostedWindow>(&state, ClientServices{&notice, &counted});
        root = hosted->put(page);
        root->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(size);
        root->ensurePolished();
        // Works out the layout at the final size before the first show, so the widgets don't
        // appear with the places they had before the resize.
        root->layout()->activate();
        root->show();
        settleWallet(clock);
    }
    // The order matters. The window goes first, while the wallet, friends and book its widgets
    // point at still exist. Widgets that were only marked with deleteLater are then deleted now,
    // not in the middle of the next test. Last the theme source is cleared, because its lambda
    // holds this object.
    ~WalletRoot() {
        hosted.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        brisomar::BrisomarTheme::setViewDataSource({});
    }
    // Saves the root as it stands under the given name, once it has come to rest on the fake
    // clock. The callback handed to turnAfterShot rests and draws again, since a picture taken
    // after a change must not reuse the earlier image or catch the screen in motion.
    void save(const QString &name) {
        rest::restOnClock(root, clock, name);
        stelvane::testing::saveShot(draw(), name, root);
        client_gallery::turnAfterShot(state, name, root, [this] {
            rest::restOnClock(root, clock, QStringLiteral("a turned picture"));
            return draw();
        });
    }
    // Settled, then the root as it stands.
    QImage draw() {
        // Settling here as well means a caller can change the screen and save at once; the extra
        // calls to settleWallet in the tests are for reading widgets or scroll ranges before the
        // picture.
        settleWallet(clock);
        // The image is sized in device pixels: a root of 420 by 760 gives 840 by 1520. The factor
        // has to match the ratio of 2 set on the view, or text and icons would be prepared for one
        // scale and drawn at another.
        QImage shot(size * 2, QImage::Format_ARGB32_Premultiplied);
        // Set before rendering, so the painter maps logical pixels onto the doubled image. Without
        // it the root would fill only the top left quarter.
        shot.setDevicePixelRatio(2);
        // A new QImage holds undefined pixels, so parts the root leaves unpainted would differ
        // from run to run.
        shot.fill(Qt::transparent);
        root->render(&shot);
        return shot;
    }
};

// Joins the four parts in a fixed order: approve, long, narrow and light-2x give
// "wallet-approve-long-narrow-light-2x". The combination has to be unique across all the tests in
// this group, as the name is all that tells their pictures apart.
QString walletShot(const char *what, const char *content, const char *width, const WalletLook &look) {
    return QStringLiteral("wallet-%1-%2-%3-%4")
        .arg(QString::fromUtf8(what), QString::fromUtf8(content), QString::fromUtf8(width), QString::fromUtf8(look.name));
}

// The first and last columns of a label's drawn words, in its own picture.
std::pair<int, int> walletInkColumns(QLabel *label) {
    const QImage drawn = label->grab().toImage();
    // The corner pixel stands for the ground, and whatever differs from it counts as ink, softened
    // glyph edges included. This needs a label with a plain ground and no drawing in its top left
    // corner.
    const QColor ground = drawn.pixelColor(0, 0);
    int first = -1, last = -1;
    for (int x = 0; x < drawn.width(); ++x)
        for (int y = 0; y < drawn.height(); ++y)
            if (drawn.pixelColor(x, y) != ground) {
                // The first inked column is kept once and the last is overwritten by each later
                // one, so ink in columns 3 to 9 gives {3, 9}. One pixel is enough to mark a
                // column, hence the break. A label with nothing drawn gives {-1, -1}, which the
                // callers check for.
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// Each network's address stands under its name, at the start edge of the
// app's direction, whichever way its own characters run.
void addressesStandUnderTheirNetworks(QWidget *root, const char *look) {
    for (QWidget *row : root->findChildren<QWidget *>()) {
        // The copy and open controls carry the same prefix as the row they belong to, so they are
        // told apart by the rest of the name. Hidden rows are passed over, and a screen with no
        // matching row passes without a check.
        if (!row->objectName().startsWith(u"wallet-home-network-") || row->objectName().contains(u"-copy-") ||
            row->objectName().contains(u"-open-") || !row->isVisibleTo(root))
            continue;
        // Relies on the order in which findChildren returns the labels: the name first, the
        // address second. Empty and hidden labels are left out so they can't shift the two. A
        // visible label put before either of them in the row would be measured in its place.
        QList<QLabel *> words;
        for (QLabel *l : row->findChildren<QLabel *>())
            if (l->isVisibleTo(root) && !l->text().isEmpty())
                words << l;
        // A failed ASSERT leaves only this function, so the test that called it goes on to its
        // remaining pictures. That is also why the helper returns void, which gtest requires for
        // ASSERT.
        ASSERT_GE(words.size(), 2) << look;
        QLabel *name = words[0], *address = words[1];
        const auto [nameFrom, nameTo] = walletInkColumns(name);
        const auto [addressFrom, addressTo] = walletInkColumns(address);
        ASSERT_GE(nameFrom, 0) << look;
        ASSERT_GE(addressFrom, 0) << look;
        const bool rtl = root->layoutDirection() == Qt::RightToLeft;
        // The ink is measured and not the label's box, because an address runs left to right even
        // in a right-to-left app: its box can be in place while the characters sit at the wrong
        // end. Read left to right, ink from column 1 in a label at 20 gives 21, and from column 2
        // gives 22, one apart and within the limit of 4.
        const int nameEdge = (rtl ? nameTo : nameFrom) + name->mapTo(root, QPoint()).x();
        const int addressEdge = (rtl ? addressTo : addressFrom) + address->mapTo(root, QPoint()).x();
        // A glyph's side bearing apart at most.
        EXPECT_LE(std::abs(nameEdge - addressEdge), 4)
            << look << " " << row->objectName().toStdString() << ": name at " << nameEdge << ", address at " << addressEdge;
    }
}

// On the approval sheet, the address sent to stands under the name it
// belongs to, at the start edge of the app's direction.
void addressStandsUnderItsName(QWidget *root, QWidget *sheet, const QString &name, const char *look) {
    auto *address = sheet->findChild<QLabel *>(QStringLiteral("own-send-to"));
    QLabel *named = nullptr;
    // The name is matched through the accessible name and not the drawn text, so the label is
    // found whatever form its text has on screen. If several match, the last one is used.
    for (QLabel *l : sheet->findChildren<QLabel *>())
        if (l->accessibleName() == name)
            named = l;
    ASSERT_TRUE(address && named) << look;
    const auto [nameFrom, nameTo] = walletInkColumns(named);
    const auto [addressFrom, addressTo] = walletInkColumns(address);
    ASSERT_GE(nameFrom, 0) << look;
    ASSERT_GE(addressFrom, 0) << look;
    const bool rtl = root->layoutDirection() == Qt::RightToLeft;
    const int nameEdge = (rtl ? nameTo : nameFrom) + named->mapTo(root, QPoint()).x();
    const int addressEdge = (rtl ? addressTo : addressFrom) + address->mapTo(root, QPoint()).x();
    // A glyph's side bearing apart at most.
    EXPECT_LE(std::abs(nameEdge - addressEdge), 4) << look << ": name at " << nameEdge << ", address at " << addressEdge;
}

// Runs 16 roots: four looks, with and without a wallet, wide and narrow. A root with the wallet
// saves nine pictures, the eight places and the scrolled end of one, and a root without it saves
// three, 96 in all.
TEST(WalletGallery, HomePlacesWideAndNarrow) {
    using quorvel::wallet_screens::WalletPlace;
    // One root walks through the places in this order, so each picture is also taken after the
    // switches before it. The text beside each place becomes part of the picture's name.
    const std::pair<WalletPlace, const char *> places[] = {
        {WalletPlace::overview, "overview"}, {WalletPlace::balances, "balances"}, {WalletPlace::deposit, "deposit"},
        {WalletPlace::activity, "activity"}, {WalletPlace::quintar, "quintar"}, {WalletPlace::withdraw, "withdraw"},
        {WalletPlace::send, "send"},         {WalletPlace::settings, "settings"},
    };
    for (const WalletLook &look : kWalletLooks)
        for (const bool full : {true, false})
            for (const auto &[width, at] : {std::pair{"wide", QSize(1000, 720)}, std::pair{"narrow", QSize(420, 760)}}) {
                WalletRoot g(look, full, at);
                ASSERT_TRUE(g.home);
                for (const auto &[place, name] : places) {
                    // Without a wallet only the overview, send and settings are drawn; the other
                    // five places are skipped.
                    if (!full && place != WalletPlace::overview && place != WalletPlace::send &&
                        place != WalletPlace::settings)
                        continue;
                    g.home->choose(place);
                    g.save(walletShot(name, full ? "long" : "empty", width, look));
                    // Checked after saving, when the screen has settled, and so that the picture
                    // exists to look at if the check fails.
                    if (place == WalletPlace::overview)
                        addressesStandUnderTheirNetworks(g.root, look.name);
                    if (place == WalletPlace::quintar && full) {
                        // The rest of the place: the locked card, the moves and the links.
                        settleWallet(g.clock);
                        // The range is only right once the place just chosen has its final height,
                        // which is why the clock is settled first. If there is no scrolling area
                        // the bar is null and the picture is saved unscrolled.
                        if (QScrollBar *bar = g.home->main() ? g.home->main()->verticalScrollBar() : nullptr)
                            bar->setValue(bar->maximum());
                        g.save(walletShot("quintar-end", "long", width, look));
                    }
                }
            }
}

// The home below always has its wallet; full only chooses what the referral service answers. The
// empty case gives nothing but the permission to claim, so the page has to manage without a code,
// counts or friends.
TEST(WalletGallery, ReferralPage) {
    for (const WalletLook &look : kWalletLooks)
        for (const bool full : {true, false}) {
            WalletRoot g(look, true, QSize(420, 760));
            quorvel::referral_page::ReferralServices s;
            s.read = [full]() -> QCoro::Task<stelvane::Json> {
                if (!full)
                    co_return stelvane::Json{{"canClaim", true}};
                // The friends cover three states. The waiting one has no name, so its row has to
                // be drawn without it, and the dropped one has no figures. The long names test the
                // narrow width.
                co_return stelvane::Json{
                    {"code", "WXYZ9876"},
                    {"canClaim", false},
                    {"by", "esperanza_maria_de_los_angeles"},
                    {"earned", 750},
                    {"locked", 200},
                    {"friends", stelvane::Json::array({stelvane::Json{{"name", "bartholomew_kristoffersen_ngata_of_the_north"},
                                                                      {"state", "confirmed"},
                                                                      {"active", true},
                                                                      {"earned", 750}},
                                                       stelvane::Json{{"state", "waiting"}, {"days", 3}, {"locked", 50}},
                                                       stelvane::Json{{"name", "cyrus"}, {"state", "dropped"}}})}};
            };
            s.claim = [](QString) -> QCoro::Task<stelvane::Json> { co_return stelvane::Json::object(); };
            // The page is pushed through the home's own navigation, so the picture includes the
            // window around it. Saving settles the clock, which also gives the read time to
            // answer.
            quorvel::kit::common::push(g.home, quorvel::referral_page::referralPage(s));
            g.save(walletShot("referral", full ? "long" : "empty", "narrow", look));
        }
}

// Draws the invite card on a page by itself. The username and id are there in both cases; only the
// code is missing in the empty one, so that picture shows the card as it stands with no code to
// give.
TEST(WalletGallery, InviteCard) {
    for (const WalletLook &look : kWalletLooks)
        for (const bool full : {true, false}) {
            WalletRoot g(look, true, QSize(420, 760));
            quorvel::referral_page::InviteCardServices s;
            s.read = [full]() -> QCoro::Task<stelvane::Json> {
                if (!full)
                    co_return stelvane::Json::object();
                co_return stelvane::Json{{"code", "WXYZ9876"}};
            };
            s.username = [] { return std::optional<QString>(QStringLiteral("esperanza_maria_de_los_angeles")); };
            s.ownId = [] { return std::optional<QString>(QStringLiteral("0123456789abcdef0123456789abcdef")); };
            auto *page = new QWidget;
            auto *col = new QVBoxLayout(page);
            col->setContentsMargins(0, 0, 0, 0);
            col->addWidget(new quorvel::referral_page::InviteCodeCard(s));
            // Takes up the height left over, so the card keeps its natural height at the top and
            // isn't stretched over the page.
            col->addStretch(1);
            quorvel::kit::common::push(g.home, page);
            g.save(walletShot("invite-card", full ? "long" : "empty", "narrow", look));
        }
}

// Shows the settings as a page pushed over the home, where the first test shows them as one of the
// home's places. Both read the same wallet, and the token's balance is left unanswered here too.
TEST(WalletGallery, WalletSettingsPage) {
    for (const WalletLook &look : kWalletLooks)
        for (const auto &[width, at] : {std::pair{"wide", QSize(1000, 900)}, std::pair{"narrow", QSize(420, 900)}}) {
            WalletRoot g(look, true, at);
            quorvel::wallet_screens::WalletScreenServices ws;
            ws.wallet = g.wallet.get();
            ws.balance = [](quorvel::wallet::WalletChain, std::optional<quorvel::wallet::WalletAsset> asset)
                -> QCoro::Task<std::optional<quorvel::wallet::BigInt>> {
                if (asset)
                    co_return std::nullopt;
                co_return quorvel::wallet::BigInt("1234567891234000000000000");
            };
            quorvel::kit::common::push(g.home, quorvel::wallet_screens::walletScreenPage(ws));
            g.save(walletShot("settings-page", "long", width, look));
        }
}

TEST(WalletGallery, ChatWalletPanel) {
    using quorvel::wallet::BigInt;
    const quorvel::wallet::WalletChain test = quorvel::wallet::WalletChain::monadTestnet();
    const quorvel::wallet::WalletAsset mon = quorvel::wallet::WalletAsset::nativeOf(test);
    const QString own = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");
    for (const WalletLook &look : kWalletLooks)
        for (const bool full : {true, false}) {
            // Here full changes the wallet, the friend's name and the panel's contents together.
            // The empty picture is therefore a panel with no own wallet, no payments and no
            // requests.
            WalletRoot g(look, full, QSize(420, 860));
            quorvel::wallet_panel::PanelServices s;
            s.wallet = g.wallet.get();
            s.balance = [](quorvel::wallet::WalletChain, std::optional<quorvel::wallet::WalletAsset> asset)
                -> QCoro::Task<std::optional<BigInt>> {
                if (asset)
                    co_return std::nullopt;
                co_return BigInt("1234567891234000000000000");
            };
            // The state is read from the last character of the payment's hash. The hashes below
            // repeat one letter, so those made of a and b are confirmed and the one made of c is
            // pending.
            s.stateOf = [](const quorvel::wallet::WalletPayment &p) {
                return p.tx.endsWith(u'c') ? quorvel::wallet::PaymentState::pending
                                           : quorvel::wallet::PaymentState::confirmed;
            };
            quorvel::wallet_cards::WalletFriend f;
            f.address = QStringLiteral("@esperanza");
            f.id = QString(32, u'a');
            f.name = full ? QStringLiteral("Esperanza María de los Ángeles Fernández-Oyelaran") : QStringLiteral("Ana");
            std::vector<quorvel::wallet_cards::ChatPayment> payments;
            std::vector<quorvel::wallet_panel::PanelRequest> requests;
            if (full) {
                // Three payments of 0.5, counted with 18 decimals, that differ only in hash and
                // flag: a is plain, b has the flag set, c is still pending by the rule in stateOf.
                // Changing a letter changes which state is drawn.
                for (const QChar tx : {u'a', u'b', u'c'})
                    payments.push_back({quorvel::wallet::WalletPayment{test, mon, std::nullopt, BigInt("500000000000000000"),
                                                                        own, QStringLiteral("0x") + QString(64, tx), QString()},
                                        tx == u'b'});
                // The two requests differ on purpose: this one is for 0.25 with a long note and
                // both flags off, the next for 1 with no note and its first flag on. Their ids
                // differ as well, so they stand as separate requests.
                requests.push_back({quorvel::wallet::WalletRequest{mon, BigInt("250000000000000000"), own,
                                                                   QStringLiteral("0000000000000001"),
                                                                   QStringLiteral("For the tickets to the concert in the park on Saturday")},
                                    false, false});
                requests.push_back({quorvel::wallet::WalletRequest{mon, BigInt("1000000000000000000"), own,
                                                                   QStringLiteral("0000000000000002"), QString()},
                                    true, false});
            }
            quorvel::wallet_panel::showWalletPanel(g.home, s, f, payments, requests);
            g.save(walletShot("chat-panel", full ? "long" : "empty", "narrow", look));
        }
}

// Opens the sheet twelve times: two kinds of send and one contract call, in four looks each. Every
// round keeps to one order: ask, save the picture, inspect the sheet, choose, and wait for the
// answer.
TEST(WalletGallery, ApprovalSheet) {
    // A plain send, and one on top of an earlier send that was told as
    // maybe sent and did go out.
    const std::pair<const char *, std::optional<QString>> kinds[] = {
        {"long", std::nullopt},
        {"earlier", QStringLiteral("0x5f1c0a7e2b44d6e8a09b3c71d2e4f6a8b0c2d4e6f8a0b2c4d6e8f0a2b4c6d8e0")},
    };
    for (const auto &[kind, earlier] : kinds) {
        for (const WalletLook &look : kWalletLooks) {
            WalletRoot g(look, true, QSize(420, 760));
            const QString to = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
            // The figures fit together: 1092000000000000 is 21000 times 52000000000, and so stays
            // below the 21000 times 102000000000 that the transaction's own numbers allow. Change
            // one and the others should follow, or the sheet shows amounts that don't agree.
            quorvel::wallet::OwnSendQuote quote{
                quorvel::wallet::WalletAsset::nativeOf(quorvel::wallet::WalletChain::monadTestnet()),
                to,
                quorvel::wallet::BigInt("500000000000000000"),
                quorvel::wallet::Eip1559Tx(10143, 3, 2000000000, 102000000000, 21000, to, 0),
                quorvel::wallet::BigInt("1092000000000000"),
                std::nullopt};
            quote.earlierOut = earlier;
            // The task stays open while the sheet waits for a choice, so it is kept in a variable
            // until the end of the round. The sheet is looked up only after the save, which has
            // settled the clock and let it appear.
            auto asking = quorvel::own_approve::approveOwnSend(
                g.home, quote, QStringLiteral("Esperanza María de los Ángeles Fernández-Oyelaran"));
            g.save(walletShot("approve", kind, "narrow", look));
            auto *sheet = g.root->findChild<quorvel::kit::ChoiceSheet *>();
            ASSERT_TRUE(sheet);
            addressStandsUnderItsName(g.root, sheet, QStringLiteral("Esperanza María de los Ángeles Fernández-Oyelaran"),
                                      look.name);
            // The line about the earlier send has to be there exactly when the quote carries one,
            // so this fails both when it is missing and when it shows up on a plain send.
            EXPECT_EQ(sheet->findChild<QWidget *>(QStringLiteral("own-send-earlier")) != nullptr, bool(earlier));
            // Choosing the first entry is what lets the task finish. Without it the question would
            // still be open when g is torn down with the widgets it waits on.
            sheet->choose(0);
            EXPECT_TRUE(stelvane::testing::waitFor(std::move(asking)));
        }
    }
    // A paid circle's call: its address row is the contract it calls.
    for (const WalletLook &look : kWalletLooks) {
        WalletRoot g(look, true, QSize(420, 760));
        const QString contract = QStringLiteral("0x9A676e781A523b5d0C0e43731313A708CB607508");
        const auto token = quorvel::wallet::WalletAsset::token(10143, quorvel::wallet::quintarToken());
        ASSERT_TRUE(token);
        // Differs from the sends above in three ways: the asset is a token, the amount is 0, and
        // the last field holds a text where they have none. The contract is both the address shown
        // and the transaction's target. Here 4680000000000000 is 90000 times 52000000000.
        quorvel::wallet::OwnSendQuote quote{*token,
                                            contract,
                                            quorvel::wallet::BigInt(0),
                                            quorvel::wallet::Eip1559Tx(10143, 3, 2000000000, 102000000000, 90000,
                                                                       contract, 0),
                                            quorvel::wallet::BigInt("4680000000000000"),
                                            QStringLiteral("terms")};
        auto asking = quorvel::own_approve::approveOwnSend(g.home, quote, QStringLiteral("Tea house"));
        g.save(walletShot("approve", "call", "narrow", look));
        auto *sheet = g.root->findChild<quorvel::kit::ChoiceSheet *>();
        ASSERT_TRUE(sheet);
        addressStandsUnderItsName(g.root, sheet, QStringLiteral("Tea house"), look.name);
        sheet->choose(0);
        EXPECT_TRUE(stelvane::testing::waitFor(std::move(asking)));
    }
}


// The send and request screens of a chat, pushed over the home as the
// chat's actions push them: the form with an amount above what is held,
// paying a request, no shared address, no chain in common, no wallet.
// A bridge for the move screen's pictures: a standing, and a code.
quorvel::QuintarBridgeApi galleryBridge(stelvane::Json standing) {
    // Answers the bridge's requests in memory with status 200: a path ending in /list gets the
    // standing, any other a short yes. The request itself is ignored, so a wrong body or signature
    // would not show up here. The standing is captured by value because the function lives on
    // inside the returned object.
    quorvel::QuintarBridgeApi::Fetch fetch = [standing](QUrl url, stelvane::web::HttpRequest, stelvane::web::HttpClientOptions)
        -> QCoro::Task<stelvane::web::HttpResponse> {
        stelvane::web::HttpResponse r;
        r.status = 200;
        r.body = url.path().endsWith(u"/list") ? stelvane::dumpJson(standing)
                                                : QByteArray(R"({"ok":true,"on":true})");
        co_return r;
    };
    // The signer gets newly made keys on every call, so nothing drawn in a picture may depend on
    // them.
    return quorvel::QuintarBridgeApi(QStringLiteral("ws://relay.example/hub"),
                                     std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate()),
                                     fetch);
}

// Makes one voucher whose amount in units and plain count n both come from whole, so they can't
// disagree. The digit is repeated 64 times for the id, so vouchers shown together need different
// digits. The deadline is noon on 12 March, a week after the clock's start, so the voucher is
// still open in the pictures.
stelvane::Json galleryVoucher(qint64 whole, char digit) {
    const QString id = QStringLiteral("0x") + QString(64, QLatin1Char(digit));
    const auto amount = quorvel::quintar::QuintarUnits::of(whole);
    const int64_t deadline = QDateTime(QDate(2026, 3, 12), QTime(12, 0)).toSecsSinceEpoch();
    return stelvane::Json{{"to", "0x70997970c51812dc3a010c7d01b50e0d17dc79c8"},
                          {"amount", amount.str()},
                          {"id", id.toStdString()},
                          {"deadline", deadline},
                          {"sig", "0x" + std::string(130, 'a')},
                          {"chain", 10143},
                          {"bridge", quorvel::quintar::QuintarChain::currentBridge().toStdString()},
                          {"n", whole}};
}

// The Quintar move screen, withdraw (unlinked; linked with vouchers waiting
// and an amount over the free count) and deposit, and an on-chain record.
TEST(WalletGallery, QuintarMoveScreen) {
    const stelvane::Json unlinked{{"ok", true}, {"wallet", nullptr}, {"free", 1234567}, {"vouchers", stelvane::Json::array()}};
    // The free count of 40 works together with the amount of 50 typed in the waiting shot, which
    // has to stay above it. The two vouchers pair a small count with a six-digit one.
    const stelvane::Json linked{{"ok", true},
                                {"wallet", "0x70997970c51812dc3a010c7d01b50e0d17dc79c8"},
                                {"free", 40},
                                {"vouchers", stelvane::Json::array({galleryVoucher(25, 'b'), galleryVoucher(999999, 'c')})}};
    // One state of the move screen. An empty amount means that the field is left as it opens.
    struct Shot {
        const char *name;
        bool deposit;
        stelvane::Json standing;
        const char *amount;
        bool onChain;
    };
    const Shot shots[] = {
        {"withdraw-unlinked", false, unlinked, "", false},
        {"withdraw-waiting", false, linked, "50", false},
        {"deposit", true, linked, "3", false},
        {"on-chain", true, linked, "", true},
    };
    for (const WalletLook &look : kWalletLooks)
        for (const auto &[width, at] : {std::pair{"wide", QSize(1000, 900)}, std::pair{"narrow", QSize(420, 900)}})
            for (const Shot &shot : shots) {
                WalletRoot g(look, true, at);
                quorvel::quintar_move::MoveServices m;
                m.wallet = g.wallet.get();
                m.api = [standing = shot.standing] { return galleryBridge(standing); };
                m.onChain = [on = shot.onChain] { return on; };
                // Answers 2.5 for whatever is asked, tokens included, unlike the home's service,
                // which leaves tokens unanswered. So the 3 typed in the deposit shot is more than
                // is held.
                m.balance = [](quorvel::wallet::WalletChain, std::optional<quorvel::wallet::WalletAsset>)
                    -> QCoro::Task<std::optional<quorvel::wallet::BigInt>> {
                    co_return quorvel::wallet::BigInt("2500000000000000000");
                };
                quorvel::kit::common::push(g.home, quorvel::quintar_move::quintarMovePage(m, shot.deposit));
                settleWallet(g.clock);
                auto *screen = g.root->findChild<quorvel::quintar_move::QuintarMoveScreen *>();
                ASSERT_TRUE(screen);
                // The standing arrives through a task, so the test waits until the screen has read
                // it. Only then is an amount typed, on a screen that already knows the free count.
                ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return screen->read(); }));
                if (*shot.amount)
                    screen->setAmount(QString::fromLatin1(shot.amount));
                g.save(walletShot("quintar-move", shot.name, width, look));
            }
}

// The empty record still has its chain and token but no wallet and no counts, which is a different
// case from having no record at all.
TEST(WalletGallery, ChainQuintarCard) {
    for (const WalletLook &look : kWalletLooks)
        for (const bool full : {true, false}) {
            WalletRoot g(look, full, QSize(420, 760));
            quorvel::ChainQuintar record;
            record.chain = 10143;
            record.token = quorvel::wallet::quintarToken();
            if (full) {
                record.wallet = QStringLiteral("0x3c44cdddb6a900fa2b585dd299e03d12fa4293bc");
                record.balance = 12345;
                record.locked = 250;
                record.coming = 3;
                record.spending = 1500;
                // The entries stand with the later date first, 9 April before 30 March, so the
                // card is given a list that isn't in date order.
                record.held = {{20, QDateTime(QDate(2026, 4, 9), QTime(12, 0))}, {5, QDateTime(QDate(2026, 3, 30), QTime(12, 0))}};
            }
            quorvel::quintar::QuintarV2Ports ports;
            ports.wallet = g.wallet.get();
            ports.chain = [record]() -> std::optional<quorvel::ChainQuintar> { return record; };
            auto v2 = std::make_unique<quorvel::quintar::QuintarV2>(ports);
            auto *page = new QWidget;
            auto *col = new QVBoxLayout(page);
            col->setContentsMargins(16, 16, 16, 16);
            col->addWidget(new quorvel::wallet_screens::ChainQuintarCard(record, v2.get()));
            col->addStretch(1);
            brisomar::QuorvelPageOptions o;
            o.heading = QStringLiteral("Quintar");
            o.body = page;
            quorvel::kit::common::push(g.home, new brisomar::QuorvelPage(std::move(o)));
            g.save(walletShot("chain-card", full ? "long" : "empty", "narrow", look));
        }
}

// Giving Quintar: the page with a long name, ready and refused, and the
// chat's Quintar cards in each state.
TEST(WalletGallery, SendQuintarScreenAndCards) {
    for (const WalletLook &look : kWalletLooks)
        for (const bool full : {true, false}) {
            WalletRoot g(look, full, QSize(420, 860));
            quorvel::souls_send::SoulsSendServices s;
            // With 12345 held the 25 typed below is covered. The empty case holds 0 and leaves the
            // amount and note as they open.
            s.have = [full] { return qint64(full ? 12345 : 0); };
            s.onChain = [] { return false; };
            quorvel::wallet_cards::WalletFriend f;
            f.id = QString(32, u'e');
            f.name = full ? QStringLiteral("Esperanza María de los Ángeles Fernández-Oyelaran") : QStringLiteral("Ana");
            f.send = [](QString) -> QCoro::Task<bool> { co_return true; };
            quorvel::kit::common::push(g.home, quorvel::souls_send::sendSoulsPage(s, f, [] { return std::nullopt; }));
            settleWallet(g.clock);
            auto *screen = g.root->findChild<quorvel::souls_send::SendSoulsScreen *>();
            ASSERT_TRUE(screen);
            if (full) {
                screen->setAmount(QStringLiteral("25"));
                screen->setNote(QStringLiteral("For the tickets to the concert in the park on Saturday, and the train"));
            }
            g.save(walletShot("send-quintar", full ? "long" : "empty", "narrow", look));
        }
    for (const WalletLook &look : kWalletLooks) {
        WalletRoot g(look, true, QSize(420, 760));
        // Looks a receipt up by the first letter of its id, so the letter in the card list below
        // decides each card's state. A confirmed one has to match its card in full: 3, from
        // friend, to me.
        quorvel::SoulsReceipts receipts([](QString id) -> QCoro::Task<std::optional<quorvel::SoulsReceipt>> {
            // "c…" is confirmed, "d…" refused, the rest not answered.
            if (id.startsWith(u'c'))
                co_return quorvel::SoulsReceipt{id, QStringLiteral("friend"), QStringLiteral("me"), 3};
            // The count and the receiver fit the card, but the sender is someone and not friend.
            // That single difference is what sets this receipt apart from the confirmed one.
            if (id.startsWith(u'd'))
                co_return quorvel::SoulsReceipt{id, QStringLiteral("someone"), QStringLiteral("me"), 3};
            // Stands for a lookup that fails, which is not the same as an empty answer saying that
            // there is no such receipt.
            throw std::runtime_error("not reached");
        });
        quorvel::souls_send::SoulsCardServices cs{&receipts, nullptr, {}};
        auto *page = new QWidget;
        auto *col = new QVBoxLayout(page);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(12);
        const QString name = QStringLiteral("Esperanza María de los Ángeles");
        // The fields are the id's letter, whether the card is one's own, whether it is a repeat,
        // and the note. The first and last share an id on purpose: the last is the same gift shown
        // again, with its repeat flag set.
        const std::tuple<QChar, bool, bool, const char *> cards[] = {
            {u'c', false, false, "a coffee, and the long talk after it"}, {u'd', false, false, ""},
            {u'e', true, false, ""}, {u'c', false, true, ""}};
        for (const auto &[digit, mine, repeated, note] : cards) {
            const quorvel::SoulsCard card{3, QString::fromUtf8(note), QString(32, digit)};
            // The sender and receiver change places with mine, and so does the side of the page.
            // For the receipts that match, the pair given here has to be the one the lookup above
            // returns.
            col->addWidget(new quorvel::souls_send::SoulsSentCard(cs, card, mine, name, mine ? QStringLiteral("me") : QStringLiteral("friend"),
                                                                  mine ? QStringLiteral("friend") : QStringLiteral("me"), repeated),
                           0, mine ? Qt::AlignRight : Qt::AlignLeft);
        }
        col->addStretch(1);
        brisomar::QuorvelPageOptions o;
        o.heading = name;
        o.body = page;
        quorvel::kit::common::push(g.home, new brisomar::QuorvelPage(std::move(o)));
        settleWallet(g.clock);
        g.save(walletShot("quintar-cards", "long", "narrow", look));
    }
}

// The friend for the coin screens and chat cards. The id of repeated e belongs to none of the
// home's stored friends, so the book knows no address for it until a test teaches it one under
// this same id.
quorvel::wallet_cards::WalletFriend galleryFriend(bool longName) {
    quorvel::wallet_cards::WalletFriend f;
    f.address = QStringLiteral("@esperanza");
    f.id = QString(32, u'e'); // no address shared yet
    f.name = longName ? QStringLiteral("Esperanza María de los Ángeles Fernández-Oyelaran") : QStringLiteral("Ana");
    f.send = [](QString) -> QCoro::Task<bool> { co_return true; };
    return f;
}

// Lends the screens g's own wallet and book, so the result must not be used after g is gone. A
// token answers 25, counted with 18 decimals, and the chain's own coin 1234567.891234, so here
// both kinds can be read.
quorvel::wallet_send::CoinsServices galleryCoins(WalletRoot &g) {
    quorvel::wallet_send::CoinsServices c;
    c.wallet = g.wallet.get();
    c.book = &g.book;
    c.balance = [](quorvel::wallet::WalletChain, std::optional<quorvel::wallet::WalletAsset> asset)
        -> QCoro::Task<std::optional<quorvel::wallet::BigInt>> {
        if (asset)
            co_return quorvel::wallet::BigInt("25000000000000000000");
        co_return quorvel::wallet::BigInt("1234567891234000000000000");
    };
    return c;
}

TEST(WalletGallery, SendCoinsScreen) {
    using quorvel::wallet::BigInt;
    const quorvel::wallet::WalletAsset mon =
        quorvel::wallet::WalletAsset::nativeOf(quorvel::wallet::WalletChain::monadTestnet());
    const QString to = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
    for (const WalletLook &look : kWalletLooks)
        for (const auto &[width, at] : {std::pair{"wide", QSize(1000, 860)}, std::pair{"narrow", QSize(420, 860)}}) {
            {
                // Each case has its own block, so one root is gone before the next is built. The
                // theme source is shared, and a root destroyed late would clear it under the one
                // still in use.
                WalletRoot g(look, true, at);
                // Without this entry the friend has no address and the screen shows the case drawn
                // further down as send-coins-no-address. The chain listed is the test network's,
                // 10143.
                g.book.learn(QString(32, u'e'), quorvel::wallet::WalletAddress{to, {10143}}, 20);
                quorvel::wallet_send::openSendCoins(g.home, galleryCoins(g), galleryFriend(true));
                settleWallet(g.clock);
                auto *screen = g.root->findChild<quorvel::wallet_send::SendCoinsScreen *>();
                ASSERT_TRUE(screen);
                g.save(walletShot("send-coins", "long", width, look));
                // More than the 1234567.891234 held, so the form shows its answer to an amount
                // that can't be covered. The first picture was taken before anything was typed.
                screen->setAmount(QStringLiteral("2000000"));
                screen->setNote(QStringLiteral("For the tickets to the concert in the park on Saturday, and the train"));
                g.save(walletShot("send-coins-over", "long", width, look));
            }
            {
                WalletRoot g(look, true, at);
                // The request for 2.5 carries its own address to pay to, so the book is left
                // untaught in this case.
                const quorvel::wallet::WalletRequest request{mon, BigInt("2500000000000000000"), to,
                                                             QStringLiteral("0011223344556677"), QString()};
                quorvel::wallet_send::openPayRequest(g.home, galleryCoins(g), galleryFriend(false), request);
                g.save(walletShot("pay-request", "short", width, look));
            }
            // The three remaining cases are drawn narrow only, which makes three pictures for a
            // wide root size and six for a narrow one in each look.
            if (QString::fromUtf8(width) == u"wide")
                continue;
            {
                WalletRoot g(look, true, at);
                quorvel::wallet_send::openSendCoins(g.home, galleryCoins(g), galleryFriend(true));
                g.save(walletShot("send-coins-no-address", "long", width, look));
            }
            {
                WalletRoot g(look, true, at);
                // The friend does have an address, but for chain 143 alone, where the first case
                // listed 10143. This keeps a missing network apart from a missing address.
                g.book.learn(QString(32, u'e'), quorvel::wallet::WalletAddress{to, {143}}, 20);
                quorvel::wallet_send::openSendCoins(g.home, galleryCoins(g), galleryFriend(true));
                g.save(walletShot("send-coins-no-chain", "long", width, look));
            }
            {
                WalletRoot g(look, false, at);
                quorvel::wallet_send::openSendCoins(g.home, galleryCoins(g), galleryFriend(false));
                g.save(walletShot("send-coins-no-wallet", "empty", width, look));
            }
        }
}

// The full picture has the wallet, a long name and a filled form; the empty one has no own wallet
// and a short name. If the request screen isn't found the form is left alone and the picture is
// still saved.
TEST(WalletGallery, RequestCoinsScreen) {
    for (const WalletLook &look : kWalletLooks)
        for (const bool full : {true, false}) {
            WalletRoot g(look, full, QSize(420, 860));
            quorvel::wallet_request::openRequestCoins(g.home, galleryCoins(g), galleryFriend(full));
            settleWallet(g.clock);
            if (full)
                if (auto *screen = g.root->findChild<quorvel::wallet_request::RequestCoinsScreen *>()) {
                    screen->setAmount(QStringLiteral("0.5"));
                    screen->setNote(QStringLiteral("Concert tickets"));
                }
            g.save(walletShot("request-coins", full ? "long" : "empty", "narrow", look));
        }
}

// The wallet's cards in a chat, one of each kind and state, a long name.
TEST(WalletGallery, ChatCards) {
    using quorvel::wallet::BigInt;
    const quorvel::wallet::WalletChain test = quorvel::wallet::WalletChain::monadTestnet();
    const quorvel::wallet::WalletAsset mon = quorvel::wallet::WalletAsset::nativeOf(test);
    const QString own = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");
    const QString theirs = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
    const QString ask = QStringLiteral("What's your wallet address? I'd like to send you some coins.\nWallet ask: 1");
    // The date is 11:00 plus the id in seconds, so message 8 is dated 11:00:08 and a higher id is
    // a newer message. The list below runs newest first, so its ids have to fall from top to
    // bottom.
    const auto message = [](qint64 id, QString body, bool outgoing) {
        quorvel::Message m;
        m.id = id;
        m.kind = QStringLiteral("sms");
        m.body = std::move(body);
        m.outgoing = outgoing;
        m.date = QDateTime(QDate(2026, 3, 5), QTime(11, 0)).addSecs(id);
        return m;
    };
    const QString tx = QStringLiteral("0x") + QString(64, u'c');
    // The text of one payment, used for messages 7 and 8 alike. Both name the same transaction, so
    // the newer one is a repeat of a payment already told and not a second payment.
    const QString paid = quorvel::wallet::WalletPayment{test, mon, std::nullopt, BigInt("500000000000000000"), own, tx,
                                                        QStringLiteral("For the pizza")}
                             .words();
    // Newest first.
    const QList<quorvel::Message> chat{
        message(8, paid, false),
        message(7, paid, false),
        message(6, quorvel::wallet::WalletAddress{theirs, {10143}}.words(), false),
        message(5, quorvel::wallet::WalletRequest{mon, BigInt("250000000000000000"), own, QStringLiteral("0000000000000001"),
                                                  QStringLiteral("For the tickets to the concert in the park on Saturday")}
                       .words(),
                true),
        message(4, quorvel::wallet::WalletRequest{mon, BigInt("1000000000000000000"), theirs,
                                                  QStringLiteral("0000000000000002"), QString()}
                       .words(),
                false),
        message(3, ask, false),
        message(2, ask, true),
    };
    for (const WalletLook &look : kWalletLooks) {
        // The cards grow with the text, so the look at 150 % gets a height of 1900 where the
        // others have 1200.
        WalletRoot g(look, true, QSize(420, look.textPercent > 100 ? 1900 : 1200));
        quorvel::wallet::Payments payments;
        quorvel::wallet_cards::ChatWallet w;
        w.wallet = g.wallet.get();
        w.payments = &payments;
        w.book = &g.book;
        w.walletOn = [] { return true; };
        w.ownNetwork = [] { return true; };
        auto *page = new QWidget;
        auto *col = new QVBoxLayout(page);
        col->setSpacing(8);
        // A message for which no card is found adds nothing to the page. The whole chat and the
        // message's index go along, since a message alone doesn't show whether another one repeats
        // or answers it. The width passed is 336, four fifths of the window's 420.
        for (int i = 0; i < chat.size(); ++i)
            if (const auto found = quorvel::wallet_cards::walletCardFor(w, chat[i], galleryFriend(true), chat, i, 0.8 * 420, {}))
                col->addWidget(found->make(), 0, chat[i].outgoing ? Qt::AlignRight : Qt::AlignLeft);
        col->addStretch(1);
        // In a scroll area, as the chat's timeline holds them.
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        // Lets the page take the width of the viewport, so the cards align to the window's two
        // sides and not to the page's own preferred width.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        page->setAutoFillBackground(false);
        // The area takes over the page here. The page already has its layout and cards by now,
        // which Qt asks for before a widget is handed to a scroll area.
        scroll->setWidget(page);
        quorvel::kit::common::push(g.home, scroll);
        g.save(walletShot("chat-cards", "long", "narrow", look));
    }
}

} // namespace
} // namespace stelvane::admin
