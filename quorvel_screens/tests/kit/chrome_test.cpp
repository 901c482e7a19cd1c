/*
 * Checks the parts around a page's content: the visit history, window titles, spinner, title bar
 * and hover tip. Sizes and positions are mostly worked out by static functions, which are checked
 * with plain numbers; behaviour is checked on shown widgets that are sent events or called
 * directly. Tests that depend on time create a FakeClock before their widgets, advance it by hand
 * and then read the state, pumping frames first where a value changes only with a frame.
 */
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/nav_history.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_screens/kit/window_title.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/navigator.h"

#include <QAccessible>
#include <QLabel>
#include <QVBoxLayout>

#include <QSignalSpy>

namespace quorvel::kit {
namespace {

using brisomar::testing::Themed;

// Fills in the id alone, so two calls with the same id give places that visit() takes for a
// repeat.
NavPlace chromePlace(const QString &id) {
    NavPlace p;
    p.id = id;
    return p;
}

TEST(KitNavHistory, VisitsReplaceTrimAndCap) {
    NavHistory h;
    QSignalSpy spy(&h, &NavHistory::changed);
    // With no visits there is no current place, and the index is -1.
    EXPECT_EQ(h.index(), -1);
    h.visit(chromePlace("a"));
    h.visit(chromePlace("a"));
    EXPECT_EQ(h.places().size(), 1);
    EXPECT_EQ(spy.count(), 1); // the repeat sends nothing
    h.visit(chromePlace("b"));
    // Only a repeat of the current place is dropped. "a" was visited before, but "b" lies between,
    // so it is added again: a, b, a.
    h.visit(chromePlace("a"));
    EXPECT_EQ(h.places().size(), 3);
    // Goes from index 2 to index 0. The visit to "c" then cuts "b" and the second "a", which
    // leaves a, c.
    ASSERT_TRUE(h.step(-2));
    h.visit(chromePlace("c")); // drops the forward history
    EXPECT_EQ(h.places().size(), 2);
    EXPECT_EQ(h.places().back().id, "c");

    NavHistory many;
    // 101 visits, "0" to "100", are one more than the history holds. The oldest goes, so "1"
    // becomes the front and the current place stays at the end, index 99.
    for (int i = 0; i < 101; ++i)
        many.visit(chromePlace(QString::number(i)));
    EXPECT_EQ(many.places().size(), 100);
    EXPECT_EQ(many.places().front().id, "1");
    EXPECT_EQ(many.index(), 99);

    EXPECT_EQ(navStyleOf(QStringLiteral("dock")), NavStyle::dock);
    // The match is case-sensitive, and text that does not match falls back to the rail.
    EXPECT_EQ(navStyleOf(QStringLiteral("Dock")), NavStyle::rail);
    EXPECT_EQ(navStyleOf(QString()), NavStyle::rail);
}

TEST(KitWindowTitle, NewestLiveTitleAfterTheFrame) {
    QWidget window;
    QWidget other; // another window's titles are its own
    QSignalSpy spy(WindowTitleNow::of(&window), &WindowTitleNow::changed);
    {
        WindowTitle older("Circles", false, nullptr, &window);
        // Made after "Circles", so it would win as the newest if blank titles counted. It is on
        // the heap and has to be deleted before the block ends.
        auto *blank = new WindowTitle("   ", false, nullptr, &window);
        WindowTitle elsewhere("Elsewhere", false, nullptr, &other);
        stelvane::view::pumpFrames();
        EXPECT_EQ(WindowTitle::now(&window), QStringLiteral("Circles")); // white space is skipped
        EXPECT_EQ(WindowTitle::now(&other), QStringLiteral("Elsewhere"));
        WindowTitle page(" Settings ", true, nullptr, &window);
        WindowTitle covered("Wallet", true, nullptr, &window);
        // "Wallet" is the newest title of this window; without this call it would win over
        // "Settings".
        covered.setRouteCurrent(false); // its route is under another
        page.setTitle(" Settings  ");
        // Drops what was counted for "Circles", so the count below covers only the changes made
        // since the last frame.
        spy.clear();
        stelvane::view::pumpFrames();
        EXPECT_EQ(spy.count(), 1); // several changes, one publication
        EXPECT_EQ(WindowTitle::now(&window), QStringLiteral("Settings"));
        EXPECT_EQ(WindowTitle::now(&other), QStringLiteral("Elsewhere"));
        delete blank;
    }
    stelvane::view::pumpFrames();
    // Once the titles are gone the answer is no title, not an empty one, and this too is read
    // after a frame.
    EXPECT_EQ(WindowTitle::now(&window), std::nullopt);
}

TEST(KitWindowTitle, RouteBoundTitlesFollowTheirRoute) {
    stelvane::FakeClock clock;
    QWidget window;
    auto *lay = new QVBoxLayout(&window);
    auto *nav = new stelvane::view::Navigator(new WindowTitle("Circles", true));
    lay->addWidget(nav);
    window.show();
    stelvane::view::pumpFrames();
    EXPECT_EQ(WindowTitle::now(&window), QStringLiteral("Circles"));
    // An instant transition leaves no animation to wait for, so one round of frames is enough to
    // make the new page current.
    nav->push(new WindowTitle("Wallet", true), stelvane::view::Transition::instant());
    stelvane::view::pumpFrames();
    EXPECT_EQ(WindowTitle::now(&window), QStringLiteral("Wallet"));
    nav->push(new WindowTitle("   ", true), stelvane::view::Transition::instant());
    stelvane::view::pumpFrames();
    // The top page names nothing; the covered ones are not live.
    EXPECT_EQ(WindowTitle::now(&window), std::nullopt);
    nav->pop();
    clock.advance(50);
    stelvane::view::pumpFrames();
    EXPECT_EQ(WindowTitle::now(&window), QStringLiteral("Wallet"));
}

TEST(KitSpinner, ArcHemAndStillness) {
    EXPECT_DOUBLE_EQ(QuorvelSpinner::strokeOf(20), 2.4);
    EXPECT_DOUBLE_EQ(hem::amplitudeOf(4), 1.5);
    EXPECT_DOUBLE_EQ(2.2 * hem::amplitudeOf(4), 3.3);
    // For a hem 30 wide and 4 high with an overhang of 8, the path starts at x = 30 + 8 = 38, half
    // way down at y = 2, and runs leftwards until it reaches or passes 0.
    const QPainterPath path = hem::pathOf(QSizeF(30, 4), 8);
    EXPECT_EQ(path.elementAt(0), QPointF(38, 2)); // the straight overhang first
    EXPECT_LE(path.currentPosition().x(), 0);

    stelvane::FakeClock clock;
    Themed moving;
    auto *plain = moving.add(new QuorvelSpinner(20));
    auto *labelled = moving.add(new QuorvelSpinner(20, "Fetching the list"));
    moving.show();
    EXPECT_EQ(plain->accessibleName(), QStringLiteral("Loading"));
    EXPECT_EQ(labelled->accessibleName(), QStringLiteral("Fetching the list"));
    EXPECT_TRUE(plain->turning());
    // Half a turn after 450 ms, which at a steady pace makes 900 ms for a whole one.
    clock.advance(450);
    stelvane::view::pumpFrames();
    EXPECT_NEAR(plain->turn(), 0.5, 0.05);

    // The third argument asks for reduced motion, under which the spinner stands still.
    Themed still("light", 1, true);
    auto *s = still.add(new QuorvelSpinner(20));
    still.show();
    EXPECT_FALSE(s->turning());
}

} // namespace
} // namespace quorvel::kit

