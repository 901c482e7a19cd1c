// The note page of the started console as a screen reader sees it.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "stelvane_notes/src/editor/view/editor_host.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

// A task line offers, beside the press that ticks its box, the long press
// that puts the cursor at its end without ticking it.
TEST(NotePageReader, ATaskLineCanBeEnteredWithoutTickingItsBox) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        QTest::keyClicks(editor, QStringLiteral("- [ ] call the bank"));
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("plain"));
        const QString text = editor->text();
        const int taskEnd = int(text.indexOf(QStringLiteral("bank"))) + 4;
        editor->layoutLines();
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(editor);
        ASSERT_TRUE(reader);
        QAccessibleInterface *task = nullptr;
        for (int i = 0; i < reader->childCount(); ++i)
            if (reader->child(i)->role() == QAccessible::CheckBox)
                task = reader->child(i);
        ASSERT_TRUE(task && task->actionInterface());
        ASSERT_TRUE(task->actionInterface()->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
        task->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        EXPECT_EQ(editor->text(), text);
        EXPECT_EQ(editor->view().state()->selection().main().head(), taskEnd);
    });
}

// The line's node that holds the caret: the text field.
QAccessibleInterface *editedLine(stelvane::notes::view::EditorHost *editor) {
    editor->layoutLines();
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(editor);
    if (!reader)
        return nullptr;
    for (int i = 0; i < reader->childCount(); ++i)
        if (QAccessibleInterface *line = reader->child(i); line && line->role() == QAccessible::EditableText)
            return line;
    return nullptr;
}

// The line being edited is read as a text field and still as what it is: a
// task keeps its box, ticked or not, and a heading its level.
TEST(NotePageReader, TheEditedLineStaysATaskOrAHeading) {
    struct Case {
        const char *typed;
        bool box, ticked;
        const char *description; // the heading's level, as read out
    };
    const Case cases[] = {
        {"- [x] paid the rent", true, true, ""},
        {"- [ ] call the bank", true, false, ""},
        {"## Plans", false, false, "heading level 2"},
        {"plain words", false, false, ""},
    };
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        for (const Case &c : cases) {
            QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
            QTest::keyClicks(editor, QString::fromUtf8(c.typed));
            QAccessibleInterface *line = editedLine(editor);
            ASSERT_TRUE(line) << c.typed;
            EXPECT_TRUE(line->text(QAccessible::Value).contains(QString::fromUtf8(c.typed).section(u' ', -1))) << c.typed;
            EXPECT_EQ(bool(line->state().checkable), c.box) << c.typed;
            EXPECT_EQ(bool(line->state().checked), c.ticked) << c.typed;
            EXPECT_EQ(line->text(QAccessible::Description), QString::fromUtf8(c.description)) << c.typed;
        }
    });
}

} // namespace
} // namespace stelvane::admin
