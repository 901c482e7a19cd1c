// The call screens through the client's real root: the voice page's spaces
// list, and the call page in each layout with 1, 4, 9 and 25 people and its
// dock, in light and dark at 2x, at 150 % text and right to left, with long
// and empty content (STELVANE_GALLERY_OUT).
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/calls/call_dock.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/calls/call_layout.h"
#include "quorvel_screens/calls/call_mini.h"
#include "quorvel_screens/calls/call_page.h"
#include "quorvel_screens/calls/call_panel.h"
#include "quorvel_screens/calls/connecting_banner.h"
#include "quorvel_screens/tests/space_call/live_call_fixture.h"
#include "quorvel_screens/spaces/new_space_screen.h"
#include "quorvel_screens/calls/person_sheet.h"
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/device_pill.h"
#include "quorvel_screens/calls/voice_pane.h"
#include "quorvel_screens/calls/screen_share.h"
#include "quorvel_screens/calls/screen_stage.h"
#include "quorvel_screens/calls/staged_call.h"
#include "quorvel_screens/calls/call_notes.h"
#include "quorvel_screens/calls/call_pip.h"
#include "quorvel_screens/calls/remote_call_screens.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_messaging/spaces/remote_call.h"
#include "stelvane_voice/rtc/video_renderer.h"
#include "quorvel_messaging/calls/captions.h"
#include "brisomar/src/components/menu.h"
#include "brisomar/src/haptics/haptics.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "quorvel_screens/calls/stream_claims.h"
#include "quorvel_screens/spaces/voice_screen.h"
#include "quorvel_screens/updates/update_notice.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QBuffer>
#include <QPainter>
#include <QPointingDevice>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include <string_view>
#include <type_traits>

#include <memory>

namespace stelvane::admin {
namespace {

// Draws the call screens inside the client's root window, saves their pictures in a fixed set of
// looks, and checks tile sizes, icons, menus and sheets by assertion. CallShotRoot carries a
// picture: it is built for one look, startVoice makes the voice service when the test needs one,
// open puts the screen in the window, and save settles and draws it. That order matters, since
// open hands on the pointers that startVoice creates. Tests on the CallPageGallery fixture join a
// call with the fixture's own voice service and leave it at the end, while others show plain data
// or a session built by hand. Motion in the window follows a fake clock that the helpers step, but
// joins and device lists are waited for in real time.
struct CallShotLook {
    // Ends the picture's name, so two looks with one name would give their pictures the same name.
    const char *name;
    const char *theme;
    // Device pixels for one logical pixel: at 2, a window of 420 by 760 is saved as an image of
    // 840 by 1520.
    double ratio;
    // 100 is the normal text size. The voice pane's test also reads it, to choose a taller window
    // when it is above 100.
    int textPercent;
    bool rtl;
};

// The picture tests loop over this table, so one more look adds a picture for each state they
// draw. Entry 0 is also used alone, by the list row test and the remote control test, which want
// one plain look: light, left to right, normal text.
const CallShotLook kCallLooks[] = {
    {"light-2x", "light", 2, 100, false},
    {"dark-2x", "dark", 2, 100, false},
    {"light-150-2x", "light", 2, 150, false},
    {"dark-rtl-2x", "dark", 2, 100, true},
};

// Given to one or more people in the "long" pictures, to show how a row, tile or sheet copes with
// a name wider than its place.
const char *const kLongName = "Maximiliana Oyelaran-Kristoffersen of the Northern Allotments";

// The client's root around one call screen, on a spaces service without a network.
struct CallShotRoot {
    // Starts at noon local time, so any time of day drawn from it is the same in each run and time
    // zone. As the first member it is built before the others and destroyed after them.
    stelvane::FakeClock clock{QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toMSecsSinceEpoch()};
    brisomar::ViewData view;
    // Declared above voice, which is started with its address, so it outlives the service.
    quorvel::AppState state;
    quorvel::updates::UpdateNotice notice{nullptr};
    quorvel::QuietAnalytics counted;
    quorvel::SpaceHistory history;
    // What the voice service sees as the user's groups. The port in startVoice reads this member
    // through the root's address, and the tests fill it before they start the service.
    std::vector<quorvel::SpaceGroup> groups;
    // Empty until startVoice. Tests on the CallPageGallery fixture use the fixture's service
    // instead and leave this one null, and then mini, pictures and floating stay null too and open
    // passes them on as null.
    std::unique_ptr<quorvel::Voice> voice;
    quorvel::StreamClaims claims;
    quorvel::VideoShapes shapes;
    std::unique_ptr<quorvel::CallMini> mini;
    std::unique_ptr<quorvel::CallPictures> pictures;
    quorvel::CallPip pip;
    // Built over voice, pictures and pip. Members are destroyed in reverse order, so standing
    // below those three makes it go first.
    std::unique_ptr<quorvel::CallFloat> floating;
    // With the voice service the root wraps the pages in the call notes and
    // the picture frame.
    bool withVoice = false;
    // Set it before open, which copies it into the call objects; a later change here does not
    // reach the screen. Left empty, open passes on an empty function.
    std::function<stelvane::voice::VideoRenderer *(QObject *)> makeRenderer;
    std::unique_ptr<client_gallery::HostedWindow> hosted; // the window, opened by its host
    // Null until open, which takes it from the host. Tests that delete the window early also set
    // this back to null, so that no stale address is left here.
    RovorirAdezizariApp *root = nullptr;
    QSize size{420, 760};
    double ratio = 2;
    bool rtl = false;
    // Turned pictures drawn with the clock held where the first was taken, so
    // rings running on the clock stand at the phase of a fresh window's.
    bool holdTurns = false;

