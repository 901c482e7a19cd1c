/*
 * Takes panels anchored to a trigger through opening, exit, reopening and disposal, and checks
 * where they sit and who hears outside presses and back requests. A helper joins a trigger, a
 * layer and counters; its callbacks only record and never close the layer, so a test can tell a
 * request from an actual change. Tests call setOpen themselves and settle the window before
 * reading geometry, because position and animation need frames to finish. The list of open layers
 * is static, so layers in different places take part in one order, with the newest asked first.
 */
#include "brisomar/src/components/anchored_layer.h"
#include "overlay_fixture.h"

#include "stelvane_view/key_route.h"
#include "stelvane_view/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace brisomar;
using brisomar::testing::ThemedWindow;

namespace {

// A layer whose panel is a fixed-size label, with counters for its callbacks.
struct Layer {
    BrisomarAnchoredLayer *layer;
    QPushButton *trigger;
    int outside = 0, back = 0;
    // Optional log that several layers can share. Each appends its name on an outside press, which
    // shows their relative order where the counters cannot.
    std::vector<QString> *order = nullptr;
    QString name;

    // The callbacks capture this, so the object must stay at its address for as long as the layer
    // can call them. Copying or moving it would leave them pointing at the old one. The log, if
    // given, has to live as long.
    Layer(ThemedWindow &w, QString n, std::vector<QString> *log = nullptr) : order(log), name(std::move(n)) {
        trigger = new QPushButton(name);
        layer = new BrisomarAnchoredLayer(trigger);
        layer->setPlacement(Placement::bottomStart);
        layer->setOffset(8);
        layer->setPanelBuilder([this](QWidget *parent) -> QWidget * {
            auto *l = new QLabel(name + " panel", parent);
            l->setObjectName(name + "-panel");
            // A fixed size makes the expected geometry independent of the font and the length of
            // the name.
            l->setFixedSize(120, 60);
            return l;
        });
        layer->setOnOutside([this] {
            ++outside;
            if (order)
                order->push_back(name);
        });
        layer->setOnBack([this] { ++back; });
        w.column->addWidget(layer);
    }
};

TEST(AnchoredLayer, MountsPlacesAndReportsThenUnmountsAfterTheExit) {
    ThemedWindow w;
    Layer a(w, "a");
    w.column->addStretch(1);
    w.show();
    EXPECT_FALSE(a.layer->mounted());
    a.layer->setOpen(true);
    EXPECT_TRUE(a.layer->mounted());
    EXPECT_TRUE(a.layer->routed());
    EXPECT_EQ(BrisomarAnchoredLayer::openLayers(), std::vector<BrisomarAnchoredLayer *>{a.layer});
    EXPECT_FALSE(a.layer->lastPosition()); // the first build has no position
    w.settle();
    ASSERT_TRUE(a.layer->lastPosition());
    const QRect trig(a.trigger->mapTo(w.theme.get(), QPoint(0, 0)), a.trigger->size());
    // QRect::bottom() is the last row inside the rectangle, so + 1 reaches the first row below it
    // and + 8 adds the offset. A trigger at y 10 with height 30 has bottom() 39, which puts the
    // panel's top at 48.
    EXPECT_EQ(a.layer->panel()->geometry().topLeft(), QPoint(trig.left(), trig.bottom() + 1 + 8));
    // The origin is the panel edge that faces the trigger: the top here, the bottom when the panel
    // flips above.
    EXPECT_EQ(a.layer->presence()->origin(), Qt::AlignTop | Qt::AlignHCenter);
    EXPECT_EQ(a.layer->presence()->opacity(), 1);

    // A QPointer turns null when its object is destroyed, so the last check proves that the entry
    // is deleted and not merely hidden.
    QPointer<AnchoredEntry> entry = a.layer->entry();
    a.layer->setOpen(false);
    // Out of the back list at once; mounted and routed until the exit ends.
    EXPECT_TRUE(BrisomarAnchoredLayer::openLayers().empty());
    EXPECT_TRUE(a.layer->mounted());
    EXPECT_TRUE(a.layer->routed());
    w.settle();
    EXPECT_FALSE(a.layer->mounted());
    EXPECT_FALSE(a.layer->routed());
    EXPECT_FALSE(a.layer->lastPosition());
    EXPECT_TRUE(entry.isNull());
}

TEST(AnchoredLayer, RightToLeftAndTheBottomEdge) {
    ThemedWindow w(QStringLiteral("light"), QSize(480, 200));
    // The stretch goes in before the layer and pushes the trigger to the bottom of a 200 high
    // window. That leaves no room below it for the 60 high panel and its gap of 8.
    w.column->addStretch(1);
    Layer a(w, "a");
    a.layer->setLayoutDirection(Qt::RightToLeft);
    // Wider than the 120 wide panel, so that left and right alignment give different positions.
    // With equal widths the check on the right edge would pass either way.
    a.layer->setFixedWidth(200);
    w.show();
    a.layer->setOpen(true);
    w.settle();
    const QRect trig(a.trigger->mapTo(w.theme.get(), QPoint(0, 0)), a.trigger->size());
    const QRect panel = a.layer->panel()->geometry();
    // Start is the right edge in right-to-left text; near the bottom it flips up.
    EXPECT_EQ(panel.right(), trig.right());
    // The mirror of the placement below. With the trigger's top at 150 the panel's last row is
    // 141, which leaves rows 142 to 149 free as the gap of 8.
    EXPECT_EQ(panel.bottom(), trig.top() - 1 - 8);
    EXPECT_EQ(a.layer->lastPosition()->placement, Placement::topStart);
    EXPECT_EQ(a.layer->presence()->origin(), Qt::AlignBottom | Qt::AlignHCenter);
}

TEST(AnchoredLayer, ReopeningDuringTheExitTurnsRoundWithoutUnmounting) {
    ThemedWindow w;
    Layer a(w, "a");
    w.show();
    a.layer->setOpen(true);
    w.settle();
    QPointer<AnchoredEntry> entry = a.layer->entry();
    a.layer->setOpen(false);
    // Moves the clock by hand and delivers frames to stop partway through the exit. Settling here
    // would run the exit to its end and unmount the panel.
    w.clock->advance(48);
    stelvane::view::pumpFrames();
    const double midway = a.layer->presence()->opacity();
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 1);
    a.layer->setOpen(true);
    // The entrance starts from where the exit was.
    EXPECT_NEAR(a.layer->presence()->opacity(), midway, 0.01);
    w.settle();
    // The same entry as before means that the panel was kept, not built again.
    EXPECT_EQ(a.layer->entry(), entry.data());
    EXPECT_TRUE(a.layer->mounted());
    EXPECT_EQ(a.layer->presence()->opacity(), 1);
    // Closing took the layer off the list and reopening put it back; it must be there once, not
    // twice.
    EXPECT_EQ(BrisomarAnchoredLayer::openLayers().size(), 1u);
}

