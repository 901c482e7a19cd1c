/*
 * Builds the space screens, the call page and their parts as live Qt widgets and checks what they
 * show, store and measure. The fixture tests run start() first, because the voice pointer is empty
 * until then, and hand voice.get() to a screen or use it beside a VoiceSession made by hand. The
 * CallPeople tests need no service: they fill a SpaceCall, pass it in with setCall and read back
 * the tiles, the layout in force and the repaint counts. Results that come later through the event
 * loop are awaited with waitFor or pumpUntil; a plain check right after a call holds that the
 * change is made within that call.
 */
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/calls/call_dock.h"
#include "quorvel_screens/calls/call_mini.h"
#include "quorvel_screens/calls/call_page.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/device_pill.h"
#include "stelvane_voice/platform_channel.h"
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/spaces/new_space_screen.h"
#include "quorvel_screens/calls/person_sheet.h"
#include "quorvel_screens/spaces/voice_screen.h"
#include "quorvel_screens/kit/volume_slider.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

#include "brisomar/src/components/call_menu.h"
#include <QScrollArea>
#include <QScrollBar>
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/testing/marked_words.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/words.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>
#include <QRegularExpression>

#include <QVBoxLayout>

#include "brisomar/tests/controls/controls_fixture.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// A spaces service without a network: one group, and the spaces made here.
struct VoicePageFixture : ::testing::Test {
    // Declared before voice, as history is, because members are destroyed in reverse order: voice
    // is given pointers to both and so must go first.
    AppState settings;
    SpaceHistory history;
    // The groups port returns a copy of this list at each call. Tests that want a group fill it
    // before start(), so the service finds it from the outset.
    std::vector<SpaceGroup> groups;
    std::unique_ptr<Voice> voice;

    // Waits for the service's own start to finish, so a test goes on with a started voice and
    // settings already attached.
    void start()
    {
        VoicePorts p;
        // No carrier is on offer, so a join tried in these tests ends in the "Couldn't join: "
        // message. The cast gives the lambda a pointer return type instead of nullptr_t.
        p.carrier = [] { return static_cast<HubCarrier *>(nullptr); };
        p.groups = [this] { return groups; };
        p.myName = [] { return QStringLiteral("Ann"); };
        p.username = [] { return std::optional<QString>(); };
        p.want = [](const QString &, bool) {};
        p.wire = [](HangoutRoom &) {};
        p.history = &history;
        voice = std::make_unique<Voice>(p);
        waitFor(voice->start(&settings));
    }
    // Runs before the fixture's members are destroyed, so objects queued with deleteLater are
    // deleted while voice, history and settings still exist.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The page keeps the raw voice pointer, so the caller must drop it before the fixture goes; a
    // local in the test body does. It is shown at once because visibility and layout are read from
    // it. No maker for a space page is set, which AMissingSpacePageSaysSoInTheTablesWords relies
    // on.
    std::unique_ptr<VoiceScreen> screen()
    {
        VoiceScreenServices s;
        s.voice = voice.get();
        s.wide = [](const QWidget *) { return true; };
        auto page = std::make_unique<VoiceScreen>(s);
        page->resize(420, 700);
        page->show();
        return page;
    }
};

// With groups empty and no space made, the list face holds a callout and not a single row.
TEST_F(VoicePageFixture, NoSpacesShowsOnlyTheCallout)
{
    start();
    auto page = screen();
    EXPECT_EQ(page->faceKey(), QStringLiteral("spaces"));
    EXPECT_NE(page->findChild<kit::SettingsCallout *>(), nullptr);
    EXPECT_TRUE(page->findChildren<kit::SettingRow *>().isEmpty());
}

TEST_F(VoicePageFixture, RowsForGroupAndOwnSpacesButNotCircles)
{
    SpaceGroup g;
    g.id = QStringLiteral("g1");
    g.name = QStringLiteral("Hikers");
    groups.push_back(g);
    start();
    const VoiceChannel lounge = waitFor(voice->make(QStringLiteral("Lounge"), SpaceKind::Voice));
    // This static make only builds a value; unlike voice->make above, it does not add the space to
    // the service. The service learns of the circle's space through setCircled.
    VoiceChannel circle = VoiceChannel::make(QStringLiteral("Circle room"), SpaceKind::Voice, QString());
    circle.circle = QStringLiteral("c1");
    voice->setCircled({circle});
    auto page = screen();
    // The count must be exactly two, Hikers and Lounge. A row for the circle's space would make it
    // three, and the wait would run out and end the test here.
    ASSERT_TRUE(pumpUntil([&] { return page->findChildren<kit::SettingRow *>().size() == 2; }, 3000));
    const auto rows = page->findChildren<kit::SettingRow *>();
    QStringList titles;
    for (kit::SettingRow *r : rows)
        titles << r->row().title;
    EXPECT_TRUE(titles.contains("Hikers"));
    EXPECT_TRUE(titles.contains("Lounge"));
    EXPECT_FALSE(titles.contains("Circle room"));

    // Built from the group's own id and name, so its room() is the one the group's row was made
    // with and can be used in the object names below.
    const VoiceChannel hikers = VoiceChannel::ofGroup("g1", "Hikers");
    const ChannelRowWords group = ChannelRowWords::of(*voice, hikers);
    EXPECT_EQ(group.subtitle, QStringLiteral("Nobody here"));
    EXPECT_EQ(group.value, QStringLiteral("Join"));
    EXPECT_FALSE(group.options);
    // Only the space made here has an options button; the group's row has none. The words and the
    // widgets are both checked, so the two cannot drift apart.
    EXPECT_TRUE(ChannelRowWords::of(*voice, lounge).options);
    EXPECT_NE(page->findChild<QWidget *>(QStringLiteral("space-options-") + lounge.room()), nullptr);
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("space-options-") + hikers.room()), nullptr);

    // Viewing a known space shows its page; one no longer known is passed over.
    voice->view(lounge);
    ASSERT_TRUE(pumpUntil([&] { return page->faceKey() == QStringLiteral("hangout-") + lounge.room(); }, 3000));
    // This space is a bare value that was never given to the service, so viewing it takes the page
    // from the Lounge face back to the list.
    voice->view(VoiceChannel::make(QStringLiteral("Gone"), SpaceKind::Voice, QString()));
    ASSERT_TRUE(pumpUntil([&] { return page->faceKey() == QStringLiteral("spaces"); }, 3000));
}

TEST_F(VoicePageFixture, AFailedJoinFromARowSaysWhyInTheDangerTone)
{
    SpaceGroup g;
    g.id = QStringLiteral("g1");
    g.name = QStringLiteral("Hikers");
    groups.push_back(g);
    start();
    // Built by hand instead of through screen(), since the page has to sit inside a toast provider
    // for its message to be read with provider->current().
    QWidget top;
    VoiceScreenServices s;
    s.voice = voice.get();
    auto *page = new VoiceScreen(s);
    auto *provider = new brisomar::BrisomarToastProvider(page, &top);
    top.resize(420, 700);
    top.show();
    // The press only sets the join going; its failure arrives through the event loop, hence the
    // wait for a toast before anything about it is read.
    page->pressRow(VoiceChannel::ofGroup("g1", "Hikers"));
    ASSERT_TRUE(pumpUntil([&] { return provider->current().has_value(); }, 5000));
    // Only the opening words are compared, so the reason that follows them may change freely. The
    // toast's own text is printed on failure.
    EXPECT_TRUE(provider->current()->message.startsWith(QStringLiteral("Couldn't join: "))) << provider->current()->message.toStdString();
    EXPECT_EQ(provider->current()->tone, brisomar::BrisomarToastTone::danger);
    // A failed join must not leave a call behind that other screens would take for a live one.
    EXPECT_EQ(voice->liveCall(), nullptr);
}

