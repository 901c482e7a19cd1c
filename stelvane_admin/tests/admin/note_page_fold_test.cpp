// The note page of the started console while the earlier notes are folded in.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "stelvane_notes/src/editor/view/editor_host.h"

#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

// Until the earlier notes are read and folded in, the note takes no typing
// (what was typed first would keep them out of it); then it does.
TEST(NotePageFold, TheNoteTakesTypingOnlyOnceTheEarlierNotesAreFoldedIn) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNotes(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *screen = opened.screen;
        ASSERT_TRUE(screen->loading());
        auto *editor = screen->page()->editor();
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("early"));
        EXPECT_EQ(editor->text(), QString());
        EXPECT_TRUE(editor->view().state()->readOnly());
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->loading(); }));
        editor = screen->page()->editor();
        EXPECT_FALSE(editor->view().state()->readOnly());
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("late"));
        EXPECT_EQ(editor->text(), QStringLiteral("late"));
    });
}

} // namespace
} // namespace stelvane::admin