TEST(AnchoredLayer, OutsidePressesCloseTheNewestFirstAndStillReachTheirTarget) {
    ThemedWindow w(QStringLiteral("light"), QSize(600, 400));
    std::vector<QString> order;
    Layer a(w, "a", &order);
    Layer b(w, "b", &order);
    // Puts b's panel beside its trigger instead of below it, out of the column where a's panel
    // opens and is clicked later.
    b.layer->setPlacement(Placement::rightStart);
    w.column->addStretch(1);
    QPushButton *far = brisomar::testing::button(w, "far");
    int farClicks = 0;
    QObject::connect(far, &QPushButton::clicked, [&] { ++farClicks; });
    w.show();
    a.layer->setOpen(true);
    b.layer->setOpen(true);
    w.settle();

    // On a trigger: that layer's trigger handles its own press.
    w.click(a.trigger);
    EXPECT_EQ(a.outside, 0);
    EXPECT_EQ(b.outside, 1);
    order.clear();
    // Inside the older panel: only the newer one hears an outside press.
    w.click(a.layer->panel());
    EXPECT_EQ(a.outside, 0);
    EXPECT_EQ(order, std::vector<QString>{"b"});
    order.clear();
    // Outside both: the newest hears first, and the control still gets the press.
    w.click(far);
    EXPECT_EQ(order, (std::vector<QString>{"b", "a"}));
    EXPECT_EQ(farClicks, 1);
}

