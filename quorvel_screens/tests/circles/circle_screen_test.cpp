/*
 * Checks a circle's page from its data to its widgets: the view that circleView derives from a
 * manifest, the list of spaces, a space's menu, the block of people in a voice call, and what a
 * press does. Most tests of plain logic fill a CircleSpaceView by hand. The page test instead
 * changes a Circles store through CirclesTestAccess and runs the event loop, so that the screen
 * can answer the change. Services left unset stand for features that are not offered, and those
 * that are set are small lambdas that record their calls or do nothing. Some tests set
 * process-wide state, a translator or a feedback listener, and must take it back.
 */
#include "brisomar/src/haptics/haptics.h"
#include "stelvane_base/words.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_screens/circles/circle_list.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "quorvel_screens/circles/circle_voice.h"
#include "quorvel_screens/me/faces/voice_ripples.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/frame_scheduler.h"

#include <QLabel>
#include <QPointer>

namespace quorvel {

namespace {

using circle_screen::CircleSpaceView;

// Without a grouping the section stays unset, which puts the space in the leading section that has
// no heading.
CircleSpace spaceNamed(const QString &name, qint64 order, SpaceKind kind, std::optional<QString> grouping = {}) {
    CircleSpace s = CircleSpace::make(name, order, kind);
    s.section = grouping;
    return s;
}

// Covers each way a space and a grouping can relate: "Games" is listed and used, "Empty" is listed
// but unused, "Zed" is used but not listed, and General and Hall have none. Hall's name carries
// markup to show that names are printed as they are. Tests rely on the order, with General at
// index 0 and Hall at 3.
Circle teaClub() {
    Circle c;
    c.seed = QString(64, 'e');
    c.manifest.name = "Tea club";
    c.manifest.extra = c.manifest.withGroupings({"Games", "Empty"});
    c.manifest.spaces = {spaceNamed("General", 0, SpaceKind::Voice), spaceNamed("Lounge", 1, SpaceKind::Voice, "Games"),
                         spaceNamed("Odd", 2, SpaceKind::Text, "Zed"), spaceNamed("<b>Hall</b>", 3, SpaceKind::Text)};
    return c;
}

TEST(CircleViewSections, GroupingsInManifestOrderThenFound) {
    const circle_screen::CircleScreenServices none;
    const circle_screen::CircleView view = circle_screen::circleView(none, teaClub(), false, true);
    const auto sections = view.sections();
    // The ungrouped spaces come first, General and Hall together although they stand at 0 and 3 in
    // the manifest. Then come the listed groupings, Games and Empty, and last Zed, found only on a
    // space.
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_FALSE(sections[0].grouping);
    ASSERT_EQ(sections[0].spaces.size(), 2u);
    EXPECT_EQ(sections[0].spaces[0].space.name, "General");
    EXPECT_EQ(sections[1].grouping, "Games");
    EXPECT_EQ(sections[2].grouping, "Empty");
    EXPECT_TRUE(sections[2].spaces.empty()) << "a listed grouping no space uses keeps its heading";
    EXPECT_EQ(sections[3].grouping, "Zed");
    EXPECT_TRUE(view.live().empty());

    Circle bare = teaClub();
    // With no spaces at all the ungrouped section goes too, while the two listed groupings keep
    // their headings.
    bare.manifest.spaces.clear();
    const auto empty = circle_screen::circleView(none, bare, false, true).sections();
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0].grouping, "Games");
    EXPECT_TRUE(empty[0].spaces.empty());
}

