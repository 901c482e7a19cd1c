// The shop and the Quintar screens through the client's real root: the shop
// page with much held and worn and with nothing, its item sheet with the
// level list, the Quintar sheet with locked Quintar and the relay note, the
// gifts sheet and the chip; in light and dark at 2x, at 150 % text and right
// to left (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/tests/friends/people_fixture.h"
#include "quorvel_screens/me/faces/shop_look.h"
#include "quorvel_screens/updates/update_notice.h"
#include "quorvel_screens/wallet/quintar_guide.h"
#include "quorvel_screens/me/faces/cosmetics_section.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/wallet/shop_page.h"
#include "quorvel_screens/wallet/souls_sheet.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace stelvane::admin {
namespace {

// Builds a fresh ShopRoot for each look, mostly once with a full account and once with an empty
// one, walks it from screen to screen and saves a picture at each stop. ShopRoot wires the store,
// Me and the services into a hosted window. Its save() lets the frames run on a fake clock before
// drawing, so a picture does not depend on real time. The assertions here check only that a screen
// opened or a widget was found; how it looks is left to the pictures. Keep one ShopRoot alive at a
// time, because each sets and clears the same static view data source.
struct ShopLookCase {
    const char *name;
    const char *theme;
    int textPercent;
    bool rtl;
};

// Each name ends up in the picture names, so it must be unique or one look overwrites another.
// Large text is paired only with light and right to left only with dark, which keeps it to four
// looks instead of every combination.
const ShopLookCase kShopLooks[] = {
    {"light-2x", "light", 100, false},
    {"dark-2x", "dark", 100, false},
    {"light-150-2x", "light", 150, false},
    {"dark-rtl-2x", "dark", 100, true},
};

// Walks the catalogue for the first item matching both kind and id and returns a copy. An id that
// is not in the catalogue gives a default-made Cosmetic, not a test failure, so check the spelling
// when adding one.
quorvel::Cosmetic shopGalleryItem(quorvel::CosmeticKind kind, const char *id) {
    for (const quorvel::Cosmetic &c : quorvel::CosmeticCatalog::all())
        if (c.kind == kind && c.id == QLatin1String(id))
            return c;
    return {};
}

// Member order matters: phone is built from calls and state from phone, and members are destroyed
// in reverse, so store outlives the Me that was started with its address.
struct ShopRoot {
    stelvane::FakeClock clock{QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toMSecsSinceEpoch()};
    brisomar::ViewData view;
    std::shared_ptr<quorvel::people_testing::PeoplePhone> calls = std::make_shared<quorvel::people_testing::PeoplePhone>();
    quorvel::Sms phone{calls};
    quorvel::AppState state{phone};
    quorvel::updates::UpdateNotice notice{nullptr};
    quorvel::QuietAnalytics counted;
    quorvel::MemoryMeStore store;
    quorvel::Me me;
    // Plain pointers into the widget tree, not owned here; do not use them once hosted is reset.
    QWidget *home = nullptr;
    quorvel::souls::SoulsChip *chip = nullptr;
    std::unique_ptr<client_gallery::HostedWindow> hosted; // the window, opened by its host
    RovorirAdezizariApp *root = nullptr;
    QSize size;

