#include "stelvane_base/clock.h"
#include "stelvane_notes/src/editor/items/items.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/input/gestures.h"
#include "stelvane_notes/src/editor/view/text_panel_band.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

TEST(Gestures, WordGroupsAroundAPosition) {
    const StateRef state = EditorState::create(QStringLiteral("one two,, three\n\nx\u0301y"));
    struct Case {
        int pos, bias, from, to;
    };
    const Case cases[] = {
        {1, 1, 0, 3},    // inside a word
        {3, 1, 3, 4},    // the space after it
        {3, -1, 0, 3},   // at its end, leaning back
        {0, -1, 0, 3},   // the line start takes the word after
        {7, 1, 7, 9},    // the run of commas
        {15, 1, 10, 15}, // the line end takes the word before
        {16, 1, 16, 16}, // an empty line
        {17, 1, 17, 20}, // a letter with a combining accent stays whole
    };
    for (const Case &c : cases) {
        const SelectionRange r = groupAt(*state, c.pos, c.bias);
        EXPECT_EQ(r.from(), c.from) << c.pos;
        EXPECT_EQ(r.to(), c.to) << c.pos;
    }
}

TEST(Gestures, ClickSeriesWithinTimeAndDistance) {
    ClickSeries series;
    EXPECT_EQ(series.click({10, 10}, 0), 1);
    EXPECT_EQ(series.click({12, 10}, 200), 2);
    EXPECT_EQ(series.click({12, 10}, 400), 3);
    EXPECT_EQ(series.click({12, 10}, 600), 4); // callers take it as a single click
    EXPECT_EQ(series.click({12, 10}, 901), 1); // after 300 ms
    EXPECT_EQ(series.click({150, 10}, 950), 1); // more than 100 px away
    EXPECT_EQ(series.click({150, 110}, 1000), 2);
}