TEST(CircleViewSections, SecondLineRules) {
    auto view = [](SpaceKind kind) {
        CircleSpaceView v;
        v.space = spaceNamed("S", 0, kind);
        return v;
    };
    struct Case {
        const char *what;
        CircleSpaceView v;
        std::optional<QString> line;
    };
    std::vector<Case> cases;
    {
        // Someone is talking here as well, so this shows that a space out of the blend says so
        // before anything else.
        auto v = view(SpaceKind::Voice);
        v.outOfBlend = true;
        v.talking = {"Ann"};
        cases.push_back({"out of the blend", v, QString("No longer shared with this circle")});
    }
    {
        auto v = view(SpaceKind::Voice);
        // The cases below go on changing the same v. Each push_back stores a copy, so a later
        // change leaves the earlier cases as they were.
        v.talking = {"You"};
        cases.push_back({"alone, the user", v, QString("You're talking")});
        v.talking = {"Ann"};
        // The last line stays set from here on, which shows that talking goes before it. It
        // appears only once nobody talks.
        v.lastLine = "Bo: hi";
        cases.push_back({"alone", v, QString("Ann is talking")});
        v.talking = {"Ann", "Bo"};
        cases.push_back({"two", v, QString("2 talking")});
        v.talking.clear();
        cases.push_back({"last line", v, QString("Bo: hi")});
    }
    {
        // A files space prefers its count, but only when the count is known and nothing is unread.
        // With 3 files and 2 unread, the last line is shown instead of "3 files".
        auto v = view(SpaceKind::Files);
        v.lastLine = "Bo: a.png";
        cases.push_back({"files unknown", v, QString("Bo: a.png")});
        v.files = 3;
        cases.push_back({"files known, nothing unread", v, QString("3 files")});
        v.unread = 2;
        cases.push_back({"files known, unread", v, QString("Bo: a.png")});
        v.unread = 0;
        v.files = 1;
        cases.push_back({"one file", v, QString("1 file")});
        // A known count of zero has words of its own, unlike a count that was never set.
        v.files = 0;
        v.lastLine.reset();
        cases.push_back({"no files", v, QString("No files yet")});
    }
    cases.push_back({"quiet text space", view(SpaceKind::Text), std::nullopt});
    for (const Case &c : cases)
        EXPECT_EQ(circle_list::circleSpaceLine(c.v), c.line) << c.what;
}

TEST(CircleViewSections, KindWordsAndIcons) {
    const std::tuple<SpaceKind::Id, const char *, const char *> kinds[] = {
        {SpaceKind::Voice, "Chat & voice", "headphones"},
        {SpaceKind::Text, "Text", "message-square"},
        {SpaceKind::Files, "Files", "folder"},
        {SpaceKind::Open, "Open space", "compass"},
    };
    // The word comes from the kind alone, while the icon is asked of a view, so the kind has to be
    // set on its space first.
    for (const auto &[kind, word, icon] : kinds) {
        EXPECT_EQ(circle_screen::kindWord(SpaceKind(kind)), word);
        CircleSpaceView v;
        v.space.kind = SpaceKind(kind);
        EXPECT_EQ(v.icon(), icon);
    }
}

TEST(CircleViewSections, ThreeNewestThreads) {
    CircleSpaceView v;
    // The third number decides the order, highest first: 40, 30, 20, with 10 falling outside the
    // three. The second number plays no part, since d has the highest there and still comes last.
    v.threads = {{"a", 1, 10}, {"b", 1, 40}, {"c", 2, 30}, {"d", 5, 20}};
    const auto listed = v.listedThreads();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].root, "b");
    EXPECT_EQ(listed[1].root, "c");
    EXPECT_EQ(listed[2].root, "d");
}

