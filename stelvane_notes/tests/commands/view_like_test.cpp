/*
 * Drives the state holder that editor commands run against, with no widget behind it. Each test
 * builds a state from marked text, sends transactions or a pasted string through the holder, and
 * reads the outcome from applied(), which lists the accepted transactions in order, and from
 * state(), which each accepted one replaces. The facet test needs no holder: it creates states
 * with two competing extensions and reads the combined value.
 */
#include "stelvane_notes/src/editor/commands/markdown_commands.h"
#include "stelvane_notes/src/editor/state/view_like.h"
#include "stelvane_notes/tests/commands/marked_state.h"

#include <gtest/gtest.h>

namespace stelvane::notes {
namespace {

using cmdtest::marked;
using cmdtest::markedState;

TEST(ViewLike, DispatchGoesThroughUpdate) {
    StateHolder view(markedState(QStringLiteral("a«b»c")));
    const StateRef before = view.state();
    // An empty spec still counts as an update, so one transaction is recorded although neither
    // text nor selection moves.
    view.dispatch(TransactionSpec{});
    ASSERT_EQ(view.applied().size(), 1u);
    EXPECT_FALSE(view.applied()[0]->docChanged());
    EXPECT_EQ(marked(*view.state()), "a«b»c");

    TransactionSpec quiet;
    // A null string stands for no event at all, so the transaction must not carry the annotation.
    quiet.userEvent = QString();
    view.dispatch(quiet);
    EXPECT_FALSE(view.applied().back()->annotation(Transaction::userEvent()));

    // only the second request scrolls; the batch does
    TransactionSpec first, second;
    first.changes = ChangeSpec(Change{0, 0, QStringLiteral("x")});
    second.scrollIntoView = true;
    view.dispatch(view.state()->updateAll({first, second}));
    EXPECT_TRUE(view.applied().back()->scrollIntoView());

    // a transaction made from an older state is refused
    const StateRef now = view.state();
    // The state in before was read ahead of three dispatches, so this transaction starts from a
    // state the holder has left behind. Even an empty one must leave the held reference as it is.
    view.dispatch(before->update(TransactionSpec{}));
    EXPECT_EQ(view.state(), now);
}

TEST(ViewLike, FacetsCombineByPrecedence) {
    using View = EditorViewLike;
    EXPECT_TRUE(EditorState::create()->facet(View::editable()));
    // With two values the one of higher precedence decides, here false over true.
    EXPECT_FALSE(EditorState::create({}, extensionList({Prec::high(View::editable().of(false)), View::editable().of(true)}))
                     ->facet(View::editable()));

    // The attributes merge field by field: autocorrect comes from high1, inputType is unset there
    // and falls through to low1, and inputAction is set by neither and stays empty.
    EditorInputAttributes high1, low1;
    high1.autocorrect = false;
    low1.autocorrect = true;
    low1.inputType = EditorInputAttributes::InputType::multiline;
    const EditorInputAttributes merged =
        EditorState::create({}, extensionList({Prec::high(View::contentAttributes().of(high1)), View::contentAttributes().of(low1)}))
            ->facet(View::contentAttributes());
    EXPECT_EQ(merged.autocorrect, std::optional<bool>(false));
    EXPECT_EQ(merged.inputType, low1.inputType);
    EXPECT_FALSE(merged.inputAction);
    EXPECT_EQ(qHash(merged), qHash(EditorInputAttributes(merged)));

    // Classes and styles are joined with the lower precedence first, so in the style text y:2
    // follows x:1 and would win a clash. An id cannot be joined, so the higher one replaces the
    // lower.
    const AttributeMap attrs =
        EditorState::create({}, extensionList({Prec::high(View::editorAttributes().of({{"class", "b"}, {"style", "y:2"}, {"id", "hi"}})),
                                               View::editorAttributes().of({{"class", "a"}, {"style", "x:1"}, {"id", "lo"}})}))
            ->facet(View::editorAttributes());
    EXPECT_EQ(attrs.value("class"), QStringLiteral("a b"));
    EXPECT_EQ(attrs.value("style"), QStringLiteral("x:1;y:2"));
    EXPECT_EQ(attrs.value("id"), QStringLiteral("hi"));
}

TEST(ViewLike, ScrollTargetsFollowChanges) {
    StateHolder view(markedState(QStringLiteral("ab§")));
    TransactionSpec request;
    request.changes = ChangeSpec(Change{0, 0, QStringLiteral("xyz")});
    request.effects.push_back(EditorViewLike::scrollIntoView(2));
    TransactionSpec more;
    more.changes = ChangeSpec(Change{0, 0, QStringLiteral("--")});
    view.dispatch(view.state()->updateAll({more, request}));
    const auto &effects = view.applied().back()->effects();
    ASSERT_EQ(effects.size(), 1u);
    // The target 2 already counts the request's own insertion, so only the two characters of the
    // other spec move it: 2 + 2 = 4. Mapping it through both changes would give 7.
    EXPECT_EQ(unbox<ScrollTarget>(effects[0].value()).range.head(), 4);
}

TEST(ViewLike, PasteHandlerTakesOnlyLinks) {
    StateHolder plain(markedState(QStringLiteral("«word»")));
    // False means the text was not taken, and then no transaction may have been applied. The
    // selection is therefore intact for the link that follows.
    EXPECT_FALSE(commands::pasteAsLinkHandler(QStringLiteral("no link here"), plain));
    EXPECT_TRUE(plain.applied().empty());
    EXPECT_TRUE(commands::pasteAsLinkHandler(QStringLiteral("https://a.example/x"), plain));
    EXPECT_EQ(marked(*plain.state()), "[«word»](https://a.example/x)");
}

} // namespace
} // namespace stelvane::notes