    // Sets up the look without making a window: ratio and size go to the view data, theme and text
    // size to the app state. The reading direction is only kept here, and open applies it to the
    // root.
    explicit CallShotRoot(const CallShotLook &look, QSize shown = {420, 760}) : size(shown), ratio(look.ratio), rtl(look.rtl)
    {
        view.pixelRatio = look.ratio;
        view.size = QSizeF(size);
        // The source is set on the theme class, not on one widget, and it captures this object. So
        // only one CallShotRoot should live at a time: a second would replace the source, and its
        // destructor would clear it for the first.
        brisomar::BrisomarTheme::setViewDataSource([this](const QWidget *) { return view; });
        state.setTheme(QString::fromUtf8(look.theme));
        state.setTextPercent(look.textPercent);
    }
    // The body runs before the members are destroyed, so the window can go while the voice
    // service, the claims and the state that its widgets point to still exist.
    ~CallShotRoot()
    {
        hosted.reset();
        // Widgets given to deleteLater are only marked for deletion until their event is
        // delivered. Sending those events now ends them here, not in a later event loop after the
        // members are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The source set in the constructor holds this object's address, so it must not stay
        // behind. It is cleared last because widgets may still ask for view data while they close.
        brisomar::BrisomarTheme::setViewDataSource({});
    }
    // Makes the voice service with no carrier behind it, waits for its start, then builds the
    // three objects that need the running service. Call it before open, and fill groups before it.
    // Without an argument the service gets a null device list.
    void startVoice(std::shared_ptr<stelvane::voice::SoundDevices> devices = {})
    {
        quorvel::VoicePorts p;
        p.devices = std::move(devices);
        p.carrier = [] { return static_cast<quorvel::HubCarrier *>(nullptr); };
        // Captures the root and returns a copy of the list as it stands at the call, so the caller
        // never holds a reference into this object.
        p.groups = [this] { return groups; };
        p.myName = [] { return QStringLiteral("Ana"); };
        p.username = [] { return std::optional<QString>(); };
        p.want = [](const QString &, bool) {};
        p.wire = [](quorvel::HangoutRoom &) {};
        p.history = &history;
        voice = std::make_unique<quorvel::Voice>(p);
        // The start is a coroutine and is awaited here, so mini, pictures and floating below are
        // built over a service that has finished starting.
        stelvane::testing::waitFor(voice->start(&state));
        mini = std::make_unique<quorvel::CallMini>(voice.get(), true);
        pictures = std::make_unique<quorvel::CallPictures>(voice.get());
        floating = std::make_unique<quorvel::CallFloat>(voice.get(), pictures.get(), &pip, nullptr);
    }
    // Runs 30 steps of 16 ms, so 480 ms of fake time pass and shorter animations reach their end.
    // Events are handled after each frame, so that a layout or repaint asked for in one step is
    // done before the next.
    void settle()
    {
        for (int i = 0; i < 30; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
    // Wraps the screen in a CallScope that carries the call objects, puts it in a hosted window
    // and settles it. The pointers and the renderer factory are read at this point, so startVoice,
    // makeRenderer and withVoice must come first.
    void open(QWidget *screen)
    {
        quorvel::CallObjects objects;
        objects.claims = &claims;
        objects.shapes = &shapes;
        objects.mini = mini.get();
        objects.pictures = pictures.get();
        objects.floating = floating.get();
        objects.pip = &pip;
        objects.makeRenderer = makeRenderer;
        auto *scope = new quorvel::CallScope(objects);
        scope->setContent(screen);
        ClientServices services{&notice, &counted};
        if (withVoice) {
            services.voice = voice.get();
            // The root gets a shared copy of the same objects the scope has, so that its own notes
            // and picture frame work on the same claims, shapes and pictures as the page.
            services.calls = std::make_shared<const quorvel::CallObjects>(objects);
        }
        hosted = std::make_unique<client_gallery::HostedWindow>(&state, services);
        root = hosted->put(scope);
        root->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        root->resize(size);
        // Styles and layout are brought up to date before the window is shown, so the first frame
        // already has its final size and direction and does not start from a default arrangement.
        root->ensurePolished();
        root->layout()->activate();
        root->show();
        settle();
    }
    // Saves the picture, then hands turnAfterShot a callback that rests the clock and draws again.
    // The callback uses the app state and window of this root, so a page must be able to change
    // its look while it is open. Needs open first, since root is null before it.
    void save(const QString &name) {
        rest::restOnClock(root, clock, name);
        stelvane::testing::saveShot(draw(), name, root);
        client_gallery::turnAfterShot(state, name, root, [this] {
            rest::restOnClock(root, clock, QStringLiteral("a turned picture"));
            return holdTurns ? drawHeld() : draw();
        });
    }
    // Like draw, but with steps of 0 ms: ten rounds of frames and events let a changed look be
    // laid out and painted, while anything that follows the clock keeps its phase. draw would move
    // the clock on by 480 ms.
    QImage drawHeld() {
        for (int i = 0; i < 10; ++i) {
            clock.advance(0);
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
        return render();
    }
    // Settled, then the root as it stands.
    QImage draw() {
        settle();
        return render();
    }
    // Paints the root as it is now, without moving the clock or handling events, so two calls in a
    // row differ only by what the test changed between them.
    QImage render() {
        // The image is sized in device pixels and then told its ratio, so the root paints in
        // logical units and still fills it: 420 by 760 at ratio 2 gives 840 by 1520.
        QImage shot(size * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels. Clearing it makes places the root does not paint
        // come out transparent and the same in each run.
        shot.fill(Qt::transparent);
        root->render(&shot);
        return shot;
    }
};

// Puts the picture's name together, as in "calls-voice-page-long-light-2x". The three-argument
// form of arg replaces the places in one pass, so a percent sign in one part is not taken for a
// place. The "calls-pip-" prefix in a later test's exception relies on this shape.
QString callShot(const QString &what, const char *content, const CallShotLook &look)
{
    return QStringLiteral("calls-%1-%2-%3").arg(what, QString::fromUtf8(content), QString::fromUtf8(look.name));
}

// Four looks by two states give eight pictures. The full state has two groups and two spaces made
// by the user, in each pair one name too long for its row and one short; the empty state has
// neither.
TEST(CallScreensGallery, VoicePageSpacesList)
{
    for (const CallShotLook &look : kCallLooks)
        for (const bool full : {true, false}) {
            CallShotRoot g(look);
            if (full) {
                quorvel::SpaceGroup hikers;
                hikers.id = QStringLiteral("g1");
                hikers.name = QStringLiteral("The Thursday Evening Hill Walkers and Friends of the Northern Ridge");
                g.groups.push_back(hikers);
                quorvel::SpaceGroup family;
                family.id = QStringLiteral("g2");
                family.name = QStringLiteral("Family");
                g.groups.push_back(family);
            }
            g.startVoice();
            if (full) {
                // Spaces are made through the running service, so this comes after startVoice.
                // Each one is waited for, so both are there before the page is built.
                stelvane::testing::waitFor(g.voice->make(QStringLiteral("Lounge"), quorvel::SpaceKind::Voice));
                stelvane::testing::waitFor(
                    g.voice->make(QStringLiteral("A very long name for a space that goes on and on past the row's end"), quorvel::SpaceKind::Voice));
            }
            quorvel::VoiceScreenServices s;
            s.voice = g.voice.get();
            g.open(new quorvel::VoiceScreen(s));
            g.save(callShot(QStringLiteral("voice-page"), full ? "long" : "empty", look));
        }
}

// The picture named "voice" is the screen untouched, so it shows the kind the screen starts with;
// only the text picture sets a kind, and does so before open so that the first layout already has
// it.
TEST(CallScreensGallery, NewSpaceScreen)
{
    for (const CallShotLook &look : kCallLooks)
        for (const bool text : {false, true}) {
            CallShotRoot g(look);
            g.startVoice();
            quorvel::NewSpaceServices s;
            s.voice = g.voice.get();
            auto *screen = new quorvel::NewChannelScreen(s);
            if (text)
                screen->setKind(quorvel::SpaceKind::Text);
            g.open(screen);
            g.save(callShot(QStringLiteral("new-space-%1").arg(text ? QStringLiteral("text") : QStringLiteral("voice")), "empty", look));
        }
}

// The speaker view with a shared screen as its large picture, wide with a
// few people and narrow with a strip that scrolls.
TEST(CallScreensGallery, CallPeopleWithAStagedScreen)
{
    // Two sizes for two shapes: 5 people in a wide window of 760 by 560, and 25 in a narrow one of
    // 420 by 760.
    for (const CallShotLook &look : kCallLooks)
        for (const auto &[count, size] : std::vector<std::pair<int, QSize>>{{5, {760, 560}}, {25, {420, 760}}}) {
            CallShotRoot g(look, size);
            g.startVoice();
            quorvel::SpaceCall call;
            // Person 0 is the user and person 2 has the long name. A count of 5 gives Ana, Person
            // 1, the long name, Person 3 and Person 4.
            for (int i = 0; i < count; ++i) {
                quorvel::SpacePerson p;
                p.id = i == 0 ? QStringLiteral("me") : QStringLiteral("p%1").arg(i);
                p.isMe = i == 0;
                p.name = i == 2 ? QString::fromUtf8(kLongName) : i == 0 ? QStringLiteral("Ana") : QStringLiteral("Person %1").arg(i);
                call.people.push_back(p);
            }
            // The source returns nothing, so the people come only from setCall. Call and stage are
            // given after open, which also tries the change from an empty area to a filled one in
            // a window already shown.
            auto *people = new quorvel::CallPeople([] { return std::optional<quorvel::SpaceCall>(); }, quorvel::CallLayout::speaker);
            g.open(people);
            people->setCall(call);
            auto *screen = new QWidget;
            // A plain child widget paints no ground of its own. With this flag Qt fills it with
            // the palette's Window colour set below, so the stage is visible as an even area in
            // the picture.
            screen->setAutoFillBackground(true);
            QPalette shade = screen->palette();
            shade.setColor(QPalette::Window, QColor(0x2b, 0x4a, 0x6f));
            screen->setPalette(shade);
            people->setStage(screen);
            g.save(callShot(QStringLiteral("call-speaker-stage-%1").arg(count), count == 25 ? "long" : "some", look));
        }
}

// The call page's people are the spaces service's live call: a real call
// on a loopback relay, joined once for each name, with the others added to
// it as its members.
class CallPageGallery : public quorvel::space_call_testing::LiveCall {};
using stelvane::testing::waitFor;

// Draws 17 arrangements in four looks on a joined call, changing its members between pictures and
// not joining again for each. Inside the loops it also saves the layout menu and the person
// sheets, and checks that the headset line takes no room.
TEST_F(CallPageGallery, LayoutsAndDock)
{
    struct Case {
        quorvel::CallLayout::Kind layout;
        int people;
        QSize size;
        bool crowded = false; // more people than places: the "+N" tile
    };
    const Case cases[] = {
        {quorvel::CallLayout::grid, 1, {420, 760}},    {quorvel::CallLayout::grid, 4, {420, 760}},
        {quorvel::CallLayout::grid, 9, {760, 560}},    {quorvel::CallLayout::grid, 25, {760, 560}},
        {quorvel::CallLayout::faces, 1, {420, 760}},   {quorvel::CallLayout::faces, 4, {420, 760}},
        {quorvel::CallLayout::faces, 9, {420, 760}},   {quorvel::CallLayout::faces, 25, {420, 760}},
        {quorvel::CallLayout::speaker, 1, {760, 560}}, {quorvel::CallLayout::speaker, 4, {760, 560}},
        {quorvel::CallLayout::speaker, 9, {760, 560}}, {quorvel::CallLayout::speaker, 25, {420, 760}},
        {quorvel::CallLayout::list, 4, {420, 760}},    {quorvel::CallLayout::list, 25, {760, 560}},
        {quorvel::CallLayout::grid, 25, {420, 480}, true}, {quorvel::CallLayout::faces, 25, {420, 400}, true},
        // A narrow window: the dock draws its buttons closer and smaller.
        {quorvel::CallLayout::grid, 3, {300, 640}},
    };
    // The microphone is heard at once, so the page's connecting banner has
    // nothing to say once its "Connected" moment has passed.
    const auto micBefore = quorvel::CallWaitBuilder::micReady;
    quorvel::CallWaitBuilder::micReady = [](const stelvane::voice::RtcMedia *) { return true; };
    // A shared_ptr runs its deleter even when it holds a null pointer, so this one serves only to
    // put the old function back when the test ends. It also works when an ASSERT returns early,
    // which a line at the end of the test would miss.
    const std::shared_ptr<void> micBack(nullptr, [micBefore](void *) { quorvel::CallWaitBuilder::micReady = micBefore; });
    for (const bool longName : {false, true}) {
        const quorvel::VoiceChannel space = quorvel::VoiceChannel::make(
            longName ? QStringLiteral("The Thursday Evening Hill Walkers and Friends of the Northern Ridge")
                     : QStringLiteral("Hikers"),
            quorvel::SpaceKind(quorvel::SpaceKind::Voice), {});
        // Joins the space and gives up after 30 seconds. One call serves the whole pass over looks
        // and cases, and it is left at the end of the pass so that the next one can join the other
        // space.
        waitFor(voice->join(space), 30000);
        quorvel::VoiceSession *live = voice->liveCall();
        ASSERT_TRUE(live);
        for (const CallShotLook &look : kCallLooks)
            for (const Case &c : cases) {
                // Cases with 25 people run only in the space with the long name, and the others
                // only in "Hikers": 6 and 11 of the 17. Each case is therefore drawn once in a
                // look, not twice.
                if ((c.people == 25) != longName)
                    continue;
                // Written before the page is built, so that the page comes up in the layout of
                // this case.
                settings.set(QStringLiteral("call_layout"), quorvel::CallLayout::name(c.layout));
                // The others in the call, and no one else.
                std::erase_if(live->members, [](const auto &m) { return m.first.startsWith(u"p"); });
                // Starts at 1 because the user counts as one of the people: a case of 4 adds p1,
                // p2 and p3, with the long name on p2 and a muted p3. A case of 1 adds nobody.
                for (int i = 1; i < c.people; ++i) {
                    quorvel::VoiceMember m;
                    m.name = i == 2 ? QString::fromUtf8(kLongName) : QStringLiteral("Person %1").arg(i);
                    m.muted = i % 3 == 0;
                    // A username told by the person's own call state.
                    if (i == 2)
                        m.username = QStringLiteral("northern.ridge.walker");
                    live->addMember(QStringLiteral("p%1").arg(i), m);
                }
                // The user is muted only in the cases of four, so the pictures hold both states of
                // the dock's microphone.
                live->setMuted(c.people == 4);
                CallShotRoot g(look, c.size);
                auto *page = new quorvel::CallPage(voice.get(), live);
                g.open(page);
                // Goes 100 ms past the moment for which "Connected" is shown. The settle after it
                // lets the banner leave, so the picture shows the page at rest.
                g.clock.advance(quorvel::CallWaitBuilder::justConnectedMs + 100);
                g.settle();
                quorvel::CallPeople *people = page->people();
                ASSERT_NE(people, nullptr) << "no people on the page of a live call";
                // With four or more people p1 is drawn as talking; smaller cases stay quiet.
                if (c.people >= 4)
                    people->setLevels({{"p1", 0.3}});
                // In every arrangement the headset line costs the people nothing.
                ASSERT_NE(page->headsetLine(), nullptr);
                EXPECT_EQ(page->headsetLine()->height(), 0);
                // A height of zero alone would not show a gap left by layout spacing. Equal tops
                // prove that the people start where the empty line stands.
                EXPECT_EQ(page->headsetLine()->mapTo(page, QPoint()).y(), people->mapTo(page, QPoint()).y());
                const char *content = c.people == 25 ? "long" : c.people == 1 ? "empty" : "some";
                // The suffix keeps apart two cases that share layout and count: the grid with 25
                // people is drawn at 760 by 560 and again, crowded, at 420 by 480.
                g.save(callShot(QStringLiteral("call-%1-%2%3")
                                    .arg(quorvel::CallLayout::name(c.layout))
                                    .arg(c.people)
                                    .arg(c.crowded ? QStringLiteral("-crowded") : QString()),
                                content, look));
                if (c.layout == quorvel::CallLayout::grid && c.people == 4) {
                    // The layout button's menu, hanging under it.
                    page->chooseLayout();
                    g.save(callShot(QStringLiteral("call-view-menu"), "some", look));
                    // The same call closes the menu again. Left open, it would still lie over the
                    // page when the person sheets are drawn below.
                    page->chooseLayout();
                }
                // The sheet's picture is named by count only, so the crowded grid of 25 is left
                // out; it would save "person-sheet-25" a second time.
                if (c.layout == quorvel::CallLayout::grid && (c.people == 4 || c.people == 25) && !c.crowded) {
                    // The sheet of a person with a long name, and the user's own.
                    quorvel::showPerson(page, voice.get(), live, QStringLiteral("p2"), QString::fromUtf8(kLongName));
                    g.save(callShot(QStringLiteral("person-sheet-%1").arg(c.people), "long", look));
                    // The first sheet is closed and its exit played out before the next opens, so
                    // the pictures do not show one sheet over the other.
                    stelvane::view::Navigator::of(page)->pop();
                    g.settle();
                    quorvel::showPerson(page, voice.get(), live, QStringLiteral("me"), QStringLiteral("You"));
                    g.save(callShot(QStringLiteral("person-sheet-me-%1").arg(c.people), "some", look));
                    stelvane::view::Navigator::of(page)->pop();
                    g.settle();
                }
                delete g.root;
                g.root = nullptr;
            }
        // Left only after the last look, and waited for, so that the second pass joins with no
        // call still open.
        waitFor(voice->leave(), 10000);
    }
}

// The panel's default tile: one column for one video, else as many of
// 240 as fit, 2 to 4, at 4 : 3 and never over 0.7 of the screen's height.
TEST(CallPanelTiles, DefaultSizeFollowsCountWidthAndHeight)
{
    struct Case {
        int videos;
        double width, height;
        QSizeF want;
    };
    // One video at 600 takes the full width: 600 * 3 / 4 = 450, under 0.7 * 800 = 560. At 1000 it
    // would be 750 high, so it is held to 560 and its width becomes about 746.7. Five videos at
    // 1000 make four columns of (1000 - 24) / 4 = 244 by 183. At 400 just one column of 240 fits,
    // but the least is two: (400 - 8) / 2 = 196 by 147. At 1200 there are four columns of 294 by
    // 220.5.
    const Case cases[] = {
        {1, 600, 800, {600, 450}},
        {1, 1000, 800, {560.0 * 4 / 3, 560}}, // cut by the height
        {5, 1000, 2000, {(1000.0 - 3 * 8) / 4, (1000.0 - 3 * 8) / 4 * 3 / 4}},
        {5, 400, 2000, {(400.0 - 8) / 2, (400.0 - 8) / 2 * 3 / 4}},
        {5, 1200, 2000, {(1200.0 - 3 * 8) / 4, (1200.0 - 3 * 8) / 4 * 3 / 4}},
    };
    for (const Case &c : cases) {
        // The gap comes second and the height before the width, the other way round from the Case
        // fields; all four are numbers, so a swap would still compile.
        const QSizeF got = quorvel::CallPanel::videoTile(c.videos, 8, c.height, c.width);
        // Compared with a small tolerance because a width such as 560 * 4 / 3 has no exact double.
        EXPECT_NEAR(got.width(), c.want.width(), 1e-9) << c.videos << " at " << c.width;
        EXPECT_NEAR(got.height(), c.want.height(), 1e-9) << c.videos << " at " << c.width;
    }
}

// The mute icon by the first rule that holds: everyone's mute, the user's
// own silencing, else the person's own microphone; none when heard.
TEST(CallPanelTiles, MuteIconByWhoMuted)
{
    struct Case {
        bool muted, all, mine;
        const char *icon;
    };
    // The first row sets all three flags and still wants the lock, so everyone's mute wins over
    // the user's own silencing. With only muted and mine set the speaker icon wins over the
    // microphone. An empty string stands for no icon.
    const Case cases[] = {
        {true, true, true, "lock"}, {true, true, false, "lock"}, {true, false, true, "volume-x"},
        {true, false, false, "mic-off"}, {false, false, false, ""},
    };
    for (const Case &c : cases) {
        quorvel::CallPanelPerson p;
        p.muted = c.muted;
        p.all = c.all;
        p.mine = c.mine;
        EXPECT_EQ(quorvel::callPanelMuteIcon(p), QString::fromLatin1(c.icon)) << c.muted << c.all << c.mine;
    }
}

// Whether a widget draws some pixel in about the given colour.
bool drawnIn(QWidget *w, const QColor &ink)
{
    QImage shot(w->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    w->render(&shot, {}, {}, QWidget::DrawChildren);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.alpha() > 200 && std::abs(c.red() - ink.red()) < 12 && std::abs(c.green() - ink.green()) < 12 &&
                std::abs(c.blue() - ink.blue()) < 12)
                return true;
        }
    return false;
}

// The list layout's rows through the client's root: the mute marks and
// icons, the guest mark, the link words, and a row that opens the person's
// sheet only on a secondary click.
TEST_F(CallPageGallery, ListRowsMarksLinkWordsAndTheSheet)
{
    waitFor(voice->join(hall), 30000);
    quorvel::VoiceSession *live = voice->liveCall();
    ASSERT_TRUE(live);
    const auto add = [&](const QString &id, const QString &name, bool muted, bool guest) {
        quorvel::VoiceMember m;
        m.name = name;
        m.muted = muted;
        m.guest = guest;
        live->addMember(id, m);
    };
    add(QStringLiteral("p1"), QStringLiteral("Sam"), false, false);   // silenced by the user
    add(QStringLiteral("p2"), QStringLiteral("Pat"), true, false);    // muted themselves
    add(QStringLiteral("p3"), QStringLiteral("Gus"), false, true);    // a guest
    // Silencing belongs to the user's voice service and not to the member, so p1 stays unmuted in
    // the call and still gets the "volume-x" icon and its words.
    voice->setSilenced(QStringLiteral("p1"), true);
    live->setMuted(true);
    live->media->setLink(QStringLiteral("p1"), stelvane::voice::PeerLink::failed);
    settings.set(QStringLiteral("call_layout"), QStringLiteral("list"));

    CallShotRoot g(kCallLooks[0], {420, 760});
    auto *page = new quorvel::CallPage(voice.get(), live);
    g.open(page);
    quorvel::CallPanel *panel = page->panel();
    ASSERT_NE(panel, nullptr);
    // Rows may come after the page opens. p3 is the last member added, so the test waits for that
    // row before it reads any.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return panel->rowOf(QStringLiteral("p3")) != nullptr; }, 5000));
    struct Want {
        const char *id;
        const char *line;
        QStringList icons;
    };
    // The line joins name and mark with two spaces. The user's own row reads "You", and Pat, who
    // muted themselves, gets the icon but no words.
    const Want wants[] = {
        {"me", "You", {"mic-off"}},
        {"p1", "Sam  muted for you", {"volume-x"}},
        {"p2", "Pat", {"mic-off"}},
        {"p3", "Gus  guest", {}},
    };
    for (const Want &w : wants) {
        quorvel::CallPanelRow *row = panel->rowOf(QString::fromLatin1(w.id));
        ASSERT_NE(row, nullptr) << w.id;
        EXPECT_EQ(row->nameLine(), QString::fromUtf8(w.line)) << w.id;
        EXPECT_EQ(row->icons(), w.icons) << w.id;
        for (const QString &icon : w.icons) {
            // Icon widgets are found by an object name made of "icon-" and the icon's name, so
            // renaming them in the row breaks this lookup.
            auto *drawn = row->findChild<brisomar::AppIcon *>(QStringLiteral("icon-") + icon);
            ASSERT_NE(drawn, nullptr) << w.id << " " << icon.toStdString();
            EXPECT_TRUE(drawnIn(drawn, quorvel::kit::app_colors::danger(*brisomar::BrisomarTheme::maybeOf(row))))
                << w.id << " " << icon.toStdString();
        }
    }
    // The link words: "Can't connect" in the danger colour; nothing without an entry.
    auto *failed = panel->findChild<quorvel::LinkWordsLine *>(QStringLiteral("link-words-p1"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->words(), QStringLiteral("Can't connect"));
    EXPECT_TRUE(failed->failed());
    EXPECT_TRUE(drawnIn(failed, quorvel::kit::app_colors::danger(*brisomar::BrisomarTheme::maybeOf(failed))));
    // The line exists for a person without trouble too, but has no words and is hidden, so it is
    // looked up and checked, not expected to be missing.
    auto *none = panel->findChild<quorvel::LinkWordsLine *>(QStringLiteral("link-words-p2"));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->words().isEmpty());
    EXPECT_FALSE(none->isVisible());

    // A plain click opens nothing; a secondary click opens Pat's sheet.
    stelvane::view::Navigator *nav = stelvane::view::Navigator::of(page);
    ASSERT_NE(nav, nullptr);
    // Taken as the base for the checks below, which compare with it and not with a fixed number:
    // an open sheet is one level more.
    const int depth = nav->depth();
    quorvel::CallPanelRow *pat = panel->rowOf(QStringLiteral("p2"));
    QWindow *window = pat->window()->windowHandle();
    // The clicks go to the window at this point in window coordinates, so Qt has to find the row
    // as it would for a real pointer. Sending them to the row itself would hide a widget lying
    // over it.
    const QPoint at = pat->mapTo(pat->window(), pat->rect().center());
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    g.settle();
    EXPECT_EQ(nav->depth(), depth);
    QTest::mouseClick(window, Qt::RightButton, {}, at);
    g.settle();
    EXPECT_EQ(nav->depth(), depth + 1);
    nav->pop();
    g.settle();
    // The long press is judged against the same depth, so the sheet must be gone first, or the
    // press would seem to have opened it.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return nav->depth() == depth; }, 5000));
    // A long press opens it too, before the press ends.
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    // Waiting is the hold: the button stays down until the sheet appears or 5 seconds pass, and
    // the release comes only afterwards.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return nav->depth() == depth + 1; }, 5000));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    delete g.root;
    g.root = nullptr;
    waitFor(voice->leave(), 10000);
}

// Those already in the space while the user joins: as many placeholder
// rows as are still to be reached, at most six, and their count said.
TEST_F(CallPageGallery, ListShowsThoseStillComing)
{
    for (const int present : {3, 8}) {
        QStringList ids;
        for (int i = 0; i < present; ++i)
            ids << QString(32, QLatin1Char('a' + i));
        ids << net.id();
        // Sends the carrier's own signal, as if it had just answered who is in the room, so the
        // service knows the others before the join begins.
        Q_EMIT net.carrier->looked(ids, hall.room());
        std::optional<int> rows;
        QString label;
        // Connected before the join, because the relay step is over by the time the join returns.
        // The first change seen in that step is measured and the later ones are passed over, since
        // rows is then set.
        auto watch = QObject::connect(voice.get(), &quorvel::Voice::callChanged, [&] {
            quorvel::VoiceSession *call = voice->liveCall();
            if (!call || rows || call->joinStep != quorvel::JoinStep::relay)
                return;
            settings.set(QStringLiteral("call_layout"), QStringLiteral("list"));
            // A page on the stack is enough: its rows are counted without a window, and it is gone
            // before the handler returns and the join goes on.
            quorvel::CallPage page(voice.get(), call);
            QWidget *coming = page.panel() ? page.panel()->coming() : nullptr;
            rows = coming ? int(coming->findChildren<QWidget *>(QStringLiteral("skeleton-person")).size()) : 0;
            label = coming ? coming->accessibleName() : QString();
        });
        waitFor(voice->join(hall), 30000);
        // The handler refers to variables of this round, so it must be cut off before they go out
        // of scope.
        QObject::disconnect(watch);
        const int want = std::min(present, 6);
        EXPECT_EQ(label, QString::number(want) + QStringLiteral(" people in the call")) << present;
        // No value means that the relay step was never seen. It is read as -1, so the failure
        // looks different from a page that showed 0 placeholders.
        EXPECT_EQ(rows.value_or(-1), want) << present;
        waitFor(voice->leave(), 10000);
    }
}

// The list layout's panel and the People page, with long names and with
// nobody else, in every look.
TEST_F(CallPageGallery, ListPanelAndPeoplePage)
{
    waitFor(voice->join(hall), 30000);
    quorvel::VoiceSession *live = voice->liveCall();
    ASSERT_TRUE(live);
    // Still pictures: no talking ripples, and the join behind.
    live->setMuted(true);
    // The wait notice for the call must have ended, or the first pictures would show the
    // connecting state and the later ones not.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !quorvel::CallWaitBuilder::now(*voice); }, 10000));
    for (const bool alone : {true, false}) {
        std::erase_if(live->members, [](const auto &m) { return m.first.startsWith(u"p"); });
        if (!alone)
            for (int i = 1; i < 25; ++i) {
                // Marks are spread so that some meet on one row: p2 has the long name and is a
                // guest, p6 has the long name and is muted. Every fourth person from p2 on has the
                // long name, and every third is muted.
                quorvel::VoiceMember m;
                m.name = i % 4 == 2 ? QString::fromUtf8(kLongName) : QStringLiteral("Person %1").arg(i);
                m.muted = i % 3 == 0;
                m.guest = i == 2 || i == 5;
                live->addMember(QStringLiteral("p%1").arg(i), m);
            }
        if (!alone) {
            voice->setSilenced(QStringLiteral("p1"), true);
            // One failed and one poor link, so that both kinds of link words can be seen in the
            // pictures.
            live->media->setLink(QStringLiteral("p1"), stelvane::voice::PeerLink::failed);
            live->media->setLink(QStringLiteral("p4"), stelvane::voice::PeerLink::poor);
        }
        const char *content = alone ? "empty" : "long";
        for (const CallShotLook &look : kCallLooks) {
            // Stored again because the second loop below leaves the setting on "grid" for the next
            // round.
            settings.set(QStringLiteral("call_layout"), QStringLiteral("list"));
            CallShotRoot g(look, {420, 760});
            auto *page = new quorvel::CallPage(voice.get(), live);
            g.open(page);
            ASSERT_NE(page->panel(), nullptr);
            g.save(callShot(QStringLiteral("call-panel-list"), content, look));
            delete g.root;
            g.root = nullptr;
        }
        for (const CallShotLook &look : kCallLooks) {
            // The People page, as the overflow tile's action opens it.
            settings.set(QStringLiteral("call_layout"), QStringLiteral("grid"));
            CallShotRoot g(look, {420, 760});
            auto *page = new quorvel::CallPage(voice.get(), live);
            g.open(page);
            // The page must have set this action; the test stops here if it has not, since the
            // next line calls it.
            ASSERT_TRUE(page->people()->onMore);
            page->people()->onMore();
            g.settle();
            g.save(callShot(QStringLiteral("call-panel-people"), content, look));
            delete g.root;
            g.root = nullptr;
        }
    }
    waitFor(voice->leave(), 10000);
}

// The devices the pictures list, one with a long name and one unnamed.
class GalleryDevices : public stelvane::voice::SoundDevices {
public:
    QCoro::Task<void> ready() override { co_return; }
    // Four microphones and two cameras. The one with an empty name is listed as "A device", the
    // text by which the menu tests find its row. The tags in m2's name let the pictures show
    // whether names are drawn as plain text.
    QCoro::Task<stelvane::voice::DeviceList> list() override
    {
        stelvane::voice::DeviceList out = {
            {QStringLiteral("default"), QStringLiteral("audioinput"), QStringLiteral("Default")},
            {QStringLiteral("m1"), QStringLiteral("audioinput"), QStringLiteral("Desk microphone")},
            {QStringLiteral("m2"), QStringLiteral("audioinput"),
             QStringLiteral("<b>USB Audio</b> Device Analog Stereo with a name that runs past the menu's end")},
            {QStringLiteral("m3"), QStringLiteral("audioinput"), QString()},
            {QStringLiteral("c1"), QStringLiteral("videoinput"), QStringLiteral("Integrated Camera")},
            {QStringLiteral("c2"), QStringLiteral("videoinput"), QStringLiteral("Studio camera on the long bookshelf by the window")},
        };
        co_return out;
    }
};

TEST(CallScreensGallery, DockDeviceMenuAndCameraSheet)
{
    const auto devices = std::make_shared<GalleryDevices>();
    for (const CallShotLook &look : kCallLooks) {
        CallShotRoot g(look, {560, 640});
        quorvel::SpaceGroup group;
        group.id = QStringLiteral("g1");
        group.name = QStringLiteral("Hikers");
        g.groups.push_back(group);
        g.startVoice(devices);
        // Chosen before the page is built, so both the pill and the menu show the long name as the
        // device in use.
        g.state.set(QStringLiteral("voice_input"), QStringLiteral("m2"));
        // A session built by hand, without media and never joined. It is a local declared after g,
        // so it would be destroyed before g and its window; that is why the root is deleted at the
        // end of the loop body.
        quorvel::VoiceSession session(quorvel::VoiceChannel::ofGroup(group.id, group.name), nullptr, nullptr, QStringLiteral("Ana"),
                                      64, false, std::nullopt, {});
        session.me = [] { return QStringLiteral("me-id"); };
        session.addMember(QStringLiteral("p1"), quorvel::VoiceMember{});
        session.muted = true;
        auto *page = new quorvel::CallPage(g.voice.get(), &session);
        g.open(page);
        auto *dock = page->findChild<quorvel::CallDock *>();
        ASSERT_NE(dock, nullptr);
        g.save(callShot(QStringLiteral("dock-pills"), "some", look));
        quorvel::DevicePill *pill = dock->pill(QStringLiteral("call-mic"));
        ASSERT_NE(pill, nullptr);
        pill->openMenu();
        g.settle();
        // The menu's glass (shadow, fill, outline) is drawn under the client's
        // root: hiding it changes the picture.
        auto *chrome = pill->menu()->layer()->entry() ? pill->menu()->layer()->entry()->chrome() : nullptr;
        ASSERT_NE(chrome, nullptr) << look.name;
        // Taken with render and not draw, so no time passes between the two pictures and the
        // hidden chrome is the only thing that can make them differ.
        const QImage withGlass = g.render();
        chrome->hide();
        const QImage without = g.render();
        // Shown again before the menu is saved, or the gallery picture would lack its glass.
        chrome->show();
        EXPECT_NE(withGlass, without) << "the menu draws no glass in " << look.name;
        g.save(callShot(QStringLiteral("dock-mic-menu"), "long", look));
        // Closed and settled so that the camera sheet is drawn over the plain page and not
        // together with the menu.
        pill->menu()->setOpen(false);
        g.settle();
        quorvel::showCameraChoices(page, g.voice.get());
        g.settle();
        g.save(callShot(QStringLiteral("camera-sheet"), "long", look));
        // The page points to the session on this stack, so the window goes first. If only the
        // destructor of g closed it, the session would already be gone.
        delete g.root;
        g.root = nullptr;
    }
}

// The dock's microphone menu, opened by a click on the pill's chooser: every
// row starts at the reading start (its icon first, its name beside it), the
// section label too, in both directions; a touch on a row is felt.
TEST(CallDockMenu, RowsStartAtTheReadingStartAndATouchIsFelt)
{
    const auto devices = std::make_shared<GalleryDevices>();
    for (const bool rtl : {false, true}) {
        const CallShotLook look{rtl ? "rtl" : "ltr", "light", 1, 100, rtl};
        CallShotRoot g(look, {560, 640});
        quorvel::SpaceGroup group;
        group.id = QStringLiteral("g1");
        group.name = QStringLiteral("Hikers");
        g.groups.push_back(group);
        g.startVoice(devices);
        quorvel::VoiceSession session(quorvel::VoiceChannel::ofGroup(group.id, group.name), nullptr, nullptr,
                                      QStringLiteral("Ana"), 64, false, std::nullopt, {});
        session.me = [] { return QStringLiteral("me-id"); };
        session.addMember(QStringLiteral("p1"), quorvel::VoiceMember{});
        auto *page = new quorvel::CallPage(g.voice.get(), &session);
        g.open(page);
        auto *dock = page->findChild<quorvel::CallDock *>();
        ASSERT_NE(dock, nullptr);
        quorvel::DevicePill *pill = dock->pill(QStringLiteral("call-mic"));
        ASSERT_NE(pill, nullptr);
        QTest::mouseClick(pill->chooser(), Qt::LeftButton);
        g.settle();
        QWidget *panel = pill->menu()->panel();
        ASSERT_NE(panel, nullptr) << look.name;
        // The device list comes from a coroutine, so the rows may appear after the menu opens.
        // Four rows are enough to cover the four microphones.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return panel->findChildren<brisomar::BrisomarMenuRow *>().size() >= 4; }));
        g.settle();
        // The first listing's label and rule went with it: one of each shows.
        auto shown = [&](auto *sample) {
            int n = 0;
            for (auto *w : panel->findChildren<std::remove_pointer_t<decltype(sample)> *>())
                n += w->isVisibleTo(panel) ? 1 : 0;
            return n;
        };
        EXPECT_EQ(shown(static_cast<brisomar::BrisomarMenuLabel *>(nullptr)), 1) << look.name;
        EXPECT_EQ(shown(static_cast<brisomar::BrisomarMenuSeparator *>(nullptr)), 1) << look.name;
        // Where a part's ink lies across it: from its start and from its end.
        auto inkFromEnds = [&](QWidget *w) {
            QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
            int first = img.width(), last = -1;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qAlpha(img.pixel(x, y)) > 96) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            const int fromLeft = first, fromRight = img.width() - 1 - last;
            return rtl ? std::pair{fromRight, fromLeft} : std::pair{fromLeft, fromRight};
        };
        // The row of the unnamed device is measured because its text is short. A long name would
        // fill the row, and its ink would say nothing about the side it starts from.
        brisomar::BrisomarMenuRow *shortRow = nullptr;
        for (auto *r : panel->findChildren<brisomar::BrisomarMenuRow *>())
            if (r->entry().text == QStringLiteral("A device"))
                shortRow = r;
        ASSERT_NE(shortRow, nullptr) << look.name;
        // A focused row may paint a highlight over its whole width, which would count as ink and
        // spoil the measure.
        ASSERT_FALSE(shortRow->hasFocus());
        auto *label = panel->findChild<brisomar::BrisomarMenuLabel *>();
        ASSERT_NE(label, nullptr);
        for (QWidget *part : {static_cast<QWidget *>(shortRow), static_cast<QWidget *>(label)}) {
            const auto [fromStart, fromEnd] = inkFromEnds(part);
            // The ink must begin within 24 pixels of the start and leave over a third of the part
            // free at the end. Text centred in the row or set to the wrong side breaks the first
            // rule.
            EXPECT_LT(fromStart, 24) << look.name << ": the ink begins " << fromStart << " from the start";
            EXPECT_GT(fromEnd, part->width() / 3) << look.name << ": the ink ends " << fromEnd << " from the end";
        }

        // Static, so the touch device is registered once and both rounds share it.
        static QPointingDevice *finger = QTest::createTouchDevice();
        QWidget *window = shortRow->window();
        const QPoint at = shortRow->mapTo(window, shortRow->rect().center());
        // Clears what opening the menu may have left, so that a recorded tap can only come from
        // the touch below.
        brisomar::hapticRecorder().clear();
        // The sequence sends its events when the temporary object is destroyed at the end of the
        // statement, so press and release in two statements arrive as two separate events.
        QTest::touchEvent(window, finger).press(0, at, window);
        QTest::touchEvent(window, finger).release(0, at, window);
        g.settle();
        const auto &felt = brisomar::hapticRecorder().played();
        EXPECT_TRUE(std::any_of(felt.begin(), felt.end(), [](const brisomar::HapticRecorder::Played &p) {
            return p.signal == brisomar::HapticSignal::lightImpact;
        })) << look.name << ": the row gave no tap";
        delete g.root;
        g.root = nullptr;
    }
}

// Through the client's root: the dock's microphone menu, opened by a click,
// ends the chosen device's row in the drawn check, where the other rows keep
// its room empty; the pill's action part is felt on a touch.
TEST(CallDockMenu, TheChosenDeviceEndsInTheDrawnCheckAndTheActionIsFelt)
{
    const auto devices = std::make_shared<GalleryDevices>();
    for (const bool rtl : {false, true}) {
        const CallShotLook look{rtl ? "rtl" : "ltr", "light", 1, 100, rtl};
        CallShotRoot g(look, {560, 640});
        quorvel::SpaceGroup group;
        group.id = QStringLiteral("g1");
        group.name = QStringLiteral("Hikers");
        g.groups.push_back(group);
        g.startVoice(devices);
        // "m1" is the id of "Desk microphone", whose row must therefore carry the check.
        g.state.set(QStringLiteral("voice_input"), QStringLiteral("m1"));
        quorvel::VoiceSession session(quorvel::VoiceChannel::ofGroup(group.id, group.name), nullptr, nullptr,
                                      QStringLiteral("Ana"), 64, false, std::nullopt, {});
        session.me = [] { return QStringLiteral("me-id"); };
        session.addMember(QStringLiteral("p1"), quorvel::VoiceMember{});
        auto *page = new quorvel::CallPage(g.voice.get(), &session);
        g.open(page);
        auto *dock = page->findChild<quorvel::CallDock *>();
        ASSERT_NE(dock, nullptr);
        quorvel::DevicePill *pill = dock->pill(QStringLiteral("call-mic"));
        ASSERT_NE(pill, nullptr);

        // A touch on the action part is felt (it carries the light mark the
        // window's touch handling plays; a real press would mute this
        // session, which has no media).
        const brisomar::HapticMark felt = brisomar::hapticMarkAt(pill->action());
        EXPECT_TRUE(felt.found) << look.name;
        EXPECT_EQ(felt.kind, std::optional(brisomar::HapticKind::light)) << look.name;

        QTest::mouseClick(pill->chooser(), Qt::LeftButton);
        g.settle();
        QWidget *panel = pill->menu()->panel();
        ASSERT_NE(panel, nullptr) << look.name;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return panel->findChildren<brisomar::BrisomarMenuRow *>().size() >= 4; }));
        g.settle();
        brisomar::BrisomarMenuRow *chosen = nullptr, *other = nullptr;
        for (auto *r : panel->findChildren<brisomar::BrisomarMenuRow *>()) {
            if (r->entry().text == QStringLiteral("Desk microphone"))
                chosen = r;
            if (r->entry().text == QStringLiteral("A device"))
                other = r;
        }
        ASSERT_TRUE(chosen && other) << look.name;
        // The check must be an icon of the entry. The next line makes sure that the trailing text
        // is empty, so a check typed as a character does not pass.
        EXPECT_EQ(chosen->entry().trailingIcon, std::optional(stelvane::icons::lucide::check)) << look.name;
        EXPECT_TRUE(chosen->entry().trailing.isEmpty()) << look.name << ": a typed mark";
        EXPECT_FALSE(other->entry().trailingIcon.has_value()) << look.name;
        // Ink in the end's slot of the chosen row only.
        auto inkAtEnd = [&](QWidget *row) {
            const QImage img = row->grab().toImage();
            // Taken near the top edge in the middle, above the text, so the comparison works for a
            // highlighted row as well as a plain one.
            const QColor ground = img.pixelColor(img.width() / 2, 1);
            const int slot = 40; // the end's slot and its inset, at most
            int inked = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 4; x < slot; ++x) {
                    const QColor c = img.pixelColor(rtl ? x : img.width() - 1 - x, y);
                    if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                            std::abs(c.blue() - ground.blue()) > 60)
                        ++inked;
                }
            return inked;
        };
        EXPECT_GT(inkAtEnd(chosen), 0) << look.name << ": no check drawn";
        EXPECT_EQ(inkAtEnd(other), 0) << look.name << ": the kept room is not empty";
        delete g.root;
        g.root = nullptr;
    }
}

