// The note editor in the client's window, opened through the client's shell,
// under a finger: what a long press selects.
#include "stelvane_admin/tests/client_gallery/notes_opened.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/input/handles.h"

#include <QImage>
#include <QPointingDevice>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

notes::SelectionRange touchMainOf(notes::view::EditorHost &editor) {
    return editor.view().state()->selection().main();
}

// A press held for the long-press time at a point of the editor's viewport.
void holdFingerAt(client_gallery::ClientShot &shot, notes::view::EditorHost &editor, QPointingDevice *finger, QPoint p) {
    QTest::touchEvent(editor.viewport(), finger).press(0, p, editor.viewport());
    shot.clock.advance(480);
    QApplication::processEvents();
    QTest::touchEvent(editor.viewport(), finger).release(0, p, editor.viewport());
    QApplication::processEvents();
}

TEST(NotesTouch, ALongPressSelectsAWordOnlyWhereThereIsOne) {
    const QString text = QStringLiteral("alpha beta\ngamma     delta");
    struct Case {
        const char *name;
        int pos;       // the letter the finger is placed on
        double dx;     // from that letter's left edge
        int anchor, head;
    };
    const int blank = int(text.indexOf(QStringLiteral("     "))) + 2;
    const Case cases[] = {
        {"on a word", 6, 2, 6, 10},
        {"past the line's end", 10, 40, 10, 10},
        {"in a run of spaces", blank, 1, blank, blank},
    };
    for (const Case &c : cases) {
        client_gallery::ClientShot shot({"light", 1, 100, {420, 640}});
        client_gallery::OpenedNote note(shot, text, {420, 640});
        notes::view::EditorHost *editor = note.editor();
        ASSERT_TRUE(editor) << c.name;
        ASSERT_EQ(editor->text(), text) << c.name;
        editor->layoutLines();
        const auto r = editor->view().coordsAtPos(c.pos, c.pos == 10 ? -1 : 1);
        ASSERT_TRUE(r) << c.name;
        QPointingDevice *finger = QTest::createTouchDevice();
        holdFingerAt(shot, *editor, finger, QPoint(int(r->left() + c.dx), int(r->center().y())));
        EXPECT_EQ(touchMainOf(*editor).anchor(), c.anchor) << c.name;
        EXPECT_EQ(touchMainOf(*editor).head(), c.head) << c.name;
        // Handles only around a held word; a placed caret shows none.
        EXPECT_EQ(bool(editor->handles().endHandle()), c.anchor != c.head) << c.name;
        shot.saveAndClose(note.window, (QStringLiteral("notes-long-press-") + QString::number(&c - cases)).toUtf8().constData());
    }
}

TEST(NotesTouch, DraggingAHeldWordToTheEdgeScrollsAndSelectsOn) {
    QString text;
    for (int i = 1; i <= 80; ++i)
        text += QStringLiteral("line %1 with words\n").arg(i);
    client_gallery::ClientShot shot({"light", 1, 100, {420, 640}});
    client_gallery::OpenedNote note(shot, text, {420, 640});
    notes::view::EditorHost *editor = note.editor();
    ASSERT_TRUE(editor);
    editor->layoutLines();
    const int word = int(text.indexOf(QStringLiteral("with")));
    const auto r = editor->view().coordsAtPos(word, 1);
    ASSERT_TRUE(r);
    QPointingDevice *finger = QTest::createTouchDevice();
    const QPoint start(int(r->left() + 3), int(r->center().y()));
    QTest::touchEvent(editor->viewport(), finger).press(0, start, editor->viewport());
    shot.clock.advance(480);
    QApplication::processEvents();
    ASSERT_EQ(touchMainOf(*editor).from(), word);
    // The finger held at the bottom edge: the note scrolls under it.
    const QPoint edge(start.x(), editor->viewport()->height() - 2);
    QTest::touchEvent(editor->viewport(), finger).move(0, edge, editor->viewport());
    const int before = touchMainOf(*editor).to();
    for (int i = 0; i < 30; ++i) {
        shot.clock.advance(33);
        QApplication::processEvents();
    }
    EXPECT_GT(editor->scrollY(), 0);
    EXPECT_GT(touchMainOf(*editor).to(), before);
    EXPECT_EQ(touchMainOf(*editor).anchor(), word);
    QTest::touchEvent(editor->viewport(), finger).release(0, edge, editor->viewport());
    QApplication::processEvents();
    const double stopped = editor->scrollY();
    shot.clock.advance(500);
    QApplication::processEvents();
    EXPECT_EQ(editor->scrollY(), stopped); // the finger lifted: the scrolling stops
    shot.saveAndClose(note.window, "notes-long-press-edge-scroll");
}

// The magnifier over a held word casts one soft shadow of black at 0x1F,
// 2 px down: nothing outside its box is darker than that over white, and
// the shadow shows under it.
TEST(NotesTouch, TheMagnifierCastsOneFaintShadow) {
    const QString text = QStringLiteral("\n\nalpha beta gamma delta");
    client_gallery::ClientShot shot({"light", 1, 100, {420, 640}});
    client_gallery::OpenedNote note(shot, text, {420, 640});
    notes::view::EditorHost *editor = note.editor();
    ASSERT_TRUE(editor);
    editor->layoutLines();
    const int word = int(text.indexOf(QStringLiteral("beta")));
    const auto r = editor->view().coordsAtPos(word, 1);
    ASSERT_TRUE(r);
    QPointingDevice *finger = QTest::createTouchDevice();
    const QPoint at(int(r->left() + 3), int(r->center().y()));
    QTest::touchEvent(editor->viewport(), finger).press(0, at, editor->viewport());
    shot.clock.advance(480);
    QApplication::processEvents();
    QWidget *magnifier = editor->handles().magnifier();
    ASSERT_TRUE(magnifier);
    // The box: 77.37 by 37.9, its centre 38.685 right of the focal point's x
    // and 59.9 - 18.95 above it (the word is far from the window's edges).
    const QPointF focal = editor->handles().magnifierFocal();
    ASSERT_GT(focal.y(), 59.9);
    const QRectF boxInWindow(focal.x() - 38.685, focal.y() - 59.9, 77.37, 37.9);
    const QPointF boxTopLeft = magnifier->mapFrom(magnifier->window(), boxInWindow.topLeft().toPoint());
    const QRect box = QRectF(boxTopLeft, boxInWindow.size()).toAlignedRect().adjusted(-1, -1, 1, 1);
    QImage drawn(magnifier->size(), QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    magnifier->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    int darkest = 255, darkestBelow = 255;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            if (box.contains(x, y))
                continue;
            const QRgb c = drawn.pixel(x, y);
            const int v = std::min({qRed(c), qGreen(c), qBlue(c)});
            darkest = std::min(darkest, v);
            if (y > box.bottom())
                darkestBelow = std::min(darkestBelow, v);
        }
    EXPECT_GE(darkest, 255 - 0x1F - 1); // black at 0x1F over white, rounded
    EXPECT_LT(darkestBelow, 252);        // and it is there
    QTest::touchEvent(editor->viewport(), finger).release(0, at, editor->viewport());
    QApplication::processEvents();
    shot.saveAndClose(note.window, "notes-magnifier-shadow");
}

} // namespace
} // namespace stelvane::admin
