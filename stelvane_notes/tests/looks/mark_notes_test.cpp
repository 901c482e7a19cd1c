/*
 * Checks remarks in brackets after marked words, first in plain document text and then in a live
 * editor view. The text checks compare what notesOf finds with expected words and remarks, and ask
 * isTint which remarks are colours. The view checks move the caret and send pointer presses, then
 * read the outcome from the plugin's decorations and the list of open panels.
 */
#include "stelvane_notes/src/editor/marks/mark_extensions.h"
#include "stelvane_notes/src/editor/syntax/syntax_field.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"

#include <gtest/gtest.h>

namespace stelvane::notes::marks {
namespace {

TEST(MarkNotes, FoundAfterMarkedWords) {
    struct Case {
        const char *text;
        std::vector<std::string> words; // words: remark
    };
    const Case cases[] = {
        {"??fact?\?(why)", {"fact: why"}},
        {"??a??b?\?(c)", {"b: c"}},
        {"== spaced ==(x)", {}},
        {"??a?\?(has ) inside)", {"a: has "}},
        {"??a?\?()", {}},
        {"x (y) ??a?? (b)", {}},
        {"==this==(green) and 🔥🔥hot🔥🔥(why)", {"this: green", "hot: why"}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        std::vector<std::string> found;
        for (const MarkNote &n : notesOf(EditorState::create(text)->doc()))
            found.push_back((text.mid(n.wordsFrom, n.wordsTo - n.wordsFrom) + QStringLiteral(": ") + n.note).toStdString());
        EXPECT_EQ(found, c.words) << c.text;
    }
    const auto notes = notesOf(EditorState::create(QStringLiteral("a ??fact?\?(why)\n??x?\?(\ny)"))->doc());
    ASSERT_EQ(notes.size(), 1u);
    // The note runs 2-15: marks at 2 and 8, the word at 4-8, the bracketed remark at 10-15. The
    // second line adds none, as its remark would cross a line break.
    EXPECT_EQ(notes[0].toString(), "MarkNote(2-15 words 4-8 brackets 10-15 \"why\" ?\?)");
    EXPECT_TRUE(isTint({0, 0, 0, 0, 0, 0, QStringLiteral("Green"), QStringLiteral("==")}, looks::builtInFormats()));
    EXPECT_FALSE(isTint({0, 0, 0, 0, 0, 0, QStringLiteral("pink"), QStringLiteral("==")}, looks::builtInFormats()));
    EXPECT_FALSE(isTint({0, 0, 0, 0, 0, 0, QStringLiteral("green"), QStringLiteral("??")}, looks::builtInFormats()));
}

// A view whose every character is 10 px wide on one 20 px line.
struct NotesView {
    explicit NotesView(const QString &text)
        : view(EditorState::create(text, extensionList({syntax::markdownSyntax(view::noteParser()), markNotes()})),
               frames) {
        view::EditorView::HostHooks hooks;
        // x 75 falls on position 7, the "a" of "fact".
        hooks.posAtCoords = [](QPointF p, bool) -> std::optional<int> { return int(p.x() / 10); };
        view.setHostHooks(std::move(hooks));
    }
    int hidden() const {
        int n = 0;
        const auto *value = view.plugin(markNotesPlugin());
        value->decorations()->between(0, view.state()->doc()->length(), [&](int, int, const RangeValueRef &) {
            ++n;
            return true;
        });
        return n;
    }
    void caret(int pos) {
        TransactionSpec t;
        t.selection = EditorSelection::single(pos);
        view.dispatch(t);
    }
    // Must stay above the view: members are built in this order, and the view's constructor takes
    // the frames.
    view::ManualFrames frames;
    view::EditorView view;
};

TEST(MarkNotes, RemarksHideUntilTouchedAndPressesOpenTheirPanel) {
    NotesView v(QStringLiteral("see ??fact?\?(why) and ==this==(green) and ==that==(pink)"));
    EXPECT_EQ(v.hidden(), 3);
    v.caret(17); // right after the remark
    EXPECT_EQ(v.hidden(), 2);
    v.caret(0);
    EXPECT_EQ(v.hidden(), 3);

    const QString panel = QString::fromLatin1(kMarkNotePanel);
    EXPECT_FALSE(v.view.pointerDown({QPointF(75, 5)})); // on "fact"; never consumed
    EXPECT_EQ(v.view.openPanels(), QStringList{panel});
    EXPECT_FALSE(v.view.pointerDown({QPointF(255, 5)})); // a tint opens nothing and closes the panel
    EXPECT_TRUE(v.view.openPanels().isEmpty());
    v.view.pointerDown({QPointF(455, 5)}); // "pink" is no colour: a note
    EXPECT_EQ(v.view.openPanels(), QStringList{panel});
    TransactionSpec typing;
    // Even an edit at position 0, ahead of the remark, closes its panel.
    typing.changes = ChangeSpec(Change{0, 0, QStringLiteral("x")});
    v.view.dispatch(typing);
    EXPECT_TRUE(v.view.openPanels().isEmpty());
}

} // namespace
} // namespace stelvane::notes::marks
