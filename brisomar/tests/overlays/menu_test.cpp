/*
 * Opens menus by clicking a trigger and checks key handling, choosing, closing, row order,
 * accessibility and drawn pixels. The fixture plays the owner: the menu asks through its
 * open-change handler, and the fixture logs the request and normally grants it with setOpen. Tests
 * open the menu and settle before they look rows up by object name, because the panel is built on
 * opening and focus arrives after a frame. The fixture's first entry is a section label, so entry
 * 1 is row-0, entry 2 is row-1, and so on.
 */
#include "brisomar/src/components/menu.h"
#include "brisomar/src/components/panel_accessibility.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "overlay_fixture.h"

#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/key_route.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

#include <gtest/gtest.h>

#include <cmath>

using namespace brisomar;
using brisomar::testing::ThemedWindow;

namespace {

// A menu whose owner keeps the open flag, between two other controls.
struct MenuFixture {
    ThemedWindow w;
    QPushButton *before = nullptr;
    QPushButton *after = nullptr;
    QPushButton *triggerButton = nullptr;
    BrisomarMenu *menu = nullptr;
    // The open-change requests in the order they came, true for open. Requests are logged even
    // when the owner turns them down.
    std::vector<bool> asked;
    std::vector<QString> chosen;
    // Set to false to play an owner that hears the request but leaves the menu as it is.
    bool obey = true;

