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
        // A keyboard that names the shifted sign ("|") for the key reaches it too.
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClick(editor, Qt::Key_Right);
        ASSERT_EQ(head(), lineStart + 1);
        pressAsTheSystemDoes(editor, Qt::Key_Bar, Qt::ShiftModifier | Qt::ControlModifier, QString(QChar(0x1c)));
        EXPECT_EQ(head(), lineStart + 5);
    });
}

// Page Down keeps the caret's place along the line, as Down does, and a
// selection first collapses to its end.
TEST(NotePageKeys, PageDownKeepsTheCaretsPlaceAlongTheLine) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        QString text;
        for (int i = 1; i <= 200; ++i)
            text += QStringLiteral("line %1 of the plan\n").arg(i);
        opened.screen->page()->showText(text);
        auto *editor = opened.screen->page()->editor();
        QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(editor, Qt::Key_Right);
        const auto column = [&] {
            const auto &state = *editor->view().state();
            const int head = state.selection().main().head();
            return head - state.doc()->lineAt(head).from;
        };
        const auto lineOfHead = [&] {
            const auto &state = *editor->view().state();
            return state.doc()->lineAt(state.selection().main().head()).number;
        };
        QTest::keyClick(editor, Qt::Key_PageDown);
        EXPECT_GT(lineOfHead(), 5);
        EXPECT_EQ(column(), 3);
        // Shift+Right selects; Page Down then only collapses it to its end.
        QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
        const int line = lineOfHead();
        QTest::keyClick(editor, Qt::Key_PageDown);
        EXPECT_TRUE(editor->view().state()->selection().main().empty());
        EXPECT_EQ(lineOfHead(), line);
        EXPECT_EQ(column(), 4);
    });
}

} // namespace
} // namespace stelvane::admin