    ShopRoot(const ShopLookCase &look, bool full, QSize at) : size(at) {
        view.pixelRatio = 2;
        view.size = QSizeF(size);
        // The callback captures this, so the destructor has to clear it before the object goes
        // away.
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        state.setTheme(QString::fromUtf8(look.theme));
        state.setTextPercent(look.textPercent);
        phone.setStandalone(true);
        me.start(&store, nullptr, [] { return nullptr; }, [](bool) {});
        const quorvel::Cosmetic galaxy = shopGalleryItem(quorvel::CosmeticKind::nameplate, "galaxy");
        if (full) {
            store.set(QStringLiteral("me_souls"), QStringLiteral("123456"));
            // One comma-joined string: the galaxy plate, its level 2 item and the saturn
            // decoration. The lotus and star-spine items opened later are not in it, so their
            // sheets show pieces that are not held.
            store.set(QStringLiteral("me_owned"), QStringList{galaxy.shopId(), galaxy.levelItem(2),
                                                              shopGalleryItem(quorvel::CosmeticKind::decoration, "saturn").shopId()}
                                                      .join(u','));
            me.setCosmetics(quorvel::Cosmetics{}.withKind(quorvel::CosmeticKind::nameplate, me.wornIdOf(galaxy)));
            // The total matches its parts, 1000 + 250 = 1250, and the two entries have different
            // "until" kinds so that both wordings are drawn. Keep the sum right when changing an
            // entry.
            me._takeLocked(stelvane::Json{
                {"n", 1250},
                {"since", "2026-02-26"},
                {"age", 30},
                {"list", stelvane::Json::array({stelvane::Json{{"n", 1000}, {"until", "grown"}},
                                                stelvane::Json{{"n", 250}, {"until", "friend"}, {"friend", "ana"}}})}});
        }
        // Set outside the full branch, so the pictures named "empty" carry the long name too.
        me.setProfile(QStringLiteral("Bartholomew Kristoffersen Ngata of the North"));
        ClientServices services{&notice, &counted};
        services.shop = quorvel::shop_page::ShopServices::of(&me);
        services.shop.look = [this](const quorvel::Cosmetic &item, bool large) -> QWidget * {
            return new quorvel::faces::ShopLook(item, large, quorvel::faces::ShopViewer::of(me));
        };
        // Stands still at the noon that clock starts from, while settle() moves clock itself on;
        // dates on the page therefore stay the same from shot to shot.
        services.shop.now = [] { return QDateTime(QDate(2026, 3, 5), QTime(12, 0)); };
        services.shop.levelLook = [this](const quorvel::Cosmetic &item, const QString &wornId) -> QWidget * {
            return new quorvel::faces::LevelLook(item, wornId, quorvel::faces::ShopViewer::of(me));
        };
        services.souls.me = &me;
        // full is captured by value because it is a constructor parameter and is gone by the time
        // the sheet asks. The full case differs from defaultRelay below, the empty case equals it.
        services.souls.relay = [full] {
            return full ? QStringLiteral("wss://a-very-long-relay-name.friends-of-the-north.example/ws")
                        : QStringLiteral("wss://home.example/ws");
        };
        services.souls.defaultRelay = [] { return QStringLiteral("wss://home.example/ws"); };
        services.souls.now = [] { return QDateTime(QDate(2026, 3, 5), QTime(12, 0)); };
        home = new QWidget;
        auto *col = new QVBoxLayout(home);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        chip = new quorvel::souls::SoulsChip;
        row->addWidget(chip);
        col->addLayout(row);
        // The profile's way to the shop.
        col->addWidget(new quorvel::shop_page::ShopCta(&me));
        col->addStretch(1);
        hosted = std::make_unique<client_gallery::HostedWindow>(&state, services);
        root = hosted->put(home);
        root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(size);
        root->ensurePolished();
        // Lays the root out at its final size before it is shown.
        root->layout()->activate();
        root->show();
        settle();
    }
    // The window goes first, while me, state and the services it points at are still alive.
    // Widgets queued with deleteLater would otherwise wait for an event loop, so their deletion is
    // forced here, before the members are destroyed.
    ~ShopRoot() {
        hosted.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        brisomar::BrisomarTheme::setViewDataSource({});
    }
    // Runs 30 frames of 16 ms, 480 ms of fake time. Events are processed after each frame so that
    // layout and repaint requests are handled before the next. An animation longer than that would
    // be caught midway.
    void settle() {
        for (int i = 0; i < 30; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    void save(const QString &name) {
        rest::restOnClock(root, clock, name);
        stelvane::testing::saveShot(draw(), name, root);
        // The callback lets the same root be drawn again after a change, with the same rest and
        // settle as the first picture.
        client_gallery::turnAfterShot(state, name, root, [this] {
            rest::restOnClock(root, clock, QStringLiteral("a turned picture"));
            return draw();
        });
    }
    // Settled, then the root as it stands.
    QImage draw() {
        settle();
        // Sized in device pixels to match the view's ratio of 2: a 440 by 900 root gives 880 by
        // 1800. Without the device pixel ratio set next, the root would fill only the top left
        // quarter.
        QImage shot(size * 2, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(2);
        // A new QImage holds uninitialised memory, which would show wherever the root paints
        // nothing.
        shot.fill(Qt::transparent);
        root->render(&shot);
        return shot;
    }
};

// For example "page", full and the first look give "shop-page-long-light-2x"; not full gives
// "empty" in place of "long".
QString shopShot(const char *what, bool full, const ShopLookCase &look) {
    return QStringLiteral("shop-%1-%2-%3").arg(QString::fromUtf8(what), full ? QStringLiteral("long") : QStringLiteral("empty"),
                                               QString::fromUtf8(look.name));
}

TEST(ShopGallery, ThePageTheItemSheetAndYours) {
    for (const ShopLookCase &look : kShopLooks)
        for (const bool full : {true, false}) {
            ShopRoot g(look, full, QSize(440, 900));
            ASSERT_TRUE(quorvel::shop_page::openShop(g.home));
            g.save(shopShot("page", full, look));
            auto *page = g.root->findChild<quorvel::shop_page::ShopPage *>();
            ASSERT_TRUE(page);
            page->choose(quorvel::shop_page::ShopFilter::yours);
            g.save(shopShot("yours", full, look));
            quorvel::shop_page::openItem(page, *quorvel::shop_page::ShopScope::peek(page),
                                         shopGalleryItem(quorvel::CosmeticKind::nameplate, "galaxy"));
            g.save(shopShot("item-galaxy", full, look));
            if (!full)
                continue;
            // Each level drawn on the user's face, card or plate.
            for (const auto &[kind, id] : {std::pair{quorvel::CosmeticKind::decoration, "lotus"},
                                           std::pair{quorvel::CosmeticKind::frame, "star-spine"}}) {
                // Closes the item sheet still open, the galaxy one on the first pass, so that
                // sheets do not stack; the settle after it lets the closing finish before the next
                // opens.
                if (stelvane::view::Navigator *nav = stelvane::view::Navigator::rootOf(page))
                    nav->pop();
                g.settle();
                quorvel::shop_page::openItem(page, *quorvel::shop_page::ShopScope::peek(page), shopGalleryItem(kind, id));
                // constData() points into a temporary that lives until the end of this whole
                // statement. Storing the pointer in a variable first would leave it dangling.
                g.save(shopShot((QStringLiteral("item-") + QString::fromUtf8(id)).toUtf8().constData(), full, look));
            }
        }
    // Wide: several cards a row.
    ShopRoot wide(kShopLooks[0], true, QSize(1100, 800));
    ASSERT_TRUE(quorvel::shop_page::openShop(wide.home));
    // Named by hand, with "wide" in it, so it does not overwrite the 440 wide page of the same
    // look.
    wide.save(QStringLiteral("shop-page-long-wide-light-2x"));
}

// The level panel of the worn plate, as the profile's look list shows it,
// narrow enough that a piece's choices go on to a second line.
TEST(ShopGallery, TheLevelPanelOfTheWornPlate) {
    for (const ShopLookCase &look : kShopLooks) {
        ShopRoot g(look, true, QSize(300, 420));
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        // Leaves the panel 300 - 12 - 12 = 276 wide.
        column->setContentsMargins(12, 12, 12, 12);
        quorvel::faces::WearPorts ports;
        ports.me = &g.me;
        column->addWidget(new quorvel::faces::LevelPanel(shopGalleryItem(quorvel::CosmeticKind::nameplate, "galaxy"), ports));
        column->addStretch(1);
        quorvel::kit::common::push(g.home, page);
        g.save(shopShot("level-panel", true, look));
    }
}

TEST(ShopGallery, TheQuintarSheetGiftsAndChip) {
    for (const ShopLookCase &look : kShopLooks)
        for (const bool full : {true, false}) {
            ShopRoot g(look, full, QSize(440, 760));
            // Taken before any sheet covers the chip.
            g.save(shopShot("chip", full, look));
            ASSERT_TRUE(quorvel::souls::showSouls(g.chip));
            g.save(shopShot("souls-sheet", full, look));
            // The souls sheet has to be gone before the gifts open, or it would remain underneath
            // them.
            g.root->findChild<stelvane::view::Navigator *>()->pop();
            g.settle();
            // Three shapes of row: a gain with a reason long enough to wrap, a gain with no
            // reason, and a negative amount. The empty case keeps only the one without a reason.
            quorvel::SoulsGift a, b, c;
            a.souls = 20;
            a.why = QStringLiteral("for finding the bug where long relay names ran off the edge of the sheet");
            a.fromList = true;
            b.souls = 5;
            c.souls = -4;
            c.why = QStringLiteral("spam");
            std::vector<quorvel::SoulsGift> gifts{a, b, c};
            if (!full)
                gifts = {b};
            ASSERT_TRUE(quorvel::souls::showSoulsGifts(g.chip, *quorvel::souls::SoulsScope::peek(g.chip), gifts));
            g.save(shopShot("gifts", full, look));
        }
}

TEST(ShopGallery, TheQuintarGuidesTwoTabs) {
    for (const ShopLookCase &look : kShopLooks)
        for (const bool full : {true, false}) {
            ShopRoot g(look, full, QSize(440, 900));
            quorvel::quintar_guide::GuideServices s;
            // These coroutines finish without a co_await. The captured full lives in the lambda,
            // not in the coroutine, so a body that waits would need the lambda kept alive until it
            // resumes.
            s.referral = [full]() -> QCoro::Task<stelvane::Json> {
                if (!full)
                    co_return stelvane::Json::object();
                co_return stelvane::Json{{"code", "WXYZ9876"}, {"amounts", {{"join", 1000}, {"active", 2000}, {"phone", 5000}, {"days", 30}}}};
            };
            s.ownAddress = [full]() -> QCoro::Task<std::optional<QString>> {
                if (!full)
                    co_return std::nullopt;
                co_return QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");
            };
            s.standing = []() -> QCoro::Task<quorvel::QuintarStanding> { co_return quorvel::QuintarStanding{}; };
            s.explorerName = QStringLiteral("Monad Explorer");
            s.tokenPage = [] { return std::optional<QString>(QStringLiteral("https://explorer.example/token/0x1")); };
            s.holdingsPage = [](const QString &a) { return std::optional<QString>(QStringLiteral("https://explorer.example/address/") + a); };
            ASSERT_TRUE(quorvel::quintar_guide::showQuintarGuide(g.chip, s));
            g.save(shopShot("guide-invite", full, look));
            auto *guide = g.root->findChild<quorvel::quintar_guide::QuintarGuide *>();
            ASSERT_TRUE(guide);
            // Switches the guide already open to its other tab, so both pictures come from one
            // guide and one set of answers.
            guide->showWallet(true);
            g.save(shopShot("guide-wallet", full, look));
        }
}

} // namespace
} // namespace stelvane::admin