    // Zero rows still leaves the section label in the list. A maximum height makes a long list
    // scroll. The handlers capture this, so a fixture must not be copied or moved.
    explicit MenuFixture(int rows = 3, std::optional<double> maxHeight = std::nullopt) {
        before = brisomar::testing::button(w, "before");
        // The menu calls this builder to get its trigger, and the pointer kept here refers to the
        // button made last.
        menu = new BrisomarMenu([this](const BrisomarTrigger &t) {
            triggerButton = new QPushButton("Filter");
            QObject::connect(triggerButton, &QPushButton::clicked, [t] { t.toggle(); });
            return triggerButton;
        });
        menu->setLabel("Filter");
        menu->setPlacement(Placement::bottomStart);
        menu->setStyle({256, 304, maxHeight});
        std::vector<BrisomarMenuEntry> entries;
        entries.push_back(BrisomarMenuEntry::section("Filters"));
        for (int i = 0; i < rows; ++i) {
            const QString name = QStringLiteral("row-%1").arg(i);
            auto e = BrisomarMenuEntry::item(name, QStringLiteral("Row %1").arg(i), [this, name] { chosen.push_back(name); });
            e.icon = stelvane::icons::lucide::check;
            e.trailing = QString::number(i);
            entries.push_back(e);
        }
        menu->setEntries(entries);
        menu->setOnOpenChange([this](bool open) {
            asked.push_back(open);
            if (obey)
                menu->setOpen(open);
        });
        w.column->addWidget(menu);
        after = brisomar::testing::button(w, "after");
        w.column->addStretch(1);
        w.show();
    }
    void open() {
        // The trigger toggles, so this opens the menu only if it is closed at the time.
        w.click(triggerButton);
        w.settle();
    }
    QWidget *focused() const { return QApplication::focusWidget(); }
    // Rows carry their entry's id as object name, so the focused row can be compared as text. With
    // nothing focused the result is an empty string.
    QString focusedName() const { return focused() ? focused()->objectName() : QString(); }
};

TEST(Menu, KeysMoveWrapEndAndClose) {
    MenuFixture f(3);
    f.open();
    ASSERT_TRUE(f.menu->isOpen());
    EXPECT_EQ(f.focusedName(), "row-0"); // the top row takes focus after the first frame
    // The steps run on from one another, beginning at row-0. The third Down wraps from row-2 to
    // row-0, and the next Up wraps back to row-2. Home and End then jump to the two ends, and the
    // last three keys must leave focus where it is.
    struct Step {
        int key;
        const char *focus;
    } steps[] = {{Qt::Key_Down, "row-1"}, {Qt::Key_Down, "row-2"}, {Qt::Key_Down, "row-0"}, {Qt::Key_Up, "row-2"},
                 {Qt::Key_Home, "row-0"}, {Qt::Key_End, "row-2"}, {Qt::Key_Left, "row-2"}, {Qt::Key_Right, "row-2"},
                 {Qt::Key_A, "row-2"}}; // letters are not the menu's: nothing happens
    for (const Step &s : steps) {
        f.w.key(s.key);
        EXPECT_EQ(f.focusedName(), s.focus) << QKeySequence(s.key).toString().toStdString();
    }
    EXPECT_TRUE(f.menu->isOpen());
    // Closing has two stages. The open flag and the focus change at once, while the layer stays
    // mounted until its exit has played, hence the settling before the last check.
    f.w.key(Qt::Key_Escape);
    EXPECT_FALSE(f.menu->isOpen());
    EXPECT_EQ(f.focused(), f.triggerButton); // focus returns to the trigger
    f.w.settle();
    EXPECT_FALSE(f.menu->layer()->mounted());
}

TEST(Menu, EnterChoosesTheFocusedRowAndCloses) {
    MenuFixture f(3);
    f.open();
    // Moves off the row that has focus by default, so that choosing row-1 proves that Return
    // follows the focus.
    f.w.key(Qt::Key_Down);
    f.w.key(Qt::Key_Return);
    EXPECT_EQ(f.chosen, std::vector<QString>{"row-1"});
    EXPECT_FALSE(f.menu->isOpen());
    EXPECT_EQ(f.focused(), f.triggerButton);
}

TEST(Menu, TabClosesAndFocusMovesOn) {
    MenuFixture f(2);
    f.open();
    f.w.key(Qt::Key_Tab);
    EXPECT_FALSE(f.menu->isOpen());
    // Unlike Escape, Tab does not leave focus on the trigger: it lands on the control that follows
    // the menu.
    EXPECT_EQ(f.focused(), f.after);
}

TEST(Menu, ArrowsDoNotReachHandlersAboveThePanel) {
    MenuFixture f(2);
    int seen = 0;
    QObject handlerOwner;
    f.open();
    // A shortcut of the window would take arrows; the rows claim them first.
    auto *sc = new QShortcut(QKeySequence(Qt::Key_Left), f.w.theme.get());
    QObject::connect(sc, &QShortcut::activated, [&] { ++seen; });
    // Qt offers a key to the focused widget as a shortcut override before it fires a shortcut.
    // Accepting the override keeps the key with the row, so the counter stays at 0.
    f.w.key(Qt::Key_Left);
    EXPECT_EQ(seen, 0);
    Q_UNUSED(handlerOwner);
}

TEST(Menu, PointerChoosesAndCloseOnSelectOffKeepsItOpen) {
    MenuFixture f(3);
    // This is a copy, so changes to it reach the menu only through setEntries.
    auto entries = f.menu->entries();
    entries[2].closeOnSelect = false; // row-1
    f.menu->setEntries(entries);
    f.open();
    auto *row1 = f.menu->panel()->findChild<BrisomarMenuRow *>("row-1");
    ASSERT_TRUE(row1);
    f.w.click(row1);
    EXPECT_EQ(f.chosen, std::vector<QString>{"row-1"});
    EXPECT_TRUE(f.menu->isOpen());
    auto *row2 = f.menu->panel()->findChild<BrisomarMenuRow *>("row-2");
    // row-2 kept its default, so choosing it closes the menu. Since the menu stayed open after
    // row-1, both choices come from one opening.
    f.w.click(row2);
    EXPECT_EQ(f.chosen, (std::vector<QString>{"row-1", "row-2"}));
    EXPECT_FALSE(f.menu->isOpen());
}

TEST(Menu, OutsidePressAndTriggerPress) {
    MenuFixture f(2);
    f.open();
    QPushButton *far = brisomar::testing::button(f.w, "far");
    int farClicks = 0;
    QObject::connect(far, &QPushButton::clicked, [&] { ++farClicks; });
    // The button was added while the menu was open, so the window has to lay it out before it can
    // be clicked.
    f.w.settle();
    f.w.click(far); // outside: asks for closed, and the button still gets it
    EXPECT_EQ(farClicks, 1);
    EXPECT_EQ(f.asked, (std::vector<bool>{true, false}));
    EXPECT_FALSE(f.menu->isOpen());
    f.w.settle();
    f.open();
    f.w.click(f.triggerButton); // the trigger toggles it; no outside request
    // The last click adds a single false. Had it also counted as an outside press, the log would
    // hold a further request.
    EXPECT_EQ(f.asked, (std::vector<bool>{true, false, true, false}));
}

TEST(Menu, ControlledItAsksAndShowsOnlyWhatItIsGiven) {
    MenuFixture f(2);
    f.obey = false;
    f.w.click(f.triggerButton);
    f.w.settle();
    EXPECT_EQ(f.asked, std::vector<bool>{true});
    // The request was logged but not granted, so nothing may appear: the menu does not open on its
    // own.
    EXPECT_FALSE(f.menu->layer()->mounted());
    f.menu->requestOpen(false); // the state it has: nothing is asked
    EXPECT_EQ(f.asked.size(), 1u);
}

TEST(Menu, AnEmptyMenuKeepsFocusOnItselfAndHasNoMenuRole) {
    MenuFixture f(0);
    // Even a fixture with no rows has its section label, so the list is cleared completely.
    f.menu->setEntries({});
    f.open();
    BrisomarMenuPanel *panel = f.menu->panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(f.focused(), panel);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Calls the handler directly to see its result: the arrow counts as handled although there is
    // no row to move to, and focus stays on the panel.
    EXPECT_TRUE(f.menu->onKey(&down, panel));
    EXPECT_EQ(f.focused(), panel);
    EXPECT_NE(accessibleRoleOf(panel), QAccessible::PopupMenu);
}

TEST(Menu, RowsFollowTheirPlaceOnScreenAndScrollIntoView) {
    // Twelve rows and a label do not fit into 160, so the panel has to scroll.
    MenuFixture f(12, 160.0);
    f.open();
    BrisomarMenuPanel *panel = f.menu->panel();
    ASSERT_TRUE(panel->scrollArea());
    EXPECT_LE(panel->height(), 160);
    f.w.key(Qt::Key_End);
    EXPECT_EQ(f.focusedName(), "row-11");
    QScrollBar *bar = panel->scrollArea()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()); // the last row is in view at once
    const QRect seen = panel->scrollArea()->viewport()->rect();
    auto *last = panel->findChild<BrisomarMenuRow *>("row-11");
    // Tests the centre of the row in viewport coordinates, so a row cut off by a pixel at its edge
    // still counts as visible.
    EXPECT_TRUE(seen.contains(last->mapTo(panel->scrollArea()->viewport(), last->rect().center())));
    f.w.key(Qt::Key_Home);
    auto *first = panel->findChild<BrisomarMenuRow *>("row-0");
    EXPECT_TRUE(seen.contains(first->mapTo(panel->scrollArea()->viewport(), first->rect().center())));
    // The bar need not return to 0. The section label stands above row-0, so part of it may stay
    // scrolled away while the row is in view.
    EXPECT_LT(bar->value(), first->height());

