// The note page of the started console on a touch screen.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "quorvel_messaging/standalone/standalone_calls.h"
#include "stelvane_notes/src/editor/tables/drawn_tables.h"
#include "stelvane_notes/src/editor/tables/table_box.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/input/handles.h"

#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

// The grip under a tapped caret is drawn in the caret's own colour.
TEST(NotePageTouch, TheCaretsGripHasTheCaretsColour) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        // A fatal failure inside openNoteOnANewLine returns only from that helper, so the lambda
        // has to stop here itself before it uses opened.screen.
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        QTest::keyClicks(editor, QStringLiteral("a plan"));
        // With "a plan" typed the caret stands after the "n"; two back is the place between "l"
        // and "a", so the tap lands inside the word and not at its end.
        const int pos = editor->view().state()->selection().main().head() - 2;
        editor->layoutLines();
        // Side 1 asks for the edge of the letter after pos, here the second "a"; the point below
        // goes one pixel right of that edge, at half the line's height.
        const auto r = editor->view().coordsAtPos(pos, 1);
        ASSERT_TRUE(r.has_value());
        const QPoint at(int(r->left()) + 1, int(r->center().y()));
        QPointingDevice *device = QTest::createTouchDevice();
        // Each touchEvent sequence is sent when its temporary dies at the end of the statement, so
        // press and release arrive as two events and make a tap.
        QTest::touchEvent(editor->viewport(), device).press(0, at, editor->viewport());
        QTest::touchEvent(editor->viewport(), device).release(0, at, editor->viewport());
        QWidget *grip = editor->handles().startHandle();
        ASSERT_NE(grip, nullptr);
        const QImage picture = grip->grab().toImage();
        // The middle of the round grip.
        const QColor ink = picture.pixelColor(picture.width() / 2, int(picture.height() * 0.6));
        const QColor caret = editor->view().theme().caretColor;
        // rgb() leaves alpha out, so only the red, green and blue of the two colours are compared.
        EXPECT_EQ(ink.rgb(), caret.rgb()) << ink.name().toStdString() << " for " << caret.name().toStdString();
    });
}

// A finger on a link in a drawn table opens the link, as a click does.
TEST(NotePageTouch, ATapOnATablesLinkOpensIt) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        auto calls = std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls());
        QStringList opened;
        calls->setOpenLink([&opened](QString link) -> QCoro::Task<bool> {
            opened << link;
            co_return true;
        });
        NotesOpened opened_;
        openNoteOnANewLine(core, opened_);
        if (::testing::Test::HasFatalFailure())
            return;
        opened_.screen->page()->showText(
            QStringLiteral("| Name | Where |\n|---|---|\n| one | [docs](https://example.org/docs) |\n\nafter"));
        auto *editor = opened_.screen->page()->editor();
        // Puts the caret in "after", outside the table's lines, before the drawn table is looked
        // up.
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        editor->layoutLines();
        notes::tables::DrawnTable *table = nullptr;
        for (QWidget *w : editor->blockWidgets())
            if (auto *t = dynamic_cast<notes::tables::DrawnTable *>(w))
                table = t;
        ASSERT_TRUE(table);
        // Row 0 is the header and the dashes make no row of their own, so [1][1] is the "Where"
        // cell of "one", which holds the link.
        const notes::tables::DrawnCell &cell = table->grid()->layout().cells()[1][1];
        ASSERT_TRUE(cell.words);
        // The link's rectangle is relative to the cell's words: the cell's origin moves it into
        // the grid, and mapTo then into the viewport, where the touch is sent.
        const QPointF link = cell.words->linkRects()[0][0].translated(cell.origin).center();
        const QPoint at = table->grid()->mapTo(editor->viewport(), link.toPoint());
        QPointingDevice *device = QTest::createTouchDevice();
        QTest::touchEvent(editor->viewport(), device).press(0, at, editor->viewport());
        QTest::touchEvent(editor->viewport(), device).release(0, at, editor->viewport());
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !opened.isEmpty(); }, 2000));
        // The whole list is compared, so a wrong address fails, and so does a link opened twice by
        // then.
        EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/docs")});
    });
}

} // namespace
} // namespace stelvane::admin