TEST(CallPeopleLevels, OnlyTilesCrossingTheMarksRedraw)
{
    // The size of the step does not decide by itself: 0.036 to 0.044 moves by 0.008 and redraws,
    // while 0.0 to 0.009 moves by 0.009 and does not. What counts there is a mark lying between
    // 0.036 and 0.044. Falling levels count too, as 0.05 to 0.04 shows.
    for (const auto &[from, to, redraws] : std::vector<std::tuple<double, double, bool>>{
             {0.036, 0.044, true}, {0.30, 0.305, false}, {0.30, 0.31, true}, {0.05, 0.04, true}, {0.0, 0.009, false}})
        EXPECT_EQ(levelRedraws(from, to), redraws) << from << " → " << to;

    SpaceCall call;
    for (const char *id : {"me", "a", "b", "c"}) {
        SpacePerson p;
        p.id = QString::fromLatin1(id);
        p.name = p.id;
        p.isMe = p.id == u"me";
        call.people.push_back(p);
    }
    // Index 3 is "c", after "me", "a" and "b". It gets the loudest level below, so that muting
    // alone can keep it from talking.
    call.people[3].muted = true;
    // The callback answers with no call, so the people on show are those given through setCall.
    CallPeople people([] { return std::optional<SpaceCall>(); }, CallLayout::grid);
    people.resize(800, 600);
    people.setCall(call);
    people.show();
    ASSERT_EQ(people.tiles().size(), 4);
    // Showing and laying out may already have painted the tiles, so the counts are noted here and
    // the checks below compare against them instead of against fixed numbers.
    std::map<QString, int> before;
    for (PersonTile *t : people.tiles())
        before[t->person().id] = t->repaints();
    // The counters are read straight after this, with no turn of the event loop, so they must move
    // within setLevels itself. "a" crosses a mark and gains one repaint; "b" stays at 0.0 and
    // gains none.
    people.setLevels({{"a", 0.044}, {"b", 0.0}, {"c", 0.9}});
    EXPECT_EQ(people.tileOf("a")->repaints(), before["a"] + 1);
    EXPECT_EQ(people.tileOf("b")->repaints(), before["b"]);
    EXPECT_TRUE(people.tileOf("a")->talking());
    // A muted person with a high level never talks.
    EXPECT_FALSE(people.tileOf("c")->talking());
    // From 0.044 to 0.046 "a" stays on the same side of the mark, so its count remains one above
    // the start and does not reach two.
    people.setLevels({{"a", 0.046}, {"b", 0.0}, {"c", 0.9}});
    EXPECT_EQ(people.tileOf("a")->repaints(), before["a"] + 1);
}

TEST(CallPeopleLayouts, GridFacesAndOverflow)
{
    SpaceCall call;
    for (int i = 0; i < 25; ++i) {
        SpacePerson p;
        p.id = i == 0 ? QStringLiteral("me") : QStringLiteral("p%1").arg(i);
        p.isMe = i == 0;
        p.name = p.id;
        call.people.push_back(p);
    }
    CallPeople people([] { return std::optional<SpaceCall>(); }, CallLayout::grid);
    people.resize(300, 200);
    people.setCall(call);
    people.show();
    // 300 × 200 holds 5 tiles and the "+N" place.
    ASSERT_NE(people.moreTile(), nullptr);
    // 25 people less the 5 seated leaves 20. The sixth place is taken by the count itself, which
    // is not a person and so is not among tiles().
    EXPECT_EQ(people.moreTile()->more(), 20);
    EXPECT_EQ(people.tiles().size(), 5);
    EXPECT_TRUE(people.tileOf("me")->isVisible()); // the user is always seated
    // setLayout takes the wish and shownLayout tells what is really in force: for 25 people in 300
    // × 200 automatic resolves to faces, while the speaker layout asked for at 1200 × 900 is shown
    // as asked.
    people.setLayout(CallLayout::automatic);
    EXPECT_EQ(people.shownLayout(), CallLayout::faces);
    people.resize(1200, 900);
    people.setLayout(CallLayout::speaker);
    EXPECT_EQ(people.shownLayout(), CallLayout::speaker);
}

