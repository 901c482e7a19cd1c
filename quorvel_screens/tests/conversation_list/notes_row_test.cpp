// The note to self's row: a few lines of the note in the editor's looks in
// place of the last message, while the note has text.

#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/list_entry.h"
#include "quorvel_screens/conversation_list/row_props.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_notes/src/editor/view/markdown_preview.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace quorvel::conversation_list {
namespace {

struct NotesRowBench {
    brisomar::testing::Themed ui;
    std::shared_ptr<stelvane::notes::view::PreviewStates> states =
        std::make_shared<stelvane::notes::view::PreviewStates>();
    ConversationRowView *row = nullptr;
    NotesRowBench() {
        row = ui.add(new ConversationRowView);
        row->setNotePreviews(states);
        ui.window.resize(420, 300);
    }
    void put(const QString &note, RowStyle style = RowStyle::cards, bool unread = false) {
        RowProps p;
        p.key = QStringLiteral("t:1");
        p.title = QStringLiteral("Notes");
        p.preview = QStringLiteral("the last message");
        p.time = QStringLiteral("9:41");
        p.unread = unread;
        p.style = style;
        p.note = note;
        p.noteWords = notePreviewWords(note);
        row->present(p, {}, {});
        ui.show();
        row->setFixedHeight(row->heightForWidth(row->width()));
        QApplication::processEvents();
    }
};

TEST(NotesRow, TheNoteShowsAsItsPreviewBelowTheTitle) {
    NotesRowBench b;
    b.put(QString());
    EXPECT_EQ(b.row->notePreview(), nullptr) << "no note: the ordinary preview";
    const int plain = b.row->height();

    const QString note = QStringLiteral("# Plans\n- [ ] bread\n- milk\n- eggs\n- tea\n- more\n- and more");
    b.put(note);
    stelvane::notes::view::MarkdownPreview *peek = b.row->notePreview();
    ASSERT_NE(peek, nullptr);
    EXPECT_EQ(peek->objectName(), QStringLiteral("notes-peek"));
    EXPECT_EQ(peek->markdown(), note);
    EXPECT_TRUE(peek->isVisible());
    EXPECT_TRUE(peek->fades()) << "seven lines run past 4.2";
    // The row grows to the clip, which stays inside it, under the title.
    EXPECT_GT(b.row->height(), plain);
    EXPECT_TRUE(b.row->rect().contains(peek->geometry()));
    EXPECT_GE(peek->geometry().height(), int(peek->maxHeight()));
    EXPECT_GT(peek->geometry().top(), 16);
    // A screen reader hears the note on one line, not the last message.
    EXPECT_TRUE(b.row->accessibleName().contains(QStringLiteral("Plans bread milk")))
        << b.row->accessibleName().toStdString();
    EXPECT_FALSE(b.row->accessibleName().contains(QStringLiteral("the last message")));

    // Right to left it stands at the right, before the face.
    const QRect left = peek->geometry();
    b.row->setLayoutDirection(Qt::RightToLeft);
    b.put(note);
    EXPECT_LT(b.row->notePreview()->geometry().left(), left.left());
    EXPECT_TRUE(b.row->rect().contains(b.row->notePreview()->geometry()));

    // Unread keeps room for the badge at the end.
    b.row->setLayoutDirection(Qt::LeftToRight);
    b.put(note, RowStyle::cards, true);
    EXPECT_LT(b.row->notePreview()->geometry().width(), left.width());

    // The same text again reuses the parsed state; the retro look keeps its one line.
    const auto state = b.row->notePreview()->view().state();
    b.put(note);
    EXPECT_EQ(b.row->notePreview()->view().state(), state);
    b.put(note, RowStyle::retro);
    EXPECT_EQ(b.row->notePreview(), nullptr);
}

} // namespace
} // namespace quorvel::conversation_list
