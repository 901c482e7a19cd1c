// The note's preview in the pinned row of the client's conversation list.
#include "stelvane_admin/tests/client_gallery/notes_opened.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "quorvel_screens/conversation_list/conversation_row.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_notes/src/editor/view/markdown_preview.h"

#include <QAccessible>
#include <QApplication>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// The preview in the list's pinned notes row, once it is shown.
QPointer<notes::view::MarkdownPreview> shownPreview(client_gallery::ClientShot &shot, QWidget *window) {
    // A QPointer, so a preview deleted while frames still run reads as null instead of dangling.
    // It stays null when the wait ends without a visible preview, which callers have to check.
    QPointer<notes::view::MarkdownPreview> preview;
    stelvane::testing::pumpUntil([&] {
        client_gallery::settleNote(shot.clock);
        for (auto *row : window->findChildren<quorvel::conversation_list::ConversationRowView *>())
            if (row->isVisible() && row->notePreview() && row->notePreview()->isVisible())
                preview = row->notePreview();
        return !preview.isNull();
    });
    return preview;
}

// Accessibility is asked twice: the preview must report itself invisible and childless, while the
// row around it must have a name. The note mixes a heading, a task and a table, so the preview has
// structure that could have shown up as children.
TEST(NotesPreview, TheRowSpeaksForThePreviewWhichIsLeftOutOfAccessibility) {
    client_gallery::ClientShot shot({"light", 1, 100, {520, 640}});
    // The last two arguments are left to right and no chat opened, so the window stays on the list
    // where the row is.
    client_gallery::OpenedNote opened(shot, QStringLiteral("# Plans\n- [ ] milk\n| a | b |\n| - | - |\n| 1 | 2 |"),
                                      {520, 640}, false, false);
    ASSERT_TRUE(opened.window);
    const QPointer<notes::view::MarkdownPreview> preview = shownPreview(shot, opened.window);
    ASSERT_TRUE(preview);
    QAccessibleInterface *own = QAccessible::queryAccessibleInterface(preview.data());
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->state().invisible);
    EXPECT_EQ(own->childCount(), 0);
    // The row is reached as the preview's direct parent; a widget put between the two would make
    // this cast null.
    auto *row = qobject_cast<quorvel::conversation_list::ConversationRowView *>(preview->parentWidget());
    ASSERT_NE(row, nullptr);
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(spoken, nullptr);
    EXPECT_FALSE(spoken->text(QAccessible::Name).isEmpty());
    shot.saveAndClose(opened.window, "notes-preview-unspoken");
}

// Opens the list twice on one host, with the store and the document alive throughout, and expects
// the second row's preview to hold the very state object the first one had.
TEST(NotesPreview, AWindowOpenedAgainShowsTheNoteFromTheStateKeptForIt) {
    client_gallery::ClientShot shot({"light", 1, 100, {520, 640}});
    client_gallery::OpenedNote opened(shot, QStringLiteral("kept $x^2$ note"), {520, 640}, false, false);
    ASSERT_TRUE(opened.window);
    const QPointer<notes::view::MarkdownPreview> first = shownPreview(shot, opened.window);
    ASSERT_TRUE(first);
    // Held from before the close, since the first preview is gone by the time the two are
    // compared.
    const auto state = first->view().state();
    // The client window closed and opened again from the console: a new list, a new row.
    const QPointer<QWidget> closing = opened.window;
    // Closing may only schedule the deletion, and the line after it delivers the deferred deletes
    // at once. Without that the old window could still be alive, and its old preview could be
    // mistaken for the new one.
    opened.window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(closing.isNull());
    // The old pointer dangles now, so the fixture's member is replaced; the size has to be given
    // again as well, because this is a new window.
    opened.window = opened.host->open();
    opened.window->resize(520, 640);
    const QPointer<notes::view::MarkdownPreview> again = shownPreview(shot, opened.window);
    ASSERT_TRUE(again);
    // Compares addresses, so a fresh state with equal contents would fail.
    EXPECT_EQ(again->view().state().get(), state.get());
    shot.saveAndClose(opened.window, "notes-preview-kept");
}

TEST(NotesPreview, NewSystemFontsLayTheLinesOutAgain) {
    const QString text = QStringLiteral("- one\n- [ ] two\n10. three");
    client_gallery::ClientShot shot({"light", 1, 100, {520, 640}});
    client_gallery::OpenedNote opened(shot, text, {520, 640}, false, false);
    ASSERT_TRUE(opened.window);
    QPointer<notes::view::MarkdownPreview> preview;
    // The same search as shownPreview, with the outcome of the wait itself asserted.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        client_gallery::settleNote(shot.clock);
        for (auto *row : opened.window->findChildren<quorvel::conversation_list::ConversationRowView *>())
            if (row->isVisible() && row->notePreview() && row->notePreview()->isVisible())
                preview = row->notePreview();
        return !preview.isNull();
    }));
    // Lets work left over from opening finish first, so the count taken next does not miss builds
    // that were already on their way.
    client_gallery::settleNote(shot.clock);
    const int builds = preview->builds();
    // The platform's notice that the installed fonts changed.
    emit qGuiApp->fontDatabaseChanged();
    client_gallery::settleNote(shot.clock);
    ASSERT_TRUE(preview);
    // Grabbing renders the widget right away, so a rebuild put off until the next paint is counted
    // too.
    preview->grab();
    // Only a rise is required; the number of builds one font change takes is left open.
    EXPECT_GT(preview->builds(), builds);
    shot.saveAndClose(opened.window, "notes-preview-new-fonts");
}

} // namespace
} // namespace stelvane::admin
