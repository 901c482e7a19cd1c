// The note page of the started console with an input method composing, and
// with texts that come from the account's other devices.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "quorvel_screens/chat_helpers/notes_doc.h"
#include "quorvel_screens/chat_helpers/notes_screen.h"
#include "stelvane_notes/src/editor/maths/drawn_maths.h"
#include "stelvane_notes/src/editor/syntax/tree.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/syntax_tree.h"
#include "stelvane_notes/src/sync/note_history.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

void preedit(QWidget *editor, const QString &text) {
    QInputMethodEvent event(text, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(text.size()), 1)});
    QApplication::sendEvent(editor, &event);
}

void commit(QWidget *editor, const QString &text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(editor, &event);
}

QString lastLine(const QString &text) { return text.mid(text.lastIndexOf(u'\n') + 1); }

// Text from another device on another line leaves the provisional text
// being composed as it is: the committed word replaces it.
TEST(NotePageCompose, AnotherDevicesLineElsewhereLeavesTheCompositionInPlace) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        preedit(editor, QStringLiteral("ni"));
        const QString composing = editor->text();
        ASSERT_EQ(lastLine(composing), QStringLiteral("ni"));
        opened.screen->page()->showText(QStringLiteral("from the phone\n") + composing);
        commit(editor, QStringLiteral("\u4F60"));
        EXPECT_EQ(editor->text(), QStringLiteral("from the phone\n") + composing.chopped(2) + QStringLiteral("\u4F60"));
    });
}

// A tap that moves the caret ends the composition: what the input method
// composes next starts at the new place and leaves the old text alone.
TEST(NotePageCompose, ATapElsewhereEndsTheComposition) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        QTest::keyClicks(editor, QStringLiteral("plan "));
        preedit(editor, QStringLiteral("ni"));
        ASSERT_EQ(lastLine(editor->text()), QStringLiteral("plan ni"));
        // A finger on the line's start.
        const int start = editor->view().state()->doc()->lineAt(editor->view().state()->selection().main().head()).from;
        editor->layoutLines();
        const auto r = editor->view().coordsAtPos(start, 1);
        ASSERT_TRUE(r.has_value());
        const QPoint at(int(r->left()) + 1, int(r->center().y()));
        QPointingDevice *device = QTest::createTouchDevice();
        QTest::touchEvent(editor->viewport(), device).press(0, at, editor->viewport());
        QTest::touchEvent(editor->viewport(), device).release(0, at, editor->viewport());
        ASSERT_EQ(editor->view().state()->selection().main().head(), start);
        preedit(editor, QStringLiteral("ha"));
        EXPECT_EQ(lastLine(editor->text()), QStringLiteral("haplan ni"));
    });
}

// The input method places its candidates by the caret: at the end of a
// wrapped line's first row, where End puts it, not at the next row's start.
TEST(NotePageCompose, TheCaretsRectangleForTheInputMethodKeepsToItsRow) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        QString words;
        for (int i = 0; i < 40; ++i)
            words += QStringLiteral("word ");
        QTest::keyClicks(editor, words.trimmed());
        // Home to the last row's start, again to the line's start; End to the first row's end.
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClick(editor, Qt::Key_End);
        const auto &main = editor->view().state()->selection().main();
        const int lineEnd = editor->view().state()->doc()->lineAt(main.head()).to;
        ASSERT_LT(main.head(), lineEnd) << "the line wraps and End stops at its first row's end";
        editor->layoutLines();
        const auto row = editor->view().coordsAtPos(main.head(), -1);
        ASSERT_TRUE(row.has_value());
        const QRect asked = static_cast<QWidget *>(editor)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        EXPECT_NEAR(asked.center().y(), row->center().y(), 2);
        EXPECT_EQ(asked.width(), 1);
    });
}