    // A row that appears at the top while open takes its place in the order.
    auto entries = f.menu->entries();
    // Position 1 is just after the section label and before row-0. Home must then reach the new
    // row, although it was created after the others.
    entries.insert(entries.begin() + 1, BrisomarMenuEntry::item("row-new", "New", [] {}));
    f.menu->setEntries(entries);
    f.w.settle();
    f.w.key(Qt::Key_Home);
    EXPECT_EQ(f.focusedName(), "row-new");
}

TEST(Menu, WidthBoundsLabelsAndAccessibility) {
    MenuFixture f(2);
    f.menu->setStyle({256, 100, std::nullopt}); // max below min: exactly min
    f.open();
    BrisomarMenuPanel *panel = f.menu->panel();
    // The panel sits inside two wrapping widgets, and the width bounds show on the outer one.
    EXPECT_EQ(panel->parentWidget()->parentWidget()->width(), 256);
    auto *label = panel->findChild<BrisomarMenuLabel *>();
    ASSERT_TRUE(label);
    // Only the drawn text is in capitals. The accessible name keeps the spelling it was given,
    // which is what a screen reader gets.
    EXPECT_EQ(label->shownText(), "FILTERS");
    EXPECT_EQ(label->accessibleName(), "Filters");
    EXPECT_EQ(accessibleRoleOf(panel), QAccessible::PopupMenu);
    EXPECT_EQ(panel->accessibleName(), "Filter");
    EXPECT_EQ(accessibleId(panel), f.menu->menuId());
    EXPECT_TRUE(f.menu->menuId().startsWith("brisomar-menu-"));
    auto *row = panel->findChild<BrisomarMenuRow *>("row-0");
    EXPECT_EQ(accessibleRoleOf(row), QAccessible::MenuItem);
    EXPECT_EQ(row->accessibleName(), "Row 0");
    // Asked for on the menu widget, not on the button inside it: the menu itself reports the role,
    // the name and the expanded state.
    QAccessibleInterface *trigger = QAccessible::queryAccessibleInterface(f.menu);
    ASSERT_TRUE(trigger);
    EXPECT_TRUE(trigger->state().expanded);
    EXPECT_EQ(trigger->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(trigger->text(QAccessible::Name), "Filter");
    ASSERT_FALSE(trigger->relations(QAccessible::Controlled).isEmpty());
    QAccessibleInterface *rowI = QAccessible::queryAccessibleInterface(row);
    EXPECT_EQ(rowI->role(), QAccessible::MenuItem);
    EXPECT_EQ(rowI->text(QAccessible::Name), "Row 0");
}

// Trailing figures are tabular: "11" and "00" take one width, as they would
// with the face's "tnum".
TEST(Menu, TrailingFiguresAreTabular) {
    MenuFixture f(2);
    auto entries = f.menu->entries();
    // Equal labels leave the trailing figures as the only difference in width. In proportional
    // figures "11" would usually come out narrower than "00".
    entries[1].text = entries[2].text = "Row";
    entries[1].trailing = "11";
    entries[2].trailing = "00";
    f.menu->setEntries(entries);
    f.open();
    auto *ones = f.menu->panel()->findChild<BrisomarMenuRow *>("row-0");
    auto *zeros = f.menu->panel()->findChild<BrisomarMenuRow *>("row-1");
    ASSERT_TRUE(ones && zeros);
    EXPECT_EQ(ones->sizeHint().width(), zeros->sizeHint().width());
}

// A row's icon stands in a square slot as high as one line of its text.
TEST(Menu, TheIconSlotIsOneTextLineSquare) {
    MenuFixture f(2);
    auto entries = f.menu->entries();
    // With no text and no trailing figure, the icon is all that is left to draw, so the columns
    // found below belong to it.
    entries[2].text.clear();
    entries[2].trailing.clear();
    f.menu->setEntries(entries);
    f.open();
    auto *row = f.menu->panel()->findChild<BrisomarMenuRow *>("row-1");
    ASSERT_TRUE(row);
    const TokensPtr t = BrisomarTheme::of(row);
    const TextStyle text = t->text(QStringLiteral("sm"));
    // One line is the font size times the style's line-height factor, or the token's factor if the
    // style has none. A size of 14 and a factor of 1.5, for example, would give 21.
    const double line = *text.fontSize * text.height.value_or(t->len(QStringLiteral("brisomar-leading-sm")));
    const QImage shot = row->grab().toImage();
    // The background colour is taken one pixel in from the left edge at mid height, to the left of
    // where the icon is expected.
    const QColor ground = shot.pixelColor(1, shot.height() / 2);
    auto differs = [&](const QColor &c) {
        // Adds up the differences of the three channels, so faint edge pixels are ignored: 20 in
        // each channel makes 60, which does not yet count.
        return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                   std::abs(c.blue() - ground.blue()) > 60;
    };
    // Starts with the bounds crossed over. If no pixel differs they stay that way, and the
    // assertion below catches it.
    int left = shot.width(), right = -1;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (differs(shot.pixelColor(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, left) << "the icon draws";
    // Both columns are inclusive, hence the + 1: columns 12 to 27 have their centre at (12 + 27 +
    // 1) / 2 = 20. The slot starts after the row's padding, so its centre lies half a line further
    // in.
    EXPECT_NEAR((left + right + 1) / 2.0, t->space(3) + line / 2, 1.0);
}

// A drawn mark at the row's end (the check on a chosen row); rows that only
// keep its room stay as wide and draw nothing there. Mirrored right to left.
TEST(Menu, TrailingMarkAtTheEndAndItsRoomKept) {
    for (const Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(dir == Qt::RightToLeft ? "rtl" : "ltr");
        MenuFixture f(2);
        f.w.theme->setLayoutDirection(dir);
        auto entries = f.menu->entries();
        for (int i : {1, 2}) {
            entries[std::size_t(i)].text.clear();
            entries[std::size_t(i)].trailing.clear();
            entries[std::size_t(i)].icon.reset();
            // Both rows reserve the room, but just the first gets a mark below. That is why their
            // widths can be compared.
            entries[std::size_t(i)].trailingSlot = true;
        }
        entries[1].trailingIcon = stelvane::icons::lucide::check;
        f.menu->setEntries(entries);
        f.open();
        auto *marked = f.menu->panel()->findChild<BrisomarMenuRow *>("row-0");
        auto *kept = f.menu->panel()->findChild<BrisomarMenuRow *>("row-1");
        ASSERT_TRUE(marked && kept);
        EXPECT_EQ(marked->sizeHint().width(), kept->sizeHint().width());
        const TokensPtr t = BrisomarTheme::of(marked);
        const TextStyle text = t->text(QStringLiteral("sm"));
        const double line = *text.fontSize * text.height.value_or(t->len(QStringLiteral("brisomar-leading-sm")));
        auto drawn = [](BrisomarMenuRow *row) {
            const QImage shot = row->grab().toImage();
            // Sampled at the top middle, away from both ends, because the mark changes sides with
            // the text direction.
            const QColor ground = shot.pixelColor(shot.width() / 2, 1);
            int left = shot.width(), right = -1;
            for (int x = 0; x < shot.width(); ++x)
                for (int y = 0; y < shot.height(); ++y) {
                    const QColor c = shot.pixelColor(x, y);
                    if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                            std::abs(c.blue() - ground.blue()) > 60) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            return std::pair{left, right};
        };
        const auto [left, right] = drawn(marked);
        ASSERT_GE(right, left) << "the mark draws";
        const double fromEdge = t->space(3) + line / 2;
        // The distance is the same from either edge. In a row 200 wide with a distance of 22, the
        // centre is at 178 left to right and at 22 right to left.
        const double centre = dir == Qt::RightToLeft ? fromEdge : marked->width() - fromEdge;
        EXPECT_NEAR((left + right + 1) / 2.0, centre, 1.0);
        const auto [keptLeft, keptRight] = drawn(kept);
        // An empty row leaves the scan at its starting values, -1 for the right and the image
        // width for the left, so right below left means that nothing was drawn.
        EXPECT_LT(keptRight, keptLeft) << "the kept room stays empty";
    }
}

TEST(Menu, RowLabelsArePlainText) {
    MenuFixture f(1);
    auto entries = f.menu->entries();
    entries[1].text = "<b>bold</b> peer";
    f.menu->setEntries(entries);
    f.open();
    auto *row = f.menu->panel()->findChild<BrisomarMenuRow *>("row-0");
    // The tags must come back unchanged from both the entry and the accessible name, so a label
    // that looks like markup is not interpreted there.
    EXPECT_EQ(row->entry().text, "<b>bold</b> peer");
    EXPECT_EQ(row->accessibleName(), "<b>bold</b> peer");
}

} // namespace
