#include "stelvane_notes/src/editor/commands/deletion.h"
#include "stelvane_notes/src/editor/commands/motion.h"
#include "stelvane_notes/tests/commands/marked_state.h"

#include <gtest/gtest.h>

namespace stelvane::notes::commands {
namespace {

using cmdtest::marked;
using cmdtest::markedState;
using cmdtest::runCommandCases;

TEST(DeletionCommands, CharactersAndIndentation) {
    runCommandCases({
        {"§ab", deleteCharBackward, nullptr},
        {"ab§", deleteCharForward, nullptr},
        {"a\n§b", deleteCharBackward, "a§b"},
        {"a§\nb", deleteCharForward, "a§b"},
        {"     §x", deleteCharBackward, "    §x"},
        {"    §x", deleteCharBackward, "  §x"},
        {"\t§x", deleteCharBackward, "§x"},
        {"  \t§x", deleteCharBackward, "  §x"},
        {"a   §x", deleteCharBackward, "a  §x"},
        {"x\u2764\uFE0F§", deleteCharBackward, "x§"},
        {"e\u0301§x", deleteCharBackward, "e§x"},
        {"§e\u0301x", deleteCharForward, "§x"},
        {"a«bc»d", deleteCharForward, "a§d"},
    });
}

TEST(DeletionCommands, GroupsAndLineBoundaries) {
    runCommandCases({
        {"foo bar §", deleteGroupBackward, "foo §"},
        {"foo   §", deleteGroupBackward, "foo§"},
        {"§foo bar", deleteGroupForward, "§ bar"},
        {"§ foo bar", deleteGroupForward, "§ bar"},
        {"a\n§b", deleteGroupBackward, "a§b"},
        {"ab\n§cd", deleteLineBoundaryBackward, "ab§cd"},
        {"ab\nc§d", deleteLineBoundaryBackward, "ab\n§d"},
        {"a§b\ncd", deleteLineBoundaryForward, "a§\ncd"},
        {"ab§\ncd", deleteToLineEnd, "ab§cd"},
        {"a§b\ncd", deleteToLineEnd, "a§\ncd"},
        {"ab§", deleteToLineEnd, nullptr},
    });
}

TEST(DeletionCommands, AtomicRangesAndUserEvents) {
    const Extension atoms =
        atomicRangesFor().of([](const EditorState &) { return AtomicSpans{{5, 10}}; });
    runCommandCases(
        {
            {"0123456789§abc", deleteCharBackward, "01234§abc"},
            {"0123456«78901»23", deleteCharBackward, "01234§23"},
        },
        atoms);

    StateHolder selection(markedState(QStringLiteral("a«bc»d")));
    ASSERT_TRUE(deleteCharBackward(selection));
    const TransactionRef tr = selection.applied().back();
    EXPECT_TRUE(tr->isUserEvent(QStringLiteral("delete.selection")));
    ASSERT_EQ(tr->effects().size(), 1u);
    ASSERT_TRUE(tr->effects()[0].is(announce()));
    EXPECT_EQ(unbox<QString>(tr->effects()[0].value()), QStringLiteral("Selection deleted"));

    // the last empty range decides the one user event; no announcement then
    StateHolder mixed(markedState(QStringLiteral("«ab» c§d")));
    ASSERT_TRUE(deleteCharBackward(mixed));
    EXPECT_EQ(marked(*mixed.state()), "§ §d");
    EXPECT_TRUE(mixed.applied().back()->isUserEvent(QStringLiteral("delete.backward")));
    EXPECT_TRUE(mixed.applied().back()->effects().empty());

    StateHolder locked(markedState(QStringLiteral("ab§"), true));
    for (const Command &c : {Command(deleteCharBackward), Command(deleteLine), Command(moveLineUp),
                             Command(copyLineDown), Command(splitLine), Command(transposeChars)})
        EXPECT_FALSE(c(locked));
    EXPECT_TRUE(locked.applied().empty());
}

TEST(DeletionCommands, WholeLines) {
    runCommandCases({
        {"a§b", deleteLine, "§"},
        {"a§b\ncd\nef", deleteLine, "c§d\nef"},
        {"ab\nc§d\nef", deleteLine, "ab\ne§f"},
        {"ab\ncd\ne§f", deleteLine, "ab\ncd§"},
        {"a§\nb§\nc", moveLineDown, "c\na§\nb§"},
        {"a\nb\nc§", moveLineDown, nullptr},
        {"a§\nb\nc\nd§", moveLineUp, "a\nb\nd§\nc"},
        {"a§b\nc", moveLineUp, nullptr},
        {"ab§c\nd", copyLineDown, "abc\nab§c\nd"},
        {"ab§c\nd", copyLineUp, "ab§c\nabc\nd"},
        {"a«b\nc»d\ne", copyLineDown, "ab\ncd\na«b\nc»d\ne"},
        {"ab§cd", splitLine, "ab§\ncd"},
        {"a«b»c", splitLine, "a§\nc"},
        {"a§b", transposeChars, "ba§"},
        {"ab\n§cd", transposeChars, "abc\n§d"},
        {"§ab", transposeChars, nullptr},
        {"ab§", transposeChars, nullptr},
    });
}

TEST(DeletionCommands, LineAndSyntaxSelection) {
    runCommandCases({
        {"a\nb§c", selectLine, "a\n«bc»"},
        {"a§b\ncd", selectLine, "«ab\n»cd"},
        {"a§b\nc§d\n\nx", selectLine, "«ab\ncd\n»\nx"},
        {"a§b", selectAll, "«ab»"},
        {"a *b§c* d", selectParentSyntax, "a «*bc*» d"},
        {"a «*bc*» d", selectParentSyntax, "«a *bc* d»"},
        {"«a *bc* d»", selectParentSyntax, nullptr},
        {"a§b c§d", simplifySelection, "a§b cd"},
        {"a»bc«d", simplifySelection, "a§bcd"},
        {"a«bc»d", simplifySelection, "abc§d"},
        {"a§b", simplifySelection, nullptr},
    });
}

} // namespace
} // namespace stelvane::notes::commands
