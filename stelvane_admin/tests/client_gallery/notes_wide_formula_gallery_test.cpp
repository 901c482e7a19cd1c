// A display formula wider than the note, in the note page of the client's
// window, scrolled sideways part of the way: in both looks, at 2x, at 150 %
// text and right to left.

#include "stelvane_admin/client_window.h"
#include "stelvane_admin/tests/client_gallery/notes_opened.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "stelvane_notes/src/editor/maths/drawn_maths.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/page/note_page.h"
#include "stelvane_base/testing/gallery_save.h"

#include <QApplication>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// Twenty terms in one display block between two plain lines, long enough that the formula outgrows
// a note 420 wide. The test checks that it does, so shortening the sum can make it stop there.
constexpr const char *kWideFormulaNote = "A sum too long for one line:\n"
                                         "$$\n"
                                         "S = a_1 + a_2 + a_3 + a_4 + a_5 + a_6 + a_7 + a_8 + a_9 + a_{10} + a_{11} + "
                                         "a_{12} + a_{13} + a_{14} + a_{15} + a_{16} + a_{17} + a_{18} + a_{19} + a_{20}\n"
                                         "$$\n"
                                         "It scrolls inside the note.";

TEST(NotesWideFormulaGallery, AWideDisplayScrolledSideways) {
    struct Shot {
        const char *name, *theme;
        double ratio;
        int textPercent;
        bool rtl;
    };
    const Shot shots[] = {{"notes-wide-formula-light", "light", 1, 100, false},
                          {"notes-wide-formula-dark-2x", "dark", 2, 100, false},
                          {"notes-wide-formula-light-150", "light", 1, 150, false},
                          {"notes-wide-formula-dark-rtl", "dark", 1, 100, true}};
    for (const Shot &s : shots) {
        const QSize size(420, 360);
        client_gallery::ClientShot shot({s.theme, s.ratio, s.textPercent, size});
        client_gallery::OpenedNote opened(shot, QString::fromUtf8(kWideFormulaNote), size, s.rtl);
        notes::view::EditorHost *editor = opened.editor();
        ASSERT_TRUE(editor) << s.name;
        // The lines are laid out and settled before the search, because the search takes only
        // formula widgets that are already visible.
        editor->layoutLines();
        client_gallery::settleNote(shot.clock);
        notes::maths::DrawnMaths *maths = nullptr;
        // Hidden formula widgets and inline ones are passed over. If several matched, the last
        // would win; this note has a single display.
        for (auto *m : editor->viewport()->findChildren<notes::maths::DrawnMaths *>())
            if (m->isVisible() && m->place().block)
                maths = m;
        ASSERT_TRUE(maths) << s.name;
        // A formula that fitted would have nothing to scroll, and the picture would prove nothing.
        ASSERT_GT(maths->sizeHint().width(), maths->width()) << s.name;
        // Four turns of a sideways wheel.
        const QPointF at(maths->width() / 2.0, maths->height() / 2.0);
        // Each event carries an angle delta of -120 on x only, one standard wheel notch, so the
        // four add up to -480. The pixel delta is left empty, so only the angle can move the
        // formula.
        for (int i = 0; i < 4; ++i) {
            QWheelEvent wheel(at, maths->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // Sent straight to the formula widget and handled before the call returns, so no
            // pointer has to be over it.
            QApplication::sendEvent(maths, &wheel);
        }
        client_gallery::settleNote(shot.clock);
        shot.saveAndClose(opened.window, s.name);
    }
}

} // namespace
} // namespace stelvane::admin
