/*
 * Edits a random Markdown text a thousand times and checks that an incremental parse equals a full
 * one. Each round wraps the text before and after the edit in fragments of the previous tree,
 * parses with and without them, and compares spans. The reused tree becomes the next round's old
 * tree, so a mistake can carry into later rounds and show up there.
 */
#include "stelvane_notes/tests/syntax/markdown_test_util.h"

#include <gtest/gtest.h>

#include <random>

namespace stelvane::notes::syntax {
namespace {

// Every child lies inside its parent, in order.
void expectNested(const TreeRef &tree, const std::string &text) {
    tree->iterate(
        [&](const NodeRef &n) {
            int prevEnd = n->from();
            for (NodeRef c = SyntaxNode::firstChild(n); c; c = SyntaxNode::nextSibling(c)) {
                EXPECT_GE(c->from(), prevEnd) << c->name().toStdString() << " in " << text;
                EXPECT_LE(c->to(), n->to()) << c->name().toStdString() << " in " << text;
                prevEnd = c->to();
            }
            return true;
        },
        0, tree->length());
}

// Re-parsing with the old tree's untouched stretches gives the fresh tree.
TEST(FragmentReuse, RandomEditsMatchAFreshParse) {
    const QStringList pieces = {"a", "b ", "\n", "\n\n", "# ", "> ", "- ", "1. ", "    ", "*", "_", "`", "```\n",
                                "[", "](x)", "---\n", "<div>", "\n- c\n", "  ", "\t", "===\n", "[l]: /u\n"};
    std::mt19937 rng(7);
    // Gives 0 to n - 1, so n must be above zero; the fixed seed repeats the same draws on each
    // run.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    ParserRef parser = MarkdownParser::base();
    QString text;
    for (int i = 0; i < 200; ++i) text += pieces[pick(int(pieces.size()))];
    TreeRef tree = parser->parse(text);
    int shared = 0;
    for (int round = 0; round < 1000; ++round) {
        const int from = pick(int(text.size()) + 1);
        const int to = std::min(int(text.size()), from + pick(6));
        QString insert;
        for (int k = pick(3); k > 0; --k) insert += pieces[pick(int(pieces.size()))];
        QString next = text;
        next.replace(from, to - from, insert);
        std::vector<TreeFragment> fragments;
        if (from > 0) fragments.push_back({0, from, tree, 0, true});
        const int after = from + int(insert.size());
        // The offset turns new positions into old ones: replacing 10 to 12 by five characters
        // gives after 15 and offset -3, so 15 maps to 12. Starting at after + 1 leaves out the
        // character that touches the edit.
        if (after < next.size()) fragments.push_back({after + 1, int(next.size()), tree, to - after, false});
        TreeRef reused = parser->parse(next, fragments);
        TreeRef fresh = parser->parse(next);
        if (round % 10 == 0) expectNested(fresh, next.toStdString());
        ASSERT_EQ(fresh->length(), next.size());
        ASSERT_EQ(mdtest::spans(reused).toStdString(), mdtest::spans(fresh).toStdString())
            << "round " << round << " old " << text.toStdString() << "\nnew " << next.toStdString();
        // Compares pointers, not contents, so equal blocks that were parsed again do not count.
        for (const TreeRef &c : reused->children())
            for (const TreeRef &o : tree->children()) shared += c.get() == o.get();
        text = next;
        tree = reused;
    }
    EXPECT_GT(shared, 1000);  // the stretches were really taken over
}

} // namespace
} // namespace stelvane::notes::syntax