struct GestureWindow {
    explicit GestureWindow(const QString &text) {
        EditorHost::Options options;
        options.clock = &clock;
        options.clipboard = QGuiApplication::clipboard();
        options.extensions = {items::itemExtensions()};
        host = new EditorHost(text, options, &window);
        window.resize(480, 400);
        host->resize(480, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        host->setFocus();
        host->layoutLines();
    }
    // The point over the middle of the character at pos.
    QPoint at(int pos) {
        host->layoutLines();
        const auto r = host->view().coordsAtPos(pos, 1);
        EXPECT_TRUE(r.has_value());
        return r ? QPoint(int(r->left() + 2), int(r->center().y())) : QPoint();
    }
    void click(QPoint p, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(host->viewport(), Qt::LeftButton, modifiers, p);
        clock.advance(50);
    }
    SelectionRange main() const { return host->view().state()->selection().main(); }
    FakeClock clock;
    QWidget window;
    EditorHost *host = nullptr;
};

TEST(GesturesHost, ClicksSelectWordsThenLinesAndATripleClickCopiesTheLine) {
    GestureWindow w(QStringLiteral("alpha beta\nsecond line"));
    const QPoint beta = w.at(7);
    w.click(beta);
    EXPECT_EQ(w.main().from(), w.main().to());
    w.click(beta);
    EXPECT_EQ(w.main().from(), 6);
    EXPECT_EQ(w.main().to(), 10);
    w.click(beta);
    EXPECT_EQ(w.main().from(), 0);
    EXPECT_EQ(w.main().to(), 11);
    QTest::keyClick(w.host, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha beta\n"));
    // Under X (Xvfb), another program reads the same from the system clipboard.
    if (QGuiApplication::platformName() == u"xcb" && !QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        for (int i = 0; i < 300 && !xclip.waitForFinished(10); ++i)
            QApplication::processEvents(); // the clipboard's owner answers the request
        EXPECT_EQ(QString::fromUtf8(xclip.readAllStandardOutput()), QStringLiteral("alpha beta\n"));
    }
    // A fourth click of the series places the caret.
    w.click(beta);
    EXPECT_EQ(w.main().from(), w.main().to());

    // A slow second click starts again.
    w.clock.advance(400);
    w.click(beta);
    w.clock.advance(400);
    w.click(beta);
    EXPECT_EQ(w.main().from(), w.main().to());
}

TEST(GesturesHost, DraggingByWordsKeepsTheFirstWord) {
    GestureWindow w(QStringLiteral("one two three four"));
    const QPoint three = w.at(9);
    w.click(three);
    QTest::mousePress(w.host->viewport(), Qt::LeftButton, {}, three);
    QMouseEvent move(QEvent::MouseMove, QPointF(w.at(1)), QPointF(w.host->viewport()->mapToGlobal(w.at(1))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.host->viewport(), &move);
    QTest::mouseRelease(w.host->viewport(), Qt::LeftButton, {}, w.at(1));
    // From the end of "three" back to the start of "one".
    EXPECT_EQ(w.main().anchor(), 13);
    EXPECT_EQ(w.main().head(), 0);
}

TEST(GesturesHost, ClickingATaskBoxTicksItAndAQuickSecondClickTicksItBack) {
    GestureWindow w(QStringLiteral("- [ ] a"));
    const QPoint box = w.at(3);
    w.click(box);
    EXPECT_EQ(w.host->text(), QStringLiteral("- [x] a"));
    w.click(box);
    EXPECT_EQ(w.host->text(), QStringLiteral("- [ ] a"));
}

// Only the first click of a series ticks a box: a quick click on it after a
// click beside it selects, as the second click of any series does.
TEST(GesturesHost, TheSecondClickOfASeriesOnATaskBoxSelectsInstead) {
    GestureWindow w(QStringLiteral("- [ ] apple"));
    w.click(w.at(7));
    w.click(w.at(3));
    EXPECT_EQ(w.host->text(), QStringLiteral("- [ ] apple"));
    EXPECT_NE(w.main().from(), w.main().to());
    // After the series has run out, a click on the box ticks it.
    w.clock.advance(400);
    w.click(w.at(3));
    EXPECT_EQ(w.host->text(), QStringLiteral("- [x] apple"));
}

// A footnote's marker shows its words under the text; an edit closes them.
TEST(GesturesHost, AFootnotesWordsShowUnderTheTextUntilAnEdit) {
    GestureWindow w(QStringLiteral("Pack light[^1].\n\n[^1]: A coat."));
    const int height = w.host->viewport()->height();
    w.click(w.at(11));
    TextPanelBand *band = w.host->panelBand();
    ASSERT_TRUE(band->isVisible() && band->panel());
    EXPECT_EQ(band->panel()->text.toStdString(), "A coat.");
    EXPECT_EQ(w.host->viewport()->height(), height - band->height());
    QTest::keyClicks(w.host, QStringLiteral("x"));
    QApplication::processEvents();
    EXPECT_FALSE(band->isVisible());
    EXPECT_EQ(w.host->viewport()->height(), height);
}

TEST(HostInputMethod, ReplacementsPreeditsAndTheQueries) {
    GestureWindow w(QStringLiteral("say helo"));
    TransactionSpec caret;
    caret.selection = EditorSelection::single(8);
    w.host->view().dispatch(caret);
    // A correction: the four letters before the caret become "hello".
    QInputMethodEvent fix(QString(), {});
    fix.setCommitString(QStringLiteral("hello"), -4, 4);
    QApplication::sendEvent(w.host, &fix);
    EXPECT_EQ(w.host->text(), QStringLiteral("say hello"));
    EXPECT_EQ(w.main().head(), 9);

    QInputMethodEvent compose(QStringLiteral("wo"), {});
    QApplication::sendEvent(w.host, &compose);
    EXPECT_EQ(w.host->text(), QStringLiteral("say hellowo"));
    QInputMethodEvent done(QString(), {});
    done.setCommitString(QStringLiteral(" world"));
    QApplication::sendEvent(w.host, &done);
    EXPECT_EQ(w.host->text(), QStringLiteral("say hello world"));

    TransactionSpec sel;
    sel.selection = EditorSelection::single(4, 9);
    w.host->view().dispatch(sel);
    EXPECT_EQ(static_cast<QWidget *>(w.host)->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("say hello world"));
    EXPECT_EQ(static_cast<QWidget *>(w.host)->inputMethodQuery(Qt::ImCursorPosition).toInt(), 9);
    EXPECT_EQ(static_cast<QWidget *>(w.host)->inputMethodQuery(Qt::ImAnchorPosition).toInt(), 4);
    EXPECT_EQ(static_cast<QWidget *>(w.host)->inputMethodQuery(Qt::ImCurrentSelection).toString(), QStringLiteral("hello"));
    EXPECT_TRUE(static_cast<QWidget *>(w.host)->inputMethodQuery(Qt::ImHints).toInt() & Qt::ImhMultiLine);

    // A composition that another edit overtakes is dropped, not committed later.
    QInputMethodEvent again(QStringLiteral("x"), {});
    TransactionSpec collapse;
    collapse.selection = EditorSelection::single(15);
    w.host->view().dispatch(collapse);
    QApplication::sendEvent(w.host, &again);
    TransactionSpec other;
    other.changes = Change{14, 16, QStringLiteral(">")};
    w.host->view().dispatch(other);
    EXPECT_FALSE(w.host->view().isComposing());
}

TEST(HostStandardKeys, WordDeletionAndDocumentMotion) {
    GestureWindow w(QStringLiteral("one two"));
    TransactionSpec end;
    end.selection = EditorSelection::single(7);
    w.host->view().dispatch(end);
    QTest::keyClick(w.host, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(w.host->text(), QStringLiteral("one "));
    QTest::keyClick(w.host, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w.main().head(), 0);
}

} // namespace
} // namespace stelvane::notes::view

namespace stelvane::notes::view {
namespace {

TEST(HostCaret, SolidForHalfASecondAfterEveryChangeThenBlinking) {
    GestureWindow w(QStringLiteral("abc"));
    ASSERT_TRUE(w.host->hasFocus());
    QTest::keyClicks(w.host, QStringLiteral("d"));
    EXPECT_EQ(w.host->caretOpacity(), 1);
    w.clock.advance(499);
    EXPECT_EQ(w.host->caretOpacity(), 1);
    w.clock.advance(1);
    EXPECT_EQ(w.host->caretOpacity(), 0);
    w.clock.advance(500);
    EXPECT_EQ(w.host->caretOpacity(), 1);
    w.clock.advance(500);
    EXPECT_EQ(w.host->caretOpacity(), 0);
    // A selection made elsewhere shows the caret again for 500 ms.
    TransactionSpec desc;
    desc.selection = EditorSelection::single(1);
    w.host->view().dispatch(desc);
    EXPECT_EQ(w.host->caretOpacity(), 1);
    w.clock.advance(400);
    EXPECT_EQ(w.host->caretOpacity(), 1);
    // Losing focus leaves it solid.
    w.clock.advance(100);
    w.window.setFocus();
    w.host->clearFocus();
    EXPECT_EQ(w.host->caretOpacity(), 1);
    w.clock.advance(2000);
    EXPECT_EQ(w.host->caretOpacity(), 1);
}

} // namespace
} // namespace stelvane::notes::view

namespace stelvane::notes::view {
namespace {

TEST(HostVerticalMotion, ByVisualLinesKeepingTheColumn) {
    QString words;
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("word ");
    GestureWindow w(words + QStringLiteral("\nend"));
    w.host->resize(240, 400);
    w.host->layoutLines();
    TransactionSpec start;
    start.selection = EditorSelection::single(2);
    w.host->view().dispatch(start);
    const double x0 = w.host->view().coordsAtPos(2, 1)->left();
    QTest::keyClick(w.host, Qt::Key_Down);
    // Still in the first document line, one visual line down, near the same x.
    const int head = w.main().head();
    EXPECT_GT(head, 2);
    EXPECT_LT(head, words.size());
    EXPECT_NEAR(w.host->view().coordsAtPos(head, 1)->left(), x0, 12);
    QTest::keyClick(w.host, Qt::Key_Up);
    EXPECT_EQ(w.main().head(), 2);
    // Up from the first line, down from the last: nothing further, so to that line's edge.
    QTest::keyClick(w.host, Qt::Key_Up);
    EXPECT_EQ(w.main().head(), 0);
    TransactionSpec last;
    last.selection = EditorSelection::single(int(w.host->text().size()) - 1);
    w.host->view().dispatch(last);
    QTest::keyClick(w.host, Qt::Key_Down);
    EXPECT_EQ(w.main().head(), int(w.host->text().size()));
}

} // namespace
} // namespace stelvane::notes::view
