/*
 * Checks the edits that format commands and block inserts build, the properties their transactions
 * carry, and the feedback signal derived from a transaction. The format functions take a state and
 * hand back a transaction without dispatching it, so the tests read the outcome from tr->state().
 * The feel tests go the other way: they make a transaction, by hand or with continueMarkup, and
 * give it to feelOf, whose result feltAs turns into a signal name.
 */
#include "stelvane_notes/src/editor/commands/feel.h"
#include "stelvane_notes/src/editor/commands/format.h"
#include "stelvane_notes/src/editor/commands/inserts.h"
#include "stelvane_notes/src/editor/commands/markdown_commands.h"
#include "stelvane_notes/src/editor/state/history.h"
#include "stelvane_notes/tests/commands/marked_state.h"

#include <gtest/gtest.h>

namespace stelvane::notes::commands {
namespace {

using cmdtest::marked;
using cmdtest::markedState;

TEST(FormatCommands, ToggleBlockPrefixes) {
    struct Case {
        const char *before;
        Block block;
        const char *after;  // nullptr: nothing to change
    };
    // The prefix comes off only if each selected line has it. In the second row one line is bare,
    // so it gains a marker and the quoted two stay as they are. Numbers follow the position in the
    // selection: "7. b" keeps its own, and the next line gets 3, not 8. "- b" has no box, so as a
    // task it becomes "- [ ] - b". A no-break or ideographic space after a marker counts like a
    // plain one.
    const Case cases[] = {
        {"«> a\n> b\n> c»", Block::quote, "a\nb\nc"},
        {"«> a\nb\n> c»", Block::quote, "> a\n> b\n> c"},
        // a lone marker without a space is not quoted
        {"«>\n> b»", Block::quote, "> >\n> b"},
        {"«a\n7. b\nc\nd\ne»", Block::number, "1. a\n7. b\n3. c\n4. d\n5. e"},
        {"«1. a\n2) b»", Block::number, "a\nb"},
        {"x§y", Block::heading, "# xy"},
        {"«### a\n# b»", Block::heading, "a\nb"},
        {"«- [ ] a\n- b»", Block::task, "- [ ] a\n- [ ] - b"},
        {"«* [x] a»", Block::task, "a"},
        {"«+ a»", Block::bullet, "a"},
        {"«#\u00A0a»", Block::heading, "a"},
        {"«>\u3000a»", Block::quote, "a"},
        {"«1.\u00A0a»", Block::number, "a"},
        {"«-\u00A0[ ]\u00A0a»", Block::task, "a"},
    };
    for (const Case &c : cases) {
        const StateRef state = markedState(QString::fromUtf8(c.before));
        const auto tr = toggleBlock(*state, c.block);
        ASSERT_EQ(tr.has_value(), c.after != nullptr) << c.before;
        if (!tr) continue;
        EXPECT_EQ((*tr)->state()->doc()->toString().toStdString(), c.after) << c.before;
        EXPECT_TRUE((*tr)->isUserEvent(QStringLiteral("input.format")));
        EXPECT_FALSE((*tr)->scrollIntoView());
    }
}

TEST(FormatCommands, LinkTemplate) {
    EXPECT_EQ(marked(*insertLink(*markedState(QStringLiteral("a §b")))->state()), "a [](https://§)b");
    EXPECT_EQ(marked(*insertLink(*markedState(QStringLiteral("a «word»")))->state()), "a [word](https://§)");
}

TEST(BlockInserts, RulesAndPlans) {
    struct Case {
        const char *before;
        const char *after;
    };
    // A blank line or a lone "- " is replaced by the rule, while a line with text stays and the
    // rule goes below it. The blank separator lines appear only towards a neighbour: "§" alone
    // gives just "---", and "a§" at the end gets one above and none below.
    const Case cases[] = {
        {"a\n§\nb", "a\n\n---§\n\nb"},
        {"a§\nb", "a\n\n---§\n\nb"},
        {"a§", "a\n\n---§"},
        {"§", "---§"},
        {"a\n- §\nb", "a\n\n---§\n\nb"},
    };
    for (const Case &c : cases) {
        const TransactionRef tr = insertRule(*markedState(QString::fromUtf8(c.before)), true);
        EXPECT_EQ(marked(*tr->state()), c.after) << c.before;
        EXPECT_EQ(tr->annotation(history::isolateHistory()), QStringLiteral("full"));
        EXPECT_TRUE(tr->scrollIntoView());
    }
    // Text gives way when it holds nothing beyond markers and blanks. Any real content stops it,
    // even a single letter or signs after a dash.
    EXPECT_TRUE(givesWay(QString()));
    EXPECT_TRUE(givesWay(QStringLiteral("> - [ ] ")));
    EXPECT_FALSE(givesWay(QString::fromUtf8("- \xC2\xA7\xC2\xA7")));
    EXPECT_FALSE(givesWay(QStringLiteral("^m1")));
    EXPECT_FALSE(givesWay(QStringLiteral("x")));

    const StateRef state = markedState(QStringLiteral("a"));
    // Position 99 is far past the one-character text and ends up at its end. BlockSelect counts
    // inside the given block, before the added newlines: 2 to 3 in "| a |" is the "a", which lies
    // at 5 to 6 in the new text.
    const Plan plan = blockPlan(*state, 99, QStringLiteral("| a |"), BlockSelect{2, 3});
    EXPECT_EQ(plan.insert, "\n\n| a |");
    const TransactionRef tr = applyPlan(*state, plan);
    EXPECT_EQ(marked(*tr->state()), "a\n\n| «a» |");
    EXPECT_TRUE(tr->isUserEvent(QStringLiteral("input.table")));
    EXPECT_FALSE(tr->scrollIntoView());
}

TEST(TransactionFeel, TypingGivesSignals) {
    struct Case {
        const char *before;
        const char *typed;
        const char *event;
        const char *signal;  // nullptr: no signal
    };
    // Closing a pair signals "selection", but typing inside a finished pair or after it gives
    // nothing. A new heading marker is "medium" and a new quote "light", while more text in an
    // existing heading is silent. The closing star that counts when typed is ignored when composed
    // or pasted, yet a pasted line break with a list marker still ticks.
    const Case cases[] = {
        {"a *b§", "*", "input.type", "selection"},
        {"a `b§", "`", "input.type", "selection"},
        {"[a](b§", ")", "input.type", "selection"},
        {"a *b§*", "c", "input.type", nullptr},
        {"a *b*§", "*", "input.type", nullptr},
        {"§abc", "# ", "input.type", "medium"},
        {"# a§", " b", "input.type", nullptr},
        {"§a", "> ", "input.type", "light"},
        {"a *b§", "*", "input.type.compose", nullptr},
        {"a *b§", "*", "input.paste", nullptr},
        {"a§", "\n- ", "input.paste", "tick"},
        {"a§", "\n\u00A0- ", "input.paste", "tick"},
        {"a§", "\n>\u00A0- [ ]\u3000", "input.paste", "tick"},
    };
    for (const Case &c : cases) {
        const StateRef state = markedState(QString::fromUtf8(c.before));
        const int at = state->selection().main().head();
        const QString typed = QString::fromUtf8(c.typed);
        TransactionSpec request;
        request.changes = ChangeSpec(Change{at, at, typed});
        // The selection is given in positions of the new text: for "a *b§" at is 4, and after one
        // typed star the cursor belongs at 5.
        request.selection = EditorSelection::single(at + int(typed.size()));
        request.userEvent = QString::fromLatin1(c.event);
        const TransactionRef tr = state->update(request);
        const auto signal = feltAs(feelOf(*tr));
        // A missing signal and a null expectation both turn into the empty string, so one
        // comparison covers both outcomes.
        EXPECT_EQ(signal.value_or(QString()).toStdString(), c.signal ? c.signal : "") << c.before << " + " << c.typed;
    }
}

TEST(TransactionFeel, ListContinuationTicks) {
    auto feelOfEnter = [](const char *before) {
        const StateRef state = markedState(QString::fromUtf8(before));
        // The result is dereferenced twice without a check, so before must be text for which
        // continueMarkup yields a transaction.
        return feelOf(**continueMarkup(*state));
    };
    EXPECT_EQ(feelOfEnter("- a\n- b§"), FeelKind::continued);
    EXPECT_EQ(feelOfEnter("> - [x] b§"), FeelKind::continued);
    // renumbering adds digits to the inserted text: no tick
    EXPECT_EQ(feelOfEnter("1. a§\n2. b"), std::nullopt);

    int ticks = 0;
    QStringList haptics;
    const HapticSink sink{[&] { ++ticks; }, [&](const QString &s) { haptics << s; }};
    // A continued list has to reach the first callback once and leave the named haptics alone, so
    // both are counted.
    feelTransaction(**continueMarkup(*markedState(QStringLiteral("- a§"))), sink);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(haptics.isEmpty());
    EXPECT_EQ(toString(FeelKind::continued), "FeelKind.continued");
}

} // namespace
} // namespace stelvane::notes::commands
