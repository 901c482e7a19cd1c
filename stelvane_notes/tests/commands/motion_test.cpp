/*
 * Checks cursor and selection motions, with table rows where marked text tells enough and by hand
 * where it doesn't: the side a cursor belongs to, ranges without a direction, and the values that
 * matchBrackets and moveVerticallyByColumn return. Commands run on a StateHolder and are judged by
 * its state, while those two helpers take a bare state and change nothing.
 */
#include "stelvane_notes/src/editor/commands/motion.h"
#include "stelvane_notes/tests/commands/command_tables.h"
#include "stelvane_notes/tests/commands/marked_state.h"

#include <gtest/gtest.h>

namespace stelvane::notes::commands {
namespace {

using cmdtest::CommandCase;
using cmdtest::marked;
using cmdtest::markedState;
using cmdtest::runCommandCases;

Extension motionAtoms(int from, int to) {
    // The bounds are captured by value, since the function can be called after motionAtoms has
    // returned.
    return atomicRangesFor().of([from, to](const EditorState &) { return AtomicSpans{{from, to}}; });
}

TEST(MotionCommands, CharacterAndGroupSteps) {
    runCommandCases(cmdtest::characterAndGroupSteps());
}

TEST(MotionCommands, LineEndsAssociateWithTheirSide) {
    StateHolder down(markedState(QStringLiteral("a§\nb")));
    ASSERT_TRUE(cursorCharRight(down));
    // Stepping right from 1 to 2 ties the cursor to the text after it, and stepping left from 2 to
    // 1 to the text before it. Marked text shows only the position, so the side is read directly.
    EXPECT_EQ(down.state()->selection().main().assoc(), 1);
    StateHolder up(markedState(QStringLiteral("a\n§b")));
    ASSERT_TRUE(cursorCharLeft(up));
    EXPECT_EQ(up.state()->selection().main().assoc(), -1);
    const TransactionRef tr = down.applied().back();
    EXPECT_TRUE(tr->isUserEvent(QStringLiteral("select")));
    EXPECT_TRUE(tr->scrollIntoView());
}

TEST(MotionCommands, AtomicRangesAreSteppedOverWhole) {
    runCommandCases(cmdtest::atomicRangesAreSteppedOverWhole(), motionAtoms(5, 10));
}

TEST(MotionCommands, LineBoundariesAndDocumentEnds) {
    runCommandCases(cmdtest::lineBoundariesAndDocumentEnds());
}

TEST(MotionCommands, UndirectionalRangesTurnToTheMotion) {
    auto selectUndirected = [](const QString &text) {
        StateRef s = markedState(text);
        TransactionSpec request;
        // The marks can't express a range without direction, so it replaces the first selection.
        // Here 2 to 5 covers "bc" and the break after it.
        request.selection = EditorSelection::create({EditorSelection::undirectionalRange(2, 5)});
        return s->update(request)->state();
    };
    StateHolder forward(selectUndirected(QStringLiteral("a\nbc\nd")));
    ASSERT_TRUE(selectLineBoundaryForward(forward));
    EXPECT_EQ(marked(*forward.state()), "a\n«bc\nd»");
    StateHolder backward(selectUndirected(QStringLiteral("a\nbc\nd")));
    ASSERT_TRUE(selectLineBoundaryBackward(backward));
    // The motion decides which end is the head. Forward keeps 2 as the anchor and moves the other
    // end from 5 to 6. Backward keeps 5, and the head stays at 2, which is already a line start.
    EXPECT_EQ(marked(*backward.state()), "a\n»bc\n«d");
    EXPECT_EQ(backward.state()->selection().main().anchor(), 5);
}

TEST(MotionCommands, MatchingBrackets) {
    runCommandCases(cmdtest::matchingBrackets());
    // the partner 10001 characters away is out of reach; 9999 away it is found
    for (const int gap : {10001, 9998}) {
        StateHolder far(markedState(u'(' + QString(gap, u'x') + QStringLiteral(")§")));
        EXPECT_EQ(cursorMatchingBracket(far), gap < 10000) << gap;
    }
    const StateRef s = markedState(QStringLiteral("(a]"));
    // A partner of the wrong kind is still reported: "(" at 0 finds "]" at 2 to 3, so end is set
    // and matched is false. Position 3 has no bracket ahead of it and gives no result at all.
    const std::optional<BracketMatch> m = matchBrackets(*s, 0, 1);
    ASSERT_TRUE(m && m->end);
    EXPECT_EQ(*m->end, std::make_pair(2, 3));
    EXPECT_FALSE(m->matched);
    EXPECT_FALSE(matchBrackets(*s, 3, 1));
}

TEST(MotionCommands, SyntaxSteps) {
    runCommandCases(cmdtest::syntaxSteps());
}

TEST(MotionCommands, VerticalByColumnCountsTabs) {
    const StateRef s = markedState(QStringLiteral("abcdef§gh\n\tabcdef"));
    const SelectionRange down = moveVerticallyByColumn(*s, s->selection().main(), true);
    // The cursor is in column 6 and the second line starts at 9. Its tab fills 4 columns and two
    // letters the rest, so the target is three characters in. Upwards there is no line, and the
    // head stays at 6.
    EXPECT_EQ(down.head(), 9 + 3);
    EXPECT_EQ(moveVerticallyByColumn(*s, s->selection().main(), false).head(), 6);
}

} // namespace
} // namespace stelvane::notes::commands
