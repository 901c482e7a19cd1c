/*
 * Checks indentation at three levels: commands that change a note, helpers that turn a number of
 * columns into blanks, and a context that answers questions about lines as if a break had been put
 * in. The commands run on marked text, mostly as table rows, while the helpers work on states made
 * directly with EditorState::create.
 */
#include "stelvane_notes/src/editor/commands/indent.h"
#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/tests/commands/command_tables.h"
#include "stelvane_notes/tests/commands/marked_state.h"

#include <gtest/gtest.h>

namespace stelvane::notes::commands {
namespace {

using cmdtest::marked;
using cmdtest::markedState;
using cmdtest::runCommandCases;

TEST(IndentCommands, NewLinesCarryIndentation) {
    runCommandCases(cmdtest::newLinesCarryIndentation());
}

TEST(IndentCommands, SelectedLinesIndentOnce) {
    runCommandCases(cmdtest::selectedLinesIndentOnce());
    StateHolder plain(markedState(QStringLiteral("a§b")));
    // There is no indentation to remove here, yet the command reports success and dispatches a
    // transaction with its own event.
    ASSERT_TRUE(indentLess(plain));
    EXPECT_TRUE(plain.applied().back()->isUserEvent(QStringLiteral("delete.dedent")));
    ASSERT_TRUE(indentMore(plain));
    EXPECT_TRUE(plain.applied().back()->isUserEvent(QStringLiteral("input.indent")));
    EXPECT_FALSE(plain.applied().back()->scrollIntoView());

    StateHolder locked(markedState(QStringLiteral("a§"), true));
    for (const Command &c : {Command(insertNewlineAndIndent), Command(insertBlankLine), Command(indentMore),
                             Command(indentLess), Command(indentSelection)})
        EXPECT_FALSE(c(locked));
}

TEST(IndentCommands, UnitAndIndentText) {
    const StateRef spaces = EditorState::create(QString());
    EXPECT_EQ(getIndentUnit(*spaces), 2);
    EXPECT_EQ(indentString(*spaces, 6), QStringLiteral("      "));
    const StateRef tabs = EditorState::create(QString(), indentUnit().of(QStringLiteral("\t")));
    EXPECT_EQ(getIndentUnit(*tabs), 4);
    // A tab counts as 4 columns, so 6 columns come out as one tab and two spaces.
    EXPECT_EQ(indentString(*tabs, 6), QStringLiteral("\t  "));

    // A unit that mixes blanks, is empty or holds a letter is refused while the state is being
    // made, and the message quotes it unchanged.
    for (const QString &bad : {QStringLiteral(" \t"), QString(), QStringLiteral("a")}) {
        try {
            EditorState::create(QString(), indentUnit().of(bad));
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.sentence(), QStringLiteral("Invalid indent unit: \"%1\"").arg(bad));
        }
    }
}

TEST(IndentCommands, ContextImaginesBreaks) {
    const StateRef s = EditorState::create(QStringLiteral("  ab    cd"));
    // The imagined break at 4 splits the text into "  ab" and "    cd", so 6 falls in the second
    // part, with an indent of 4. Position 4 touches both parts, and the side argument picks one:
    // -1 the text before, 1 the text after.
    const IndentContext one(*s, 4);
    EXPECT_EQ(one.lineAt(6).from, 4);
    EXPECT_EQ(one.lineAt(6).text, QStringLiteral("    cd"));
    EXPECT_EQ(one.lineIndent(6), 4);
    EXPECT_EQ(one.lineAt(2).text, QStringLiteral("  ab"));
    EXPECT_EQ(one.lineAt(4, -1).text, QStringLiteral("  ab"));
    EXPECT_EQ(one.lineAt(4, 1).text, QStringLiteral("    cd"));
    // With the third argument true, the line at the break itself is empty, as if two breaks stood
    // there.
    const IndentContext two(*s, 4, true);
    EXPECT_EQ(two.lineAt(4).text, QString());
}

TEST(IndentCommands, CommentsNeverChangeTheNote) {
    runCommandCases(cmdtest::commentsNeverChangeTheNote());
}

} // namespace
} // namespace stelvane::notes::commands
