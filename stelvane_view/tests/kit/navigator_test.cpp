#include "stelvane_base/clock.h"
#include "stelvane_view/tests/common/frames.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_view/element.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace stelvane::view {
namespace {

struct Stack {
    FakeClock clock;
    QWidget *home = new QLineEdit;
    Navigator nav{home};
    Stack() {
        nav.resize(400, 300);
        nav.show();
        pumpFrames();
    }
};

TEST(Navigator, PushSlidesInAndCoversThePageBelow) {
    Stack s;
    auto *page = new QWidget;
    s.nav.push(page);
    EXPECT_EQ(page->x(), 400); // starts one width to the right
    EXPECT_TRUE(s.home->isVisible());
    runFrames(s.clock, 128);
    EXPECT_GT(page->x(), 0);
    EXPECT_LT(page->x(), 100); // ease-out: most of the way at half time
    runFrames(s.clock, 144);
    EXPECT_EQ(page->x(), 0);
    EXPECT_FALSE(s.home->isVisible()); // covered, but alive
    EXPECT_EQ(Navigator::routeOf(page), s.nav.current());
    EXPECT_EQ(Navigator::of(page), &s.nav);
}

TEST(Navigator, PopCompletesTheAwaitedResultAtOnceAndRemovesThePageAfterItsExit) {
    Stack s;
    static_cast<QLineEdit *>(s.home)->setText("kept");
    QPointer<QWidget> page = new QWidget;
    auto result = s.nav.pushForResult(page);
    runFrames(s.clock, 272);
    EXPECT_TRUE(stillShown(page));

    EXPECT_TRUE(s.nav.pop(QStringLiteral("chosen")));
    EXPECT_EQ(testing::waitFor(std::move(result)).toString(), "chosen");
    EXPECT_FALSE(stillShown(page)); // code resuming after the await sees it gone
    EXPECT_TRUE(s.home->isVisible());
    EXPECT_EQ(static_cast<QLineEdit *>(s.home)->text(), "kept");
    runFrames(s.clock, 112);
    ASSERT_TRUE(page);
    EXPECT_GT(page->x(), 0);
    runFrames(s.clock, 128);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(s.nav.depth(), 1);
    EXPECT_FALSE(s.nav.pop()); // the first page stays
}

// Whatever the page watches while it stands stops once it has gone: a page
// popped stays shown through its exit and is hidden when that ends; pages
// dropped by pushOverFirst are hidden at once, for every owner alike.
TEST(Navigator, APageGoneFromTheStackIsHiddenAfterItsExitOrAtOnceWhenDropped) {
    Stack s;
    QPointer<QWidget> popped = new QWidget;
    s.nav.push(popped);
    runFrames(s.clock, 272);
    ASSERT_TRUE(s.nav.pop());
    runFrames(s.clock, 112);
    ASSERT_TRUE(popped);
    EXPECT_TRUE(popped->isVisible()) << "hidden before its exit ended";
    runFrames(s.clock, 128);
    ASSERT_TRUE(popped); // not deleted yet
    EXPECT_TRUE(popped->isHidden()) << "shown after its exit";

    QPointer<QWidget> first = new QWidget, second = new QWidget;
    // Sheets, so both stand shown until they are dropped.
    s.nav.push(first, Transition::sheet());
    s.nav.push(second, Transition::sheet());
    runFrames(s.clock, 272);
    ASSERT_TRUE(first->isVisible() && second->isVisible());
    auto *over = new QWidget;
    s.nav.pushOverFirst(over);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->isHidden());
    EXPECT_TRUE(second->isHidden());
    EXPECT_TRUE(over->isVisible());
    EXPECT_EQ(s.nav.depth(), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull() && second.isNull());
}

TEST(Navigator, PopGivesFocusBackToThePageBelow) {
    Stack s;
    s.nav.activateWindow();
    s.home->setFocus();
    auto *field = new QLineEdit;
    s.nav.push(field, Transition::instant());
    field->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), field);
    s.nav.pop();
    EXPECT_EQ(QApplication::focusWidget(), s.home);
}

