// The note page of the started console: keys as a real keyboard sends them.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "stelvane_notes/src/editor/view/editor_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

// A key press as the system delivers it: with Control held, a punctuation
// key's text is a control code (or nothing), never the character itself.
void pressAsTheSystemDoes(QWidget *to, int key, Qt::KeyboardModifiers modifiers, const QString &text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(to, &release);
}

// Shift+Control+\\ moves the caret to the matching bracket, though the
// press's text is a control code.
TEST(NotePageKeys, ShiftControlBackslashGoesToTheMatchingBracket) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        QTest::keyClicks(editor, QStringLiteral("(plan)"));
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClick(editor, Qt::Key_Right);
        const auto head = [&] { return editor->view().state()->selection().main().head(); };
        const int lineStart = editor->view().state()->doc()->lineAt(head()).from;
        ASSERT_EQ(head(), lineStart + 1);
        pressAsTheSystemDoes(editor, Qt::Key_Backslash, Qt::ShiftModifier | Qt::ControlModifier, QString(QChar(0x1c)));
        EXPECT_EQ(head(), lineStart + 5);
    });
}

} // namespace
} // namespace stelvane::admin