// The same devices, with a microphone that will not open.
class BrokenMicGalleryDevices : public GalleryDevices {
public:
    // The throw ends the coroutine at once, and the error reaches whoever awaits the task. The
    // co_return is never run, but it makes this function a coroutine; without it the error would
    // be thrown at the call itself.
    QCoro::Task<stelvane::voice::gst::StreamRef> open(QVariantMap) override
    {
        throw stelvane::voice::gst::MediaError(QStringLiteral("The microphone is busy."));
        co_return stelvane::voice::gst::StreamRef();
    }
};

// Draws three states in each look: nothing stored, stored choices including a microphone no longer
// listed, and a microphone test that fails. The service gets the working devices in all three;
// only the test's own media uses the broken ones.
TEST(CallScreensGallery, VoicePaneAndItsTest)
{
    const auto devices = std::make_shared<GalleryDevices>();
    const auto broken = std::make_shared<BrokenMicGalleryDevices>();
    for (const CallShotLook &look : kCallLooks)
        for (const char *content : {"empty", "long", "broken"}) {
            const bool stored = std::string_view(content) == "long";
            // The whole pane, as it scrolls in the window: taller at large text.
            CallShotRoot g(look, {560, look.textPercent > 100 ? 2600 : 1900});
            g.startVoice(devices);
            if (stored) {
                // A microphone gone since, a boosted output and music mode.
                g.state.set(QStringLiteral("voice_input"), QStringLiteral("gone"));
                g.state.set(QStringLiteral("voice_input_name"), QStringLiteral("Conference Room Speakerphone (Bluetooth)"));
                // Above 100, so the output slider is drawn in its boosted range.
                g.state.set(QStringLiteral("voice_out_volume"), QStringLiteral("150"));
                g.state.setFlag(QStringLiteral("voice_music"), true);
            }
            quorvel::VoicePaneServices s;
            s.voice = g.voice.get();
            s.state = &g.state;
            if (std::string_view(content) == "broken")
                s.testMedia = [broken](stelvane::voice::VoiceSettings settings) {
                    return std::make_shared<stelvane::voice::RtcMedia>(broken, settings, stelvane::voice::RtcMedia::RelayHook{},
                                                                       nullptr, true);
                };
            auto *holder = new QWidget;
            auto *column = new QVBoxLayout(holder);
            column->setContentsMargins(16, 16, 16, 16);
            auto *pane = new quorvel::VoicePane(s);
            column->addWidget(pane);
            column->addStretch(1);
            // In the scroll area a settings section gives its pane.
            auto *scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            // Lets the holder follow the viewport's width, so the pane wraps to the window and
            // does not keep its own preferred width.
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Viewport and holder paint no ground, so the client's own background shows behind the
            // pane in both themes.
            scroll->viewport()->setAutoFillBackground(false);
            holder->setAutoFillBackground(false);
            scroll->setWidget(holder);
            g.open(scroll);
            if (s.testMedia) {
                // The start is waited for and the error checked before the picture is taken, so
                // that "broken" cannot be saved as an ordinary pane.
                stelvane::testing::waitFor(pane->audioTest()->start(), 20000);
                ASSERT_TRUE(pane->audioTest()->error().has_value());
            }
            g.save(callShot(QStringLiteral("voice-pane"), content, look));
        }
}