// A staged screen is the large picture of the speaker arrangement: all the
// people go in a strip fitted for a 16:9 picture, and voices don't move it.
// A strip holding more than it shows scrolls.
TEST(CallPeopleLayouts, AStagedScreenIsTheLargePictureAndAFullStripScrolls)
{
    // Makes n people with the user first and the others numbered from p1, so the last of
    // callOf(60) is "p59", the id looked up in the scrolling part below.
    const auto callOf = [](int n) {
        SpaceCall call;
        for (int i = 0; i < n; ++i) {
            SpacePerson p;
            p.id = i == 0 ? QStringLiteral("me") : QStringLiteral("p%1").arg(i);
            p.isMe = i == 0;
            p.name = p.id;
            call.people.push_back(p);
        }
        return call;
    };
    CallPeople people([] { return std::optional<SpaceCall>(); }, CallLayout::speaker);
    people.resize(1200, 700);
    people.setCall(callOf(4));
    people.show();
    // A plain widget stands for the shared screen. Its geometry is compared with the tiles', so
    // both must be in the coordinates of people. It is not touched again once setStage(nullptr)
    // has been called.
    auto *screen = new QWidget;
    people.setStage(screen);
    EXPECT_EQ(people.shownLayout(), CallLayout::speaker);
    ASSERT_TRUE(screen->isVisible());
    // All 4 people count for the strip because the screen takes the large place. The expected
    // sizes come from the same fitSpeaker the layout is measured by, not from fixed pixels.
    const SpeakerFit wide = fitSpeaker(QSizeF(1200, 700), 4, CallFit::sixteenNine, CallPeople::gap);
    // toAlignedRect rounds outward to whole pixels, so a fractional large size is compared in the
    // whole pixels that a widget can have.
    EXPECT_EQ(screen->size(), QRectF(QPointF(0, 0), wide.large).toAlignedRect().size());
    // The stage and the strip make one run, centred in the area.
    QRect run = screen->geometry();
    for (PersonTile *t : people.tiles())
        run |= t->geometry();
    EXPECT_NEAR(run.center().x(), 600, 1.5);
    EXPECT_NEAR(run.center().y(), 350, 1.5);
    // The staged screen is clipped to the large corner.
    EXPECT_FALSE(screen->mask().isEmpty());
    // The very corner falls outside the mask while the middle falls inside it, which is what a
    // rounded corner means here. An empty mask would mean no clipping at all, so that is ruled out
    // first.
    EXPECT_FALSE(screen->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(screen->mask().contains(screen->rect().center()));
    ASSERT_EQ(people.tiles().size(), 4); // everyone, the user too, in the strip
    for (PersonTile *t : people.tiles()) {
        // Within the pixel a place's rounding takes.
        EXPECT_NEAR(t->width(), wide.tile.width(), 1) << t->person().id.toStdString();
        EXPECT_NEAR(t->height(), wide.tile.height(), 1) << t->person().id.toStdString();
        EXPECT_FALSE(t->geometry().intersects(screen->geometry()));
    }
    // The place is noted before p2 becomes loud. In a call without a stage the large picture is a
    // person; with one, a loud voice must leave the screen where it is.
    const QRect stageAt = screen->geometry();
    people.setLevels({{"p2", 0.9}});
    EXPECT_EQ(screen->geometry(), stageAt);
    EXPECT_EQ(people.tiles().size(), 4);
    EXPECT_EQ(people.scrollingStrip(), nullptr);
    // The stage gone, the large picture is a person again.
    people.setStage(nullptr);
    EXPECT_EQ(people.stage(), nullptr);
    // Now one of the four people is the large picture, so the strip is fitted for 3, and for a 4:3
    // picture in place of 16:9.
    const SpeakerFit plain = fitSpeaker(QSizeF(1200, 700), 3, CallFit::fourThree, CallPeople::gap);
    // Counts the tiles whose width and height are both within a pixel of the large size. Exactly
    // one is wanted: none would mean an empty large place, two a doubled one.
    int large = 0;
    for (PersonTile *t : people.tiles())
        large += std::abs(t->width() - plain.large.width()) <= 1 && std::abs(t->height() - plain.large.height()) <= 1 ? 1 : 0;
    EXPECT_EQ(large, 1);

    // Sixty people overflow the strip: it scrolls, its scroll bar beside the
    // tiles rather than over their names, and the tiles far from its view
    // are made only once scrolled to.
    people.setCall(callOf(60));
    auto *strip = qobject_cast<QScrollArea *>(people.scrollingStrip());
    ASSERT_NE(strip, nullptr);
    // The strip may run below the picture or beside it, depending on the fit, so the bar that has
    // somewhere to scroll is the one tested.
    QScrollBar *bar = strip->horizontalScrollBar()->maximum() > 0 ? strip->horizontalScrollBar() : strip->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const QRect view = strip->viewport()->rect();
    for (PersonTile *t : people.tiles())
        if (t->parentWidget() == strip->widget()) {
            // Tile geometry is relative to the scrolled widget, whose own position moves with the
            // scrolling. Adding that position gives viewport coordinates. A strip that scrolls
            // sideways has its bar below, so the bottoms are checked; one that scrolls down has it
            // at the side, so the right edges are.
            const QRect inView = t->geometry().translated(strip->widget()->pos());
            EXPECT_TRUE(bar->orientation() == Qt::Horizontal ? inView.bottom() <= view.bottom() : inView.right() <= view.right())
                << t->person().id.toStdString() << " runs under the scroll bar";
        }
    EXPECT_EQ(people.tileOf(QStringLiteral("p59")), nullptr) << "the far end was made before it was seen";
    // Moving the bar must make the far tiles at once, since p59 is looked up on the next line
    // without running the event loop.
    bar->setValue(bar->maximum());
    EXPECT_NE(people.tileOf(QStringLiteral("p59")), nullptr);
    // Three people fit again: one large and two in the strip. The scrolling strip has to go, along
    // with the tiles of the other 57.
    people.setCall(callOf(3));
    EXPECT_EQ(people.scrollingStrip(), nullptr);
    EXPECT_EQ(people.tiles().size(), 3);
}

// Checks the guest word twice: as text through tags(), and as pixels by comparing a guest's
// picture with that of the same person without the flag.
TEST(CallPeopleLayouts, AGuestsTileSaysSoUnlessCompact)
{
    SpacePerson guest;
    guest.id = QStringLiteral("g");
    guest.name = QStringLiteral("Gil");
    guest.guest = true;
    // A copy that differs in the guest flag alone, so any difference between the two pictures
    // comes from that flag.
    SpacePerson plain = guest;
    plain.guest = false;
    // Draws a fresh tile in the light theme and returns its picture. The image starts out
    // transparent, because a new QImage holds undefined pixels and two pictures of equal tiles
    // could otherwise differ where nothing is painted.
    const auto drawn = [](const SpacePerson &p, QSize size) {
        brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
        auto *tile = new PersonTile(p, false);
        theme.setContent(tile);
        theme.resize(size);
        theme.show();
        // Sets the tile to the exact size asked for, whatever the theme widget's layout made of
        // it, since the width decides whether the tile is compact.
        tile->resize(size);
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        tile->render(&image);
        return image;
    };
    PersonTile tile(guest, false);
    EXPECT_EQ(tile.tags(), QStringLiteral("guest"));
    guest.tag = QStringLiteral("Music");
    tile.setPerson(guest);
    EXPECT_EQ(tile.tags(), QStringLiteral("guest · Music"));
    // Without this the guest would still carry "Music" into the pictures below, and they would no
    // longer differ from the plain person's by the guest flag alone.
    guest.tag.reset();
    // The word shows in a roomy tile; a tile 120 wide is compact and has none.
    EXPECT_NE(drawn(guest, {300, 200}), drawn(plain, {300, 200}));
    EXPECT_EQ(drawn(guest, {120, 200}), drawn(plain, {120, 200}));
}

// The tools of the user's camera tile speak the word table's words.
TEST(CallPeopleLayouts, TheCameraToolsWordsComeFromTheWordTable)
{
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    SpaceCall call;
    SpacePerson me;
    me.id = QStringLiteral("me");
    me.isMe = true;
    me.name = me.id;
    me.video = true;
    // The stream has an id and no media; the tile only needs the user to have video and a stream
    // for its camera tools to be offered.
    me.stream = std::make_shared<stelvane::voice::gst::MediaStream>();
    me.stream->id = QStringLiteral("s-me");
    call.people.push_back(me);
    SpacePerson ann;
    ann.id = QStringLiteral("a");
    ann.name = ann.id;
    call.people.push_back(ann);
    call.chooseCamera = [](QWidget *) {};
    // The translator is shared by the whole process. The guard is set up before it is changed and
    // resets it however the test ends, also when an ASSERT returns early, so later tests do not
    // get these words.
    const auto untranslated = qScopeGuard([] { stelvane::words::setTranslator({}); });
    // Only the two phrases under test are replaced; any other text passes through as it came.
    stelvane::words::setTranslator([](const QString &text) {
        if (text == u"Change camera")
            return QStringLiteral("Andere Kamera");
        if (text == u"Flip camera")
            return QStringLiteral("Kamera drehen");
        return text;
    });
    auto *people = new CallPeople([] { return std::optional<SpaceCall>(); }, CallLayout::grid);
    theme.setContent(people);
    theme.resize(800, 600);
    theme.show();
    struct Case {
        bool flips;
        QString label;
    };
    // An empty flipCamera gives the "Change camera" tool and a filled one "Flip camera", each in
    // its translated form. The same widget goes through both cases, so a second setCall must also
    // bring the new label.
    for (const Case &c : {Case{false, QStringLiteral("Andere Kamera")}, Case{true, QStringLiteral("Kamera drehen")}}) {
        call.flipCamera = c.flips ? std::function<void()>([] {}) : std::function<void()>();
        people->setCall(call);
        ASSERT_NE(people->tileOf(QStringLiteral("me")), nullptr);
        // Looked up again after each setCall, as the tools may have been made anew. value(0) gives
        // null on an empty list, which the next check turns into a plain failure where an index
        // would go out of range.
        QWidget *tool = people->tileOf(QStringLiteral("me"))->toolButtons().value(0);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->accessibleName(), c.label);
        EXPECT_EQ(tool->toolTip(), c.label);
    }
}

