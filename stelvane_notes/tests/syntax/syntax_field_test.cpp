/*
 * Checks that the editor state keeps a syntax tree in step with its document, and that views and
 * commands read the right tree from it. States are built with the syntax field and a parser,
 * transactions change text, selection, parser or the asleep setting, and the field's value is read
 * back. Pointer comparisons tell a kept value or shared block from an equal one built anew. The
 * last tests work below the field: they cut fragments around given changes and reparse a text
 * whose table delimiter row changes.
 */
#include "stelvane_notes/src/editor/commands/syntax_tree.h"
#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_notes/src/editor/syntax/language.h"
#include "stelvane_notes/src/editor/syntax/syntax_field.h"
#include "stelvane_notes/src/editor/view/syntax_tree.h"
#include "stelvane_notes/tests/syntax/markdown_test_util.h"

#include <gtest/gtest.h>

#include <random>

namespace stelvane::notes::syntax {
namespace {

TransactionSpec fieldEdit(int from, int to, const QString &insert) {
    TransactionSpec request;
    request.changes = ChangeSpec(Change{from, to, insert});
    return request;
}

// Reads the field's value without a null check, so it needs a state that has a parser; the result
// refers into that value and does not keep it alive.
const SyntaxState &fieldOf(const StateRef &state) { return *state->field(syntaxField()); }

// The field after every transaction holds what a fresh parse of the document gives.
TEST(SyntaxField, RandomTransactionsMatchAFreshParse) {
    const QStringList snippets = {"a", "b ", "\n", "\n\n", "# ", "> ", "- ", "1. ", "    ", "*", "~~", "`", "```\n",
                                "[", "](x)", "| a | b |\n", "|-|-|\n", "- [ ] ", "||", "www.a.example ", "^x^",
                                ":e:", "\t", "===\n", "[l]: /u\n"};
    std::mt19937 rng(11);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    ParserRef parser = brenikMarkdown({{QStringLiteral("Spoiler"), QStringLiteral("||")}});
    QString text;
    for (int i = 0; i < 300; ++i) text += snippets[pick(int(snippets.size()))];
    StateRef state = EditorState::create(text, markdownSyntax(parser));
    int shared = 0;
    for (int round = 0; round < 1000; ++round) {
        const int length = state->doc()->length();
        // One to three changes, in order and apart, per transaction.
        ChangeSpecs changes;
        // Changes are given in offsets of the old document, so each starts at least one character
        // past the end of the one before. The loop stops early when the next start falls past the
        // end of the text.
        for (int at = pick(length / 2 + 1), n = 1 + pick(3); n > 0 && at <= length; --n) {
            const int to = std::min(length, at + pick(6));
            QString insert;
            for (int k = pick(3); k > 0; --k) insert += snippets[pick(int(snippets.size()))];
            changes.push_back(Change{at, to, insert});
            at = to + 1 + pick(300);
        }
        TransactionSpec request;
        request.changes = ChangeSpec(changes);
        const SyntaxState &before = fieldOf(state);
        // Copied to own the old tree: the assignment below may release the old state, and with it
        // the value that before refers to.
        const TreeRef oldTree = before.tree;
        state = state->update(request)->state();
        const SyntaxState &after = fieldOf(state);
        const QString now = state->doc()->toString();
        ASSERT_EQ(after.text, now) << "round " << round;
        ASSERT_EQ(mdtest::spans(after.tree).toStdString(), mdtest::spans(parser->parse(now)).toStdString())
            << "round " << round << "\n" << now.toStdString();
        for (const TreeRef &c : after.tree->children())
            for (const TreeRef &o : oldTree->children()) shared += c.get() == o.get();
    }
    EXPECT_GT(shared, 1000);  // unchanged blocks were taken over, not re-parsed
}

TEST(SyntaxField, KeepsItsValueUntilTheTextOrParserChanges) {
    auto compartment = Compartment::make();
    StateRef state = EditorState::create(QStringLiteral("# a\n\nb *c*\n"),
                                         extensionList({syntaxField(), compartment->of(syntaxParser().of(brenikMarkdown()))}));
    const SyntaxStateRef first = state->field(syntaxField());
    TransactionSpec select;
    select.selection = EditorSelection::single(2);
    state = state->update(select)->state();
    EXPECT_EQ(state->field(syntaxField()), first);

    // A new parser parses from scratch: nothing of the old tree is taken over.
    TransactionSpec swap;
    swap.effects.push_back(compartment->reconfigure(syntaxParser().of(markdownLanguage())));
    // Text and parser change in one transaction, so the field has both an old tree and a change to
    // map at hand, and must still not reuse any of it.
    swap.changes = ChangeSpec(Change{9, 9, QStringLiteral("d")});
    state = state->update(swap)->state();
    const SyntaxStateRef second = state->field(syntaxField());
    EXPECT_EQ(second->parser, markdownLanguage());
    for (const TreeRef &c : second->tree->children())
        for (const TreeRef &o : first->tree->children()) EXPECT_NE(c.get(), o.get());

    StateRef bare = EditorState::create(QStringLiteral("x"), syntaxField());
    // With no parser set the field holds null; one view call then answers noTree() and the other
    // null.
    EXPECT_EQ(bare->field(syntaxField()), nullptr);
    EXPECT_EQ(view::syntaxTree(*bare), noTree());
    EXPECT_EQ(view::syntaxTreeOrNull(*bare), nullptr);
}

TEST(SyntaxField, AsleepTheViewSeesNothingAndCommandsParseOncePerDocument) {
    auto sleep = Compartment::make();
    StateRef state = EditorState::create(
        QStringLiteral("- a\n- b\n"), extensionList({markdownSyntax(brenikMarkdown()), sleep->of(syntaxAsleep().of(true))}));
    EXPECT_TRUE(fieldOf(state).asleep);
    EXPECT_EQ(view::syntaxTree(*state), noTree());
    EXPECT_EQ(view::syntaxTreeOrNull(*state), nullptr);
    const TreeRef whole = commands::syntaxTree(*state);
    EXPECT_EQ(mdtest::spans(whole).toStdString().substr(0, 22), "Document[0,8](BulletLi");
    // The second call answers the same object, so the parse made on demand is kept for this
    // document.
    EXPECT_EQ(commands::syntaxTree(*state), whole);
    const SyntaxStateRef asleep = state->field(syntaxField());
    state = state->update(fieldEdit(8, 8, QStringLiteral("- c")))->state();
    // Asleep, the field lets even a text change pass without a new value, so it can lag behind the
    // document; the commands' tree does follow, with 8 + 3 = 11 characters.
    EXPECT_EQ(state->field(syntaxField()), asleep);
    EXPECT_NE(commands::syntaxTree(*state), whole);
    EXPECT_EQ(commands::syntaxTree(*state)->length(), 11);

    // Waking up takes over the parse made for the commands while asleep.
    const TreeRef asleepParse = commands::syntaxTree(*state);
    TransactionSpec wake;
    wake.effects.push_back(sleep->reconfigure(syntaxAsleep().of(false)));
    state = state->update(wake)->state();
    EXPECT_FALSE(fieldOf(state).asleep);
    // No text changed since that parse, so the equal pointers show that waking did not build
    // another tree.
    EXPECT_EQ(view::syntaxTree(*state), asleepParse);

    // Without a field, commands parse with the plain note language (no setext headings).
    StateRef plain = EditorState::create(QStringLiteral("a\n==="));
    EXPECT_EQ(commands::syntaxTreeWhole(*plain), nullptr);
    EXPECT_EQ(mdtest::spans(commands::syntaxTree(*plain)).toStdString(), "Document[0,5](Paragraph[0,5])");
    EXPECT_EQ(commands::syntaxTree(*plain), commands::syntaxTree(*plain));
}

TEST(TreeFragments, ApplyChangesCutsAroundChanges) {
    const TreeRef tree = MarkdownParser::base()->parse(QString(1000, u'a'));
    const auto whole = TreeFragment::addTree(tree);
    auto show = [](const std::vector<TreeFragment> &fs) {
        std::string out;
        for (const TreeFragment &f : fs)
            out += QStringLiteral("[%1,%2 off %3%4]").arg(f.from).arg(f.to).arg(f.offset).arg(f.openEnd ? " open" : "")
                       .toStdString();
        return out;
    };
    EXPECT_EQ(show(TreeFragment::applyChanges(whole, {})), "[0,1000 off 0]");
    struct Case {
        std::vector<ChangedRange> changes;
        const char *fragments;
    };
    // Each range is old from and to, then new from and to, and an offset is old minus new. In the
    // second case old 210 sits at 205 and old 340 at 333, which gives the offsets 5 and 7 and the
    // end 1000 - 7 = 993.
    const Case cases[] = {
        // less than 128 before the first change and between the two: nothing of those kept
        {{{100, 110, 100, 105}, {200, 200, 195, 198}}, "[198,998 off 2]"},
        // 128 apart: kept, cut open before each change
        {{{200, 210, 200, 205}, {338, 340, 333, 333}}, "[0,200 off 0 open][205,333 off 5 open][333,993 off 7]"},
        {{{500, 500, 500, 600}}, "[0,500 off 0 open][600,1100 off -100]"},
    };
    for (const Case &c : cases) {
        std::string changes;
        for (const ChangedRange &r : c.changes) changes += r.toString().toStdString();
        EXPECT_EQ(show(TreeFragment::applyChanges(whole, c.changes)), c.fragments) << changes;
    }
    // A fragment starting right at a change's end is cut, open only when a change follows.
    const std::vector<TreeFragment> split = {{0, 300, tree, 0, false}, {300, 1000, tree, 0, false}};
    // The change covers the first fragment whole, and the second begins exactly where the change
    // ends, so it comes through with its offset still 0.
    EXPECT_EQ(show(TreeFragment::applyChanges(split, {{0, 300, 0, 300}})), "[300,1000 off 0]");
    EXPECT_EQ(show(TreeFragment::applyChanges(split, {{0, 300, 0, 300}, {800, 800, 800, 801}})),
              "[300,800 off 0 open][801,1001 off -1]");
    EXPECT_EQ(ChangedRange({1, 2, 3, 4}).toString(), "ChangedRange(1-2 -> 3-4)");
}

// A paragraph ends before a piped line only when a delimiter row follows it:
// editing that row two lines further on must not keep the old paragraph.
TEST(TreeFragments, TableLookaheadIsNotTakenOverStale) {
    // 200 characters and two line breaks: longer than the 128 that a stretch needs to be kept in
    // the test above, so the first paragraph can be taken over.
    const QString head = QStringLiteral("word ").repeated(40) + "\n\n";
    // Both directions are tried: the row that makes the lines a table becomes plain text, and the
    // other way round.
    for (const QString &row : {QStringLiteral("|-|-|"), QStringLiteral("x")}) {
        const QString before = head + "p\n| a | b |\n" + row;
        const QString other = row == u"x" ? QStringLiteral("|-|-|") : QStringLiteral("x");
        const QString after = head + "p\n| a | b |\n" + other;
        // The row starts 12 past the head: 2 for p and its break, 10 for the piped line and its
        // break.
        const int at = int(head.size()) + 12;
        const TreeRef old = markdownLanguage()->parse(before);
        const TreeRef again = markdownLanguage()->reparse(
            old, after, {{at, at + int(row.size()), at, at + int(other.size())}});
        EXPECT_EQ(mdtest::spans(again).toStdString(), mdtest::spans(markdownLanguage()->parse(after)).toStdString());
        EXPECT_EQ(again->children()[0].get(), old->children()[0].get());  // the head is still taken over
    }
}

} // namespace
} // namespace stelvane::notes::syntax