QByteArray galleryScreenPicture(QColor ground, const QString &words)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 320, 18), ground.darker(140));
    p.fillRect(QRect(20, 40, 180, 12), Qt::white);
    p.fillRect(QRect(20, 64, 240, 8), ground.lighter(150));
    p.fillRect(QRect(20, 80, 210, 8), ground.lighter(150));
    p.setPen(Qt::white);
    p.drawText(QRect(20, 120, 280, 40), words);
    // The painter must be done with the image before it is written out below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Draws the sheet with four sources and with none. The last source has bytes that are no image, so
// the "long" picture also shows a choice without a preview.
TEST(CallScreensGallery, ShareSheet)
{
    const stelvane::voice::ScreenSources sources = {
        {QStringLiteral("screen:0"), QStringLiteral("Screen"), false, galleryScreenPicture(QColor(0x2d, 0x5b, 0x8a), "Desktop")},
        {QStringLiteral("41"), QStringLiteral("<b>Quarterly plan</b> — Notes and figures for the northern allotments committee"), true,
         galleryScreenPicture(QColor(0x3c, 0x6e, 0x47), "Notes")},
        {QStringLiteral("42"), QStringLiteral("Terminal"), true, galleryScreenPicture(QColor(0x22, 0x22, 0x22), "$ make")},
        {QStringLiteral("43"), QStringLiteral("Window"), true, QByteArray("broken")},
    };
    for (const CallShotLook &look : kCallLooks)
        for (const char *content : {"long", "empty"}) {
            CallShotRoot g(look, {560, 760});
            g.startVoice();
            auto *page = new QWidget;
            g.open(page);
            const bool some = QByteArray(content) == "long";
            quorvel::ScreenListing listing;
            listing.list = [some, sources]() -> QCoro::Task<stelvane::voice::ScreenSources> {
                co_return some ? sources : stelvane::voice::ScreenSources{};
            };
            auto *ready = new quorvel::SoundReadiness(page);
            // Settled at once, so the sheet does not wait for the answer on sound.
            ready->settle(true);
            auto *sound = new quorvel::ShareSound(true, page);
            // Kept but not awaited: nobody picks a screen in this test, so the wait would not end
            // while the sheet is being drawn.
            auto picking = quorvel::pickScreen(page, listing, ready, sound);
            Q_UNUSED(picking);
            // With no sources the sheet has two states worth a picture: still looking, taken here,
            // and found nothing, taken after the waits below.
            if (!some) {
                g.settle();
                g.save(callShot(QStringLiteral("share-sheet-looking"), content, look));
            }
            // Four looks half a second apart settle an empty answer.
            for (int i = 0; i < 5 && !some; ++i)
                QTest::qWait(520);
            g.settle();
            g.save(callShot(QStringLiteral("share-sheet"), content, look));
            stelvane::view::Navigator::of(page)->pop();
            g.settle();
            delete g.root;
            g.root = nullptr;
        }
}