TEST(CallPeopleLayouts, TheUsersCameraTileOffersAnotherCamera)
{
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    SpaceCall call;
    for (const char *id : {"me", "a"}) {
        SpacePerson p;
        p.id = QString::fromLatin1(id);
        p.isMe = p.id == u"me";
        p.name = p.id;
        call.people.push_back(p);
    }
    call.people[0].video = true;
    call.people[0].stream = std::make_shared<stelvane::voice::gst::MediaStream>();
    call.people[0].stream->id = QStringLiteral("s-me");
    int asked = 0;
    call.chooseCamera = [&asked](QWidget *) { ++asked; };
    auto *people = new CallPeople([] { return std::optional<SpaceCall>(); }, CallLayout::grid);
    theme.setContent(people);
    theme.resize(800, 600);
    theme.show();
    people->setCall(call);
    // The tools' labels in their order, looked up afresh at each call. The tile must exist, since
    // tileOf is dereferenced unchecked.
    const auto labels = [&](const char *id) {
        QStringList out;
        for (QWidget *b : people->tileOf(QString::fromLatin1(id))->toolButtons())
            out << b->accessibleName();
        return out;
    };
    EXPECT_EQ(labels("me"), QStringList{"Change camera"});
    EXPECT_TRUE(labels("a").isEmpty());
    QWidget *change = people->tileOf("me")->toolButtons().value(0);
    ASSERT_NE(change, nullptr);
    // Shown while the pointer is over the tile; without a mouse, always.
    EXPECT_FALSE(change->isVisible());
    // Replaces the shared answer to whether a mouse is present and puts the old one back on
    // leaving the test. The member initialiser for was runs before the constructor's body, so it
    // saves the old function before that is overwritten.
    struct NoMouse {
        std::function<bool()> was = TileTools::mouseHere();
        NoMouse() { TileTools::mouseHere() = [] { return false; }; }
        ~NoMouse() { TileTools::mouseHere() = was; }
    } noMouse;
    // The same call is given again so that the tiles take up the changed mouse answer; the tool
    // found earlier may be gone, so it is looked up once more.
    people->setCall(call);
    change = people->tileOf("me")->toolButtons().value(0);
    ASSERT_TRUE(change && change->isVisible());
    QTest::mouseClick(change, Qt::LeftButton, {}, change->rect().center());
    EXPECT_EQ(asked, 1);
    // A flip where the call has one; none while the screen is shown.
    call.flipCamera = [] {};
    people->setCall(call);
    EXPECT_EQ(labels("me"), QStringList{"Flip camera"});
    // Video and flipCamera both stay set, so the empty list can only be due to the screen being
    // shown.
    call.people[0].screen = true;
    people->setCall(call);
    EXPECT_TRUE(labels("me").isEmpty());
}

// Takes one CallPeople through the cases where the usual grid does not apply. The steps build on
// each other: call, size and layout carry over, and each step changes only what it names before
// calling setCall again.
TEST(CallPeopleLayouts, AloneJoiningAndTooSmallForTiles)
{
    const auto person = [](const char *id) {
        SpacePerson p;
        p.id = QString::fromLatin1(id);
        p.isMe = p.id == u"me";
        p.name = p.id;
        return p;
    };
    SpaceCall call;
    call.people = {person("me")};
    // Music is an entry in the people list but is not company: with the user and the music alone,
    // the waiting view still has to appear.
    SpacePerson music = person("music");
    music.playing = QStringLiteral("paused");
    music.tag = QStringLiteral("Music");
    call.people.push_back(music);
    int invited = 0;
    CallPeople people([] { return std::optional<SpaceCall>(); }, CallLayout::grid);
    // The invite lays the view out again from within its own press.
    call.invite = [&invited, &people](QWidget *) {
        ++invited;
        people.resize(people.width() + 1, people.height());
    };
    people.resize(600, 500);
    people.setCall(call);
    people.show();
    // Alone with the music: the waiting words and the invite, no grid.
    ASSERT_NE(people.alone(), nullptr);
    EXPECT_NE(people.alone()->findChild<QLabel *>(QStringLiteral("call-waiting")), nullptr);
    auto *invite = people.alone()->findChild<QWidget *>(QStringLiteral("call-invite"));
    ASSERT_NE(invite, nullptr);
    QTest::mouseClick(invite, Qt::LeftButton, {}, invite->rect().center());
    EXPECT_EQ(invited, 1);
    // Deletes now what the new layout put off with deleteLater. The view asked for on the next
    // line must be one that outlives this, not the one the press left behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(people.alone(), nullptr);
    EXPECT_TRUE(people.comingTiles().isEmpty());
    // A waiting step in force: no waiting words.
    call.wait = QStringLiteral("Connecting…");
    people.setCall(call);
    ASSERT_NE(people.alone(), nullptr);
    EXPECT_EQ(people.alone()->findChild<QLabel *>(QStringLiteral("call-waiting")), nullptr);
    // A very low area holds the title alone, then nothing.
    call.wait.reset();
    call.invite = nullptr;
    // At a height of 30 the title fits and its hint does not; at 4 even the title is dropped. In
    // both cases alone() still gives a view, which the lines below dereference.
    people.resize(600, 30);
    people.setCall(call);
    EXPECT_NE(people.alone()->findChild<QLabel *>(QStringLiteral("call-waiting")), nullptr);
    EXPECT_EQ(people.alone()->findChild<QLabel *>(QStringLiteral("call-waiting-hint")), nullptr);
    people.resize(600, 4);
    people.setCall(call);
    EXPECT_EQ(people.alone()->findChild<QLabel *>(QStringLiteral("call-waiting")), nullptr);
    // Very narrow: the title keeps one line and the hint two, each cut.
    people.resize(110, 500);
    people.setCall(call);
    auto *title = people.alone()->findChild<QLabel *>(QStringLiteral("call-waiting"));
    auto *hint = people.alone()->findChild<QLabel *>(QStringLiteral("call-waiting-hint"));
    ASSERT_TRUE(title && hint);
    // Wrapping is off because the text is cut to fit beforehand; a label that wrapped by itself
    // could take more lines than it was given.
    EXPECT_FALSE(title->wordWrap());
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
    // Measured with the label's own font, so the cut title with its ellipsis truly fits the width
    // of 110.
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), 110);
    EXPECT_FALSE(hint->wordWrap());
    // One line break means two lines. The second ends in an ellipsis, which shows that the rest
    // was cut and not hidden below the edge.
    EXPECT_EQ(hint->text().count(QLatin1Char('\n')), 1) << hint->text().toStdString();
    EXPECT_TRUE(hint->text().endsWith(QChar(0x2026))) << hint->text().toStdString();
    // The accessible name keeps the whole sentence although the visible title is cut.
    EXPECT_EQ(title->accessibleName(), QStringLiteral("Waiting for others to join"));

    // One still joining: not the waiting view but the user and a placeholder.
    people.resize(600, 500);
    // Someone on the way counts as company, so the waiting view gives way although the people list
    // itself has not changed.
    call.coming = 1;
    people.setCall(call);
    EXPECT_EQ(people.alone(), nullptr);
    ASSERT_EQ(people.comingTiles().size(), 1);
    // Its place follows the user's and the music's.
    EXPECT_EQ(people.comingTiles().front()->objectName(), QStringLiteral("call-coming-2"));
    EXPECT_EQ(people.comingTiles().front()->accessibleName(), QStringLiteral("1 person in the call"));
    EXPECT_NE(people.tileOf("me"), nullptr);

    // In the speaker strip, those joining follow the others, numbered from 0.
    call.people.push_back(person("a"));
    people.resize(1000, 600);
    people.setLayout(CallLayout::speaker);
    people.setCall(call);
    ASSERT_EQ(people.shownLayout(), CallLayout::speaker);
    ASSERT_EQ(people.comingTiles().size(), 1);
    EXPECT_EQ(people.comingTiles().front()->objectName(), QStringLiteral("call-coming-0"));
    // Back to the grid, since the low area below is about what the grid falls back to; left in the
    // speaker layout, the next checks would test something else.
    people.setLayout(CallLayout::grid);

    // 150 × 40 holds no tile: a row of three faces, nobody over.
    call.coming = 0;
    call.people = {person("me"), person("a"), person("b")};
    people.resize(150, 40);
    people.setCall(call);
    // Only direct children are counted, so a widget of the same name deeper inside a face would
    // not raise the number.
    EXPECT_EQ(people.findChildren<QWidget *>(QStringLiteral("call-row-face"), Qt::FindDirectChildrenOnly).size(), 3);
    EXPECT_EQ(people.moreTile(), nullptr);
    // With two joining as well the row counts them over: 3 of 5 fit in 150.
    call.coming = 2;
    people.setCall(call);
    EXPECT_EQ(people.findChildren<QWidget *>(QStringLiteral("call-row-face"), Qt::FindDirectChildrenOnly).size(), 2);
    ASSERT_NE(people.moreTile(), nullptr);
    // Three people and two joining make five. The width has room for three places, and the count
    // needs one of them, so two faces stay and 5 − 2 = 3 are over.
    EXPECT_EQ(people.moreTile()->more(), 3);
    // In the row those still joining are part of the count only and get no placeholder of their
    // own.
    EXPECT_TRUE(people.comingTiles().isEmpty());
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// Makes a text space and then a voice space on the same screen, without rebuilding it, so the
// second half also checks that the kind, the name and the toast are taken up anew.
TEST_F(VoicePageFixture, NewSpaceMakesReportsAndLeadsOn)
{
    start();
    QWidget top;
    std::optional<VoiceChannel> opened;
    NewSpaceServices s;
    s.voice = voice.get();
    // Stands in for the page maker: it notes which space was to be opened and returns no widget,
    // so leading on can be checked without a real page.
    s.spacePage = [&](const VoiceChannel &space) -> QWidget * {
        opened = space;
        return nullptr;
    };
    auto *screen = new NewChannelScreen(s);
    auto *provider = new brisomar::BrisomarToastProvider(screen, &top);
    top.resize(420, 760);
    top.show();

    // Text: the action makes the space and opens its page, without a call.
    screen->setKind(SpaceKind::Text);
    auto *action = screen->findChild<kit::SettingRow *>(QStringLiteral("new-space-make"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->row().title, QStringLiteral("Make the space"));
    // The surrounding blanks must be trimmed before the space is made, so both the opened space
    // and the toast say "Notes".
    screen->setName(QStringLiteral("  Notes  "));
    waitFor(screen->make());
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->name, QStringLiteral("Notes"));
    ASSERT_TRUE(provider->current().has_value());
    EXPECT_EQ(provider->current()->message, QStringLiteral("Notes made"));
    EXPECT_EQ(voice->liveCall(), nullptr);

    // A blank name with the kind voice: "Voice"; the call is tried and its
    // failure said in the danger tone.
    screen->setKind(SpaceKind::Voice);
    // The row is searched for again instead of reusing action, since the change of kind may have
    // replaced it.
    EXPECT_EQ(screen->findChild<kit::SettingRow *>(QStringLiteral("new-space-make"))->row().title, QStringLiteral("Start the call"));
    screen->setName(QStringLiteral("   "));
    waitFor(screen->make());
    bool made = false;
    // The space is looked for in the service's own list because it has to stay there even though
    // the call that follows its making fails. Both name and kind must match: three blanks trim to
    // nothing, and "Voice" takes their place.
    for (const VoiceChannel &c : voice->channels())
        made = made || (c.name == u"Voice" && c.kind == SpaceKind::Voice);
    EXPECT_TRUE(made);
    ASSERT_TRUE(provider->current().has_value());
    EXPECT_TRUE(provider->current()->message.startsWith(QStringLiteral("Couldn't join: "))) << provider->current()->message.toStdString();
    // No friends on this relay: only the words about adding them.
    EXPECT_TRUE(screen->findChildren<kit::SettingRow *>(QRegularExpression(QStringLiteral("^new-space-friend-"))).isEmpty());
}

