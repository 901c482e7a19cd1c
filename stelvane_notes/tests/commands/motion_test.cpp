#include "stelvane_notes/src/editor/commands/motion.h"
#include "stelvane_notes/tests/commands/marked_state.h"

#include <gtest/gtest.h>

namespace stelvane::notes::commands {
namespace {

using cmdtest::CommandCase;
using cmdtest::marked;
using cmdtest::markedState;
using cmdtest::runCommandCases;

Extension motionAtoms(int from, int to) {
    return atomicRangesFor().of([from, to](const EditorState &) { return AtomicSpans{{from, to}}; });
}

TEST(MotionCommands, CharacterAndGroupSteps) {
    runCommandCases({
        {"§ab", cursorCharLeft, nullptr},
        {"ab§", cursorCharRight, nullptr},
        {"§e\u0301x", cursorCharRight, "e\u0301§x"},
        {"§\U0001F1EB\U0001F1F7x", cursorCharRight, "\U0001F1EB\U0001F1F7§x"},
        {"§\U0001F469\u200D\U0001F467x", cursorCharRight, "\U0001F469\u200D\U0001F467§x"},
        {"a§\nb", cursorCharRight, "a\n§b"},
        {"a\n§b", cursorCharLeft, "a§\nb"},
        {"«ab»c", cursorCharRight, "ab§c"},
        {"a«bc»", cursorGroupLeft, "a§bc"},
        {"«ab»", cursorCharLeft, "§ab"},
        {"a§bc", selectCharRight, "a«b»c"},
        {"a«b»c", selectCharLeft, "a§bc"},
        {"foo§  bar baz", cursorGroupRight, "foo  bar§ baz"},
        {"§foo.bar", cursorGroupRight, "foo§.bar"},
        {"foo§\n  bar x", cursorGroupRight, "foo\n  bar§ x"},
        {"foo bar§", cursorGroupLeft, "foo §bar"},
        {"§foo §bar", cursorGroupRight, "foo§ bar§"},
        {"§ab", selectGroupRight, "«ab»"},
    });
}

TEST(MotionCommands, LineEndsAssociateWithTheirSide) {
    StateHolder down(markedState(QStringLiteral("a§\nb")));
    ASSERT_TRUE(cursorCharRight(down));
    EXPECT_EQ(down.state()->selection().main().assoc(), 1);
    StateHolder up(markedState(QStringLiteral("a\n§b")));
    ASSERT_TRUE(cursorCharLeft(up));
    EXPECT_EQ(up.state()->selection().main().assoc(), -1);
    const TransactionRef tr = down.applied().back();
    EXPECT_TRUE(tr->isUserEvent(QStringLiteral("select")));
    EXPECT_TRUE(tr->scrollIntoView());
}

TEST(MotionCommands, AtomicRangesAreSteppedOverWhole) {
    runCommandCases(
        {
            {"01234§56789abc", cursorCharRight, "0123456789§abc"},
            {"0123456789§abc", cursorCharLeft, "01234§56789abc"},
            {"01234§56789abc", cursorCharLeft, "0123§456789abc"},
            {"0123456789§abc", cursorCharRight, "0123456789a§bc"},
        },
        motionAtoms(5, 10));
}

TEST(MotionCommands, LineBoundariesAndDocumentEnds) {
    runCommandCases({
        {"x\n    abc§", cursorLineBoundaryBackward, "x\n    §abc"},
        {"x\n    §abc", cursorLineBoundaryBackward, "x\n§    abc"},
        {"x\n§    abc", cursorLineBoundaryBackward, "x\n    §abc"},
        {"a§bc\nd", cursorLineBoundaryForward, "abc§\nd"},
        // a cursor without association gains the line end's
        {"abc§\nd", cursorLineBoundaryForward, "abc§\nd"},
        {"  ab§c", selectLineBoundaryBackward, "  »ab«c"},
        {"x\n  ab§c", cursorLineStart, "x\n§  abc"},
        {"x\n  a§bc\ny", selectLineEnd, "x\n  a«bc»\ny"},
        {"ab\nc§d", cursorDocStart, "§ab\ncd"},
        {"ab\nc§d", selectDocEnd, "ab\nc«d»"},
        {"a«b»\ncd", selectDocStart, "»a«b\ncd"},
        // always dispatches
        {"ab§", cursorDocEnd, "ab§"},
    });
}

TEST(MotionCommands, UndirectionalRangesTurnToTheMotion) {
    auto selectUndirected = [](const QString &text) {
        StateRef s = markedState(text);
        TransactionSpec request;
        request.selection = EditorSelection::create({EditorSelection::undirectionalRange(2, 5)});
        return s->update(request)->state();
    };
    StateHolder forward(selectUndirected(QStringLiteral("a\nbc\nd")));
    ASSERT_TRUE(selectLineBoundaryForward(forward));
    EXPECT_EQ(marked(*forward.state()), "a\n«bc\nd»");
    StateHolder backward(selectUndirected(QStringLiteral("a\nbc\nd")));
    ASSERT_TRUE(selectLineBoundaryBackward(backward));
    EXPECT_EQ(marked(*backward.state()), "a\n»bc\n«d");
    EXPECT_EQ(backward.state()->selection().main().anchor(), 5);
}

TEST(MotionCommands, MatchingBrackets) {
    runCommandCases({
        {"x (a [b] c)§ y", cursorMatchingBracket, "x §(a [b] c) y"},
        {"x §(a [b] c) y", cursorMatchingBracket, "x (a [b] c)§ y"},
        {"x (a `)` b)§", cursorMatchingBracket, "x §(a `)` b)"},
        {"x (a] y§", cursorMatchingBracket, nullptr},
        {"a§b", cursorMatchingBracket, nullptr},
    });
    // the partner 10001 characters away is out of reach; 9999 away it is found
    for (const int gap : {10001, 9998}) {
        StateHolder far(markedState(u'(' + QString(gap, u'x') + QStringLiteral(")§")));
        EXPECT_EQ(cursorMatchingBracket(far), gap < 10000) << gap;
    }
    const StateRef s = markedState(QStringLiteral("(a]"));
    const std::optional<BracketMatch> m = matchBrackets(*s, 0, 1);
    ASSERT_TRUE(m && m->end);
    EXPECT_EQ(*m->end, std::make_pair(2, 3));
    EXPECT_FALSE(m->matched);
    EXPECT_FALSE(matchBrackets(*s, 3, 1));
}

TEST(MotionCommands, SyntaxSteps) {
    runCommandCases({
        // into the paragraph, into the emphasis, past its opening mark
        {"§ab *cd* ef\n\ngh", cursorSyntaxRight, "ab *§cd* ef\n\ngh"},
        {"ab *cd* ef\n\ngh§", cursorSyntaxLeft, "ab *cd* ef\n\n§gh"},
        {"ab *c§d* ef", cursorSyntaxRight, "ab *cd*§ ef"},
        {"ab *c§d* ef", cursorSyntaxLeft, "ab §*cd* ef"},
        {"ab *c§d* ef", selectSyntaxRight, "ab *c«d*» ef"},
    });
}

TEST(MotionCommands, VerticalByColumnCountsTabs) {
    const StateRef s = markedState(QStringLiteral("abcdef§gh\n\tabcdef"));
    const SelectionRange down = moveVerticallyByColumn(*s, s->selection().main(), true);
    EXPECT_EQ(down.head(), 9 + 3);
    EXPECT_EQ(moveVerticallyByColumn(*s, s->selection().main(), false).head(), 6);
}

} // namespace
} // namespace stelvane::notes::commands
