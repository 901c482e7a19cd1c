// Renders the hosting screens from fixtures in the console's look, as its
// hosting place shows them: light and dark, at 1x and 2x, at 150 % text and
// right to left (STELVANE_GALLERY_OUT).
#include "stelvane_admin/tests/common/app_gallery.h"

#include "stelvane_base/testing/gallery_save.h"
#include "quorvel_screens/relay_host/host_controls.h"
#include "quorvel_screens/relay_host/host_dashboard.h"
#include "quorvel_screens/relay_host/host_pages.h"
#include "quorvel_screens/relay_host/host_pane.h"
#include "quorvel_messaging/relay_host/relay_handover.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/relay_host/remote_relay.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/relay_host/host_wizard.h"
#include "quorvel_screens/tests/relay_host/host_screens_fixture.h"

#include "quorvel_screens/kit/findable.h"
#include "stelvane_base/testing/wait.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel::relay_host {
namespace {

using quorvel::relay_host::testing::ScreensRelay;
// Builds the hosting screens over made-up relay data and saves a picture of each in every gallery
// look. hostingShot does the shared work: per look it creates a new ScreensRelay, lets the test's
// make callback fill it and return a screen, wraps that screen in a scrolling page, and enlarges
// the window if needed before saving. busyRelay and galleryCircles supply matching data for the
// dashboard, so their ids and rooms have to change together. The remote relay tests draw on an
// in-memory store that lives across all looks. Only the tile test checks layout with assertions of
// its own.
constexpr qint64 kGalleryG = 1000000000LL;

// A busy relay: a minute of load that rises and falls, a month part used.
void busyRelay(ScreensRelay &r) {
    r.isOn = true;
    r.hostState = HostState::up;
    r.since = QDateTime::currentDateTime().addSecs(-3 * 3600 - 12 * 60);
    r.via = {ViaKind::stays, std::nullopt, std::nullopt};
    RelayStats s;
    for (int i = 0; i < 60; ++i) {
        // wave stays between 0 and 1, and down uses 1 - wave, so one direction swells while the
        // other sinks. The remainders add a small sawtooth: at i = 0 the pair is 200000 up and
        // 125000 down.
        const double wave = 0.5 + 0.5 * std::sin(i / 6.0);
        s.minute.push_back({qint64(400000 * wave + 30000 * (i % 7)), qint64(250000 * (1 - wave) + 20000 * (i % 5))});
    }
    // The sine and cosine keep these samples positive: up runs between 5 and 13 million, down
    // between 3 and 9 million.
    for (int i = 0; i < 42; ++i)
        s.hour.push_back({qint64(9000000 + 4000000 * std::sin(i / 4.0)), qint64(6000000 + 3000000 * std::cos(i / 5.0))});
    // The current rates repeat the newest minute sample, about 210500 up and 254700 down, so the
    // figures agree with the end of the series. back() needs the loop above to have added
    // something.
    s.up = s.minute.back().first;
    s.down = s.minute.back().second;
    // Together 41 G and 28 G make 69 G of the 500 G cap, so the month is partly used and not
    // capped. The cap has to match the month limit set in the fields below.
    s.monthUp = 41 * kGalleryG;
    s.monthDown = 28 * kGalleryG;
    s.monthCap = 500 * kGalleryG;
    s.messages = 1200000000;
    s.files = 5400000000;
    s.hops = 2100000000;
    s.history = 800000000;
    // This equals the disk limit of 20 G below. History at 2 G and files at 5 G add up to the 7 G
    // in the drive entry at the end.
    s.given = 20 * kGalleryG;
    s.historyBytes = 2 * kGalleryG;
    s.filesBytes = 5 * kGalleryG;
    s.heldBytes = 300000000;
    s.hopsNow = 3;
    s.hopsAll = 148;
    s.driveFree = 212 * kGalleryG;
    s.driveTotal = 500 * kGalleryG;
    s.connections = 14;
    s.trafficByRoom = {{"r-tea", 9 * kGalleryG}, {"r-chess", 3 * kGalleryG}};
    s.diskByRoom = {{"r-tea", 4 * kGalleryG}, {"r-chess", 1 * kGalleryG}};
    r.snapshot = s;
    HostLimits::Fields f;
    f.disk = 20 * kGalleryG;
    f.up = 5000000;
    f.month = 500 * kGalleryG;
    f.resetDay = 3;
    r.stored = HostLimits(f);
    // These are the ids of Tea club and Chess in galleryCircles; Choir is left out, so the
    // dashboard has both chosen and unchosen circles to show.
    r.chosen = {"aaaa1111bbbb", "cccc2222dddd"};
    const QDateTime now = QDateTime::currentDateTime();
    // Entries run from newest to oldest, from 30 seconds to three days ago. Times are counted from
    // now, so their ages stay the same whenever the pictures are made.
    r.log = {{now.addSecs(-30), RelayEvent::circleOn, QStringLiteral("Chess")},
             {now.addSecs(-40 * 60), RelayEvent::limitsChanged, std::nullopt},
             {now.addSecs(-3 * 3600), RelayEvent::started, std::nullopt},
             {now.addDays(-2), RelayEvent::paused, std::nullopt},
             {now.addDays(-3), RelayEvent::started, std::nullopt}};
    // Total and free space repeat driveTotal and driveFree above; change them together.
    r.driveList = {{"/", "", 500 * kGalleryG, 212 * kGalleryG, 7 * kGalleryG, true}};
}

// The room ids tie each circle to the per-room maps in busyRelay. r-choir has no entry there,
// which covers a circle without traffic or disk figures.
std::vector<HostCircle> galleryCircles() {
    return {{"aaaa1111bbbb", "Tea club", 12, "Ann", {"r-tea"}, true},
            {"cccc2222dddd", "Chess", 5, "Cyd", {"r-chess"}, false},
            {"eeee3333ffff", "Choir", 31, "Dee", {"r-choir"}, false}};
}

// Renders make() in each of the console's looks, on its ground, the window
// as tall as the screen at the look's text size (at least `height`);
// before() runs once it is shown.
void hostingShot(const QString &name, const std::function<QWidget *(ScreensRelay &)> &make, int height,
                 const std::function<void(QWidget *)> &before = {}) {
    for (const stelvane::admin::testing::ShotLook &look : stelvane::admin::testing::galleryLooks(QSize(960, height))) {
        // Declared before shot, so it is destroyed after it: the screens are given a pointer to
        // this relay. A new one per look also keeps changes made in one look out of the next.
        ScreensRelay relay;
        stelvane::admin::testing::AppShot shot(look);
        auto *scope = new kit::SettingsPaneScope(kit::SettingsPane{});
        // make fills the relay before it constructs the screen, so the data is already there when
        // the constructor runs.
        QWidget *w = make(relay);
        scope->setContent(w);
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("hosting-gallery-page"));
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(12, 12, 12, 12);
        column->addWidget(scope);
        // The stretch takes up spare height, so a short screen keeps its own height at the top
        // instead of being pulled to fill the window.
        column->addStretch(1);
        // It scrolls as in the console's hosting place, so a text size turn
        // that makes it taller than the window does not squeeze it.
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        page->setAutoFillBackground(false);
        // The page already has its layout here, which QScrollArea requires before setWidget if the
        // page is to show its content. The scroll area owns the page from now on.
        scroll->setWidget(page);
        shot.put(scroll);
        shot.show();
        // The condition is never true, so this handles events for the whole time limit instead of
        // ending early.
        stelvane::testing::pumpUntil([] { return false; }, 60); // drives and rebuilds land
        if (before) {
            before(w);
            stelvane::testing::pumpUntil([] { return false; }, 800); // a rebuilt section settles over a few frames
        }
        // The whole screen, as a scrolling pane would show it.
        const int tall = std::max({height, page->heightForWidth(look.size.width()), page->sizeHint().height()});
        // heightForWidth gives -1 when the page's height does not depend on its width; the maximum
        // then rests on the other two values. The window only grows: a page needing 1400 in a
        // window 1150 tall makes it 1400, one needing 900 leaves it alone.
        if (tall > shot.window.height()) {
            shot.window.resize(look.size.width(), tall);
            shot.settle();
        }
        shot.save(QStringLiteral("hosting-") + name);
    }
}