// Without the space page in this build, its stand-in says so in the
// table's words.
TEST_F(VoicePageFixture, AMissingSpacePageSaysSoInTheTablesWords)
{
    // Set up before any widget is built, as texts are taken from the word table while building. A
    // looked-up text then comes out between the ⟦ ⟧ marks, and one written straight into the code
    // would not.
    stelvane::testing::MarkedWords words;
    start();
    const VoiceChannel lounge = waitFor(voice->make(QStringLiteral("Lounge"), SpaceKind::Text));
    auto page = screen();
    voice->view(lounge);
    ASSERT_TRUE(pumpUntil([&] { return page->faceKey() == QStringLiteral("hangout-") + lounge.room(); }, 3000));
    // Gathers the text of all labels inside the callouts, so the test does not depend on which
    // label carries the sentence; the whole list is printed if it is not there.
    QStringList said;
    for (auto *callout : page->findChildren<kit::SettingsCallout *>())
        for (auto *l : callout->findChildren<QLabel *>())
            said << l->text();
    EXPECT_TRUE(said.contains("⟦The space page is not in this build.⟧")) << said.join("|").toStdString();
}

// The name field is named in the table's words and asks for capitals; the
// blocks stand the look's sixth step apart.
TEST_F(VoicePageFixture, TheNewSpaceNameFieldAndItsSteps)
{
    stelvane::testing::MarkedWords words;
    start();
    NewSpaceServices s;
    s.voice = voice.get();
    brisomar::BrisomarTheme root(brisomar::shippedSheet(), {{"theme", "light"}});
    auto *screen = new NewChannelScreen(s);
    root.setContent(screen);
    root.resize(420, 760);
    root.show();
    auto *field = screen->findChild<brisomar::BrisomarInput *>(QStringLiteral("new-space-name"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->accessibleName().toStdString(), "⟦Space name⟧");
    // The two flags are checked apart: one asks the keyboard for capitals, and the other would
    // switch its automatic capitals off and so work against the first.
    EXPECT_TRUE(field->hints() & Qt::ImhPreferUppercase);
    EXPECT_FALSE(field->hints() & Qt::ImhNoAutoUppercase);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(screen);
    ASSERT_TRUE(t);
    auto *list = screen->findChild<QScrollArea *>()->widget()->layout();
    // The steps are cut to whole pixels with int, as layouts take whole numbers. The margins below
    // are in the order left, top, right, bottom: steps 4, 2, 4 and 6.
    EXPECT_EQ(list->spacing(), int(t->space(6)));
    EXPECT_EQ(list->contentsMargins(), QMargins(int(t->space(4)), int(t->space(2)), int(t->space(4)), int(t->space(6))));
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// Plays the platform's side of a channel: it notes each call and answers true. A false from
// CallMini::enter() therefore cannot come from this side refusing.
class WindowSideFake : public stelvane::voice::PlatformChannel {
public:
    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override
    {
        asked.push_back({method, arguments});
        co_return QVariant(true);
    }
    std::vector<std::pair<QString, QVariantMap>> asked;
};

// Checks that entering the small window is refused before the platform is asked, first for want of
// a live call and then for a CallMini told that calls do not run here.
TEST_F(VoicePageFixture, MiniWindowOnlyDuringACallHere)
{
    start();
    auto side = std::make_shared<WindowSideFake>();
    // Installed for the whole process, so it has to be taken out again at the end. The checks in
    // between are all EXPECTs, which do not return on failure, so the uninstall line is still
    // reached.
    stelvane::voice::PlatformChannels::install(CallMini::channel, side);
    CallMini mini(voice.get(), true);
    // No live call: nothing asked, nothing said.
    EXPECT_FALSE(waitFor(mini.enter()));
    EXPECT_TRUE(side->asked.empty());
    QWidget top;
    auto *page = new QWidget;
    auto *provider = new brisomar::BrisomarToastProvider(page, &top);
    top.show();
    // Unlike enter(), the toggle sits where it could show a toast. With no call it has to stay
    // quiet and leave the window as it was.
    waitFor(toggleCallMini(page, &mini));
    EXPECT_FALSE(provider->current().has_value());
    EXPECT_FALSE(mini.isSmall());
    // Calls handed to a phone: never here.
    CallMini phone(voice.get(), false);
    EXPECT_FALSE(waitFor(phone.enter()));
    stelvane::voice::PlatformChannels::uninstall(CallMini::channel);
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

TEST_F(VoicePageFixture, DockButtonsTheirStatesAndTheLockedMicrophone)
{
    start();
    VoiceSession session(VoiceChannel::ofGroup("g1", "Hikers"), nullptr, nullptr, QStringLiteral("Ann"), 64, false, std::nullopt, {});
    session.me = [] { return QStringLiteral("me-id"); };
    // The three states are set before the dock is built, so its first drawing already has to show
    // them; no change signal is sent.
    session.muted = true;
    session.deafened = true;
    session.notHeard = true;
    CallMini mini(voice.get(), true);
    CallObjects objects;
    // The dock finds the mini window through the scope around it, not through its own constructor,
    // so the scope must be in place in the tree.
    objects.mini = &mini;
    QWidget top;
    auto *scope = new CallScope(objects);
    auto *dock = new CallDock(voice.get(), &session);
    scope->setContent(dock);
    auto *provider = new brisomar::BrisomarToastProvider(scope, &top);
    top.resize(420, 200);
    top.show();

    QStringList keys, labels;
    // The order matters as well as the set: the label checks below go by position, with the
    // microphone first, the speaker second and the camera third.
    for (CallRoundButton *b : dock->buttons()) {
        EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
        keys << b->objectName();
        labels << b->accessibleName();
    }
    // The microphone, speaker and camera carry their device menus.
    ASSERT_NE(dock->pill("call-mic"), nullptr);
    EXPECT_EQ(dock->pill("call-speaker")->kind(), QStringLiteral("audiooutput"));
    EXPECT_EQ(dock->pill("call-camera")->kind(), QStringLiteral("videoinput"));
    // The share button has no device to choose, so asking for its pill gives null.
    EXPECT_EQ(dock->pill("call-share"), nullptr);
    EXPECT_EQ(keys, (QStringList{"call-mic", "call-speaker", "call-camera", "call-share", "call-mini", "call-leave"}));
    EXPECT_EQ(labels.value(0), QStringLiteral("Unmute"));
    EXPECT_EQ(labels.value(1), QStringLiteral("Hear again"));
    EXPECT_EQ(labels.value(2), QStringLiteral("Turn video on"));
    // While the user is deafened the speaker button is of the kind "on", which marks it as a state
    // in force; the ring test below uses the same sign.
    EXPECT_EQ(dock->button("call-speaker")->kind(), CallRoundButton::Kind::on);
    EXPECT_EQ(dock->button("call-leave")->kind(), CallRoundButton::Kind::danger);
    // Each "off" state wears the icon set's own "off" icon.
    EXPECT_EQ(dock->button("call-mic")->icon().nameText(), "mic-off");
    EXPECT_EQ(dock->button("call-speaker")->icon().nameText(), "headphone-off");
    EXPECT_EQ(dock->button("call-camera")->icon().nameText(), "video-off");

    // Locked, and no open room for a group space: the general reason; still muted.
    dock->button("call-mic")->click();
    // The toast is read straight after the click, so the refusal has to be said within the press
    // and not after some later answer.
    ASSERT_TRUE(provider->current().has_value());
    EXPECT_EQ(provider->current()->message, QStringLiteral("You can't unmute in this space."));
    EXPECT_TRUE(session.muted);
}

// A dock button shows its ring only when the keys brought the focus, also
// on the button made anew after the press changed the call.
TEST_F(VoicePageFixture, DockButtonsRingOnlyFromTheKeys)
{
    start();
    VoiceSession session(VoiceChannel::ofGroup("g1", "Hikers"), nullptr, nullptr, QStringLiteral("Ann"), 64, false, std::nullopt, {});
    session.me = [] { return QStringLiteral("me-id"); };
    CallObjects objects;
    brisomar::testing::Themed ui;
    auto *scope = ui.add(new CallScope(objects));
    auto *dock = new CallDock(voice.get(), &session);
    scope->setContent(dock);
    ui.window.resize(520, 200);
    ui.show();
    // Key focus is only given in an active window; without this wait QApplication::focusWidget()
    // could stay null and the tabbing below would lead nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ui.window));
    // Asked anew at each use, as the focus moves and the buttons are replaced. It gives null when
    // nothing has the focus or when something other than a dock button has it.
    const auto focusedButton = [&]() { return qobject_cast<CallRoundButton *>(QApplication::focusWidget()); };
    // Tabs until the share button has the focus, but at most 12 times, so that a button which
    // cannot be reached ends in the failed checks below and not in an endless loop. While nothing
    // has the focus the key goes to the window.
    for (int i = 0; i < 12 && !(focusedButton() && focusedButton()->objectName() == u"call-share"); ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &ui.window, Qt::Key_Tab);
    ASSERT_TRUE(focusedButton());
    ASSERT_EQ(focusedButton()->objectName(), QStringLiteral("call-share"));
    EXPECT_TRUE(focusedButton()->keyFocused());
    // Kept for comparing addresses only. Once the dock has been made anew this button may be
    // deleted, so it must not be dereferenced.
    CallRoundButton *before = focusedButton();
    // The call changes (deafened elsewhere): the dock is made anew.
    session.deafened = true;
    Q_EMIT session.changed();
    // The speaker button turning "on" is the sign that the dock has been rebuilt; the focus is
    // worth checking only after that.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return dock->button("call-speaker") && dock->button("call-speaker")->kind() == CallRoundButton::Kind::on; }));
    ASSERT_TRUE(focusedButton());
    EXPECT_NE(focusedButton(), before);
    EXPECT_EQ(focusedButton()->objectName(), QStringLiteral("call-share"));
    EXPECT_TRUE(focusedButton()->keyFocused()) << "the ring did not go with the button made anew";
    CallRoundButton *leave = dock->button("call-leave");
    ASSERT_TRUE(leave);
    // Press and release are split so that the focus can be checked while the button is down. The
    // release at (-50, -50) falls outside the button, so it does not count as a click and the call
    // is not left.
    QTest::mousePress(leave, Qt::LeftButton, {}, leave->rect().center());
    EXPECT_TRUE(leave->hasFocus());
    EXPECT_FALSE(leave->keyFocused()) << "a click showed the keys' ring";
    QTest::mouseRelease(leave, Qt::LeftButton, {}, QPoint(-50, -50));
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// Tests the two functions that decide on rows by themselves, with plain values and no sheet. A
// result without a value means that no row is shown.
TEST(PersonSheetRows, FriendAndStageRows)
{
    const auto record = [](const char *username, const char *state) {
        Buddy b;
        b.username = QString::fromLatin1(username);
        b.state = QString::fromLatin1(state);
        return b;
    };
    // No username: no row; a friend already: none; asked: said, not pressable;
    // they asked the user: offered but not pressable; nobody: offered.
    EXPECT_FALSE(friendRowOf(QString(), {}).has_value());
    // A "yes" counts even when an older "asked" for the same person stands before it in the list;
    // stopping at the first match would wrongly say that a request is pending.
    EXPECT_FALSE(friendRowOf("cy", {record("cy", "asked"), record("cy", "yes")}).has_value());
    // The record for "bo" says "yes" but belongs to someone else, so it must not hide the row for
    // "cy".
    const auto asked = friendRowOf("cy", {record("bo", "yes"), record("cy", "asked")});
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->title, QStringLiteral("Friend request sent"));
    EXPECT_FALSE(asked->enabled);
    const auto invited = friendRowOf("cy", {record("cy", "invited")});
    ASSERT_TRUE(invited);
    EXPECT_EQ(invited->title, QStringLiteral("Add @cy as a friend"));
    EXPECT_FALSE(invited->enabled);
    const auto fresh = friendRowOf("cy", {record("bo", "yes")});
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->title, QStringLiteral("Add @cy as a friend"));
    EXPECT_TRUE(fresh->enabled);

    // The fields are in the order stageRowOf takes them. A row needs the first three at once: the
    // last three cases of the table each switch off one of them and expect no row.
    struct Case {
        bool stage, manage, outranks, listens, hand;
        const char *title; // empty: no row
    };
    for (const Case &c : std::vector<Case>{{true, true, true, true, false, "Bring up to speak"},
                                           {true, true, true, true, true, "Bring up to speak (hand raised)"},
                                           {true, true, true, false, false, "Move to the audience"},
                                           {true, false, true, true, true, ""},
                                           {false, true, true, true, true, ""},
                                           {true, true, false, true, true, ""}}) {
        // Whether the person listens picks the direction: a listener can be brought up, a speaker
        // moved to the audience. bringUp must match that, since the title alone would not tell the
        // press what to do.
        const auto row = stageRowOf(c.stage, c.manage, c.outranks, c.listens, c.hand);
        EXPECT_EQ(row ? row->title : QString(), QString::fromLatin1(c.title)) << c.title;
        if (row) {
            EXPECT_EQ(row->bringUp, c.listens);
        }
    }
}

// The dock stands the lists' inset above the page's foot, and the people
// end the inset above the dock: a look of other steps moves both.
TEST_F(VoicePageFixture, TheCallDockAndThePeopleFollowTheLooksSteps)
{
    start();
    VoiceSession session(VoiceChannel::ofGroup("g1", "Hikers"), nullptr, nullptr, QStringLiteral("Ann"), 64, false, std::nullopt, {});
    session.me = [] { return QStringLiteral("me-id"); };
    brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
    const brisomar::ShippedSheets texts = brisomar::loadShippedSheets();
    // The override comes after the shipped sheets so that its values win. Step 4 becomes 22 px and
    // step 2 becomes 10 px, so a distance of 22 below can only have followed step 4; a fixed
    // distance or one taken from step 2 would show.
    theme.setSheet(std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parseAll(
        {texts.tokens, texts.ink, texts.app, ":root { --brisomar-space-2: 10px; --brisomar-space-4: 22px; --brisomar-hairline: 2px; }"})));
    auto *page = new CallPage(voice.get(), &session);
    theme.setContent(page);
    theme.resize(480, 760);
    theme.show();
    QCoreApplication::processEvents();
    // Asking for the size a widget already has does nothing, so the page is made one pixel taller
    // and then put back, which lays it out twice at no change in its final size.
    page->resize(page->size() + QSize(0, 1));
    page->resize(page->size() - QSize(0, 1));
    QCoreApplication::processEvents();
    QWidget *dock = page->dock();
    QWidget *area = dock->parentWidget();
    // QRect::bottom() is the last pixel inside, hence the extra 1: in an area 700 high a dock
    // whose bottom is 677 leaves 700 − 677 − 1 = 22 pixels.
    EXPECT_EQ(area->height() - dock->geometry().bottom() - 1, 22);
    QWidget *people = area->findChild<LiveCallPeople *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(people);
    // The same sum between two rectangles: with the dock's top at 600 and the people's bottom at
    // 577, 600 − 577 − 1 = 22 free pixels lie between them.
    EXPECT_EQ(dock->geometry().top() - people->geometry().bottom() - 1, 22);
}

TEST_F(VoicePageFixture, TheLayoutMenuHangsUnderItsButtonAndKeepsAChoice)
{
    start();
    VoiceSession session(VoiceChannel::ofGroup("g1", "Hikers"), nullptr, nullptr, QStringLiteral("Ann"), 64, false, std::nullopt, {});
    session.me = [] { return QStringLiteral("me-id"); };
    // Each direction gets a new theme and page, but the session and the stored settings are shared
    // by both turns, so the stored choice is cleared at the end of each.
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "rtl" : "ltr");
        brisomar::BrisomarTheme theme{brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "light"}}};
        auto *page = new CallPage(voice.get(), &session);
        theme.setContent(page);
        theme.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        theme.resize(480, 760);
        theme.show();
        QCoreApplication::processEvents();
        auto *button = page->findChild<QAbstractButton *>(QStringLiteral("call-view"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        auto *menu = qobject_cast<brisomar::CallMenuCard *>(page->layoutMenu());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), QStringLiteral("call-view-menu"));
        QStringList rows;
        for (brisomar::CallMenuRow *row : menu->rows())
            rows << row->objectName();
        EXPECT_EQ(rows.join(u','), QStringLiteral("call-view-auto,call-view-grid,call-view-speaker,call-view-faces"));
        // Spacing step 1 under the button, end edges together.
        const QRect box = menu->geometry().adjusted(menu->shadowMargin(), menu->shadowMargin(), -menu->shadowMargin(), -menu->shadowMargin());
        // The button may sit deeper in the tree, so its corner is mapped to the page, the
        // coordinates the menu is placed in.
        const QRect at(button->mapTo(page, QPoint(0, 0)), button->size());
        // bottom() + 1 is the first row below the button: one at y 10 and 40 high has bottom 49,
        // so the gap is counted from 50.
        EXPECT_EQ(box.top(), at.bottom() + 1 + int(theme.tokens()->space(1)));
        // The end edge is the right one when reading left to right and the left one when reading
        // right to left.
        if (rtl)
            EXPECT_EQ(box.left(), at.left());
        else
            EXPECT_EQ(box.right(), at.right());
        // A tap outside closes it and reaches nothing under it.
        auto *away = page->findChild<QWidget *>(QStringLiteral("call-view-away"));
        ASSERT_NE(away, nullptr);
        // The point lies low on the 480 × 760 page, away from the open menu. The layer itself
        // takes the click, which is why nothing under it is reached.
        QTest::mouseClick(away, Qt::LeftButton, {}, QPoint(10, 700));
        EXPECT_EQ(page->layoutMenu(), nullptr);
        // Escape closes it too; the button again as well.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_NE(page->layoutMenu(), nullptr);
        QTest::keyClick(page->findChild<QWidget *>(QStringLiteral("call-view-away")), Qt::Key_Escape);
        EXPECT_EQ(page->layoutMenu(), nullptr);
        // The first click opens the menu and the second closes it again. The button has to toggle;
        // opening anew on the second click would leave a menu standing.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_EQ(page->layoutMenu(), nullptr);
        // A choice is kept and closes it.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_NE(page->layoutMenu(), nullptr);
        QWidget *grid = page->layoutMenu()->findChild<QWidget *>(QStringLiteral("call-view-grid"));
        ASSERT_NE(grid, nullptr);
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->rect().center());
        // The choice is in the settings as soon as the row is pressed, while the closing of the
        // menu is waited for.
        EXPECT_EQ(settings.choice(QStringLiteral("call_layout"), QString()), QStringLiteral("grid"));
        ASSERT_TRUE(pumpUntil([&] { return page->layoutMenu() == nullptr; }, 3000));
        // Clears the stored layout so that the right-to-left turn starts without a choice, just as
        // the first one did.
        settings.set(QStringLiteral("call_layout"), QString());
    }
}

