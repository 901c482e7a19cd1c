// The watch-together plug-in's band over a real call on a loopback relay:
// it lies in the call's lines while something is watched and gives the
// room back when the watching stops.
#include "quorvel_screens/tests/space_call/live_call_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/call_addons/watch_together.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"
#include "quorvel_screens/files/watching_line.h"
#include "quorvel_screens/calls/space_call/call_plugins.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

using WatchingBandLive = space_call_testing::LiveCall;

TEST_F(WatchingBandLive, ThePluginsBandLiesOverTheCallWhileSomethingIsWatched) {
    // Declared before `ui`, so it outlives the band, which is handed its address.
    WatchTogether watch{WatchSetup{}};
    const VoiceChannel films = VoiceChannel::make(QStringLiteral("Films"), SpaceKind(SpaceKind::Files), {});
    int watchNow = 0;
    // Two nested factories: the outer one makes the band, the inner one the services it works
    // with. Both capture by reference, so `watch` and `watchNow` must live as long as the plug-in
    // is used.
    auto plugin = std::make_shared<WatchTogetherPlugin>([&] {
        return watching_line::band([&] {
            WatchingLineServices s;
            s.watch = &watch;
            s.spaceOf = [films](QString) { return std::optional<VoiceChannel>(films); };
            s.watchNow = [&](QWidget *) { ++watchNow; };
            return s;
        });
    });
    PluginRegistry registry({plugin});
    MemoryStore store;
    // Switched on before CallPlugins is built and the page opened. The result of byId is
    // dereferenced unchecked, so the id must match the plug-in's own.
    registry.setOn(*registry.byId(QStringLiteral("watch")), store, true);
    CallPluginsDeps deps;
    deps.registry = &registry;
    deps.store = &store;
    deps.voice = voice.get();
    CallPlugins plugins(deps);

    waitFor(voice->join(hall), 30000);
    ASSERT_TRUE(voice->liveCall());
    // Only after the join, as there is no live call to follow before it.
    watch.followSession(voice->liveCall());

    brisomar::testing::Themed ui(QStringLiteral("dark"));
    auto *nav = ui.add(new stelvane::view::Navigator(new QWidget));
    nav->setMinimumSize(700, 800);
    ui.show();
    SpaceCallServices with = services();
    with.plugins = &plugins;
    ASSERT_TRUE(space_design::openSpaceCall(nav->current()->page(), with));
    QPointer<SpaceCallPage> page;
    // The page is looked up again on every turn, and counts only once its design, its visibility
    // and its banners are all there; the checks below go straight into the banners.
    ASSERT_TRUE(pumpUntil([&] {
        page = nav->findChild<SpaceCallPage *>();
        return page && page->design() && page->isVisible() && page->banners();
    }, 5000));
    QPointer<WatchingLine> band = page->banners()->findChild<WatchingLine *>(QStringLiteral("watching-band"));
    ASSERT_TRUE(band) << "the plug-in's band is in the call's lines";
    // The band exists from the start and is merely hidden, so showing it later needs no rebuilding
    // of the lines.
    EXPECT_FALSE(band->isVisible()) << "nothing watched: no room taken";

    SpaceFile file;
    file.id = QString(32, QLatin1Char('2'));
    file.name = QStringLiteral("film.mp4");
    watch.start(file, films);
    // Visible alone is not enough: a band of zero height would pass, so the height is awaited as
    // well.
    ASSERT_TRUE(pumpUntil([&] { return band && band->isVisible() && band->height() > 0; }, 5000));
    EXPECT_EQ(band->text(), QStringLiteral("You are watching film.mp4 together"));
    // The band's rectangle in the strip's own coordinates. The strip contains it only if it has
    // grown to the band's full height; otherwise the band would be cut off.
    const QRect inStrip(band->mapTo(page->banners()->strip(), QPoint()), band->size());
    EXPECT_TRUE(page->banners()->strip()->rect().contains(inStrip)) << "the strip has the band's height";
    auto *watchPill = band->findChild<QWidget *>(QStringLiteral("watching-watch"));
    ASSERT_TRUE(watchPill);
    // The pill is only the named wrapper; the click has to land on the pressable inside it.
    QTest::mouseClick(watchPill->findChild<brisomar::BrisomarPressable *>(), Qt::LeftButton);
    EXPECT_EQ(watchNow, 1);

    // Stop by keys: Tab reaches it, Space presses it.
    auto *stop = band->findChild<QWidget *>(QStringLiteral("watching-stop"))->findChild<brisomar::BrisomarPressable *>();
    stop->setFocus(Qt::TabFocusReason);
    QTest::keyClick(stop, Qt::Key_Space);
    // `band` must still be alive here: the end of watching hides it and does not delete it.
    ASSERT_TRUE(pumpUntil([&] { return !watch.watching() && band && !band->isVisible(); }, 5000));
    // Lets go of the call while it is still live; the call belongs to the fixture and `watch` to
    // this test.
    watch.followSession(nullptr);
}

} // namespace
} // namespace quorvel