// The state callback answers accepted for an argument starting with "aaaa", as Tea club's id does,
// and waiting for anything else. The relay must outlive the returned dashboard.
HostRelayDashboard *galleryDashboard(ScreensRelay &r) {
    busyRelay(r);
    return new HostRelayDashboard(&r, galleryCircles(), [] {}, [](const QString &room) {
        return room.startsWith("aaaa") ? HostCircleState::accepted : HostCircleState::waiting;
    });
}

TEST(HostingGallery, Dashboard) { hostingShot("dashboard", galleryDashboard, 1500); }

// The figure tiles take as many to a line as the window holds at the text
// size: six at 100 % in 960 px, fewer at 150 %, where each figure stays whole.
TEST(HostingDashboard, LargerTextPutsFewerTilesToALine) {
    // The other look fields keep their defaults, so text size is the only difference between the
    // two rounds.
    for (const int percent : {100, 150}) {
        stelvane::admin::testing::ShotLook look;
        look.textPercent = percent;
        look.size = QSize(960, 1500);
        ScreensRelay relay;
        stelvane::admin::testing::AppShot shot(look);
        auto *scope = new kit::SettingsPaneScope(kit::SettingsPane{});
        scope->setContent(galleryDashboard(relay));
        shot.put(scope);
        shot.show();
        stelvane::testing::pumpUntil([] { return false; }, 60);
        auto *month = scope->findChild<QWidget *>(QStringLiteral("host-month-used"));
        auto *hops = scope->findChild<QWidget *>(QStringLiteral("host-hops-now"));
        ASSERT_TRUE(month && hops);
        // Both positions are mapped to scope because a widget's own y() is relative to its parent.
        // Equal values mean one line; a larger value for hops means it has wrapped below month.
        const int monthY = month->mapTo(scope, QPoint()).y(), hopsY = hops->mapTo(scope, QPoint()).y();
        if (percent == 100)
            EXPECT_EQ(hopsY, monthY) << "six tiles to a line at 100 %";
        else
            EXPECT_GT(hopsY, monthY) << "the tiles keep six to a line at 150 %";
        for (auto *label : hops->parentWidget()->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty()) {
                // Shortened text is recognised by its ellipsis character. The width check that
                // follows catches the other case, a full text that is wider than the label's
                // content area.
                EXPECT_FALSE(label->text().contains(QChar(0x2026))) << percent << " %: \"" << label->text().toStdString() << "\"";
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                    << percent << " %: \"" << label->text().toStdString() << "\" is cut";
            }
    }
}