TEST(CallScreensGallery, ScreenStage)
{
    const stelvane::testing::ShotException blackStage(stelvane::testing::ShotRule::turnIgnored,
        "by design: the stage stands on black with white tools under every look, so turning the app dark and back leaves it as it was", 2);
    struct Case {
        const char *what;
        const char *content;
        QString name;
        bool screen;
        bool pinned;
    };
    // Shows another person's screen, another person's camera and the user's own screen. Pinned and
    // unpinned both occur, and the long name comes with the unpinned one.
    const Case cases[] = {
        {"stage-waiting-screen", "long", QString::fromUtf8(kLongName), true, false},
        {"stage-waiting-camera", "some", QStringLiteral("Bo"), false, true},
        {"stage-own-screen", "empty", QStringLiteral("You"), true, true},
    };
    for (const CallShotLook &look : kCallLooks)
        for (const Case &c : cases) {
            CallShotRoot g(look, {760, 480});
            g.startVoice();
            quorvel::StageInputs in;
            in.name = c.name;
            in.screen = c.screen;
            in.pinned = c.pinned;
            // The id is left unset for the user's own picture, which the cases mark by the name
            // "You".
            if (c.name != u"You")
                in.who = QStringLiteral("p1");
            g.open(new quorvel::ScreenStage(in));
            g.save(callShot(QString::fromLatin1(c.what), c.content, look));
            delete g.root;
            g.root = nullptr;
        }
}

