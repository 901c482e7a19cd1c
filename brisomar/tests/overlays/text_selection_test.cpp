/*
 * Tests the text selection toolbar and handles: labels, placement, which actions a line edit
 * offers, sideways scrolling and clipping at the corners. Label and placement rules are checked
 * through functions that need no window, the rest on widgets in a ThemedWindow. The scrolling and
 * corner tests parent the toolbar to the page without adding it to the column, because a layout
 * would override the geometry that place() sets.
 */
#include "brisomar/src/components/panel_accessibility.h"
#include "brisomar/src/components/text_selection.h"
#include "overlay_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace brisomar;
using brisomar::testing::ThemedWindow;
using T = TextSelectionItem::Type;

namespace {

TEST(TextSelection, LabelsByTypeAndCustomLabelsInOrder) {
    const struct {
        T type;
        const char *label;
    } cases[] = {{T::cut, "Cut"}, {T::copy, "Copy"}, {T::paste, "Paste"}, {T::selectAll, "Select all"},
                 {T::lookUp, "Look Up"}, {T::searchWeb, "Search Web"}, {T::share, "Share"}};
    for (const auto &c : cases)
        EXPECT_EQ(selectionItemLabel({c.type, {}, {}}), QString(c.label));
    // This type has no label, and the toolbar below built from it alone is empty and takes no
    // space.
    EXPECT_FALSE(selectionItemLabel({T::liveTextInput, {}, {}}));
    EXPECT_EQ(selectionItemLabel({T::custom, "Translate", {}}), QString("Translate"));

    ThemedWindow w;
    auto *onlyLive = new BrisomarTextSelectionToolbar({{T::liveTextInput, {}, {}}}, {QPointF(100, 100), std::nullopt});
    w.column->addWidget(onlyLive);
    auto *mixed = new BrisomarTextSelectionToolbar({{T::copy, {}, {}}, {T::custom, "Translate", {}}, {T::paste, {}, {}}},
                                                    {QPointF(100, 100), std::nullopt});
    w.column->addWidget(mixed);
    w.show();
    EXPECT_TRUE(onlyLive->empty());
    EXPECT_EQ(onlyLive->sizeHint(), QSize(0, 0));
    ASSERT_EQ(mixed->entries().size(), 3u);
    // The custom item keeps its place between the two standard ones.
    EXPECT_EQ(mixed->entries()[1].label, "Translate");
    EXPECT_EQ(accessibleRoleOf(mixed), QAccessible::ToolBar);
}

TEST(TextSelection, OpensBelowWhenTheSelectionIsNearTheTop) {
    // 40 below the top, no inset, spacing step 8: 40 - 24 < 28, so below.
    EXPECT_FALSE(BrisomarTextSelectionToolbar::fitsAbove(28, 40, 8, 0));
    // 52 - 24 is exactly 28, so a toolbar that just fits still goes above.
    EXPECT_TRUE(BrisomarTextSelectionToolbar::fitsAbove(28, 52, 8, 0));
    // The first anchor, at 40, leaves too little room above, so the second, at 60, is used and the
    // toolbar starts 20 below it. It is centred on x = 200.
    const QRectF below = BrisomarTextSelectionToolbar::placeIn({400, 300}, 0, 8, 28, {120, 28}, {{200, 40}, QPointF(200, 60)});
    EXPECT_EQ(below.top(), 80);
    EXPECT_EQ(below.center().x(), 200);
    // There is room above 150, so the bottom sits 8 higher, at 142. Centred on 390, a width of 120
    // would reach 450, so it is moved left to end at 400 - 8.
    const QRectF above = BrisomarTextSelectionToolbar::placeIn({400, 300}, 0, 8, 28, {120, 28}, {QPointF(390, 150), std::nullopt});
    EXPECT_EQ(above.bottom(), 142);
    EXPECT_EQ(above.right(), 392); // kept inside the screen less the margin
}

TEST(TextSelection, HandlesTurnByTheirType) {
    // The left handle has a quarter turn, the collapsed one an eighth, and the right one none.
    EXPECT_DOUBLE_EQ(BrisomarTextSelectionControls::turnFor(SelectionHandleType::left), M_PI / 2);
    EXPECT_DOUBLE_EQ(BrisomarTextSelectionControls::turnFor(SelectionHandleType::collapsed), M_PI / 4);
    EXPECT_DOUBLE_EQ(BrisomarTextSelectionControls::turnFor(SelectionHandleType::right), 0);
    BrisomarTextSelectionControls a{QColor(1, 2, 3)}, b{QColor(1, 2, 3)};
    // Controls compare by value: two separate objects with the same colour are equal.
    EXPECT_EQ(a, b);
    // The test owns the built handle, and the unique_ptr deletes it.
    std::unique_ptr<QWidget> handle(a.buildHandle(SelectionHandleType::left, {}));
    EXPECT_EQ(handle->size(), QSize(22, 22));
    EXPECT_EQ(accessibleRoleOf(handle.get()), QAccessible::Grip);
    EXPECT_EQ(handle->accessibleName(), "Selection start");
}

TEST(TextSelection, ALineEditOffersWhatItsSelectionAllows) {
    ThemedWindow w;
    auto *edit = new QLineEdit("hello world");
    w.column->addWidget(edit);
    w.show();
    QApplication::clipboard()->setText("clip");
    // Selects "hello", so Cut and Copy have text to act on, while the clipboard text set above
    // gives Paste something to insert.
    edit->setSelection(0, 5);
    std::vector<QString> labels;
    // The label is dereferenced unchecked, which holds only while lineEditItems() returns no item
    // without a label.
    for (const auto &i : lineEditItems(edit))
        labels.push_back(*selectionItemLabel(i));
    EXPECT_EQ(labels, (std::vector<QString>{"Cut", "Copy", "Paste", "Select all"}));
    edit->setEchoMode(QLineEdit::Password);
    labels.clear();
    for (const auto &i : lineEditItems(edit))
        labels.push_back(*selectionItemLabel(i));
    EXPECT_EQ(labels, (std::vector<QString>{"Paste", "Select all"})); // a hidden text is never copied
    // Normal echo is restored before the toolbar is asked for, so it opens on readable text.
    edit->setEchoMode(QLineEdit::Normal);
    QWidget *bar = showSelectionToolbar(edit);
    ASSERT_TRUE(bar);
    w.settle(32);
    EXPECT_TRUE(bar->isVisible());
}

// A screen narrower than the row: the toolbar keeps to the screen less its
// margins and its row scrolls sideways; a wide screen shows the whole row.
TEST(TextSelection, TheRowScrollsSidewaysOnANarrowScreen) {
    ThemedWindow w;
    std::vector<TextSelectionItem> items;
    for (const char *label : {"Cut", "Copy", "Paste", "Select all", "Translate", "Look it up", "Share it"})
        items.push_back({T::custom, label, {}});
    w.show();
    // Placed by hand, as in its overlay entry: no layout above it.
    auto *bar = new BrisomarTextSelectionToolbar(items, {QPointF(60, 200), std::nullopt}, w.page);
    bar->show();
    bar->place({800, 400}, 0);
    // At 800 wide nothing is cut off, so this is the full width that the narrow case is compared
    // with.
    const int whole = bar->width();
    EXPECT_FALSE(bar->scrolls());
    bar->place({160, 400}, 0);
    EXPECT_TRUE(bar->scrolls());
    // The widget is wider than its visible body by a margin on each side. Without them the body
    // may take at most 160 - 16 = 144.
    const int frame = 2 * bar->margin();
    // 160 less a spacing step 2 of 8 on either side.
    EXPECT_LE(bar->width() - frame, 160 - 2 * 8);
    EXPECT_LT(bar->width(), whole);
    w.settle(32);
    QScrollBar *side = bar->scroller()->horizontalScrollBar();
    // A range above zero means that part of the row lies outside the view; moving to the maximum
    // then shows that its end can be reached.
    EXPECT_GT(side->maximum(), 0);
    side->setValue(side->maximum());
    EXPECT_EQ(side->value(), side->maximum());
}

// A pressed button at the end of the row stays inside the toolbar's rounded
// corners: the row is clipped to the box, so the corner keeps its ground.
TEST(TextSelection, APressedEndButtonKeepsToTheRoundedCorner) {
    ThemedWindow w;
    std::vector<TextSelectionItem> items{{T::custom, "Cut", {}}, {T::custom, "Copy", {}}};
    w.show();
    auto *bar = new BrisomarTextSelectionToolbar(items, {QPointF(120, 200), std::nullopt}, w.page);
    bar->show();
    bar->place({800, 400}, 0);
    w.settle(32);
    // The button is looked up by accessible name inside the scrolled row, and the check after the
    // loop stops the test if it is not there.
    QWidget *first = nullptr;
    for (auto *child : bar->scroller()->widget()->findChildren<QWidget *>())
        if (child->accessibleName() == "Cut")
            first = child;
    ASSERT_TRUE(first);
    // Just inside the body's square corner, outside its rounded one.
    const QPoint corner(bar->margin() + 1, bar->margin() + 1);
    // The pixel is read before the press, so the test compares the corner with itself and needs no
    // fixed colour.
    const QRgb before = bar->grab().toImage().pixel(corner);
    QTest::mousePress(first, Qt::LeftButton, {}, first->rect().center());
    // Gives the pressed look 48 ms of frames to appear before the second grab; otherwise an
    // unchanged pixel would prove little.
    w.settle(32);
    EXPECT_EQ(bar->grab().toImage().pixel(corner), before);
    // The release falls outside the button's rectangle, so the press ends without a click on it.
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(-5, -5));
}

} // namespace