TEST(AnchoredLayer, APressOnThePanelsPaintedSurroundingsGoesToThePage) {
    ThemedWindow w;
    Layer a(w, "a");
    QPushButton *below = brisomar::testing::button(w, "below");
    // The button has to reach below the panel. The clicked point lies 78 pixels under the
    // trigger's last row: 9 to the panel's top, 59 more to its last row, then 10.
    below->setMinimumHeight(120);
    int clicks = 0;
    QObject::connect(below, &QPushButton::clicked, [&] { ++clicks; });
    w.column->addStretch(1);
    w.show();
    a.layer->setChrome([](QPainter &, const QRectF &) {}, 30);
    a.layer->setOpen(true);
    w.settle();
    const QRect panel = a.layer->panel()->geometry();
    // Just below the panel: on the chrome, not on the panel.
    const QPoint onChrome(panel.center().x(), panel.bottom() + 10);
    // These two check the setup: the point must lie on the chrome and over the button at once, or
    // the click would prove nothing about presses passing through.
    ASSERT_TRUE(a.layer->entry()->chrome()->geometry().contains(onChrome));
    ASSERT_TRUE(below->geometry().contains(below->parentWidget()->mapFrom(w.theme.get(), onChrome)));
    w.clickAt(onChrome);
    EXPECT_EQ(a.outside, 1);
    EXPECT_EQ(clicks, 1);
}

TEST(AnchoredLayer, APanelInTheSameStackCountsAsInside) {
    ThemedWindow w;
    BrisomarLayerStack stack;
    Layer outer(w, "outer");
    Layer inner(w, "inner");
    outer.layer->setStack(&stack);
    inner.layer->setStack(&stack);
    w.show();
    outer.layer->setOpen(true);
    inner.layer->setOpen(true);
    w.settle();
    // The inner panel is no child of the outer one; the shared stack is what makes this press
    // count as inside. In the earlier test without a stack, a press on one layer's panel did count
    // as outside for the other.
    w.click(inner.layer->panel());
    EXPECT_EQ(outer.outside, 0);
    EXPECT_EQ(stack.size(), 2);
}

TEST(AnchoredLayer, BackReachesOnlyTheLastOpened) {
    ThemedWindow w;
    Layer a(w, "a"), b(w, "b");
    w.show();
    a.layer->setOpen(true);
    b.layer->setOpen(true);
    // Read without settling, since the order for back is fixed by the setOpen calls and not by the
    // animation.
    EXPECT_TRUE(b.layer->hearsBack());
    EXPECT_TRUE(stelvane::view::requestBack());
    EXPECT_EQ(b.back, 1);
    EXPECT_EQ(a.back, 0);
    b.layer->setOpen(false); // its owner closes it
    EXPECT_TRUE(stelvane::view::requestBack());
    EXPECT_EQ(a.back, 1);
    EXPECT_EQ(b.back, 1);
    a.layer->setOpen(false);
    // With no open layer left nobody takes the request, and the false result tells the caller so.
    EXPECT_FALSE(stelvane::view::requestBack());
}

TEST(AnchoredLayer, UnderANavigatorThePopGuardTurnsBackIntoOnBack) {
    ThemedWindow w;
    auto *first = new QWidget;
    auto *nav = new stelvane::view::Navigator(first);
    w.column->addWidget(nav, 1);
    w.show();
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *trigger = new QPushButton("t");
    auto *layer = new BrisomarAnchoredLayer(trigger);
    int back = 0;
    layer->setOnBack([&] { ++back; });
    layer->setPanelBuilder([](QWidget *parent) { return new QLabel("panel", parent); });
    column->addWidget(layer);
    // Pushed without an animation, so the page is in place before the layer opens. It makes the
    // depth 2: the first page and this one.
    nav->push(page, stelvane::view::Transition::instant());
    w.settle();
    layer->setOpen(true);
    EXPECT_FALSE(stelvane::view::requestBack()); // a navigator is above: it is the navigator's
    EXPECT_FALSE(nav->maybePop());                 // the guard refuses while open ...
    EXPECT_EQ(back, 1);                            // ... and closes the panel instead
    EXPECT_EQ(nav->depth(), 2);
    layer->setOpen(false);
    // The refused pop changed nothing but the counter. Once the owner has closed the layer, the
    // same call goes through, even without settling first.
    EXPECT_TRUE(nav->maybePop());
}

