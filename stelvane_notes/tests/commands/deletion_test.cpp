/*
 * Runs the deletion commands on tables of marked text, then checks by hand what such a row can't
 * show: the user event, the announced effect and the refusal on a read-only state. The hand-made
 * checks run a command on a StateHolder and read the transaction it left in applied().
 */
#include "stelvane_notes/src/editor/commands/deletion.h"
#include "stelvane_notes/src/editor/commands/motion.h"
#include "stelvane_notes/tests/commands/command_tables.h"
#include "stelvane_notes/tests/commands/marked_state.h"

#include <gtest/gtest.h>

namespace stelvane::notes::commands {
namespace {

using cmdtest::marked;
using cmdtest::markedState;
using cmdtest::runCommandCases;

TEST(DeletionCommands, CharactersAndIndentation) {
    runCommandCases(cmdtest::charactersAndIndentation());
}

TEST(DeletionCommands, GroupsAndLineBoundaries) {
    runCommandCases(cmdtest::groupsAndLineBoundaries());
}

TEST(DeletionCommands, AtomicRangesAndUserEvents) {
    // The span ignores the state it is asked about, so each row of this table has 5 to 10 as its
    // atomic range, whatever its text.
    const Extension atoms =
        atomicRangesFor().of([](const EditorState &) { return AtomicSpans{{5, 10}}; });
    runCommandCases(cmdtest::atomicRangesAndUserEvents(), atoms);

    StateHolder selection(markedState(QStringLiteral("a«bc»d")));
    ASSERT_TRUE(deleteCharBackward(selection));
    const TransactionRef tr = selection.applied().back();
    EXPECT_TRUE(tr->isUserEvent(QStringLiteral("delete.selection")));
    // Fatal on a mismatch, because the next lines index the first effect.
    ASSERT_EQ(tr->effects().size(), 1u);
    ASSERT_TRUE(tr->effects()[0].is(announce()));
    EXPECT_EQ(unbox<QString>(tr->effects()[0].value()), QStringLiteral("Selection deleted"));

    // the last empty range decides the one user event; no announcement then
    StateHolder mixed(markedState(QStringLiteral("«ab» c§d")));
    // The selected "ab" goes as a whole while the bare cursor takes the "c" before it, which
    // leaves one cursor on each side of the space.
    ASSERT_TRUE(deleteCharBackward(mixed));
    EXPECT_EQ(marked(*mixed.state()), "§ §d");
    EXPECT_TRUE(mixed.applied().back()->isUserEvent(QStringLiteral("delete.backward")));
    EXPECT_TRUE(mixed.applied().back()->effects().empty());

    StateHolder locked(markedState(QStringLiteral("ab§"), true));
    // One holder serves the whole loop: a declined command dispatches nothing, which the check on
    // applied() confirms for the six together.
    for (const Command &c : {Command(deleteCharBackward), Command(deleteLine), Command(moveLineUp),
                             Command(copyLineDown), Command(splitLine), Command(transposeChars)})
        EXPECT_FALSE(c(locked));
    EXPECT_TRUE(locked.applied().empty());
}

TEST(DeletionCommands, WholeLines) {
    runCommandCases(cmdtest::wholeLines());
}

TEST(DeletionCommands, LineAndSyntaxSelection) {
    runCommandCases(cmdtest::lineAndSyntaxSelection());
}

} // namespace
} // namespace stelvane::notes::commands