// Shift+Down that ends where a row wraps keeps the end on the row it
// reached: the caret the input method is told of stands at that row's start.
TEST(NotePageCompose, ASelectionEndAtAWrapKeepsItsRow) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        const auto head = [&] { return editor->view().state()->selection().main().head(); };
        const auto rowOf = [&](int pos, int side) {
            editor->layoutLines();
            const auto r = editor->view().coordsAtPos(pos, side);
            return r ? r->center().y() : -1.0;
        };
        // A first row that one word fills exactly.
        const double firstRow = rowOf(head(), 1);
        int filled = 0;
        while (filled < 400 && rowOf(head(), 1) == firstRow) {
            QTest::keyClicks(editor, QStringLiteral("a"));
            ++filled;
        }
        QTest::keyClick(editor, Qt::Key_Backspace);
        // Then more words that wrap onto further rows.
        QTest::keyClicks(editor, QStringLiteral(" xx ") + QString(filled - 3, u'y') + QStringLiteral(" end"));
        // Home to the last row's start, again to the line's start; Shift+Down to the second row's start.
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClick(editor, Qt::Key_Home);
        QTest::keyClick(editor, Qt::Key_Down, Qt::ShiftModifier);
        ASSERT_NE(rowOf(head(), -1), rowOf(head(), 1)) << "the end stands where a row wraps";
        const QRect asked = static_cast<QWidget *>(editor)->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        EXPECT_NEAR(asked.center().y(), rowOf(head(), 1), 2);
    });
}

// A version written on another device that arrives while the earlier notes
// of the chat are still being read is what the note holds once they are
// read: the page does not go back to the text it opened with.
TEST(NotePageSync, AVersionThatArrivesWhileTheNoteLoadsIsKept) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNotes(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *screen = opened.screen;
        ASSERT_TRUE(screen->loading()) << "the earlier notes were read before the version could come";
        stelvane::notes::NoteHistory there = stelvane::notes::NoteHistory::fromJson(core.notes->history().toJson());
        const auto theirs = there.save(QStringLiteral("milk\neggs"), 7, QStringLiteral("s-phone"));
        ASSERT_TRUE(theirs);
        ASSERT_TRUE(core.notes->take(theirs->toJson()));
        EXPECT_EQ(screen->page()->editor()->text(), QStringLiteral("milk\neggs"));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !screen->loading(); }));
        EXPECT_EQ(screen->page()->editor()->text(), QStringLiteral("milk\neggs"));
        EXPECT_EQ(core.notes->text(), QStringLiteral("milk\neggs"));
    });
}

// A formula block whose "$$" lines carry a no-break space beside the marks
// is drawn once the caret leaves it, as one with plain spaces is.
TEST(NotePageSync, AFormulaBlockFencedWithNoBreakSpacesIsDrawn) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *page = opened.screen->page();
        auto *editor = page->editor();
        const auto drawn = [&] {
            editor->layoutLines();
            QStringList out;
            for (auto *maths : editor->viewport()->findChildren<stelvane::notes::maths::DrawnMaths *>())
                if (maths->isVisible())
                    out << maths->accessibleName();
            return out;
        };
        page->showText(editor->text() + QStringLiteral("$$\u00A0\nx^2\n\u00A0$$\nafter"));
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(drawn(), QStringList{QStringLiteral("x^2")});
    });
}

// Text from another device with a spoiler whose closing marks follow a
// next-line control character (U+0085, not white space in the note's
// syntax) hides the word, as it would after any other letter.
TEST(NotePageSync, ASpoilerClosedAfterANextLineCharacterIsOne) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *page = opened.screen->page();
        auto *editor = page->editor();
        page->showText(QStringLiteral("see ||a\u0085|| here"));
        const auto tree = stelvane::notes::view::syntaxTreeOrNull(*editor->view().state());
        ASSERT_TRUE(tree);
        QStringList spoilers;
        tree->iterate([&](const stelvane::notes::syntax::NodeRef &node) {
            if (node->name() == u"Spoiler")
                spoilers << QString::number(node->from()) + u'-' + QString::number(node->to());
            return true;
        }, 0, tree->length());
        EXPECT_EQ(spoilers, QStringList{QStringLiteral("4-10")});
    });
}

} // namespace
} // namespace stelvane::admin