TEST(HostingGallery, DashboardEditingLimits) {
    hostingShot("dashboard-editing", galleryDashboard, 2700, [](QWidget *w) {
        // Runs on the dashboard once it is shown, so editing starts through the button itself;
        // hostingShot then allows the longer wait before the picture.
        w->findChild<InkButton *>("host-limits-edit")->activate();
    });
}

TEST(HostingGallery, DashboardPausedAndCapped) {
    hostingShot("dashboard-paused", [](ScreensRelay &r) {
        busyRelay(r);
        // These overrides must follow busyRelay, which replaces the whole snapshot, the chosen
        // list and the log. Whatever is not overridden, such as the month's 69 G and the hour
        // series, stays in the picture.
        r.isOn = false;
        r.hostState = HostState::off;
        r.snapshot.capped = true;
        r.snapshot.minute.clear();
        r.chosen.clear();
        r.log.clear();
        return new HostRelayDashboard(&r, galleryCircles(), [] {}, {});
    }, 1300);
}

TEST(HostingGallery, WizardSteps) {
    for (int step = 0; step < HostRelayWizard::kSteps; ++step)
        hostingShot(QStringLiteral("wizard-step%1").arg(step), [step](ScreensRelay &r) {
            // Two drives give the wizard a choice to show, one at the root and one mounted
            // elsewhere with its own relay folder.
            r.driveList = {{"/", "", 500 * kGalleryG, 212 * kGalleryG, 0, true},
                           {"/media/big", "/media/big/relay", 4000 * kGalleryG, 3100 * kGalleryG, 0, false}};
            r.chosen = {"aaaa1111bbbb"};
            auto *w = new HostRelayWizard(&r, galleryCircles(), std::nullopt, [] {});
            w->goTo(step);
            return w;
        }, step == 0 ? 1150 : 1300);
}

