#include "stelvane_base/clock.h"
#include "stelvane_notes/src/editor/items/items.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/front_fold.h"
#include "stelvane_notes/src/editor/view/input/handles.h"
#include "stelvane_view/root_overlay.h"

#include <QApplication>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

TEST(Magnifier, PlacedOverTheCaretInsideTheScreen) {
    const QRectF caret(100, 200, 2, 20); // centre y 210
    struct Case {
        double x, y;
        double lineLeft, lineRight, screen;
        double left, top, focalX;
    };
    const Case cases[] = {
        {150, 0, 16, 400, 800, 150 - 38.685, 210 - 59.9, 150},
        {5, 0, 0, 400, 800, 0, 210 - 59.9, 5},              // near the left edge
        {790, 0, 0, 900, 800, 800 - 77.37, 210 - 59.9, 790}, // near the right edge
        {600, 0, 16, 400, 800, 400 - 38.685, 210 - 59.9, 400}, // past the line's end
    };
    for (const Case &c : cases) {
        const MagnifierPlacement m = placeMagnifier(QPointF(c.x, c.y), caret, c.lineLeft, c.lineRight, c.screen);
        EXPECT_NEAR(m.topLeft.x(), c.left, 1e-9) << c.x;
        EXPECT_NEAR(m.topLeft.y(), c.top, 1e-9) << c.x;
        EXPECT_NEAR(m.focal.x(), c.focalX, 1e-9) << c.x;
        // The focal point seen from the box's centre.
        EXPECT_NEAR(m.focalOffset.x(), c.focalX - (c.left + 38.685), 1e-9);
    }
    // Near the top: at 0, the focal offset still reaching the caret.
    const MagnifierPlacement top = placeMagnifier(QPointF(150, 0), QRectF(100, 10, 2, 20), 0, 400, 800);
    EXPECT_EQ(top.topLeft.y(), 0);
    EXPECT_NEAR(top.focalOffset.y(), 20 - 18.95, 1e-9);
}