// With another person sharing, the stage comes up by itself and is saved, then left to show the
// banner that offers it. With the user sharing there is no stage step, and the banner is saved at
// once.
TEST(CallScreensGallery, StagedCallAndBanner)
{
    const stelvane::testing::ShotException blackStage(stelvane::testing::ShotRule::turnIgnored,
        "by design: the stage stands on black with white tools under every look, so turning the app dark and back leaves it as it was", 2);
    for (const CallShotLook &look : kCallLooks)
        for (const bool mine : {false, true}) {
            CallShotRoot g(look, {560, 640});
            quorvel::SpaceGroup group;
            group.id = QStringLiteral("g1");
            group.name = QStringLiteral("Hikers");
            g.groups.push_back(group);
            g.startVoice();
            // Declared after g, so it would be destroyed first; the root with its page is deleted
            // at the end of the body for that reason.
            quorvel::VoiceSession session(quorvel::VoiceChannel::ofGroup(group.id, group.name), nullptr, nullptr, QStringLiteral("Ana"),
                                          64, false, std::nullopt, {});
            session.me = [] { return QStringLiteral("me-id"); };
            quorvel::VoiceMember sharer;
            sharer.name = QString::fromUtf8(kLongName);
            sharer.video = true;
            // Just one side shares in each round: p1 here, or the user through session.screen
            // below.
            sharer.screen = !mine;
            session.addMember(QStringLiteral("p1"), sharer);
            session.addMember(QStringLiteral("p2"), quorvel::VoiceMember{});
            session.screen = mine;
            auto *staged = new quorvel::StagedCall(g.voice.get(), &session, new quorvel::CallPage(g.voice.get(), &session));
            g.open(staged);
            if (!mine) {
                g.save(callShot(QStringLiteral("staged-sharer"), "long", look));
                ASSERT_NE(staged->stage(), nullptr);
                staged->stage()->back();
                g.settle();
            }
            g.save(callShot(mine ? QStringLiteral("banner-mine") : QStringLiteral("banner-view"), "long", look));
            delete g.root;
            g.root = nullptr;
        }
}

