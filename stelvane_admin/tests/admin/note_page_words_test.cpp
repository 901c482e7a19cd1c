// The note page of the started console: how it shows bare addresses and how
// word-wise deletion treats letters outside the letter categories.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/tests/admin/started_windows.h"

#include "stelvane_notes/src/editor/media/inline_box.h"
#include "stelvane_notes/src/editor/view/editor_host.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

QStringList shownShortLinks(stelvane::notes::view::EditorHost *editor) {
    editor->layoutLines();
    QStringList shown;
    for (auto *words : editor->viewport()->findChildren<stelvane::notes::media::InlineWords *>())
        if (words->objectName() == u"cm-shortLink" && words->isVisible())
            shown << words->text();
    return shown;
}

// A bare address typed in the note shows, once the caret leaves its line, as
// its host and a path without its slashes, cut around "…" when long.
TEST(NotePageWords, BareAddressesShowTheirShortForm) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        QTest::keyClicks(editor, QStringLiteral("see https://example.org/reports/"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("and https://www.example.org/reports/2024/summary"));
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(shownShortLinks(editor),
                  (QStringList{QStringLiteral("example.org/reports"), QStringLiteral("example.org/rep…ary")}));
    });
}

// A bare address under a covering format (a redacted one) keeps its words
// as written: it is not turned into its short form, which would show it
// through the bar of ink.
TEST(NotePageWords, RedactedAddressesKeepTheirWords) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        QTest::keyClicks(editor, QStringLiteral("@@see https://www.example.org/reports/2024/summary today@@"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, QStringLiteral("and https://www.example.org/reports/2024/summary"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Only the address outside the bar takes its short form.
        EXPECT_EQ(shownShortLinks(editor), (QStringList{QStringLiteral("example.org/rep…ary")}));
    });
}

// Control-Backspace after a word ending in a circled letter (an alphabetic
// symbol) deletes the whole word, not the circled letter alone.
TEST(NotePageWords, WordDeletionTakesCircledLettersAsLetters) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        NotesOpened opened;
        openNoteOnANewLine(core, opened);
        if (::testing::Test::HasFatalFailure())
            return;
        auto *editor = opened.screen->page()->editor();
        const QString before = editor->text();
        // "step" and the circled small a, U+24D0.
        const QString word = QStringLiteral("step") + QChar(0x24D0);
        QTest::keyClicks(editor, QStringLiteral("read "));
        // The word comes as a system input method commits it.
        QInputMethodEvent typed;
        typed.setCommitString(word);
        QApplication::sendEvent(editor, &typed);
        ASSERT_EQ(editor->text(), before + QStringLiteral("read ") + word);
        QTest::keyClick(editor, Qt::Key_Backspace, Qt::ControlModifier);
        EXPECT_EQ(editor->text(), before + QStringLiteral("read "));
    });
}

} // namespace
} // namespace stelvane::admin