struct TouchWindow {
    explicit TouchWindow(const QString &text, bool readOnly = false, std::vector<Extension> extensions = {}) {
        EditorHost::Options options;
        options.extensions = std::move(extensions);
        options.clock = &clock;
        options.readOnly = readOnly;
        options.showKeyboard = [this] { ++keyboardAsks; };
        options.haptic = [this](brisomar::HapticKind kind) { ticks.push_back(kind); };
        host = new EditorHost(text, options, &window);
        window.resize(480, 400);
        host->resize(480, 400);
        stelvane::view::RootOverlay::of(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        host->layoutLines();
    }
    QPoint at(int pos) {
        host->layoutLines();
        const auto r = host->view().coordsAtPos(pos, 1);
        EXPECT_TRUE(r.has_value());
        return r ? QPoint(int(r->left() + 2), int(r->center().y())) : QPoint();
    }
    void tap(QPoint p) {
        QTest::touchEvent(host->viewport(), device).press(0, p, host->viewport());
        QTest::touchEvent(host->viewport(), device).release(0, p, host->viewport());
        clock.advance(50);
    }
    SelectionRange main() const { return host->view().state()->selection().main(); }
    FakeClock clock;
    QPointingDevice *device = QTest::createTouchDevice();
    QWidget window;
    EditorHost *host = nullptr;
    int keyboardAsks = 0;
    std::vector<brisomar::HapticKind> ticks;
};

TEST(TouchHost, TapsPlaceTheCaretAndSelectWordsWithHandles) {
    TouchWindow w(QStringLiteral("alpha beta gamma"));
    const QPoint beta = w.at(7);
    w.tap(beta);
    EXPECT_TRUE(w.main().empty());
    // The caret placed by a tap asks for the keyboard; the word a double tap selects does not.
    EXPECT_EQ(w.keyboardAsks, 1);
    EXPECT_TRUE(w.host->handles().startHandle());
    EXPECT_FALSE(w.host->handles().endHandle());
    w.tap(beta);
    EXPECT_EQ(w.main().from(), 6);
    EXPECT_EQ(w.main().to(), 10);
    EXPECT_EQ(w.keyboardAsks, 1);
    ASSERT_TRUE(w.host->handles().startHandle());
    ASSERT_TRUE(w.host->handles().endHandle());
    EXPECT_LT(w.host->handles().startHandle()->x(), w.host->handles().endHandle()->x());

    // Typing hides them.
    QTest::keyClicks(w.host, QStringLiteral("x"));
    EXPECT_FALSE(w.host->handles().shown());

    // A caret handle hides by itself after 4 s.
    w.clock.advance(400);
    w.tap(beta);
    EXPECT_TRUE(w.host->handles().shown());
    w.clock.advance(4000);
    EXPECT_FALSE(w.host->handles().shown());
}

// A pen's press, move or lift at a point of the editor's viewport.
void penAt(QWidget *viewport, const QPointingDevice *pen, QEvent::Type type, QPoint p) {
    const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
    QTabletEvent event(type, pen, QPointF(p), QPointF(viewport->mapToGlobal(p)),
                       type == QEvent::TabletRelease ? 0 : 0.6, 0, 0, 0, 0, 0, Qt::NoModifier, button, held);
    QApplication::sendEvent(viewport, &event);
}

// A pen taps and long-presses as a finger does: its tip, and its eraser end.
TEST(TouchHost, APenTapsAndLongPresses) {
    for (const auto kind : {QPointingDevice::PointerType::Pen, QPointingDevice::PointerType::Eraser}) {
        const QPointingDevice pen(QStringLiteral("pen"), 7, QInputDevice::DeviceType::Stylus, kind,
                                  QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
        TouchWindow w(QStringLiteral("alpha beta gamma\n- [ ] box"), false, {items::itemExtensions()});
        QWidget *viewport = w.host->viewport();
        // A tap places the caret; a second one selects the word.
        const QPoint beta = w.at(7);
        penAt(viewport, &pen, QEvent::TabletPress, beta);
        penAt(viewport, &pen, QEvent::TabletRelease, beta);
        EXPECT_TRUE(w.main().empty()) << int(kind);
        EXPECT_EQ(w.main().head(), 7) << int(kind);
        w.clock.advance(50);
        penAt(viewport, &pen, QEvent::TabletPress, beta);
        penAt(viewport, &pen, QEvent::TabletRelease, beta);
        EXPECT_EQ(w.main().from(), 6) << int(kind);
        EXPECT_EQ(w.main().to(), 10) << int(kind);
        // Held for the long press: the word under it, its far edge following the pen.
        w.clock.advance(400);
        const QPoint gamma = w.at(13);
        penAt(viewport, &pen, QEvent::TabletPress, w.at(1));
        w.clock.advance(480);
        EXPECT_EQ(w.main().from(), 0) << int(kind);
        EXPECT_EQ(w.main().to(), 5) << int(kind);
        EXPECT_EQ(w.ticks, std::vector{brisomar::HapticKind::selection}) << int(kind);
        penAt(viewport, &pen, QEvent::TabletMove, gamma);
        EXPECT_EQ(w.main().to(), 16) << int(kind);
        penAt(viewport, &pen, QEvent::TabletRelease, gamma);
        EXPECT_EQ(w.main().from(), 0) << int(kind);
        EXPECT_EQ(w.main().to(), 16) << int(kind);
        // A tap on a task box ticks it.
        w.clock.advance(400);
        const QPoint box = w.at(20);
        penAt(viewport, &pen, QEvent::TabletPress, box);
        penAt(viewport, &pen, QEvent::TabletRelease, box);
        EXPECT_EQ(w.host->text(), QStringLiteral("alpha beta gamma\n- [x] box")) << int(kind);
    }
}

TEST(TouchHost, TappingATaskBoxTicksItWithATick) {
    TouchWindow w(QStringLiteral("- [ ] a"), false, {items::itemExtensions()});
    w.tap(w.at(3));
    EXPECT_EQ(w.host->text(), QStringLiteral("- [x] a"));
    EXPECT_EQ(w.ticks, std::vector{brisomar::HapticKind::selection});
}

TEST(TouchHost, ALongPressSelectsTheWordWithTheMagnifierThenDraggingAHandleMovesItsEnd) {
    TouchWindow w(QStringLiteral("one two three four"));
    const QPoint two = w.at(5);
    QTest::touchEvent(w.host->viewport(), w.device).press(0, two, w.host->viewport());
    w.clock.advance(480);
    EXPECT_EQ(w.main().from(), 4);
    EXPECT_EQ(w.main().to(), 7);
    EXPECT_TRUE(w.host->handles().magnifierShowing());
    // Drawn at the magnified size: a picture pixel or more per pixel of the 77.37 x 37.9 box.
    const QPixmap seen = w.host->handles().magnifierPicture();
    EXPECT_GE(seen.width(), 77);
    EXPECT_GE(seen.height(), 37);
    EXPECT_EQ(w.ticks, std::vector{brisomar::HapticKind::selection});
    EXPECT_EQ(w.keyboardAsks, 0);
    // The held word stays; the far edge follows the finger.
    const QPoint four = w.at(15);
    QTest::touchEvent(w.host->viewport(), w.device).move(0, four, w.host->viewport());
    EXPECT_EQ(w.main().from(), 4);
    EXPECT_EQ(w.main().to(), 18);
    QTest::touchEvent(w.host->viewport(), w.device).release(0, four, w.host->viewport());
    EXPECT_FALSE(w.host->handles().magnifierShowing());
    ASSERT_TRUE(w.host->handles().endHandle());

    // Dragging the end handle back to "three" ends the selection there.
    QWidget *end = w.host->handles().endHandle();
    const QPoint grip(end->width() / 2, end->height() / 2);
    QTest::mousePress(end, Qt::LeftButton, {}, grip);
    const QPoint three = w.at(10);
    const QPoint inHandle = end->mapFromGlobal(w.host->viewport()->mapToGlobal(three)) + QPoint(0, 4 + end->height() / 2);
    QMouseEvent move(QEvent::MouseMove, QPointF(inHandle), QPointF(end->mapToGlobal(inHandle)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(end, &move);
    EXPECT_TRUE(w.host->handles().magnifierShowing());
    QTest::mouseRelease(end, Qt::LeftButton, {}, inHandle);
    EXPECT_EQ(w.main().from(), 4);
    EXPECT_EQ(w.main().to(), 10);
    EXPECT_FALSE(w.host->handles().magnifierShowing());
}

TEST(TouchHost, ALongPressBelowADrawnBlockFindsItsWord) {
    TouchWindow w(QStringLiteral("---\ntitle: x\n---\n# Head\nsay early words"), false, {extendedMarkdown()});
    TransactionSpec end;
    end.selection = EditorSelection::single(int(w.host->text().size()));
    w.host->view().dispatch(end);
    const int early = int(w.host->text().indexOf(QStringLiteral("early")));
    const QPoint at = w.at(early + 1);
    QTest::touchEvent(w.host->viewport(), w.device).press(0, at, w.host->viewport());
    w.clock.advance(480);
    QTest::touchEvent(w.host->viewport(), w.device).release(0, at, w.host->viewport());
    EXPECT_EQ(w.host->text().mid(w.main().from(), w.main().to() - w.main().from()), QStringLiteral("early"));
}

TEST(TouchHost, APressThatFocusesTheEditorLandsWhereItWasSeen) {
    // The caret rests in the front matter: focus alone would unfold it and move
    // every line below. A press lands on the word it was made on.
    struct Case {
        bool touch;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        TouchWindow w(QStringLiteral("---\ntitle: x\n---\n# Head\nsay early words"), false, {extendedMarkdown()});
        w.window.setFocus();
        ASSERT_FALSE(w.host->hasFocus());
        const int early = int(w.host->text().indexOf(QStringLiteral("early")));
        const QPoint at = w.at(early + 1);
        if (c.touch) {
            QTest::touchEvent(w.host->viewport(), w.device).press(0, at, w.host->viewport());
            QTest::touchEvent(w.host->viewport(), w.device).release(0, at, w.host->viewport());
        } else {
            QTest::mouseClick(w.host->viewport(), Qt::LeftButton, {}, at);
        }
        EXPECT_TRUE(w.host->hasFocus()) << c.touch;
        EXPECT_TRUE(w.host->view().hasFocus()) << c.touch;
        EXPECT_GE(w.main().head(), early) << c.touch;
        EXPECT_LE(w.main().head(), early + 5) << c.touch;
        EXPECT_EQ(w.host->lineOf(1), nullptr) << c.touch; // still folded
    }
}

TEST(TouchHost, InAWrappedLineTheMagnifierKeepsToTheCaretsVisualLine) {
    // The first visual line is long, the last one a single short word.
    const QString text = QStringLiteral("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod "
                                        "tempor incididunt ut labore et dolore magna aliqua z");
    TouchWindow w(text);
    const QPoint ipsum = w.at(7);
    QTest::touchEvent(w.host->viewport(), w.device).press(0, ipsum, w.host->viewport());
    w.clock.advance(480);
    ASSERT_TRUE(w.host->handles().magnifierShowing());
    const EditorView &view = w.host->view();
    const QRectF caret = *view.coordsAtPos(w.main().head(), 1);
    // The right end of the caret's visual line and of the line's last character.
    double rowRight = 0;
    for (int pos = 1; pos <= int(text.size()); ++pos) {
        const auto r = view.coordsAtPos(pos, -1);
        if (r && std::abs(r->center().y() - caret.center().y()) < 1)
            rowRight = std::max(rowRight, r->right());
    }
    const double lastRight = view.coordsAtPos(int(text.size()), -1)->right();
    ASSERT_GT(view.coordsAtPos(int(text.size()), -1)->top(), caret.bottom()) << "the line wraps";
    ASSERT_GT(rowRight, lastRight + 100);

    // A finger past the end of the caret's visual line: the focal point stops at its end.
    const QPointF offset = w.host->viewport()->mapTo(&w.window, QPoint(0, 0));
    w.host->handles().showMagnifierAt(QPointF(w.window.width() - 2, caret.center().y()) + offset);
    EXPECT_NEAR(w.host->handles().magnifierFocal().x() - offset.x(), rowRight, 1);
    // Inside the line it follows the finger.
    w.host->handles().showMagnifierAt(QPointF(rowRight - 50, caret.center().y()) + offset);
    EXPECT_NEAR(w.host->handles().magnifierFocal().x() - offset.x(), rowRight - 50, 1e-9);
    QTest::touchEvent(w.host->viewport(), w.device).release(0, ipsum, w.host->viewport());
}

TEST(TouchHost, ReadOnlyTapsOnABlankHideTheHandles) {
    TouchWindow w(QStringLiteral("words here\n\nmore"), true);
    w.tap(w.at(1));
    w.tap(w.at(1));
    EXPECT_TRUE(w.host->handles().shown());
    w.clock.advance(400);
    // The empty line, away from the handles that stand just under the word.
    w.tap(QPoint(300, w.at(11).y()));
    EXPECT_TRUE(w.main().empty());
    EXPECT_FALSE(w.host->handles().shown());
}

} // namespace
} // namespace stelvane::notes::view
