// The note page of the started console on a touch screen.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/input/handles.h"

#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

// The grip under a tapped caret is drawn in the caret's own colour.
TEST(NotePageTouch, TheCaretsGripHasTheCaretsColour) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        QTest::keyClicks(editor, QStringLiteral("a plan"));
        const int pos = editor->view().state()->selection().main().head() - 2;
        editor->layoutLines();
        const auto r = editor->view().coordsAtPos(pos, 1);
        ASSERT_TRUE(r.has_value());
        const QPoint at(int(r->left()) + 1, int(r->center().y()));
        QPointingDevice *device = QTest::createTouchDevice();
        QTest::touchEvent(editor->viewport(), device).press(0, at, editor->viewport());
        QTest::touchEvent(editor->viewport(), device).release(0, at, editor->viewport());
        QWidget *grip = editor->handles().startHandle();
        ASSERT_NE(grip, nullptr);
        const QImage picture = grip->grab().toImage();
        // The middle of the round grip.
        const QColor ink = picture.pixelColor(picture.width() / 2, int(picture.height() * 0.6));
        const QColor caret = editor->view().theme().caretColor;
        EXPECT_EQ(ink.rgb(), caret.rgb()) << ink.name().toStdString() << " for " << caret.name().toStdString();
    });
}

} // namespace
} // namespace stelvane::admin