// Uses one window for both states: it is saved empty, then the note and three captions are added
// to the open page and it is saved again under "long".
TEST(CallScreensGallery, MovedNoteAndCaptions)
{
    const stelvane::testing::ShotException subjectUnseen(stelvane::testing::ShotRule::subjectUnseen,
        "the empty state draws nothing on purpose; its picture shows just that", 8);
    const stelvane::testing::ShotException noWords(stelvane::testing::ShotRule::textSizeIgnored,
        "without the note and with no captions the page holds no words", 3, "moved-captions-empty");
    for (const CallShotLook &look : kCallLooks) {
        CallShotRoot g(look, {560, 480});
        g.startVoice();
        // A local of the loop body that the panel points to, so the root is deleted before the
        // body ends.
        quorvel::CallCaptions captions;
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->addStretch(1);
        auto *panel = new quorvel::CaptionsPanel(&captions, g.voice.get());
        column->addWidget(panel);
        g.open(new quorvel::CallMovedNote(&g.voice->movedAway(), page));
        g.save(callShot(QStringLiteral("moved-captions"), "empty", look));
        g.voice->movedAway().moved(quorvel::VoiceChannel::ofGroup(QStringLiteral("g1"), QStringLiteral("Hikers")));
        captions._put(QStringLiteral("me"), QStringLiteral("Can everyone see the plan for the northern allotments now?"), true, true);
        captions._put(QStringLiteral("p1"),
                      QStringLiteral("<b>Yes</b>, and the second page too, though the figures at the bottom are cut off on my side of the call"),
                      true);
        // Half a sentence with the flag off, beside two full ones with it on, so the picture shows
        // both kinds of line.
        captions._put(QStringLiteral("p2"), QStringLiteral("wait I think"), false);
        g.save(callShot(QStringLiteral("moved-captions"), "long", look));
        delete g.root;
        g.root = nullptr;
    }
}

// A renderer with one drawn picture: a test card of the given shape.
class CardRenderer : public stelvane::voice::VideoRenderer {
public:
    CardRenderer(QSize size, QString words, QObject *parent) : VideoRenderer(parent), _size(size), _words(std::move(words)) {}
    QCoro::Task<void> initialize() override
    {
        // Gives the picture's size before any frame is drawn, so a tile can take its shape from
        // it.
        setValue({_size.width(), _size.height(), 0});
        co_return;
    }
    // Ignores the stream and only announces a frame. The tests can therefore pass streams with
    // nothing in them and still get a picture.
    void setSource(stelvane::voice::gst::StreamRef) override { Q_EMIT frameReady(); }
    QCoro::Task<void> dispose() override { co_return; }
    // Draws the card anew at each call. The gradient covers the whole image, whose pixels are
    // undefined at first. Text and bar follow the size: at 1280 by 720 the text is 90 pixels high
    // and the red bar 106 wide, at 640 by 480 they are 60 and 53.
    QImage frame() const override
    {
        QImage card(_size, QImage::Format_RGB32);
        QPainter p(&card);
        QLinearGradient g(0, 0, _size.width(), _size.height());
        g.setColorAt(0, QColor(0x2c, 0x5f, 0x8a));
        g.setColorAt(1, QColor(0xd9, 0x8a, 0x3a));
        p.fillRect(card.rect(), g);
        p.setPen(Qt::white);
        QFont f;
        f.setPixelSize(_size.height() / 8);
        p.setFont(f);
        p.drawText(card.rect(), Qt::AlignCenter, _words);
        // The left edge marked, to see mirroring.
        p.fillRect(QRect(0, 0, _size.width() / 12, _size.height()), QColor(0xe5, 0x48, 0x4d));
        return card;
    }

private:
    QSize _size;
    QString _words;
};

// Builds the report another of the user's devices would send about its call and feeds it straight
// to the remote call, with no network. The three marks are added only when set, so a plain report
// leaves them out and does not send zeros.
void remoteReport(quorvel::RemoteCall *remote, const char *device, const QString &name, const QString &space, bool muted, bool locked,
                  int volume, bool deafened = false)
{
    const auto channel = quorvel::VoiceChannel::make(space, quorvel::SpaceKind(quorvel::SpaceKind::Voice), {});
    stelvane::Json body{{"t", "rcs"}, {"d", device}, {"n", name.toStdString()}, {"c", quorvel::remoteChannelJson(channel)}, {"o", volume}};
    if (muted)
        body["m"] = 1;
    if (locked)
        body["l"] = 1;
    if (deafened)
        body["f"] = 1;
    remote->received(body, true);
}

// Sends one report to an open page and saves the pill, then the panel. The full report has long
// names, all marks and a volume of 140; the other has no device name, no marks and a volume of
// 100.
TEST(CallScreensGallery, RemoteCallPillAndPanel)
{
    for (const CallShotLook &look : kCallLooks)
        for (const bool full : {true, false}) {
            CallShotRoot g(look, {460, 720});
            // Must be set before open, because the pill belongs to the call notes that the root
            // adds only with the voice service.
            g.withVoice = true;
            g.startVoice();
            quorvel::VoiceScreenServices vs;
            vs.voice = g.voice.get();
            g.open(new quorvel::VoiceScreen(vs));
            quorvel::RemoteCall *remote = g.voice->remote();
            if (full)
                remoteReport(remote, "dev-linux", QStringLiteral("Linux PC"),
                             QStringLiteral("<b>Band</b> practice of the Thursday Evening Hill Walkers and Friends"), true, true, 140, true);
            else
                remoteReport(remote, "dev-odd", QString(), QStringLiteral("Lounge"), false, false, 100);
            const char *content = full ? "long" : "empty";
            g.save(callShot(QStringLiteral("remote-pill"), content, look));
            if (full) {
                // Shows the moved note together with the pill, to see how the two share the room.
                // It is dismissed afterwards so that it is not in the panel's picture.
                g.voice->movedAway().moved(quorvel::VoiceChannel::ofGroup(QStringLiteral("g1"), QStringLiteral("Hikers")));
                g.save(callShot(QStringLiteral("remote-pill-moved"), content, look));
                g.voice->movedAway().dismiss();
            }
            quorvel::showRemoteCallPanel(g.root->navigator(), remote);
            g.save(callShot(QStringLiteral("remote-panel"), content, look));
            delete g.root;
            g.root = nullptr;
        }
}

// Puts a picture straight into the floating frame or the picture-in-picture window, with no call
// running. The first letters of the case's name decide which of the two is used.
TEST(CallScreensGallery, FloatingPictureAndPip)
{
    const stelvane::testing::ShotException subjectUnseen(stelvane::testing::ShotRule::subjectUnseen,
        "the empty state draws nothing on purpose; its picture shows just that", 4);
    const stelvane::testing::ShotException videoAlone(stelvane::testing::ShotRule::textSizeIgnored,
        "the picture-in-picture window is the video alone, with no words", 3, "calls-pip-");
    struct Case {
        const char *what;
        const char *content;
        bool screen, me, muted;
        QString name;
    };
    const Case cases[] = {
        {"float-camera", "long", false, false, true, QString::fromUtf8(kLongName)},
        {"float-own-camera", "some", false, true, false, QStringLiteral("Ana")},
        {"pip-screen", "long", true, false, false, QStringLiteral("Bo")},
        {"pip-own-camera", "some", false, true, false, QStringLiteral("Ana")},
        {"pip-nothing", "empty", false, false, false, QString()},
    };
    for (const CallShotLook &look : kCallLooks)
        for (const Case &c : cases) {
            CallShotRoot g(look, {560, 480});
            g.withVoice = true;
            const bool screen = c.screen;
            // Holds only a copied flag, so it does not depend on the loop's variables. A shared
            // screen gets a 16 : 9 card and a camera a 4 : 3 one, so the frame is tried with both
            // shapes.
            g.makeRenderer = [screen](QObject *parent) -> stelvane::voice::VideoRenderer * {
                return screen ? new CardRenderer({1280, 720}, QStringLiteral("Shared screen"), parent)
                              : new CardRenderer({640, 480}, QStringLiteral("Camera"), parent);
            };
            g.startVoice();
            quorvel::VoiceScreenServices vs;
            vs.voice = g.voice.get();
            g.open(new quorvel::VoiceScreen(vs));
            std::optional<quorvel::CallPictures::Picture> picture;
            // A case with an empty name passes no picture at all, which is how the empty window is
            // drawn.
            if (!c.name.isEmpty()) {
                quorvel::CallPictures::Picture p;
                p.id = c.me ? QStringLiteral("me") : QStringLiteral("p1");
                p.name = c.name;
                p.stream = std::make_shared<stelvane::voice::gst::MediaStream>();
                p.stream->id = QStringLiteral("s-") + p.id;
                p.isScreen = c.screen;
                p.isMe = c.me;
                p.muted = c.muted;
                picture = p;
            }
            const bool pip = QByteArray(c.what).startsWith("pip");
            if (pip) {
                // Switched on before the widget is looked for, so the window is already in its
                // picture-in-picture state when the picture is presented.
                g.pip.setActive(true);
                auto *shown = g.root->findChild<quorvel::PipPicture *>();
                ASSERT_NE(shown, nullptr);
                shown->present(picture);
            } else {
                auto *floating = g.root->findChild<quorvel::FloatingCallPicture *>();
                ASSERT_NE(floating, nullptr);
                floating->present(picture);
            }
            g.save(callShot(QString::fromLatin1(c.what), c.content, look));
            delete g.root;
            g.root = nullptr;
        }
}