#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/title_bar.h"

namespace quorvel::kit {
namespace {

TEST(KitTitleBar, HeightsStopsAndADisabledClose) {
    brisomar::testing::Themed desk("light", 1, false, "dialup");
    EXPECT_DOUBLE_EQ(TitleBar::heightOf(*desk.tokens()), 28);
    // Tokens can be built straight from the shipped sheet with a platform named, so the touch
    // heights need no window.
    const auto touch = brisomar::Tokens::root(brisomar::shippedSheet(), {{"platform", "android"}});
    EXPECT_DOUBLE_EQ(TitleBar::heightOf(*touch, true), 44);
    EXPECT_DOUBLE_EQ(TitleBar::heightOf(*touch, false), 40);
    // What the one button (24) and the spare 8 leave of the width: 68 of 100, so 0.68. At a width
    // of 30 this would be -2, which is held at 0, and a width of 0, which cannot be divided by,
    // gives 1.
    EXPECT_DOUBLE_EQ(TitleBar::stopOf(100, 1, true), (100 - 24 - 8) / 100.0);
    EXPECT_DOUBLE_EQ(TitleBar::stopOf(30, 1, true), 0); // narrower than its buttons plus 8
    EXPECT_DOUBLE_EQ(TitleBar::stopOf(0, 3, false), 1);
    // 16 % of the height, 2.56 here. For 4 px that would be 0.64, so the lower limit of 1.5
    // applies.
    EXPECT_DOUBLE_EQ(TitleBarButton::strokeOf(QSizeF(30, 16)), 16 * 0.16);
    EXPECT_DOUBLE_EQ(TitleBarButton::strokeOf(QSizeF(4, 4)), 1.5);

    // An empty handler makes the button disabled: a press must not show it as down.
    auto *dead = desk.add(new TitleBarButton("Close", {}));
    int closed = 0;
    auto parts = TitleBarParts::titled("Wallet");
    parts.onClose = [&] { ++closed; };
    auto *bar = desk.add(new TitleBar(parts));
    desk.show();
    // Only onClose was given, so the bar has just the close button.
    EXPECT_EQ(bar->buttonCount(), 1);
    bar->closeButton()->pressable()->activate();
    EXPECT_EQ(closed, 1);
    QTest::mousePress(dead->pressable(), Qt::LeftButton);
    EXPECT_FALSE(dead->down());
    QTest::mouseRelease(dead->pressable(), Qt::LeftButton);

    // Zero is a real answer, square corners; outside the dialup look there is no answer, which
    // callers must tell apart from 0.
    EXPECT_EQ(dialup::voiceCorner(*desk.tokens()), 0.0);
    brisomar::testing::Themed plain;
    EXPECT_EQ(dialup::voiceCorner(*plain.tokens()), std::nullopt);
    EXPECT_TRUE(dialup::isDialup(dead));
}

} // namespace
} // namespace quorvel::kit