TEST(CircleScreenPage, RowsFollowTheCircleAndItsLeaving) {
    brisomar::testing::Themed ui;
    Circles circles;
    const Circle club = teaClub();
    CirclesTestAccess::put(circles, club);
    circle_screen::CircleScreenServices s;
    s.circles = &circles;
    auto *screen = ui.add(new CircleScreen(club.seed, s));
    ui.show();
    ASSERT_TRUE(screen->view());
    QList<CircleSpaceRow *> rows = screen->findChildren<CircleSpaceRow *>();
    ASSERT_EQ(rows.size(), 4);
    // Rows are named by the space's id and not by its name, so the same lookup still works after
    // the rename below.
    const QString hallId = club.manifest.spaces[3].id;
    auto *hall = screen->findChild<CircleSpaceRow *>(QStringLiteral("circle-space-") + hallId);
    ASSERT_TRUE(hall);
    EXPECT_EQ(hall->spokenLabel(), "<b>Hall</b>, Text");
    // Every Tab stop is a row.
    EXPECT_EQ(hall->focusPolicy(), Qt::StrongFocus);
    // Not allowed to manage: no add buttons on headings, no new-space row.
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("circle-new-space")));
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("circle-grouping-add-Games")));
    // Headings are plain text.
    for (QLabel *l : screen->findChildren<QLabel *>(QStringLiteral("circle-grouping-name")))
        EXPECT_EQ(l->textFormat(), Qt::PlainText);

    // A notify with nothing new keeps the rows; a renamed space builds them again.
    const int builds = screen->builds(), kept = screen->keptBuilds();
    Q_EMIT circles.changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->builds(), builds);
    // An unchanged build count would also be seen if the notify had never arrived. The kept count
    // going up by one proves that it was handled and the rows were left alone.
    EXPECT_EQ(screen->keptBuilds(), kept + 1);
    EXPECT_EQ(screen->findChild<CircleSpaceRow *>(QStringLiteral("circle-space-") + hallId), hall);
    // A renamed space makes the list again inside the same page; a renamed
    // circle makes the page again, its title with the new name.
    const QPointer<QWidget> page = screen->findChild<QWidget *>(QStringLiteral("circle-page"));
    // The QPointer turns null when the page is deleted, which is how the checks below tell a page
    // that was kept from one that was made again.
    ASSERT_TRUE(page);
    Circle renamed = club;
    renamed.manifest.spaces[3].name = QStringLiteral("Great hall");
    CirclesTestAccess::replace(circles, renamed);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->builds(), builds + 1);
    EXPECT_EQ(screen->view()->spaces[3].space.name, "Great hall");
    // Objects given to deleteLater can outlast a plain processEvents call here, so their deletion
    // is forced. Otherwise the four old rows could be counted along with the four new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("circle-page")), page.data());
    ASSERT_EQ(screen->findChildren<CircleSpaceRow *>().size(), 4);
    // Qt keeps a child hidden when it is added to a parent already on screen, until it is shown,
    // so the new row's visibility is checked and not just its presence.
    EXPECT_TRUE(screen->findChild<CircleSpaceRow *>(QStringLiteral("circle-space-") + hallId)->isVisibleTo(screen));
    EXPECT_EQ(screen->findChild<CircleSpaceRow *>(QStringLiteral("circle-space-") + hallId)->spokenLabel(), "Great hall, Text");
    renamed.manifest = renamed.manifest.next({.name = QStringLiteral("Tea house")});
    CirclesTestAccess::replace(circles, renamed);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The rename of the circle replaced the page, whereas the rename of a space above left it
    // alive.
    EXPECT_FALSE(page);
    QStringList names;
    for (QLabel *l : screen->findChildren<QLabel *>(QStringLiteral("circle-title-name")))
        names << l->text();
    EXPECT_EQ(names, QStringList{QStringLiteral("Tea house")});

    CirclesTestAccess::drop(circles);
    // Leaving may take several turns of the event loop. The limit of 20 makes a screen that never
    // notices fail at the next check instead of hanging the test.
    for (int i = 0; i < 20 && screen->view(); ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(screen->view());
    QLabel *left = screen->findChild<QLabel *>(QStringLiteral("circle-left"));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->text(), "You left this circle.");
}

// Keeps the order of the choices, so comparing the lists also pins where each one stands in the
// menu.
QStringList choiceLabels(const QList<kit::Choice> &choices) {
    QStringList out;
    for (const kit::Choice &c : choices)
        out << c.label;
    return out;
}

