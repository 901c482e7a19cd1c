// The note editor in the client's window, opened through the client's shell:
// a note's front matter, folded into its summary and opened again.
#include "stelvane_admin/tests/client_gallery/notes_opened.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/line/editor_line.h"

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

} // namespace
} // namespace stelvane::admin
