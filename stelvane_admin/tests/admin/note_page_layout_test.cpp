// The note page of the started console: where the note's text begins.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_notes/src/editor/view/editor_host.h"

#include <QTemporaryDir>

namespace stelvane::admin {
namespace {

// Above the first line: the page's spacing step 3, then the editor's own
// room (step 5); both scroll away with the text.
TEST(NotePageLayout, TheFirstLineStandsBelowTheSpacerAndTheEditorsRoom) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        const brisomar::TokensPtr tokens = brisomar::BrisomarTheme::maybeOf(editor);
        ASSERT_TRUE(tokens);
        editor->layoutLines();
        EXPECT_NEAR(editor->lineTop(1), tokens->space(3) + tokens->space(5), 1);
    });
}

} // namespace
} // namespace stelvane::admin