TEST(CircleSpaceMenu, MembersOpenAndReadManagersChangeTheSpace) {
    Circles circles;
    Circle club = teaClub();
    // The manifest names this key's public half as its owner, but until the store signs with the
    // key the user counts as a plain member and gets only the first two choices.
    const auto owner = stelvane::crypto::NetKeys::generate();
    club.manifest.owner = stelvane::crypto::NetCrypto::hex(owner.publicKey());
    CirclesTestAccess::put(circles, club);
    circle_screen::CircleScreenServices s;
    s.circles = &circles;
    const auto view = circle_screen::circleView(s, club, false, true);
    // A reference into view, which must therefore stay alive for the rest of the test.
    const CircleSpaceView &hall = view.spaces[3]; // a text space
    EXPECT_EQ(circle_screen::circleSpaceMenuTitle(hall), "<b>Hall</b> · Text");
    EXPECT_EQ(choiceLabels(circle_screen::circleSpaceMenuChoices(nullptr, s, club, hall)),
              (QStringList{"Open", "Mark as read"}));

    // Neither the circle nor the view is built again after this. The longer menu comes from the
    // store's signer alone, so the right to manage is looked up when the menu is made.
    CirclesTestAccess::signAs(circles, std::make_shared<stelvane::crypto::KeysSigner>(owner));
    // Pages not handed in are not offered.
    EXPECT_EQ(choiceLabels(circle_screen::circleSpaceMenuChoices(nullptr, s, club, hall)),
              (QStringList{"Open", "Mark as read", "Open to blend", "Rename", "Grouping", "Make it chat & voice",
                           "Make it files", "Make it open space", "Delete space"}));
    // Setting these two callbacks is enough for "Settings" and "Arrange spaces" to appear in their
    // places. The test only reads labels and details, so the empty bodies do not matter.
    s.spaceSettings = [](QWidget *, const Circle &, const QString &) {};
    s.arrangePage = [](const QString &) -> QWidget * { return nullptr; };
    const auto choices = circle_screen::circleSpaceMenuChoices(nullptr, s, club, hall);
    EXPECT_EQ(choiceLabels(choices),
              (QStringList{"Open", "Mark as read", "Settings", "Open to blend", "Rename", "Grouping",
                           "Make it chat & voice", "Make it files", "Make it open space", "Arrange spaces",
                           "Delete space"}));
    EXPECT_TRUE(choices[2].detail.isEmpty()) << "a text space's settings have no detail line";
    // Index 7 is "Make it files", counted with "Settings" now at index 2. The menu offers a change
    // to the three other kinds and leaves out the one the space already has.
    EXPECT_EQ(choices[7].detail, "Share files and pictures, with a chat beside them");
    EXPECT_TRUE(choices.back().danger);
    const auto voice = circle_screen::circleSpaceMenuChoices(nullptr, s, club, view.spaces[0]);
    EXPECT_EQ(voice[2].detail, "Make the call private, and more");
}

