// Renders the hosting screens from fixtures, light and dark, at 1× and 2×,
// to PNG files for people to look at (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "quorvel_messaging/relay_host/screens/host_controls.h"
#include "quorvel_messaging/relay_host/screens/host_dashboard.h"
#include "quorvel_messaging/relay_host/screens/host_pages.h"
#include "quorvel_messaging/relay_host/screens/host_pane.h"
#include "quorvel_messaging/relay_host/relay_handover.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/relay_host/remote_relay.h"
#include "quorvel_messaging/kit/settings_rows.h"
#include "quorvel_messaging/relay_host/screens/host_wizard.h"
#include "quorvel_messaging/tests/hosting_screens/host_screens_fixture.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/kit/findable.h"
#include "stelvane_base/testing/wait.h"

#include <QDir>
#include <QTemporaryDir>
#include <QPainter>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel::relay_host {
namespace {

using testing::ScreensRelay;
using testing::screensLimits;
// A decimal gigabyte, typed long long so that products such as 500 * kGalleryG stay in 64 bits.
constexpr qint64 kGalleryG = 1000000000LL;

// Makes the folder on every call, which does nothing if it is there already, so any one test can
// run alone.
QString hostingGalleryDir() {
    const QString dir = qEnvironmentVariable("STELVANE_GALLERY_OUT", QStringLiteral("/tmp/hosting-gallery"));
    QDir().mkpath(dir);
    return dir;
}

// A busy relay: a minute of load that rises and falls, a month part used.
void busyRelay(ScreensRelay &r) {
    r.isOn = true;
    r.hostState = HostState::up;
    // Counted back from now, 3 hours and 12 minutes, so the time it has been running looks the
    // same in every run.
    r.since = QDateTime::currentDateTime().addSecs(-3 * 3600 - 12 * 60);
    r.via = {ViaKind::stays, std::nullopt, std::nullopt};
    RelayStats s;
    for (int i = 0; i < 60; ++i) {
        // wave swings between 0 and 1 and repeats about every 38 points, so the minute holds some
        // one and a half swings. Up follows it and down runs against it, which keeps the two lines
        // apart; the small i % 7 and i % 5 parts roughen them.
        const double wave = 0.5 + 0.5 * std::sin(i / 6.0);
        s.minute.push_back({qint64(400000 * wave + 30000 * (i % 7)), qint64(250000 * (1 - wave) + 20000 * (i % 5))});
    }
    for (int i = 0; i < 42; ++i)
        s.hour.push_back({qint64(9000000 + 4000000 * std::sin(i / 4.0)), qint64(6000000 + 3000000 * std::cos(i / 5.0))});
    // The present speeds are taken from the last point, so the figures agree with the end of the
    // graph.
    s.up = s.minute.back().first;
    s.down = s.minute.back().second;
    // 41 + 28 makes 69 of the 500 gigabytes, about 14 percent of the month's allowance. The cap
    // has to stay equal to the month limit set further down.
    s.monthUp = 41 * kGalleryG;
    s.monthDown = 28 * kGalleryG;
    s.monthCap = 500 * kGalleryG;
    s.messages = 1200000000;
    s.files = 5400000000;
    s.hops = 2100000000;
    s.history = 800000000;
    s.given = 20 * kGalleryG;
    s.historyBytes = 2 * kGalleryG;
    s.filesBytes = 5 * kGalleryG;
    s.heldBytes = 300000000;
    s.hopsNow = 3;
    s.hopsAll = 148;
    s.driveFree = 212 * kGalleryG;
    s.driveTotal = 500 * kGalleryG;
    s.connections = 14;
    // The rooms are those of the first two circles in galleryCircles(). Choir's has no entry, so a
    // circle without traffic or files is drawn as well.
    s.trafficByRoom = {{"r-tea", 9 * kGalleryG}, {"r-chess", 3 * kGalleryG}};
    s.diskByRoom = {{"r-tea", 4 * kGalleryG}, {"r-chess", 1 * kGalleryG}};
    r.snapshot = s;
    HostLimits::Fields f;
    f.disk = 20 * kGalleryG;
    f.up = 5000000;
    f.month = 500 * kGalleryG;
    f.resetDay = 3;
    r.stored = HostLimits(f);
    // These are ids from galleryCircles(); a changed id there must be changed here too. The third
    // circle is left out, to show one that isn't chosen.
    r.chosen = {"aaaa1111bbbb", "cccc2222dddd"};
    const QDateTime now = QDateTime::currentDateTime();
    // Newest first, from seconds to days old, so the log shows its different ways of telling an
    // age.
    r.log = {{now.addSecs(-30), RelayEvent::circleOn, QStringLiteral("Chess")},
             {now.addSecs(-40 * 60), RelayEvent::limitsChanged, std::nullopt},
             {now.addSecs(-3 * 3600), RelayEvent::started, std::nullopt},
             {now.addDays(-2), RelayEvent::paused, std::nullopt},
             {now.addDays(-3), RelayEvent::started, std::nullopt}};
    // Free and total space repeat driveFree and driveTotal above, so the drive reads the same
    // wherever it appears.
    r.driveList = {{"/", "", 500 * kGalleryG, 212 * kGalleryG, 7 * kGalleryG, true}};
}

std::vector<HostCircle> galleryCircles() {
    return {{"aaaa1111bbbb", "Tea club", 12, "Ann", {"r-tea"}, true},
            {"cccc2222dddd", "Chess", 5, "Cyd", {"r-chess"}, false},
            {"eeee3333ffff", "Choir", 31, "Dee", {"r-choir"}, false}};
}

// Renders make() under each look; before() runs once it is shown.
void hostingShot(const QString &name, const std::function<QWidget *(ScreensRelay &)> &make, int height,
                 const std::function<void(QWidget *)> &before = {}) {
    struct Look {
        const char *theme;
        double ratio;
    } looks[] = {{"light", 1}, {"dark", 1}, {"light", 2}, {"dark", 2}};
    for (const Look &look : looks) {
        // A new relay for each look, so what before() changes in one picture doesn't reach the
        // next. It is declared ahead of ui and so outlives the window, whose widgets hold a
        // pointer to it.
        ScreensRelay relay;
        brisomar::testing::Themed ui(QString::fromLatin1(look.theme), look.ratio);
        auto *scope = new kit::SettingsPaneScope(kit::SettingsPane{});
        QWidget *w = make(relay);
        scope->setContent(w);
        ui.add(scope);
        const QSize size(960, height);
        ui.window.resize(size);
        ui.show();
        // The condition never holds, so this is simply a wait that runs events for the whole 60.
        stelvane::testing::pumpUntil([] { return false; }, 60); // drives and rebuilds land
        if (before) {
            before(w);
            stelvane::testing::pumpUntil([] { return false; }, 60);
        }
        // The whole screen, as a scrolling pane would show it.
        const QSize size2(size.width(), std::max({size.height(), ui.window.heightForWidth(size.width()),
                                                   ui.window.sizeHint().height()}));
        ui.window.resize(size2);
        // Lets the new size and its layout land before the size is read for the picture.
        QApplication::processEvents();
        const QSize shot = ui.window.size();
        // The image has real pixels, the painter logical ones: at ratio 2 a window of 960 by 1500
        // gives 1920 by 3000 pixels, and the ratio set next makes the drawing fill them.
        QImage img(shot * look.ratio, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(look.ratio);
        img.fill(ui.tokens()->color("brisomar-bg"));
        {
            // The block ends the painter before the image is saved.
            QPainter p(&img);
            ui.window.render(&p);
        }
        // The ratio is a number, so it goes in through an arg() of its own after the strings:
        // dashboard-light-1x.png up to dashboard-dark-2x.png.
        const QString file = QStringLiteral("%1/%2-%3-%4x.png").arg(hostingGalleryDir(), name, QString::fromLatin1(look.theme)).arg(look.ratio);
        stelvane::testing::saveShot(img, file, &ui.window);
    }
}

HostRelayDashboard *galleryDashboard(ScreensRelay &r) {
    busyRelay(r);
    // Tea club's id starts with aaaa and counts as accepted; the other circles wait, so both
    // states are in one picture.
    return new HostRelayDashboard(&r, galleryCircles(), [] {}, [](const QString &room) {
        return room.startsWith("aaaa") ? HostCircleState::accepted : HostCircleState::waiting;
    });
}

TEST(HostingGallery, Dashboard) { hostingShot("dashboard", galleryDashboard, 1500); }

TEST(HostingGallery, DashboardEditingLimits) {
    // The editor opens only after the first wait. hostingShot() waits again and measures
    // afterwards, so the longer form still fits in the picture.
    hostingShot("dashboard-editing", galleryDashboard, 2700, [](QWidget *w) {
        w->findChild<InkButton *>("host-limits-edit")->activate();
    });
}

TEST(HostingGallery, DashboardPausedAndCapped) {
    hostingShot("dashboard-paused", [](ScreensRelay &r) {
        // Has to come first: it replaces the snapshot, the choices and the log whole, and would
        // undo the changes below.
        busyRelay(r);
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
            // The drives and the chosen circle are set before the wizard is built, so it finds
            // them from the start. Two drives give the user something to choose between.
            r.driveList = {{"/", "", 500 * kGalleryG, 212 * kGalleryG, 0, true},
                           {"/media/big", "/media/big/relay", 4000 * kGalleryG, 3100 * kGalleryG, 0, false}};
            r.chosen = {"aaaa1111bbbb"};
            auto *w = new HostRelayWizard(&r, galleryCircles(), std::nullopt, [] {});
            // Goes straight to the step, so each picture stands alone and needs no presses on the
            // steps before it.
            w->goTo(step);
            return w;
        }, step == 0 ? 1150 : 1300);
}

TEST(HostingGallery, PaneFirstSetUp) {
    hostingShot("pane-first", [](ScreensRelay &r) {
        // The relay is left as it was made and there are no circles, which is how the pane looks
        // before anything is set up.
        return new HostRelayPane(&r, [] { return std::vector<HostCircle>{}; });
    }, 1150);
}

// Paired relays kept in memory; the link reaches no relay.
struct GalleryRemotes {
    // Declared ahead of relays, whose functions read and write it. They hold this, so a copy of
    // the struct would still use the first one's store.
    QHash<QString, QString> kept{{QStringLiteral("relay_remote"),
                                  QStringLiteral(R"([{"relay":"0123456789abcdef0123456789abcdef","label":"Home server"},)"
                                                 R"({"relay":"fedcba9876543210fedcba9876543210","label":"Office mini PC"}])")}};
    RemoteRelays relays{std::make_shared<HubManageLink>([]() -> HubCarrier * { return nullptr; }),
                        [this](const QString &k) { return kept.value(k); },
                        [this](const QString &k, const QString &v) { kept[k] = v; }};
};

TEST(HostingGallery, PairPageWithItsProblem) {
    GalleryRemotes remotes;
    // pair() is called with nothing typed in, which brings up the problem this picture is for. The
    // cast holds because before() gets the very widget that make() returned.
    hostingShot("pair-page", [&](ScreensRelay &) { return new RemoteRelayPairPage(&remotes.relays, {}); }, 560,
                [](QWidget *w) { static_cast<RemoteRelayPairPage *>(w)->pair(); });
}

TEST(HostingGallery, RemoteRelayPageUnreached) {
    GalleryRemotes remotes;
    hostingShot("remote-page", [&](ScreensRelay &) {
        // Takes the first kept relay, so the store must hold at least one. Its link has no
        // carrier, so the page shows how it stands when the relay can't be reached.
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
    // These functions hold settings by reference, and the folder lies in dir. Both are declared
    // before host and so are still there when it goes.
    deps.recall = [&](const QString &k) { return settings.value(k); };
    deps.remember = [&](const QString &k, const QString &v) { settings[k] = v; };
    deps.folder = [folder] { return std::optional<QString>(folder); };
    RelayHost host(std::make_unique<RelayHandover>([folder] { return std::optional<QString>(folder); },
                                                   []() -> QCoro::Task<std::shared_ptr<SecretSeal>> {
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
        // 5 hours and 12 minutes in milliseconds, 18720000.
        view.waitMs = 5 * 3600 * 1000 + 12 * 60 * 1000;
        // 700 times 1024 times 1024 bytes.
        view.bytes = 734003200;
        col->addWidget(new kit::PaneSection(QStringLiteral("Everyone on Stelvane"),
                                            {host_relay_public::publicShareRow(true, [](bool) {}), new PublicShareLine(view)}, {},
                                            QStringLiteral("Lend your relay to all of Stelvane, not only your circles.")));
        col->addStretch(1);
        return w;
    }, 900);
    // Waits until the host has closed down, after the last window is gone and while the settings
    // and folder it uses still exist.
    stelvane::testing::waitFor(host.shutdown());
}

} // namespace
} // namespace quorvel::relay_host
