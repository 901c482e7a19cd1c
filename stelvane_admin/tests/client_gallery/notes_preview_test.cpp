// The note's preview in the pinned row of the client's conversation list.
#include "stelvane_admin/tests/client_gallery/notes_opened.h"
#include "stelvane_admin/tests/common/client_shot.h"

#include "quorvel_screens/conversation_list/conversation_row.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_notes/src/editor/view/markdown_preview.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

TEST(NotesPreview, NewSystemFontsLayTheLinesOutAgain) {
    const QString text = QStringLiteral("- one\n- [ ] two\n10. three");
    client_gallery::ClientShot shot({"light", 1, 100, {520, 640}});
    client_gallery::OpenedNote opened(shot, text, {520, 640}, false, false);
    ASSERT_TRUE(opened.window);
    QPointer<notes::view::MarkdownPreview> preview;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        client_gallery::settleNote(shot.clock);
        for (auto *row : opened.window->findChildren<quorvel::conversation_list::ConversationRowView *>())
            if (row->isVisible() && row->notePreview() && row->notePreview()->isVisible())
                preview = row->notePreview();
        return !preview.isNull();
    }));
    client_gallery::settleNote(shot.clock);
    const int builds = preview->builds();
    // The platform's notice that the installed fonts changed.
    emit qGuiApp->fontDatabaseChanged();
    client_gallery::settleNote(shot.clock);
    ASSERT_TRUE(preview);
    preview->grab();
    EXPECT_GT(preview->builds(), builds);
    shot.saveAndClose(opened.window, "notes-preview-new-fonts");
}

} // namespace
} // namespace stelvane::admin
