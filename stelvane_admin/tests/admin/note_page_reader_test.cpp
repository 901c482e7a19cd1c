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

} // namespace
} // namespace stelvane::admin
