/*
 * Opens and closes a popover by trigger clicks, outside clicks, Back, Escape and the hover timer,
 * then checks where its panel is placed and how it follows theme and direction changes.
 * PopoverFixture records each requested state in asked, which keeps what the popover asked for
 * apart from what isOpen() says it did. Tests that read the position or the panel settle first,
 * because mounting comes before placement.
 */
#include "brisomar/src/components/panel_accessibility.h"
#include "brisomar/src/components/popover.h"
#include "overlay_fixture.h"

#include "stelvane_view/key_route.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace brisomar;
using brisomar::testing::ThemedWindow;

namespace {

struct PopoverFixture {
    ThemedWindow w;
    QPushButton *triggerButton = nullptr;
    BrisomarPopover *popover = nullptr;
    QLineEdit *elsewhere = nullptr;
    std::vector<bool> asked;

    PopoverFixture() {
        // The first builder keeps a pointer to the button it returns, so that tests can click it.
        // The trigger is copied into the click handler, since the reference belongs to the
        // builder's call.
        popover = new BrisomarPopover(
            [this](const BrisomarTrigger &t) {
                triggerButton = new QPushButton("More circles");
                QObject::connect(triggerButton, &QPushButton::clicked, [t] { t.toggle(); });
                return triggerButton;
            },
            [](QWidget *parent) {
                auto *l = new QLabel("Three more circles share this space", parent);
                // The name lets a test find this label inside the open panel.
                l->setObjectName("popover-content");
                return l;
            });
        popover->setLabel("Circles");
        popover->setOnOpenChange([this](bool open) { asked.push_back(open); });
        w.column->addWidget(popover);
        elsewhere = new QLineEdit;
        w.column->addWidget(elsewhere);
        // The stretch takes the spare height, so the trigger stays near the top with room below it
        // for the panel.
        w.column->addStretch(1);
        w.show();
    }
};

TEST(Popover, UncontrolledTogglesItselfAndControlledOnlyAsks) {
    PopoverFixture f;
    f.w.click(f.triggerButton);
    f.w.settle();
    EXPECT_TRUE(f.popover->isOpen());
    EXPECT_TRUE(f.popover->layer()->mounted());
    EXPECT_EQ(f.asked, std::vector<bool>{true});
    f.popover->requestOpen(true); // the state it has: nothing is called
    EXPECT_EQ(f.asked.size(), 1u);
    f.w.click(f.triggerButton);
    EXPECT_FALSE(f.popover->isOpen());
    EXPECT_EQ(f.asked, (std::vector<bool>{true, false}));

    f.popover->setOpen(false); // controlled from now on; the owner ignores requests
    f.asked.clear();
    f.w.click(f.triggerButton);
    // The click asks for true, but without an answering setOpen() the popover stays closed.
    EXPECT_EQ(f.asked, std::vector<bool>{true});
    EXPECT_FALSE(f.popover->isOpen());
    f.popover->setOpen(true);
    f.w.settle();
    EXPECT_TRUE(f.popover->layer()->mounted());
    // This is 10 px in from the right and bottom of the 480 by 360 window, away from the panel.
    f.w.clickAt(QPoint(470, 350)); // outside
    EXPECT_EQ(f.asked, (std::vector<bool>{true, false}));
    EXPECT_TRUE(f.popover->isOpen());
    // Back counts as handled even though the popover only asks again. A second false is logged
    // because the owner never acted on the first.
    EXPECT_TRUE(stelvane::view::requestBack());
    EXPECT_EQ(f.asked, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(f.popover->isOpen());
}

TEST(Popover, EscapeClosesOnceReturnsFocusAndStillReachesOtherHandlers) {
    PopoverFixture f;
    int escapes = 0;
    QObject owner;
    // Returning false leaves the key unconsumed, so the handler only counts. A key click sends a
    // press and a release, hence the test for the press. The counter is declared before owner and
    // so outlives it.
    stelvane::view::addKeyHandler(&owner, [&](const QKeyEvent &e) {
        if (e.type() == QEvent::KeyPress && e.key() == Qt::Key_Escape)
            ++escapes;
        return false;
    });
    f.w.click(f.triggerButton);
    f.w.settle();
    ASSERT_TRUE(f.popover->panel());
    EXPECT_EQ(QApplication::focusWidget(), f.popover->panel()); // the panel holds focus
    f.w.key(Qt::Key_Escape);
    EXPECT_FALSE(f.popover->isOpen());
    EXPECT_EQ(f.asked, (std::vector<bool>{true, false}));
    EXPECT_EQ(QApplication::focusWidget(), f.triggerButton);
    EXPECT_EQ(escapes, 1);
}

TEST(Popover, EscapeWithFocusElsewhereStillCloses) {
    PopoverFixture f;
    f.w.click(f.triggerButton);
    f.w.settle();
    // The key now goes to a field outside the panel, so closing cannot depend on the panel
    // receiving it.
    f.elsewhere->setFocus();
    f.w.key(Qt::Key_Escape);
    EXPECT_FALSE(f.popover->isOpen());
}

TEST(Popover, WidthsGlassBeforeAndAfterTheFirstPlacementAndRole) {
    PopoverFixture f;
    f.popover->setMinWidth(240);
    // The maximum is below the minimum, and the minimum wins: both end up at 240.
    f.popover->setMaxWidth(100);
    EXPECT_EQ(f.popover->constraints().minWidth, 240);
    EXPECT_EQ(f.popover->constraints().maxWidth, 240);
    // Clearing both brings back the defaults. The window is 480 wide, so the limits are 384 and
    // 448 and the smaller one holds.
    f.popover->setMinWidth(std::nullopt);
    f.popover->setMaxWidth(std::nullopt);
    EXPECT_EQ(f.popover->constraints().minWidth, 192);                 // 12rem
    EXPECT_EQ(f.popover->constraints().maxWidth, std::min(384.0, 480.0 - 32)); // min(24rem, 100vw - 2rem)
    // Clicked directly because w.click() pumps frames, and the next two checks need the state
    // before any frame: mounted, not yet placed.
    f.triggerButton->click();
    EXPECT_TRUE(f.popover->layer()->mounted());
    EXPECT_FALSE(f.popover->layer()->lastPosition()); // no glass, no arrow yet
    f.w.settle();
    const auto pos = f.popover->layer()->lastPosition();
    ASSERT_TRUE(pos);
    EXPECT_EQ(pos->placement, Placement::bottomStart);
    // The arrow points at the trigger's centre.
    const QRect trig(f.triggerButton->mapTo(f.w.theme.get(), QPoint(0, 0)), f.triggerButton->size());
    // The centre is rounded with halves going up: a left of 16 and a width of 85 give 58.5, which
    // becomes 59.
    EXPECT_EQ(pos->x + pos->arrowOffset, std::floor(trig.left() + trig.width() / 2.0 + 0.5));
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge before
    // the gap of 12.
    EXPECT_EQ(pos->y, trig.bottom() + 1 + 12);
    BrisomarPopoverPanel *panel = f.popover->panel();
    EXPECT_EQ(accessibleRoleOf(panel), QAccessible::Dialog);
    EXPECT_EQ(panel->accessibleName(), "Circles");
    EXPECT_EQ(accessibleId(panel), f.popover->panelId());
    // The expanded state is read from the popover's own node, not the panel's.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(f.popover);
    EXPECT_TRUE(node->state().expanded);
}

TEST(Popover, HoverHoldsOpenAndHidesAfter150Ms) {
    PopoverFixture f;
    f.popover->setOpenOn(PopoverOpenOn::hover);
    f.w.click(f.triggerButton);
    f.w.settle();
    f.popover->hideSoon();
    // The clock is moved directly because settle() goes in steps of 16 ms and would jump from 144
    // to 160, missing the limit at 150. Here holdOpen() cancels the hide at 100, and 200 more pass
    // without closing. The second hide is still pending at 149 and fires at 150.
    f.w.clock->advance(100);
    f.popover->holdOpen(); // back on the panel within 150 ms
    f.w.clock->advance(200);
    EXPECT_TRUE(f.popover->isOpen());
    f.popover->hideSoon();
    f.w.clock->advance(149);
    EXPECT_TRUE(f.popover->isOpen());
    f.w.clock->advance(1);
    EXPECT_FALSE(f.popover->isOpen());
    EXPECT_EQ(toString(PopoverOpenOn::hover), "PopoverOpenOn.hover");
}

} // namespace

TEST(Popover, OpenPanelTakesTheNewThemesInk) {
    PopoverFixture f;
    f.w.click(f.triggerButton);
    f.w.settle();
    auto *content = f.popover->panel()->findChild<QLabel *>("popover-content");
    ASSERT_TRUE(content);
    const QColor light = f.w.theme->tokens()->color(QStringLiteral("brisomar-text"));
    EXPECT_EQ(content->palette().color(QPalette::WindowText), light);

    f.w.theme->setAttrs({{QStringLiteral("theme"), QStringLiteral("dark")},
                         {QStringLiteral("platform"), QStringLiteral("desktop")}});
    f.w.settle();
    const QColor dark = f.w.theme->tokens()->color(QStringLiteral("brisomar-text"));
    // If both themes had the same ink, the last check would pass without proving anything.
    ASSERT_NE(dark, light);
    ASSERT_TRUE(f.popover->isOpen());
    // The pointer was taken before the switch, so the same label must have been recoloured in
    // place, not rebuilt.
    EXPECT_EQ(content->palette().color(QPalette::WindowText), dark);
}

TEST(Popover, OpenPanelFollowsASwitchToRightToLeft) {
    PopoverFixture f;
    f.w.click(f.triggerButton);
    f.w.settle();
    const QRect trig(f.triggerButton->mapTo(f.w.theme.get(), QPoint(0, 0)), f.triggerButton->size());
    auto pos = f.popover->layer()->lastPosition();
    ASSERT_TRUE(pos);
    EXPECT_EQ(pos->x, trig.left()); // bottom-start: start edges line up

    f.w.theme->setLayoutDirection(Qt::RightToLeft);
    f.w.settle();
    ASSERT_TRUE(f.popover->isOpen());
    // Mirroring moves the trigger, so it is measured again after the layout has settled.
    const QRect trigRtl(f.triggerButton->mapTo(f.w.theme.get(), QPoint(0, 0)), f.triggerButton->size());
    pos = f.popover->layer()->lastPosition();
    ASSERT_TRUE(pos);
    // In right-to-left the start edge is the right one, so the right edges line up; right() is the
    // last column inside, hence the 1.
    EXPECT_EQ(pos->x + f.popover->panel()->width(), trigRtl.right() + 1);
    EXPECT_EQ(f.popover->panel()->layoutDirection(), Qt::RightToLeft);
}