TEST(Navigator, PopGuardRefusesABackRequestButNotAForcedPop) {
    Stack s;
    auto *page = new QWidget;
    Route *route = s.nav.push(page, Transition::instant());
    QObject layer;
    int asked = 0;
    bool open = true;
    route->addPopGuard(&layer, [&] {
        ++asked;
        if (open)
            open = false; // the refusal closes the panel instead
        return !open && asked > 1;
    });
    EXPECT_FALSE(s.nav.maybePop());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(s.nav.depth(), 2);
    EXPECT_TRUE(s.nav.maybePop());
    EXPECT_EQ(s.nav.depth(), 1);

    auto *other = new QWidget;
    Route *guarded = s.nav.push(other, Transition::instant());
    guarded->addPopGuard(&layer, [] { return false; });
    guarded->removePopGuards(&layer);
    guarded->addPopGuard(&layer, [] { return false; });
    EXPECT_TRUE(s.nav.pop());
    EXPECT_FALSE(s.nav.maybePop()); // only the first page left

    // A guard whose owner closed lets pops through again.
    Route *third = s.nav.push(new QWidget, Transition::instant());
    third->addPopGuard(&layer, [] { return false; });
    EXPECT_FALSE(s.nav.maybePop());
    third->removePopGuards(&layer);
    EXPECT_TRUE(s.nav.maybePop());
}

TEST(Navigator, SheetsLeaveThePageBelowVisible) {
    Stack s;
    auto *sheet = new QWidget;
    s.nav.push(sheet, Transition::sheet());
    EXPECT_EQ(sheet->y(), 300);
    runFrames(s.clock, 240);
    EXPECT_EQ(sheet->y(), 0);
    EXPECT_TRUE(s.home->isVisible());
}

TEST(Navigator, AwaitersHearNoResultWhenTheNavigatorGoes) {
    FakeClock clock;
    auto *nav = new Navigator(new QWidget);
    auto result = nav->pushForResult(new QWidget);
    delete nav;
    EXPECT_FALSE(testing::waitFor(std::move(result)).isValid());
}

TEST(Navigator, ARisingPageComesUpFromAShareOfItsHeightAndGoesDownAgain) {
    Stack s;
    auto *page = new QWidget;
    s.nav.push(page, Transition::rising(240, 200, 0.03));
    EXPECT_EQ(page->y(), 9); // 3 % of 300 below its place
    EXPECT_EQ(page->x(), 0);
    runFrames(s.clock, 64);
    EXPECT_GT(page->y(), 0);
    EXPECT_LT(page->y(), 9);
    runFrames(s.clock, 240);
    EXPECT_EQ(page->geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(page->graphicsEffect(), nullptr); // faded all the way in
    s.nav.pop();
    runFrames(s.clock, 100);
    EXPECT_GT(page->y(), 0);
}

} // namespace
} // namespace stelvane::view

namespace stelvane::view {
namespace {

// In right-to-left a page comes in from the left; a self-animated page is
// not moved and reads its route's progress instead.
TEST(Navigator, SlidesMirrorAndSelfAnimatedPagesReadTheirProgress) {
    Stack s;
    s.nav.setLayoutDirection(Qt::RightToLeft);
    auto *page = new QWidget;
    s.nav.push(page);
    EXPECT_EQ(page->x(), -400);
    runFrames(s.clock, 300);
    EXPECT_EQ(page->x(), 0);

    auto *sheet = new QWidget;
    Route *route = s.nav.push(sheet, Transition::selfAnimated(200, 100));
    std::vector<double> seen;
    QObject::connect(route, &Route::moved, [&](double p) { seen.push_back(p); });
    EXPECT_EQ(Route::of(sheet), route);
    runFrames(s.clock, 96);
    EXPECT_EQ(sheet->geometry(), QRect(0, 0, 400, 300));
    EXPECT_GT(route->progress(), 0.3);
    EXPECT_LT(route->progress(), 1);
    runFrames(s.clock, 200);
    EXPECT_EQ(route->progress(), 1);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    s.nav.pop();
    runFrames(s.clock, 150);
    EXPECT_EQ(route->progress(), 0);
}

} // namespace
} // namespace stelvane::view
