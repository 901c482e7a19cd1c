#include "stelvane_notes/src/editor/commands/indent.h"
#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/tests/commands/marked_state.h"

#include <gtest/gtest.h>

namespace stelvane::notes::commands {
namespace {

using cmdtest::marked;
using cmdtest::markedState;
using cmdtest::runCommandCases;

TEST(IndentCommands, NewLinesCarryIndentation) {
    runCommandCases({
        {"  ab§  cd", insertNewlineAndIndent, "  ab\n  §cd"},
        {"x\n §  ab", insertNewlineAndIndent, "x\n\n   §ab"},
        {"x\n  §", insertNewlineAndIndent, "x\n\n  §"},
        {"  f(§)", insertNewlineAndIndent, "  f(\n  §\n  )"},
        {"a [§] b", insertNewlineAndIndent, "a [\n§\n] b"},
        {"a«bc»d", insertNewlineAndIndent, "a\n§d"},
        {"  a§b\nc", insertBlankLine, "  ab\n  §\nc"},
        {"a«b\n  c»d\ne", insertBlankLine, "ab\n  cd\n  §\ne"},
    });
}

TEST(IndentCommands, SelectedLinesIndentOnce) {
    runCommandCases({
        {"a«b\nc»d", indentMore, "  a«b\n  c»d"},
        {"«ab\n»cd", indentMore, "  «ab\n»cd"},
        {"a§b§c", indentMore, "  a§b§c"},
        {"x\n§\ny", indentMore, "x\n  §\ny"},
        {"   a§", indentLess, " a§"},
        {"  a§", indentLess, "a§"},
        {"\ta§", indentLess, "  a§"},
        {"a§b", indentLess, "a§b"},
        {"a§b", indentSelection, "a§b"},
    });
    StateHolder plain(markedState(QStringLiteral("a§b")));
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
    EXPECT_EQ(indentString(*tabs, 6), QStringLiteral("\t  "));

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
    const IndentContext one(*s, 4);
    EXPECT_EQ(one.lineAt(6).from, 4);
    EXPECT_EQ(one.lineAt(6).text, QStringLiteral("    cd"));
    EXPECT_EQ(one.lineIndent(6), 4);
    EXPECT_EQ(one.lineAt(2).text, QStringLiteral("  ab"));
    EXPECT_EQ(one.lineAt(4, -1).text, QStringLiteral("  ab"));
    EXPECT_EQ(one.lineAt(4, 1).text, QStringLiteral("    cd"));
    const IndentContext two(*s, 4, true);
    EXPECT_EQ(two.lineAt(4).text, QString());
}

TEST(IndentCommands, CommentsNeverChangeTheNote) {
    runCommandCases({
        {"a§b", toggleComment, nullptr},
        {"a§b", toggleBlockComment, nullptr},
    });
}

} // namespace
} // namespace stelvane::notes::commands
