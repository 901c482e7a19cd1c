// The note editor in the client's window, opened through the client's shell:
// what its keys do to the selection and how its caret is inked.
#include "stelvane_admin/tests/client_gallery/notes_opened.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/line/editor_line.h"

#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

notes::SelectionRange mainRangeOf(notes::view::EditorHost &editor) {
    return editor.view().state()->selection().main();
}

// A selection is made with the keys alone, then Escape must leave an empty range where the head
// was, with the text untouched.
TEST(NotesEditorKeys, EscapeNarrowsASelectionToItsCaret) {
    client_gallery::ClientShot shot({"light", 1, 100, {900, 640}});
    client_gallery::OpenedNote note(shot, QStringLiteral("alpha beta\ngamma"), {900, 640});
    notes::view::EditorHost *editor = note.editor();
    ASSERT_TRUE(editor);
    editor->setFocus();
    // Ctrl+Home sets the anchor at the start of the note and Shift+End carries the head to the end
    // of the first line, so the two ends differ and it can be told which one Escape keeps.
    QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_End, Qt::ShiftModifier);
    ASSERT_FALSE(mainRangeOf(*editor).empty());
    // Kept from before Escape: a collapse to the anchor would also give an empty range, and only
    // the head's place tells the two apart.
    const int head = mainRangeOf(*editor).head();

    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(mainRangeOf(*editor).empty());
    EXPECT_EQ(mainRangeOf(*editor).head(), head);
    EXPECT_EQ(editor->text(), QStringLiteral("alpha beta\ngamma"));
    shot.saveAndClose(note.window, "notes-escape-narrows");
}

// The caret is read from the laid-out line, not from the screen: the colour the line holds for its
// carets must equal the accent token of the theme the window opened in.
TEST(NotesEditorKeys, TheCaretTakesTheSolidAccent) {
    for (const char *theme : {"light", "dark"}) {
        client_gallery::ClientShot shot({theme, 1, 100, {900, 640}});
        client_gallery::OpenedNote note(shot, QStringLiteral("alpha"), {900, 640});
        notes::view::EditorHost *editor = note.editor();
        ASSERT_TRUE(editor) << theme;
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        editor->layoutLines();
        const notes::view::RenderEditorLine *line = editor->lineOf(1);
        ASSERT_TRUE(line) << theme;
        // Without a caret on the line, its caret colour would prove nothing about what is drawn.
        ASSERT_FALSE(line->selection().carets.empty()) << theme;
        const QColor solid = brisomar::tokensOf(editor)->color(QStringLiteral("brisomar-accent-solid"));
        // Comparing rgba takes in the alpha as well, so a see-through shade of the same accent
        // fails.
        EXPECT_EQ(line->selection().caretColor.rgba(), solid.rgba()) << theme;
        shot.saveAndClose(note.window, (QStringLiteral("notes-caret-") + QString::fromUtf8(theme)).toUtf8().constData());
    }
}

// Ctrl+] and Ctrl+[ in the note indent and dedent its lines: the note keeps
// them from the window, whose way back and forward they are elsewhere.
TEST(NotesEditorKeys, BracketKeysIndentTheNoteAndKeepItOpen) {
    client_gallery::ClientShot shot({"light", 1, 100, {900, 640}});
    client_gallery::OpenedNote note(shot, QStringLiteral("top\n  x"), {900, 640});
    notes::view::EditorHost *editor = note.editor();
    ASSERT_TRUE(editor);
    // Qt gives a widget the keyboard focus only in the active window, so the window is activated
    // and waited for before the focus is set and checked.
    note.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(note.window));
    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus());
    // The caret goes to the second line, which starts with two blanks. One Ctrl+] makes them four,
    // and two Ctrl+[ take them to two and then to none; the first line stays as it is throughout.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_BracketRight, Qt::ControlModifier);
    EXPECT_EQ(editor->text().toStdString(), "top\n    x");
    QTest::keyClick(editor, Qt::Key_BracketLeft, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(editor->text().toStdString(), "top\nx");
    // A step back by the window would need time to show, so the clock runs on before the page is
    // checked to be still there, visible and with the editor focused.
    client_gallery::settleNote(shot.clock);
    EXPECT_TRUE(note.page() && note.page()->isVisible());
    EXPECT_TRUE(editor->hasFocus());
    shot.saveAndClose(note.window, "notes-bracket-keys-indent");
}

// Indentation is the script white space of the note's patterns: a
// byte-order mark counts, a next-line character (U+0085) does not.
TEST(NotesEditorKeys, IndentationIsScriptWhiteSpace) {
    // The name is a sentence for failure messages, and the key is always pressed together with
    // Ctrl, at the end of the note.
    struct Case {
        const char *name;
        QString text;
        int key;
        QString after;
    };
    // Ctrl+[ takes up to two characters of indentation, so the mark and the blank go together.
    // Ctrl+Return opens a line below with the indentation carried as plain blanks: the mark comes
    // back as one space, not as another mark. Where U+0085 leads, the indentation is empty, even
    // with two blanks after it.
    const Case cases[] = {
        {"a mark and a blank are one unit: one less leaves none", QStringLiteral("top\n\uFEFF x"), Qt::Key_BracketLeft,
         QStringLiteral("top\nx")},
        {"a next-line character is no indentation to take", QStringLiteral("top\n\u0085  x"), Qt::Key_BracketLeft,
         QStringLiteral("top\n\u0085  x")},
        {"a next-line character is no indentation to carry", QStringLiteral("top\n\u0085x"), Qt::Key_Return,
         QStringLiteral("top\n\u0085x\n")},
        {"a mark is indentation to carry", QStringLiteral("top\n\uFEFFx"), Qt::Key_Return,
         QStringLiteral("top\n\uFEFFx\n ")},
    };
    for (const Case &c : cases) {
        client_gallery::ClientShot shot({"light", 1, 100, {900, 640}});
        client_gallery::OpenedNote note(shot, c.text, {900, 640});
        notes::view::EditorHost *editor = note.editor();
        ASSERT_TRUE(editor) << c.name;
        // The text must have come through the opening unchanged: a mark lost on the way in would
        // make the key's result say nothing about indentation.
        ASSERT_EQ(editor->text().toStdString(), c.text.toStdString()) << c.name;
        // The window active and the note focused, so Ctrl+[ is the editor's,
        // not the window's way back.
        note.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(note.window)) << c.name;
        editor->setFocus();
        ASSERT_TRUE(editor->hasFocus()) << c.name;
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key(c.key), Qt::ControlModifier);
        EXPECT_EQ(editor->text().toStdString(), c.after.toStdString()) << c.name;
        // The distance from the start of the array gives the case's index, 0 to 3, for the
        // picture's name. This works because the loop takes each case by reference; a copy would
        // have an address outside the array.
        shot.saveAndClose(note.window,
                          (QStringLiteral("notes-indent-script-space-") + QString::number(&c - cases)).toUtf8().constData());
    }
}

} // namespace
} // namespace stelvane::admin