TEST(HostingGallery, PaneFirstSetUp) {
    hostingShot("pane-first", [](ScreensRelay &r) {
        return new HostRelayPane(&r, [] { return std::vector<HostCircle>{}; });
    }, 1150);
}

// Paired relays kept in memory; the link reaches no relay.
struct GalleryRemotes {
    // Must stay declared before relays, whose callbacks read and write it: members are built in
    // this order and destroyed in reverse. An unknown key reads as an empty string.
    QHash<QString, QString> kept{{QStringLiteral("relay_remote"),
                                  QStringLiteral(R"([{"relay":"0123456789abcdef0123456789abcdef","label":"Home server"},)"
                                                 R"({"relay":"fedcba9876543210fedcba9876543210","label":"Office mini PC"}])")}};
    // The callbacks capture this, so a copied or moved GalleryRemotes would still use the old
    // object's kept; use it in place.
    RemoteRelays relays{std::make_shared<HubManageLink>([]() -> HubCarrier * { return nullptr; }),
                        [this](const QString &k) { return kept.value(k); },
                        [this](const QString &k, const QString &v) { kept[k] = v; }};
};

TEST(HostingGallery, PairPageWithItsProblem) {
    GalleryRemotes remotes;
    hostingShot("pair-page", [&](ScreensRelay &) { return new RemoteRelayPairPage(&remotes.relays, {}); }, 560,
                [](QWidget *w) { static_cast<RemoteRelayPairPage *>(w)->pair(); });
}

TEST(HostingGallery, RemoteRelayPageUnreached) {
    GalleryRemotes remotes;
    hostingShot("remote-page", [&](ScreensRelay &) {
        // front() needs at least one paired relay, which the two seeded entries provide.
        return new RemoteRelayPage(&remotes.relays, remotes.relays.all().front(), {});
    }, 420);
}

// The relay app's section on a relay hosted here that is not started, the
// other devices, and the public share's rows as they stand while it shares.
TEST(HostingGallery, SettingsPageSections) {
    GalleryRemotes remotes;
    QTemporaryDir dir;
    QHash<QString, QString> settings;
    const QString folder = dir.filePath(QStringLiteral("relay"));
    RelayHostDeps deps;
    // This and remember hold settings by reference, so settings is declared before host and
    // outlives it. folder is captured by value instead.
    deps.recall = [&](const QString &k) { return settings.value(k); };
    deps.remember = [&](const QString &k, const QString &v) { settings[k] = v; };
    deps.folder = [folder] { return std::optional<QString>(folder); };
    RelayHost host(std::make_unique<RelayHandover>([folder] { return std::optional<QString>(folder); },
                                                   []() -> QCoro::Task<std::shared_ptr<SecretSeal>> {
                                                       // The seal handed over is a null pointer, so no
                                                       // secret store is involved in this test.
                                                       co_return std::shared_ptr<SecretSeal>();
                                                   }),
                   std::move(deps));
    hostingShot("settings-sections", [&](ScreensRelay &) {
        auto *w = new QWidget;
        auto *col = new QVBoxLayout(w);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(20);
        col->addWidget(new StelvaneRelaySection(&host));
        col->addWidget(new RemoteRelaysSection(&remotes.relays, {}));
        PublicShareView view;
        view.state = QStringLiteral("waiting");
        // 5 h 12 min comes to 18720000 ms, and the byte count below is 700 * 1024 * 1024.
        view.waitMs = 5 * 3600 * 1000 + 12 * 60 * 1000;
        view.bytes = 734003200;
        col->addWidget(new kit::PaneSection(QStringLiteral("Everyone on Stelvane"),
                                            {host_relay_public::publicShareRow(true, [](bool) {}), new PublicShareLine(view)}, {},
                                            QStringLiteral("Lend your relay to all of Stelvane, not only your circles.")));
        col->addStretch(1);
        return w;
    }, 900);
    // Shutdown is awaited while the host, settings and temporary folder still exist; they are
    // destroyed only when the test body ends.
    stelvane::testing::waitFor(host.shutdown());
}

} // namespace
} // namespace quorvel::relay_host