TEST(VolumeSliderSteps, SnapsNearOneAndStepsWithinTheRange)
{
    // The first number is a share of a 200 px slider that runs to 2. 0.485 is 97 px, which is 0.97
    // and snaps to 1, as does 1.03 on the other side; 0.96 and 1.04 lie outside the snap and stay.
    // Positions beyond the ends are held to 0 and 2.
    for (const auto &[at, gain] : std::vector<std::pair<double, double>>{
             {0.485, 1.0}, {0.515, 1.0}, {0.52, 1.04}, {0.48, 0.96}, {0.75, 1.5}, {-5, 0.0}, {2, 2.0}})
        EXPECT_NEAR(VolumeSlider::gainAt(at * 200, 200, 2), gain, 1e-9) << at;
    // 1.95 + 0.1 would be 2.05 and is held to 2; 0.05 − 0.1 would fall below zero and is held to
    // 0.
    EXPECT_DOUBLE_EQ(VolumeSlider::stepped(1.95, 0.1, 2), 2.0);
    EXPECT_DOUBLE_EQ(VolumeSlider::stepped(0.05, -0.1, 2), 0.0);
    EXPECT_EQ(VolumeSlider::percent(2.0), QStringLiteral("200%"));
    EXPECT_EQ(VolumeSlider::percent(1.0), QStringLiteral("100%"));
}

