// The note editor in the client's window, opened through the client's shell:
// a note's front matter, folded into its summary and opened again.
#include "stelvane_admin/tests/client_gallery/notes_opened.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/line/editor_line.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

TEST(NotesFrontMatter, OpenedLinesAllTakeTheFrontLook) {
    const QString text = QStringLiteral("---\ntitle: Trip\ncreated: 2024-05-01\n---\n# Trip to the coast\nPack light.");
    // Focus coming back by itself (the caret still in the front matter)
    // opens the fold without a change of selection, as a click does with one.
    for (const bool click : {false, true}) {
        client_gallery::ClientShot shot({"light", 1, 100, {900, 640}});
        client_gallery::OpenedNote note(shot, text, {900, 640});
        notes::view::EditorHost *editor = note.editor();
        ASSERT_TRUE(editor) << click;
        editor->clearFocus();
        client_gallery::settleNote(shot.clock);
        editor->layoutLines();
        const std::vector<QWidget *> blocks = editor->blockWidgets();
        ASSERT_FALSE(blocks.empty()) << click; // folded into its summary
        if (click)
            QTest::mouseClick(blocks.front(), Qt::LeftButton, {}, QPoint(8, blocks.front()->height() / 2));
        else
            editor->setFocus(Qt::TabFocusReason);
        client_gallery::settleNote(shot.clock);
        editor->layoutLines();
        ASSERT_TRUE(editor->hasFocus()) << click;
        for (int n = 1; n <= 4; ++n) {
            const notes::view::RenderEditorLine *line = editor->lineOf(n);
            ASSERT_TRUE(line) << n << " " << click;
            EXPECT_TRUE(line->desc().projection->classes().split(u' ').contains(QStringLiteral("cm-front")))
                << n << " " << click;
            EXPECT_TRUE(line->desc().lineLook->background.has_value()) << n << " " << click;
        }
        shot.saveAndClose(note.window, click ? "notes-front-matter-clicked" : "notes-front-matter-focused");
    }
}

// The folded summary in its looks: keys, none (the phrase), many long ones.
TEST(NotesFrontMatter, TheSummaryInItsLooks) {
    struct Shot {
        const char *name, *theme;
        double ratio;
        int textPercent;
        bool rtl;
        const char *text;
    };
    const Shot shots[] = {
        {"notes-front-summary-light", "light", 1, 100, false, "---\ntitle: Trip\nplace: Coast\ncreated: 2024\n---\n# Trip\nPack light."},
        {"notes-front-summary-dark-2x", "dark", 2, 100, false, "---\ntitle: Trip\nplace: Coast\n---\n# Trip\nPack light."},
        {"notes-front-summary-light-150", "light", 1, 150, false, "---\ntitle: Trip\n---\n# Trip\nPack light."},
        {"notes-front-summary-dark-rtl", "dark", 1, 100, true, "---\ntitle: Trip\nplace: Coast\n---\n# Trip\nPack light."},
        {"notes-front-summary-empty-light", "light", 1, 100, false, "---\n---\n# Trip\nPack light."},
        {"notes-front-summary-long-dark", "dark", 1, 100, false,
         "---\na_very_long_key_name_one: 1\na_very_long_key_name_two: 2\na_very_long_key_name_three: 3\n"
         "a_very_long_key_name_four: 4\na_very_long_key_name_five: 5\na_very_long_key_name_six: 6\n---\nText."},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, {900, 640}});
        client_gallery::OpenedNote note(shot, QString::fromUtf8(s.text), {900, 640}, s.rtl);
        notes::view::EditorHost *editor = note.editor();
        ASSERT_TRUE(editor) << s.name;
        editor->clearFocus();
        client_gallery::settleNote(shot.clock);
        editor->layoutLines();
        const std::vector<QWidget *> blocks = editor->blockWidgets();
        ASSERT_FALSE(blocks.empty()) << s.name;
        // Kept to the block's width, on one line.
        EXPECT_LE(blocks.front()->childrenRect().right(), blocks.front()->width()) << s.name;
        // The note's text size at 0.84 in the monospaced face, on a line of 1.9 of that.
        const auto *chip = blocks.front()->findChild<QLabel *>();
        ASSERT_TRUE(chip) << s.name;
        const brisomar::TokensPtr tokens = brisomar::tokensOf(editor);
        EXPECT_EQ(chip->font().families().value(0), tokens->families(QStringLiteral("brisomar-font-mono")).value(0)) << s.name;
        const double size = 0.84 * editor->view().look()->env().size;
        EXPECT_NEAR(blocks.front()->height(), size * 1.9, 1.0) << s.name;
        shot.saveAndClose(note.window, s.name);
    }
}

} // namespace
} // namespace stelvane::admin