#include "quorvel_screens/kit/hover_tip.h"

namespace quorvel::kit {
namespace {

TEST(KitHoverTip, RestShowsAPassOrPressDoesNot) {
    const QRectF c(100, 100, 40, 20);
    // The child spans 100 to 140 across and 100 to 120 down. The tip is centred on it at 120 - 30
    // = 90 and sits 12 above it: 100 - 12 - 16 = 72. The second case lines up the right edges (140
    // - 60 = 80) and sits 8 below; the third sits 12 to the right, centred up and down.
    EXPECT_EQ(HoverTip::placeFor(c, QSizeF(60, 16), {}, 8, 12), QRectF(90, 72, 60, 16));
    EXPECT_EQ(HoverTip::placeFor(c, QSizeF(60, 16), {true, true, false}, 8, 12), QRectF(80, 128, 60, 16));
    EXPECT_EQ(HoverTip::placeFor(c, QSizeF(60, 16), {false, false, true}, 8, 12), QRectF(152, 102, 60, 16));

    stelvane::FakeClock clock;
    brisomar::testing::Themed ui;
    auto *button = ui.add(new QWidget);
    button->setFixedSize(40, 20);
    auto *tip = new HoverTip(button, "Mute");
    ui.show();
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(button, &enter);
    // One millisecond short of the wait. Leaving must cancel it, or the next 100 ms would bring
    // the tip up.
    clock.advance(449);
    QApplication::sendEvent(button, &leave);
    clock.advance(100);
    EXPECT_FALSE(tip->showing()); // passed over in under 450 ms
    QApplication::sendEvent(button, &enter);
    clock.advance(450);
    EXPECT_TRUE(tip->showing());
    // Shown to the eye, never read out: the button carries its own label.
    ASSERT_TRUE(tip->tip());
    EXPECT_EQ(static_cast<QLabel *>(tip->tip())->text(), "Mute");
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(tip->tip());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->state().invisible);
    EXPECT_TRUE(read->text(QAccessible::Name).isEmpty());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    EXPECT_FALSE(tip->showing()); // a press hides it at once

    // A shown tip follows its child, moved itself or with what holds it.
    auto *holder = ui.add(new QWidget);
    holder->setFixedSize(300, 60);
    // Three levels placed by hand, without a layout, so that a move of the child or of its parent
    // stays as set.
    auto *inner = new QWidget(holder);
    auto *free = new QWidget(inner);
    inner->setGeometry(0, 0, 300, 60);
    free->setGeometry(10, 30, 40, 20);
    free->show();
    auto *moving = new HoverTip(free, "Deafen");
    QApplication::processEvents();
    QApplication::sendEvent(free, &enter);
    clock.advance(450);
    ASSERT_TRUE(moving->showing());
    // Both centres are taken in window coordinates, so the offsets of all the parents count.
    const auto tipX = [&] { return moving->tip()->mapTo(moving->tip()->window(), moving->tip()->rect().center()).x(); };
    const auto childX = [&] { return free->mapTo(free->window(), free->rect().center()).x(); };
    EXPECT_NEAR(tipX(), childX(), 1);
    free->move(150, 30);
    EXPECT_NEAR(tipX(), childX(), 1);
    // The child's position within its parent does not change here, so the tip has to notice moves
    // of what holds the child as well.
    inner->move(40, 0);
    EXPECT_NEAR(tipX(), childX(), 1);
}

} // namespace
} // namespace quorvel::kit