TEST_F(VoicePageFixture, PersonSheetSetsTheirVolumeAndSaysWhoTheyAre)
{
    start();
    VoiceSession session(VoiceChannel::ofGroup("g1", "Hikers"), nullptr, nullptr, QStringLiteral("Ann"), 64, false, std::nullopt, {});
    session.me = [] { return QStringLiteral("me-id"); };
    VoiceMember cy;
    cy.name = QStringLiteral("Cy");
    session.addMember(QStringLiteral("p-cy"), cy);
    // The user is asked for by the id "me", not by the "me-id" that session.me answers.
    EXPECT_EQ(personStatus(&session, "me"), QStringLiteral("You"));
    EXPECT_EQ(personStatus(&session, "p-cy"), QStringLiteral("In the call"));
    EXPECT_EQ(personStatus(&session, "p-gone"), QStringLiteral("Left the call"));
    // A username handed in goes before the plain "In the call" that the same person gets without
    // one.
    EXPECT_EQ(personStatus(&session, "p-cy", QStringLiteral("cy")), QStringLiteral("@cy"));
    // A group call has no room to remember usernames: the one their state
    // tells is the sheet's, and "Copy name" copies it with "@".
    QWidget sheetAt;
    // Runs the action of the "Copy name" row and reads the clipboard back. The rows are built anew
    // at each call, so they pick up what the session has learned since. The two uses expect
    // different texts, so a leftover from the first could not pass the second.
    const auto copiedFor = [&](const QString &id, const QString &name) {
        for (const kit::Choice &c : personChoices(&sheetAt, voice.get(), &session, id, name))
            if (c.label == u"Copy name" && c.action)
                c.action();
        return QApplication::clipboard()->text();
    };
    EXPECT_EQ(copiedFor("p-cy", "Cy"), QStringLiteral("Cy"));
    // A state message as the other side would send it. Its "u" entry brings the username; before
    // it the same two calls gave "In the call" and the bare name.
    session._heardMe(QStringLiteral("p-cy"), QVariantMap{{"t", "me"}, {"n", "Cy"}, {"m", false}, {"v", false}, {"u", "cy"}, {"rs", 1}});
    EXPECT_EQ(personStatus(&session, "p-cy"), QStringLiteral("@cy"));
    EXPECT_EQ(copiedFor("p-cy", "Cy"), QStringLiteral("@cy"));
    // The leveller's word: halves away from zero, nothing while it is off.
    for (const auto &[db, words] : std::vector<std::pair<double, QString>>{{-0.4, "Auto leveler: as they are"},
                                                                           {0.5, "Auto leveler: up 1 dB"},
                                                                           {-2.6, "Auto leveler: down 3 dB"},
                                                                           {-2.5, "Auto leveler: down 3 dB"}})
        EXPECT_EQ(levelerWords(true, db).value_or(QString()), words) << db;
    // With the leveller off there is no text whatever the amount, not even the "as they are" that
    // a small amount gives while it is on.
    EXPECT_FALSE(levelerWords(false, 4).has_value());

    // Their volume, among the sheet's rows.
    std::unique_ptr<QWidget> head;
    for (const kit::Choice &c : personChoices(&sheetAt, voice.get(), &session, QStringLiteral("p-cy"), QStringLiteral("Cy")))
        if (c.key == u"sheet-volume-row" && c.whole)
            head.reset(c.whole());
    ASSERT_TRUE(head);
    // The sheet does not lay this widget out here, so it is given a size by hand; the slider's
    // width decides where the click lands and what volume it means.
    head->resize(400, 120);
    head->show();
    auto *slider = head->findChild<VolumeSlider *>(QStringLiteral("sheet-volume"));
    ASSERT_NE(slider, nullptr);
    EXPECT_DOUBLE_EQ(slider->value(), 1.0); // nothing stored: 100 %
    // Three quarters along is 150 %, kept for the person.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(int(slider->width() * 0.75), 16));
    EXPECT_NEAR(voice->volumeOf("p-cy"), 1.5, 0.02);
    // The volume is kept under the person's id in the settings as well as in the running service.
    EXPECT_TRUE(settings.choice(QStringLiteral("voice_people"), QString()).contains(QStringLiteral("p-cy")));
    // The leveller is off: its line says nothing.
    auto *leveler = head->findChild<QLabel *>(QStringLiteral("leveler-line"));
    ASSERT_NE(leveler, nullptr);
    // The line exists while the leveller is off, but it is hidden.
    EXPECT_FALSE(leveler->isVisible());
    // The user's own sheet has no volume row.
    std::unique_ptr<QWidget> mine(personHead(voice.get(), &session, QStringLiteral("me"), QStringLiteral("You")));
    EXPECT_EQ(mine->findChild<VolumeSlider *>(), nullptr);

    // The user's own rows offer another camera only while the camera is on
    // and no screen is shown.
    const auto keysOfMine = [&] {
        QStringList keys;
        for (const kit::Choice &c : personChoices(head.get(), voice.get(), &session, QStringLiteral("me"), QStringLiteral("You")))
            keys << (c.key.isEmpty() ? c.label : c.key);
        return keys;
    };
    EXPECT_EQ(keysOfMine(), (QStringList{"sheet-mute", "Deafen"}));
    // No signal is needed after setting these fields, since keysOfMine builds the rows afresh from
    // the session each time.
    session.video = true;
    EXPECT_EQ(keysOfMine(), (QStringList{"sheet-mute", "Deafen", "sheet-camera"}));
    // The camera is still on here, so it is the shown screen alone that takes the camera row away.
    session.screen = true;
    EXPECT_FALSE(keysOfMine().contains("sheet-camera"));
}

} // namespace
} // namespace quorvel
