// The note editor in the client's window, opened through the client's shell:
// callouts, which are the note's quotes and nothing that only looks like one.
#include "stelvane_admin/tests/client_gallery/notes_opened.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/line/editor_line.h"

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Each look opens the same thirteen-line note in a fresh window, lays its lines out, and gathers
// the numbers of the lines that carry the callout class, so one list checks both what is banded
// and what is not.
TEST(NotesCallouts, QuotesTakeTheBandLookAlikesInCodeDoNot) {
    const QString text =
        QStringLiteral("# Trip\n> [!WARNING] Mind the tide\n> It comes in fast after four,\n"
                       "and faster in spring.\n\n```\n> [!NOTE] not a callout\n```\n\n> [!tip] Tickets\n"
                       "> In the blue folder.\n\nLast line.");
    struct Shot {
        const char *name, *theme;
        double ratio;
        int textPercent;
        bool rtl;
    };
    const Shot shots[] = {
        {"notes-callouts-light", "light", 1, 100, false},
        {"notes-callouts-dark-2x", "dark", 2, 100, false},
        {"notes-callouts-light-150", "light", 1, 150, false},
        {"notes-callouts-dark-rtl", "dark", 1, 100, true},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, {900, 640}});
        client_gallery::OpenedNote note(shot, text, {900, 640}, s.rtl);
        notes::view::EditorHost *editor = note.editor();
        ASSERT_TRUE(editor) << s.name;
        editor->clearFocus();
        client_gallery::settleNote(shot.clock);
        editor->layoutLines();
        QStringList banded;
        // The classes are split at blanks, so a longer class name that merely begins with
        // cm-callout does not count. A line that is not laid out is passed over and shows up as a
        // number lacking from the list.
        for (int n = 1; n <= 13; ++n)
            if (const notes::view::RenderEditorLine *line = editor->lineOf(n);
                line && line->desc().projection->classes().split(u' ').contains(QStringLiteral("cm-callout")))
                banded << QString::number(n);
        EXPECT_EQ(banded.join(u' ').toStdString(), "2 3 4 10 11") << s.name;
        shot.saveAndClose(note.window, s.name);
    }
}

} // namespace
} // namespace stelvane::admin