TEST(CircleVoicePeopleBlock, TwelveRowsMarksAndLevelsOfTheOwnCall) {
    brisomar::testing::Themed ui;
    CircleSpaceView v;
    v.space = spaceNamed("Lounge", 0, SpaceKind::Voice);
    // Thirteen people are one more than the block has rows for, so twelve are shown and the last
    // label reads "and 1 more".
    for (int i = 0; i < 13; ++i) {
        const QString id = i == 0 ? QStringLiteral("me") : QStringLiteral("p%1").arg(i);
        const QString name = i == 0 ? QStringLiteral("You") : QStringLiteral("Person %1").arg(i);
        // The two flags are camera and then screen: p1 has both and p2 only the camera. The checks
        // below expect p1 to show the screen mark alone.
        v.people.push_back({id, name, i == 1 || i == 2, i == 1});
        v.talking << name;
    }
    // Marks this as the call the user is in. Without it the faces would not follow the levels.
    v.here = true;
    space_kit::CallLevels levels;
    space_kit::SpaceKit kit;
    kit.callLevels = [&] { return &levels; };
    int taps = 0;
    auto *block = ui.add(new CircleVoicePeople(v, kit, nullptr, [&] { ++taps; }, {}));
    ui.show();
    EXPECT_EQ(block->personRows(), 12);
    auto *more = block->findChild<QLabel *>(QStringLiteral("circle-voice-") + v.space.id + "-more");
    ASSERT_TRUE(more);
    EXPECT_EQ(more->text(), "and 1 more");
    const QString key = QStringLiteral("circle-voice-") + v.space.id;
    // Screen and camera: only the screen mark.
    EXPECT_TRUE(block->findChild<QWidget *>(key + "-p1-screen"));
    EXPECT_FALSE(block->findChild<QWidget *>(key + "-p1-camera"));
    EXPECT_TRUE(block->findChild<QWidget *>(key + "-p2-camera"));
    EXPECT_TRUE(block->spokenLabel().startsWith("In Lounge: You, Person 1"));
    // The own call's levels reach the faces: 0.04 is silent, above it talks.
    levels.setLevels({{"me", 0.04}, {"p3", 0.5}});
    // The id must belong to a person who has a row, because the widget found for it is used
    // without a check.
    auto ripplesOf = [&](const QString &id) {
        return block->findChild<QWidget *>(key + "-" + id)->findChild<faces::VoiceRipples *>();
    };
    EXPECT_FALSE(ripplesOf("me")->running());
    EXPECT_TRUE(ripplesOf("p3")->running());
    EXPECT_GT(ripplesOf("p3")->shown(), 0);
    // The block answers the Return key as it does a press, so it can be joined without a mouse.
    QTest::keyClick(block, Qt::Key_Return);
    EXPECT_EQ(taps, 1);
}

// A press on the block is felt and joins; a press held half a second opens
// the space's menu instead. Its counted words are looked up by the table's
// own words, the count filled in after.
TEST(CircleVoicePeopleBlock, APressIsFeltAHeldPressOpensTheMenuAndCountsAreLookedUp) {
    brisomar::testing::Themed ui;
    CircleSpaceView v;
    v.space = spaceNamed("Lounge", 0, SpaceKind::Voice);
    // Fourteen people against twelve rows leave 2 for the counted label.
    for (int i = 0; i < 14; ++i) {
        v.people.push_back({QStringLiteral("p%1").arg(i), QStringLiteral("Person %1").arg(i), false, false});
        v.talking << QStringLiteral("Person %1").arg(i);
    }
    // A listener count is what makes the call a stage and gives it the line above the people.
    v.listeners = 4;
    // Answers only to the wording with {n} still in it. Had the count been filled in before the
    // lookup, "and 2 more" would match nothing here and stay English.
    stelvane::words::setTranslator([](const QString &text) {
        if (text == u"and {n} more")
            return QStringLiteral("et {n} de plus");
        if (text == u"Stage · {n} listening")
            return QStringLiteral("Scène · {n} à l'écoute");
        return text;
    });
    int taps = 0, menus = 0;
    space_kit::SpaceKit kit;
    auto *block = ui.add(new CircleVoicePeople(v, kit, nullptr, [&] { ++taps; }, [&] { ++menus; }));
    ui.show();
    // The translator is shared by the whole process, so it is cleared at once for the tests that
    // follow. The labels already hold their words and keep them.
    stelvane::words::setTranslator({});
    const QString key = QStringLiteral("circle-voice-") + v.space.id;
    auto *more = block->findChild<QLabel *>(key + "-more");
    auto *stage = block->findChild<QLabel *>(key + "-stage-words");
    ASSERT_TRUE(more && stage);
    EXPECT_EQ(more->text().toStdString(), "et 2 de plus");
    EXPECT_EQ(stage->text().toStdString(), "Scène · 4 à l'écoute");

    int felt = 0;
    // Listeners are registered for the whole process too, and this one writes to a local variable.
    // It has to be removed by this id before the test returns.
    const int listening = brisomar::addFeedbackListener([&felt](const brisomar::FeedbackEvent &) { ++felt; });
    QTest::mouseClick(block, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(felt, 1) << "the press is felt";
    // The button stays down while the event loop runs, so the hold can reach its time. The release
    // afterwards must not count as a tap, which is why taps is still 1.
    QTest::mousePress(block, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return menus == 1; }, 2000));
    QTest::mouseRelease(block, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1) << "a held press opens the menu, not the space";
    brisomar::removeFeedbackListener(listening);
}

