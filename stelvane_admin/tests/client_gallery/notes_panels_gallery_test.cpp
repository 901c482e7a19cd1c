// The note editor in the client's window, opened through the client's shell:
// the strip under the text that a footnote's marker opens.
#include "stelvane_admin/tests/client_gallery/notes_opened.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/text_panel_band.h"

#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Takes one note with a footnote through four looks, each with a client window of its own.
// OpenedNote brings the chat up on the text; the test then clicks where the marker stands in the
// editor, checks the band's words, title and place, and closes it with Escape. settleNote follows
// each input, so the frames that show or hide the band have run before the band is read. Each look
// leaves two pictures, one with the band open and one after it closed.
TEST(NotesPanels, AFootnotesMarkerShowsItsWordsUnderTheText) {
    const QString text = QStringLiteral("# Trip\nPack light[^1] and early.\n\n[^1]: A coat for the evening ferry, "
                                        "which runs late and cold along the whole of the coast in spring.");
    struct Shot {
        const char *name, *theme;
        double ratio;
        int textPercent;
        bool rtl;
    };
    const Shot shots[] = {
        {"notes-panel-light", "light", 1, 100, false},
        {"notes-panel-dark-2x", "dark", 2, 100, false},
        {"notes-panel-light-150", "light", 1, 150, false},
        {"notes-panel-dark-rtl", "dark", 1, 100, true},
    };
    for (const Shot &s : shots) {
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, {900, 640}});
        client_gallery::OpenedNote note(shot, text, {900, 640}, s.rtl);
        notes::view::EditorHost *editor = note.editor();
        ASSERT_TRUE(editor) << s.name;
        editor->layoutLines();
        // The first match is the marker in the sentence, not the definition further down: it
        // starts at 17, so the position is 18, just inside the bracket.
        const int marker = int(text.indexOf(QStringLiteral("[^1]"))) + 1;
        const auto r = editor->view().coordsAtPos(marker, 1);
        ASSERT_TRUE(r) << s.name;
        // Two pixels in from the left edge and halfway down, so the click lands on the marker and
        // not on its border.
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(int(r->left() + 2), int(r->center().y())));
        client_gallery::settleNote(shot.clock);
        notes::view::TextPanelBand *band = editor->panelBand();
        ASSERT_TRUE(band && band->isVisible() && band->panel()) << s.name;
        EXPECT_TRUE(band->panel()->text.startsWith(QStringLiteral("A coat"))) << s.name;
        EXPECT_FALSE(band->panel()->title.isEmpty()) << s.name;
        // Within the editor, below its text.
        EXPECT_EQ(band->geometry().top(), editor->viewport()->geometry().bottom() + 1) << s.name;
        // QRect's bottom() is the last row inside the rectangle, so the lowest row the band may
        // reach is height() - 1.
        EXPECT_LE(band->geometry().bottom(), editor->height() - 1) << s.name;
        shot.save(note.window, QString::fromUtf8(s.name));
        // The band is read again after this through the same pointer, so closing has to hide it,
        // not delete it.
        QTest::keyClick(editor, Qt::Key_Escape);
        client_gallery::settleNote(shot.clock);
        EXPECT_FALSE(band->isVisible()) << s.name;
        shot.saveAndClose(note.window, QStringLiteral("%1-closed").arg(QString::fromUtf8(s.name)).toUtf8().constData());
    }
}

} // namespace
} // namespace stelvane::admin