// Puts four kinds of tile in one grid: the user with a camera, a muted person with the long name,
// a talking one, and one without a camera whose name holds markup.
TEST(CallScreensGallery, VideoTiles)
{
    for (const CallShotLook &look : kCallLooks) {
        CallShotRoot g(look, {560, 480});
        g.holdTurns = true; // a talking tile's rings run on the clock
        g.makeRenderer = [](QObject *parent) -> stelvane::voice::VideoRenderer * {
            return new CardRenderer({640, 480}, QStringLiteral("Camera"), parent);
        };
        g.startVoice();
        quorvel::SpaceCall call;
        call.channel = quorvel::VoiceChannel::ofGroup(QStringLiteral("g1"), QStringLiteral("Hikers"));
        const QString names[] = {QStringLiteral("You"), QString::fromUtf8(kLongName), QStringLiteral("Bo"), QStringLiteral("<i>Cy</i>")};
        for (int i = 0; i < 4; ++i) {
            quorvel::SpacePerson p;
            p.id = i == 0 ? QStringLiteral("me") : QStringLiteral("p%1").arg(i);
            p.name = names[i];
            p.isMe = i == 0;
            p.muted = i == 1;
            p.video = i != 3;
            // Only people with video get a stream. It has an id and no frames; the renderer above
            // draws the card in its place.
            if (p.video) {
                p.stream = std::make_shared<stelvane::voice::gst::MediaStream>();
                p.stream->id = QStringLiteral("s-") + p.id;
            }
            call.people.push_back(p);
        }
        call.levels.insert(QStringLiteral("p2"), 0.4);
        // The lambda keeps its own copy of the call, taken after the levels were added, so the
        // source and setCall agree on what is shown.
        auto *people = new quorvel::CallPeople([call] { return std::optional<quorvel::SpaceCall>(call); }, quorvel::CallLayout::grid);
        people->setCall(call);
        people->setLevels(call.levels);
        g.open(people);
        g.save(callShot(QStringLiteral("video-tiles"), "long", look));
        delete g.root;
        g.root = nullptr;
    }
}

// With the camera on, the list shows the user's own tile first: mirrored,
// offering another camera, one column as wide as the panel.
TEST_F(CallPageGallery, ListShowsTheOwnCameraTile)
{
    waitFor(voice->join(hall), 30000);
    quorvel::VoiceSession *live = voice->liveCall();
    ASSERT_TRUE(live);
    live->setMuted(true);
    waitFor(live->setVideo(true), 10000);
    // The call must hold a camera stream now; without one the wait for a tile below could not
    // succeed.
    ASSERT_TRUE(live->media->camStream());
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !quorvel::CallWaitBuilder::now(*voice); }, 10000));
    settings.set(QStringLiteral("call_layout"), QStringLiteral("list"));
    for (const CallShotLook &look : kCallLooks) {
        CallShotRoot g(look, {420, 760});
        // A still picture in place of the moving test camera.
        g.makeRenderer = [](QObject *parent) -> stelvane::voice::VideoRenderer * {
            return new CardRenderer({640, 480}, QStringLiteral("Camera"), parent);
        };
        auto *page = new quorvel::CallPage(voice.get(), live);
        g.open(page);
        quorvel::CallPanel *panel = page->panel();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return panel->tiles().size() == 1; }, 5000));
        quorvel::CallPanelTile *tile = panel->tiles().front();
        EXPECT_TRUE(tile->shown().mirror);
        EXPECT_FALSE(tile->shown().screen);
        EXPECT_EQ(tile->shown().label, QStringLiteral("You"));
        auto *tools = panel->findChild<quorvel::TileTools *>(QStringLiteral("video-me"));
        ASSERT_NE(tools, nullptr);
        ASSERT_EQ(tools->buttons().size(), 1);
        EXPECT_EQ(tools->buttons().front()->accessibleName(), QStringLiteral("Change camera"));
        // One video: as wide as the panel, at 4 : 3.
        EXPECT_NEAR(tools->width(), panel->width(), 1);
        EXPECT_NEAR(tools->height(), panel->width() * 3.0 / 4, 1);
        // The order counts: the camera icon comes before the muted microphone.
        EXPECT_EQ(panel->rowOf(QStringLiteral("me"))->icons(), (QStringList{"video", "mic-off"}));
        g.save(callShot(QStringLiteral("call-panel-list-camera"), "some", look));
        delete g.root;
        g.root = nullptr;
    }
    waitFor(voice->leave(), 10000);
}

// The call area while the user is alone, while someone joins, and with a
// guest carrying a tag.
TEST(CallScreensGallery, CallPeopleAloneAndJoining)
{
    for (const CallShotLook &look : kCallLooks)
        for (const char *what : {"alone", "joining", "guest"}) {
            CallShotRoot g(look, {420, 560});
            g.startVoice();
            quorvel::SpaceCall call;
            call.channel = quorvel::VoiceChannel::ofGroup(QStringLiteral("g1"), QStringLiteral("Hikers"));
            quorvel::SpacePerson me;
            me.id = QStringLiteral("me");
            me.name = QStringLiteral("You");
            me.isMe = true;
            call.people.push_back(me);
            // Does nothing when called, but its being set gives the call area an invitation to
            // offer.
            call.invite = [](QWidget *) {};
            // what is a plain char pointer, so one side is made a string_view; comparing two
            // pointers would compare addresses and not the words.
            if (what == std::string_view("joining"))
                call.coming = 2;
            if (what == std::string_view("guest"))
                for (int i = 1; i < 3; ++i) {
                    quorvel::SpacePerson p;
                    p.id = QStringLiteral("p%1").arg(i);
                    p.name = i == 1 ? QString::fromUtf8(kLongName) : QStringLiteral("Bo");
                    p.guest = true;
                    if (i == 2)
                        p.tag = QStringLiteral("Host of the Tuesday quiz");
                    call.people.push_back(p);
                }
            auto *people = new quorvel::CallPeople([call] { return std::optional<quorvel::SpaceCall>(call); }, quorvel::CallLayout::grid);
            people->setCall(call);
            g.open(people);
            g.save(callShot(QStringLiteral("people-%1").arg(QString::fromLatin1(what)), what == std::string_view("guest") ? "long" : "some", look));
            delete g.root;
            g.root = nullptr;
        }
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// Moves the window on by a given time, in steps of 10 ms with frame and events after each, so a
// test can stop in the middle of an animation, which settle with its 480 ms would run past. Time
// is rounded up to whole steps: 85 gives 90, and zero or less does nothing.
void stepCallShot(CallShotRoot &g, int ms)
{
    for (int done = 0; done < ms; done += 10) {
        g.clock.advance(10);
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
}

// Through the client's root: the pill opens the remote control, whose big
// mute button shrinks while held and turns from green to red over 160 ms.
TEST(CallScreensGallery, TheRemoteControlsMuteEasesThroughTheRoot)
{
    CallShotRoot g(kCallLooks[0], {460, 720});
    g.withVoice = true;
    g.startVoice();
    quorvel::VoiceScreenServices vs;
    vs.voice = g.voice.get();
    g.open(new quorvel::VoiceScreen(vs));
    remoteReport(g.voice->remote(), "dev-linux", QStringLiteral("Linux PC"), QStringLiteral("Lounge"), false, false, 100);
    g.settle();
    auto *note = g.root->findChild<quorvel::RemoteCallNote *>();
    ASSERT_NE(note, nullptr);
    ASSERT_NE(note->pill(), nullptr);
    QWidget *open = note->pill()->open();
    QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
    quorvel::RemoteCallPanel *panel = nullptr;
    // Gives the panel up to 100 steps of 10 ms, one second of fake time, to appear, and takes only
    // a visible one. The loop ends at the first found, and the settle below lets its entrance
    // finish before anything is measured.
    for (int i = 0; i < 100 && !panel; ++i) {
        stepCallShot(g, 10);
        for (auto *p : g.root->findChildren<quorvel::RemoteCallPanel *>())
            if (p->isVisible())
                panel = p;
    }
    ASSERT_NE(panel, nullptr) << "the pill opened no remote control";
    g.settle();
    const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(panel);
    ASSERT_TRUE(tokens);
    const QColor live = quorvel::kit::app_colors::online(*tokens), muted = quorvel::kit::app_colors::danger(*tokens);
    // The report said "not muted", so the button must start out green and at its full side of 144;
    // the later checks compare with these values.
    EXPECT_EQ(panel->muteGround(), live);
    EXPECT_DOUBLE_EQ(panel->muteSide(), 144);

    QWidget *mute = panel->mute();
    const QPoint centre = mute->rect().center();
    QTest::mousePress(mute, Qt::LeftButton, {}, centre);
    stepCallShot(g, 80);
    // The held size is 144 * 0.85 = 122.4. After 80 ms the side must lie between 123.4 and 143, so
    // it has begun to shrink and has not jumped to the end.
    EXPECT_GT(panel->muteSide(), 144 * 0.85 + 1) << "not at once";
    EXPECT_LT(panel->muteSide(), 144 - 1);
    stepCallShot(g, 90);
    EXPECT_NEAR(panel->muteSide(), 144 * 0.85, 1e-6);
    QTest::mouseRelease(mute, Qt::LeftButton, {}, centre);
    // Checked for a value first because the next line reads through it. The mute must be in the
    // remote state right after the release, before the colour has had time to change.
    ASSERT_TRUE(g.voice->remote()->shown().has_value());
    EXPECT_TRUE(g.voice->remote()->shown()->muted);
    stepCallShot(g, 80);
    // Halfway the ground is neither green nor red, which rules out a switch of colour in one step.
    EXPECT_NE(panel->muteGround(), live);
    EXPECT_NE(panel->muteGround(), muted);
    stepCallShot(g, 90);
    // 170 ms after the release both eases are done: the colour has reached red and the side is
    // back at 144.
    EXPECT_EQ(panel->muteGround(), muted);
    EXPECT_DOUBLE_EQ(panel->muteSide(), 144);
}

} // namespace
} // namespace stelvane::admin