// A stage says how many listen, over the people; a song playing into the
// call has its row under them; both are in the spoken label.
TEST(CircleVoicePeopleBlock, AStageSaysHowManyListenFirstAndASongComesLast) {
    brisomar::testing::Themed ui;
    CircleSpaceView v;
    v.space = spaceNamed("Lounge", 0, SpaceKind::Voice);
    v.people.push_back({"p1", "Ann", false, false});
    v.talking << "Ann";
    space_kit::SpaceKit kit;
    auto *plain = ui.add(new CircleVoicePeople(v, kit, nullptr, {}, {}));
    const QString key = QStringLiteral("circle-voice-") + v.space.id;
    EXPECT_FALSE(plain->findChild<QWidget *>(key + "-stage")) << "not a stage";
    EXPECT_FALSE(plain->findChild<QWidget *>(key + "-music")) << "nothing playing";
    // The view is changed only after the plain block was checked, and a second block is built to
    // show the stage and the song.
    v.listeners = 3;
    v.music = circle_screen::CircleMusic{std::nullopt, QStringLiteral("<i>Blue</i> by Ann")};
    auto *block = ui.add(new CircleVoicePeople(v, kit, nullptr, {}, {}));
    ui.show();
    auto *words = block->findChild<QLabel *>(key + "-stage-words");
    ASSERT_TRUE(words);
    EXPECT_EQ(words->text(), "Stage · 3 listening");
    // Positions mean something only once show has laid the block out. A smaller y is higher up, so
    // the stage line stands over the first person and the song under them.
    EXPECT_LT(block->findChild<QWidget *>(key + "-stage")->y(), block->findChild<QWidget *>(key + "-p1")->y());
    auto *song = block->findChild<QLabel *>(key + "-music-line");
    ASSERT_TRUE(song);
    EXPECT_EQ(song->textFormat(), Qt::PlainText);
    EXPECT_GT(block->findChild<QWidget *>(key + "-music")->y(), block->findChild<QWidget *>(key + "-p1")->y());
    EXPECT_EQ(block->spokenLabel(), "In Lounge, a stage with 3 listening: Ann, and Spotify playing <i>Blue</i> by Ann");
    EXPECT_EQ(block->personRows(), 1) << "the song is no person";

    // The user's own song: its cover loads from its address and ripples
    // with the music's level of the user's call.
    v.here = true;
    v.music = circle_screen::CircleMusic{QStringLiteral("https://i.scdn.co/image/ab67"), QStringLiteral("Blue")};
    QStringList asked;
    // Stands in for the network: it records the address asked for and answers with a plain 64 px
    // picture.
    CoverImages covers = [&asked](QString url) -> QCoro::Task<std::optional<QImage>> {
        asked << url;
        QImage cover(64, 64, QImage::Format_ARGB32);
        cover.fill(Qt::darkCyan);
        co_return cover;
    };
    space_kit::CallLevels levels;
    kit.callLevels = [&] { return &levels; };
    auto *own = ui.add(new CircleVoicePeople(v, kit, nullptr, {}, {}, covers));
    auto *cover = own->findChild<SongCover *>(key + "-music-cover");
    ASSERT_TRUE(cover);
    // The exact list shows that the cover was asked for once, while the block was being built and
    // before any event ran.
    EXPECT_EQ(asked, QStringList{"https://i.scdn.co/image/ab67"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return cover->showsPicture(); }, 2000));
    auto *ripples = own->findChild<QWidget *>(key + "-music")->findChild<faces::VoiceRipples *>();
    ASSERT_TRUE(ripples);
    EXPECT_FALSE(ripples->running());
    // The song has its own entry, "music", among the levels that are otherwise keyed by a person's
    // id.
    levels.setLevels({{"music", 0.5}});
    EXPECT_TRUE(ripples->running());
}

