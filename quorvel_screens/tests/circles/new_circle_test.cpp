/*
 * Checks the pickers, the making and the draft list behind the screen for a new circle. Helpers
 * are called directly with small inputs, while widgets sit in a themed window and are driven
 * through their own calls. Two local coroutines stand in for making and sharing; the same pair
 * serves a direct makeAndShare call and then a screen deleted while its circle is still being
 * made. The draft tests edit the list through draftChoices and addDraft; drafts() can be read at
 * once, but the pills only after frames and events have run.
 */
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/circles/circle_pickers.h"
#include "quorvel_screens/circles/new_circle.h"
#include "quorvel_screens/circles/space_kinds.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include "stelvane_base/testing/wait.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTest>

#include <chrono>

namespace quorvel {
namespace {

TEST(CirclePickers, IconColumnsHuesAndRoleInks) {
    // (W + g) / (44 + g), kept between 6 and 12.
    const std::tuple<double, double, int> cases[] = {{300, 8, 6}, {1000, 8, 12}, {600, 8, 11}, {52 * 8 - 8, 8, 8}};
    // The quotient is cut, not rounded: 600 gives 608 / 52 = 11.7, so 11. 300 gives 5.9 and is
    // raised to 6, 1000 gives 19.4 and is held at 12. The last width is exactly eight icons and
    // seven gaps, which must still count as 8.
    for (const auto &[width, gap, n] : cases)
        EXPECT_EQ(new_circle::iconColumns(width, gap), n) << width;

    brisomar::testing::Themed ui;
    QString picked;
    auto *hues = ui.add(new CircleHuePicker(QString("rose"), [&](QString h) { picked = h; }));
    ui.show();
    const auto swatches = hues->swatches();
    ASSERT_EQ(swatches.size(), 12);
    EXPECT_EQ(swatches[0]->objectName(), "circle-hue-blue");
    EXPECT_EQ(swatches[8]->semanticLabel(), "rose, chosen");
    swatches[8]->activate();
    EXPECT_EQ(picked, "rose") << "the chosen hue can be picked again";
    EXPECT_FALSE(hues->lookNote()) << "the standard look draws twelve colours";

    const brisomar::Tokens &t = *ui.tokens();
    CirclePerson owner;
    owner.owner = true;
    EXPECT_EQ(new_circle::circleRoleInk(t, owner), QColor(0xe7, 0x4c, 0x3c));
    CirclePerson member;
    EXPECT_FALSE(new_circle::circleRoleInk(t, member));
    member.nameHue = "none";
    EXPECT_FALSE(new_circle::circleRoleInk(t, member)) << "a hue outside the twelve has no colour";
    member.nameHue = "green";
    EXPECT_EQ(new_circle::circleRoleInk(t, member), new_circle::circleHueInk(t, "green"));
}

TEST(NewCircleMaking, SpacesToastsAndSharingAfterTheScreenWent) {
    const std::vector<new_circle::SpaceDraft> drafts = {
        {"  Hall ", SpaceKind(SpaceKind::Text)}, {"   ", SpaceKind(SpaceKind::Files)}, {"", SpaceKind(SpaceKind::Voice)}};
    // Names are trimmed, and a name with nothing left takes the label of its kind, so three blanks
    // on a files draft become "Files". The order is the draft's place counted from 0.
    const auto spaces = new_circle::spacesOf(drafts);
    ASSERT_EQ(spaces.size(), 3u);
    EXPECT_EQ(spaces[0].name, "Hall");
    EXPECT_EQ(spaces[1].name, "Files");
    EXPECT_EQ(spaces[2].name, "Chat & voice");
    EXPECT_EQ(spaces[2].order, 2);
    EXPECT_NE(spaces[0].id, spaces[1].id);
    EXPECT_EQ(spaces[0].id.size(), 64);
    EXPECT_TRUE(new_circle::spacesOf({}).empty());

    // The number shared with is the chosen friends less the unreachable ones: 2 - 1 and 3 - 2 both
    // read as 1. With nobody chosen the sharing part is left out.
    EXPECT_EQ(new_circle::madeToast("Oak", 0, {}), "Oak made");
    EXPECT_EQ(new_circle::madeToast("Oak", 2, {"Ann"}), "Oak made and shared with 1; couldn't reach Ann");
    EXPECT_EQ(new_circle::madeToast("Oak", 3, {"Ann", "Bo"}), "Oak made and shared with 1; couldn't reach Ann, Bo");

    // The making waits on the relay; whoever asked is gone meanwhile, and the
    // friends are still sent the circle.
    QStringList sharedWith;
    bool made = false;
    new_circle::CircleMaking making;
    making.make = [&](Circles::Make what) -> QCoro::Task<std::optional<Circle>> {
        // Suspending here hands control back to the test, which gives it time to delete the asker
        // or the screen before the circle exists.
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        Circle c;
        c.seed = QString(64, '1');
        c.manifest.name = what.name.trimmed();
        made = true;
        co_return c;
    };
    making.share = [&](Circle, QList<CircleFriend> friends) -> QCoro::Task<QList<CircleFriend>> {
        for (const CircleFriend &f : friends)
            sharedWith << f.shown;
        // Reports the last friend as unreachable, after noting every name it was handed; back()
        // needs a list that isn't empty.
        co_return QList<CircleFriend>{friends.back()};
    };
    {
        auto *asker = new QObject;
        QPointer<QObject> guard(asker);
        Circles::Make what;
        what.name = "Oak";
        auto t = new_circle::makeAndShare(making, what, {{"a", "Ann", false}, {"b", "Bo", false}});
        delete asker;
        EXPECT_FALSE(guard);
        const new_circle::MadeCircle out = stelvane::testing::waitFor(std::move(t));
        EXPECT_TRUE(made);
        EXPECT_EQ(sharedWith, (QStringList{"Ann", "Bo"}));
        EXPECT_EQ(new_circle::madeToast(out.circle->manifest.name, out.chosen, out.unreachable),
                  "Oak made and shared with 1; couldn't reach Bo");
    }

    // A screen closed while its circle is made shows nothing and breaks nothing.
    brisomar::testing::Themed ui;
    auto *first = new QWidget;
    auto *nav = new stelvane::view::Navigator(first);
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
    nav->setMinimumSize(420, 640);
    ui.show();
    // The direct call above has already set this flag, so without the reset the wait below would
    // end at once.
    made = false;
    NewCircleServices s;
    s.making = making;
    auto *screen = new NewCircleScreen(s);
    nav->push(screen);
    stelvane::view::pumpFrames();
    QCoreApplication::processEvents();
    screen->make();
    screen->make(); // a second press while busy makes nothing more
    EXPECT_TRUE(screen->busy());
    nav->pop();
    // Deleted straight after the pop, with no event loop run since make(), so the making is still
    // suspended in its 20 ms sleep.
    delete screen;
    QElapsedTimer waited;
    waited.start();
    // qWait runs the event loop, which the sleeping coroutine needs to resume; a plain sleep would
    // block it. The 3 second limit turns a lost making into a failed check instead of a hang.
    while (!made && waited.elapsed() < 3000)
        QTest::qWait(5);
    EXPECT_TRUE(made);
    // The flag is set before the coroutine returns, so events get one more turn for a late toast
    // to appear before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(toasts->current());
}

// Under the heading, one pill per drafted space, in order, following the drafts.
TEST(NewCircleMaking, TheDraftedSpacesShowAsPills) {
    brisomar::testing::Themed ui;
    auto *screen = ui.add(new NewCircleScreen(NewCircleServices{}));
    ui.show();
    // Lists the pills as "name/kind" from the last row not hidden within the screen; a hidden row
    // is passed over, and with no row the list is empty.
    const auto pills = [&] {
        QStringList out;
        QWidget *row = nullptr;
        for (auto *w : screen->findChildren<QWidget *>("new-circle-pills"))
            if (w->isVisibleTo(screen))
                row = w;
        if (row)
            for (auto *p : row->findChildren<SpacePill *>())
                out << p->name() + QStringLiteral("/") + space_kinds::keyName(p->kind());
        return out;
    };
    EXPECT_EQ(pills(), (QStringList{"General/text", "Lounge/voice"}));
    screen->draftChoices(0).back().action(); // General left out
    screen->addDraft(SpaceKind(SpaceKind::Files));
    for (int i = 0; i < 5; ++i) {
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
    }
    // processEvents doesn't carry out deleteLater, so pending deletions are sent by hand;
    // otherwise replaced pills could still be found and counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pills(), (QStringList{"Lounge/voice", "Files/files"}));
    for (auto *p : screen->findChildren<SpacePill *>())
        if (p->isVisibleTo(screen)) {
            EXPECT_EQ(p->findChild<SpaceKindBadge *>()->width(), 22) << "the pill's badge";
        }
}

TEST(NewCircleMaking, DraftMenuAndDefaults) {
    brisomar::testing::Themed ui;
    auto *screen = ui.add(new NewCircleScreen(NewCircleServices{}));
    ui.show();
    ASSERT_EQ(screen->drafts().size(), 2u);
    EXPECT_EQ(screen->drafts()[0].name, "General");
    EXPECT_EQ(screen->drafts()[1].kind, SpaceKind(SpaceKind::Voice));
    QStringList labels;
    for (const kit::Choice &c : screen->draftChoices(0))
        labels << c.label;
    // A text draft is offered the other three kinds but not its own. Leaving out comes last, which
    // is why the tests reach it with back().
    EXPECT_EQ(labels, (QStringList{"Rename", "Make it chat & voice", "Make it files", "Make it open space", "Leave it out"}));
    // The later draft goes first: leaving out index 0 would move the other one down, and index 1
    // would then be past the end.
    screen->draftChoices(1).back().action();
    screen->draftChoices(0).back().action();
    EXPECT_TRUE(screen->drafts().empty());
    screen->addDraft(SpaceKind(SpaceKind::Open));
    EXPECT_EQ(screen->drafts().back().name, "Open");
}

} // namespace
} // namespace quorvel