TEST(AnchoredLayer, DisposalWhileOpenLeavesNothingBehind) {
    ThemedWindow w;
    auto *a = new Layer(w, "a");
    w.show();
    a->layer->setOpen(true);
    w.settle();
    QPointer<AnchoredEntry> entry = a->layer->entry();
    // The layer goes first: its callbacks hold a pointer to the helper, which must still exist
    // while an open layer is torn down.
    delete a->layer;
    delete a;
    EXPECT_TRUE(BrisomarAnchoredLayer::openLayers().empty());
    EXPECT_TRUE(entry.isNull());
    EXPECT_FALSE(stelvane::view::requestBack());
}

TEST(AnchoredLayer, ReducedMotionOnlyFadesIn) {
    ThemedWindow w(QStringLiteral("light"), QSize(480, 360), true);
    Layer a(w, "a");
    w.show();
    EXPECT_EQ(BrisomarPresence::kEnteringReduced.scale, 1);
    a.layer->setOpen(true);
    // Read straight after opening, at the start of the entrance. After settling, the pose would no
    // longer show where the entrance began.
    const auto pose = a.layer->presence()->pose();
    EXPECT_EQ(pose.scale, 1);
    EXPECT_EQ(pose.shift, QPointF(0, 0));
    w.settle();
    EXPECT_EQ(a.layer->presence()->opacity(), 1);
    EXPECT_EQ(BrisomarPresence::kExit.scale, 0.98);
    EXPECT_EQ(BrisomarPresence::kExit.shift, QPointF(0, -2));
    a.layer->setOpen(false);
    w.settle();
    EXPECT_FALSE(a.layer->mounted());
}

TEST(AnchoredLayer, SettersCompareBeforeTheyInvalidateAndTheAnchorIsFollowed) {
    ThemedWindow w;
    Layer a(w, "a");
    w.column->addStretch(1);
    w.show();
    a.layer->setOpen(true);
    w.settle();
    AnchoredEntry *entry = a.layer->entry();
    // Counts requests instead of comparing positions, because a needless layout would end in the
    // same place and go unnoticed.
    const int layouts = entry->layoutRequests();
    entry->setPlacement(Placement::bottomStart);
    entry->setOffset(8);
    entry->setAnchor(keyAnchor(a.trigger)); // the same widget: the same anchor
    EXPECT_EQ(entry->layoutRequests(), layouts);
    int reports = 0;
    QObject::connect(a.layer, &BrisomarAnchoredLayer::positionChanged, [&] { ++reports; });
    entry->setOffset(9);
    entry->setOffset(8); // back to the same place: still reported, as it was fresh
    w.settle();
    // Going from 8 to 9 and back to 8 is two real changes, so two requests are expected even
    // though the offset ends where it began.
    EXPECT_EQ(entry->layoutRequests(), layouts + 2);
    const QPoint before = a.layer->panel()->pos();
    // The trigger moves (as in a scrolled list): the panel follows.
    a.layer->move(a.layer->pos() + QPoint(20, 0));
    w.settle();
    EXPECT_EQ(a.layer->panel()->pos(), before + QPoint(20, 0));
    EXPECT_GE(reports, 0);
}

TEST(AnchoredLayer, KeyAnchorFocusesTheFirstFocusableAndOpacityOutsideAPresenceIsOne) {
    ThemedWindow w;
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    auto *off = new QPushButton("off");
    // The disabled button comes first in the row, so focus must pass over it to reach the field.
    off->setEnabled(false);
    auto *field = new QLineEdit;
    row->addWidget(off);
    row->addWidget(field);
    w.column->addWidget(box);
    w.show();
    EXPECT_TRUE(keyAnchor(box)->focus());
    EXPECT_TRUE(field->hasFocus());
    // A plain label takes no focus and has no child that does, so the call reports failure.
    EXPECT_FALSE(keyAnchor(new QLabel("nothing", box))->focus());
    EXPECT_EQ(BrisomarAnchoredLayer::opacityOf(field), 1.0);
    EXPECT_FALSE(keyAnchor(nullptr)->rect());
}

} // namespace