TEST(CircleVoicePeopleBlock, OtherCallsDoNotFollowLevels) {
    brisomar::testing::Themed ui;
    CircleSpaceView v;
    v.space = spaceNamed("Lounge", 0, SpaceKind::Voice);
    v.people.push_back({"p1", "Ann", false, false});
    v.talking << "Ann";
    space_kit::CallLevels levels;
    space_kit::SpaceKit kit;
    kit.callLevels = [&] { return &levels; };
    auto *block = ui.add(new CircleVoicePeople(v, kit, nullptr, {}, {}));
    ui.show();
    // The levels object is handed in and 0.9 is far above silence, yet nothing moves, because the
    // view was never marked as the user's own call.
    levels.setLevels({{"p1", 0.9}});
    EXPECT_FALSE(block->findChild<faces::VoiceRipples *>()->running());
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// A press on a voice space in the wide layout joins its call, unless the
// space texts by SMS; the narrow layout and other kinds only open it.
TEST(CirclePressSpace, AWideVoicePressJoinsUnlessTheSpaceTextsBySms) {
    struct Case {
        const char *what;
        SpaceKind kind;
        bool sms;
        bool wide;
        bool joins;
    };
    // The first case joins, and each of the others changes one thing from it: the SMS entry, the
    // width or the kind. That one change is then what stops the join.
    const Case cases[] = {
        {"a voice space, wide", SpaceKind::Voice, false, true, true},
        {"a voice space that texts by SMS, wide", SpaceKind::Voice, true, true, false},
        {"a voice space, narrow", SpaceKind::Voice, false, false, false},
        {"a text space, wide", SpaceKind::Text, false, true, false},
    };
    for (const Case &c : cases) {
        // The lists are made anew for each case, so their sizes count the calls of a single press.
        QWidget context;
        QStringList joined, shown;
        circle_screen::CircleScreenServices s;
        // This callback takes over the page it is given. With no shell to show it in, it deletes
        // the page and returns true to report it as shown.
        s.showInShell = [&shown](QWidget *, QWidget *page, QString key, QString) {
            shown << key;
            delete page;
            return true;
        };
        s.join = [&joined](VoiceChannel space) -> QCoro::Task<void> {
            joined << space.seed;
            co_return;
        };
        CircleSpaceView v;
        v.space = spaceNamed("Porch", 0, c.kind);
        // The entry is added to the space only for the SMS case; the other cases have no such key.
        if (c.sms)
            v.space.extra["sms"] = stelvane::Json{{"by", std::string(66, 'a')}};
        v.channel.seed = QString(64, '7');
        v.channel.name = QStringLiteral("Porch");
        // The result tells whether the press joined the call, not whether the space opened. It is
        // compared with the recorded joins, so the two cannot drift apart.
        EXPECT_EQ(circle_screen::pressCircleSpace(&context, s, v, c.wide), c.joins) << c.what;
        EXPECT_EQ(joined.size(), c.joins ? 1 : 0) << c.what;
        EXPECT_EQ(shown.size(), 1) << c.what << ": the space opens either way";
    }
}

} // namespace
} // namespace quorvel
