/*
 * Exercises the tree itself: node types and their groups, finding a node by position and side,
 * walking, child and sibling lookup, and printing. Short parsed texts supply the trees where real
 * Markdown has the needed shape. Two tests build theirs by hand from leaves, lengths and
 * positions, to get an empty node beside a full one and children that are out of order.
 */
#include "stelvane_notes/src/editor/syntax/syntax.h"
#include "stelvane_notes/tests/syntax/markdown_test_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::syntax {
namespace {

// Answers null for a name that is not among the default types, so a misspelt name gives a tree
// without a type.
const NodeType *treeTestType(const char *name) {
    auto types = md::defaultNodeTypes();
    for (const NodeType *t : types)
        if (t->name() == QLatin1String(name)) return t;
    return nullptr;
}

// A node without children; it carries its length but no position, which the parent's list
// supplies.
TreeRef treeTestLeaf(const char *name, int length) {
    return std::make_shared<Tree>(treeTestType(name), std::vector<TreeRef>{}, std::vector<int>{}, length);
}

TEST(SyntaxTree, DefaultTypesAndGroups) {
    auto types = md::defaultNodeTypes();
    ASSERT_EQ(types.size(), 45u);
    EXPECT_EQ(types[0]->name(), "");
    EXPECT_EQ(types[9]->name(), "ATXHeading1");
    EXPECT_EQ(types[14]->name(), "ATXHeading6");
    EXPECT_EQ(types[44]->name(), "URL");
    for (int id : {1, 4, 6, 7, 8}) {
        EXPECT_TRUE(types[size_t(id)]->inGroup("Block"));
        EXPECT_TRUE(types[size_t(id)]->inGroup("BlockContext")) << id;
    }
    EXPECT_TRUE(types[19]->inGroup("LeafBlock"));
    EXPECT_TRUE(types[19]->inGroup("Paragraph"));
    EXPECT_FALSE(types[22]->inGroup("Block"));
    EXPECT_FALSE(types[0]->inGroup("Block"));
}

TEST(SyntaxTree, EmptyText) {
    TreeRef t = MarkdownParser::base()->parse("");
    EXPECT_EQ(t->toString(), "Document");
    EXPECT_EQ(t->length(), 0);
    NodeRef n = t->resolveInner(0);
    EXPECT_EQ(n->name(), "Document");
    EXPECT_FALSE(n->parent());
}

TEST(SyntaxTree, ResolveBySide) {
    // "a\n\n*b*": Paragraph 0..1, Paragraph 3..6 holding an Emphasis 3..6.
    TreeRef t = MarkdownParser::base()->parse("a\n\n*b*");
    struct Case {
        int pos;
        int side;
        const char *name;
    };
    // Side 0 needs a node with the position strictly inside it: 4 lies within the Emphasis 3..6
    // but at the end of its first mark 3..4, so the Emphasis answers, whereas side -1 at 6 goes on
    // into the mark that ends there.
    const Case cases[] = {
        {3, 0, "Document"},         // a paragraph does not contain its own start
        {3, 1, "EmphasisMark"},     // at or after: what starts here
        {3, -1, "Document"},        // what starts here does not count before
        {1, -1, "Paragraph"},       // what ends here does
        {1, 1, "Document"},
        {4, 0, "Emphasis"},
        {6, -1, "EmphasisMark"},
        {6, 0, "Document"},
        {0, -2, "Document"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(t->resolveInner(c.pos, c.side)->name(), c.name) << c.pos << " side " << c.side;
}

TEST(SyntaxTree, ResolveNeverEndsInAnEmptyNode) {
    auto kids = std::vector<TreeRef>{treeTestLeaf("HardBreak", 0), treeTestLeaf("Escape", 4)};
    // Both children start at 2: the HardBreak is empty and the Escape runs to 6, so a lookup at 2
    // has to pass over the empty node.
    auto para = std::make_shared<Tree>(treeTestType("Paragraph"), kids, std::vector<int>{2, 2}, 8);
    auto doc = std::make_shared<Tree>(treeTestType("Document"), std::vector<TreeRef>{para}, std::vector<int>{0}, 8);
    for (int side : {-1, 0, 1}) {
        NodeRef n = doc->resolveInner(2, side);
        EXPECT_GT(n->to() - n->from(), 0) << side;
    }
    EXPECT_EQ(doc->resolveInner(2, 1)->name(), "Escape");
}

TEST(SyntaxTree, IterateVisitsNodesTouchingThePoint) {
    TreeRef t = MarkdownParser::base()->parse("ab\n\n*c*");  // Paragraph 0..2, 4..7
    QStringList seen;
    t->iterate([&](const NodeRef &n) { seen << n->name() + QString::number(n->from()); return true; }, 2, 2);
    // A node that merely touches the range counts: the paragraph 0..2 is visited at its end, while
    // the one from 4 is not reached.
    EXPECT_EQ(seen, QStringList({"Document0", "Paragraph0"}));
    seen.clear();
    t->iterate([&](const NodeRef &n) { seen << n->name() + QString::number(n->from()); return true; }, 4, 4);
    EXPECT_EQ(seen, QStringList({"Document0", "Paragraph4", "Emphasis4", "EmphasisMark4"}));
    // Answering false skips the children and their leave.
    QStringList left;
    t->iterate([&](const NodeRef &n) { return n->name() != "Emphasis"; }, 0, 7,
               [&](const NodeRef &n) { left << n->name(); });
    EXPECT_EQ(left, QStringList({"Paragraph", "Paragraph", "Document"}));
}

TEST(SyntaxTree, ChildLookupWithAndWithoutOrder) {
    // 13 ordered children: bisection; 13 out of order: a scan still finds them.
    for (bool ordered : {true, false}) {
        std::vector<TreeRef> kids;
        std::vector<int> pos;
        for (int i = 0; i < 13; ++i) {
            kids.push_back(treeTestLeaf("Escape", 2));
            pos.push_back(ordered ? i * 3 : (12 - i) * 3);
        }
        auto doc = std::make_shared<Tree>(treeTestType("Document"), kids, pos, 40);
        NodeRef top = doc->topNode();
        NodeRef after = SyntaxNode::childAfter(top, 20);
        ASSERT_TRUE(after);
        // Children sit at 0, 3 and so on up to 36, each 2 long. In order, the child 18..20 ends at
        // 20 and does not count, so 21 follows. Out of order, the first in the list that ends
        // after 20 is the one at 36.
        EXPECT_EQ(after->from(), ordered ? 21 : 36) << ordered;
        NodeRef before = SyntaxNode::childBefore(top, 20);
        ASSERT_TRUE(before);
        // Here the last in the list that starts before 20 is found: 18 in order, 0 when the list
        // runs backwards.
        EXPECT_EQ(before->from(), ordered ? 18 : 0) << ordered;
        EXPECT_EQ(doc->resolveInner(22, 0)->from(), 21);
        int count = 0;
        doc->iterate([&](const NodeRef &) { ++count; return true; }, 22, 22);
        EXPECT_EQ(count, 2);
    }
}

TEST(SyntaxTree, SiblingsAndListChildren) {
    TreeRef one = MarkdownParser::base()->parse("- a");
    NodeRef list = SyntaxNode::firstChild(one->topNode());
    EXPECT_EQ(list->name(), "BulletList");
    EXPECT_FALSE(SyntaxNode::getChild(list));

    TreeRef three = MarkdownParser::base()->parse("- a\n- b\n- c");
    list = SyntaxNode::firstChild(three->topNode());
    // Called with the node alone, getChild passes over the first child: the single item above
    // gives null, three items give the second, which starts at 4, and getChildren gives two.
    NodeRef second = SyntaxNode::getChild(list);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->from(), 4);
    EXPECT_EQ(SyntaxNode::getChildren(list).size(), 2u);
    EXPECT_EQ(SyntaxNode::lastChild(list)->from(), 8);
    EXPECT_FALSE(SyntaxNode::nextSibling(three->topNode()));

    TreeCursor c = three->cursor();
    EXPECT_TRUE(c.firstChild());
    EXPECT_TRUE(c.firstChild());
    EXPECT_TRUE(c.nextSibling());
    EXPECT_EQ(c.node()->from(), 4);
    EXPECT_TRUE(c.parent());
    EXPECT_EQ(c.node()->name(), "BulletList");
}

TEST(SyntaxTree, Enclosing) {
    TreeRef t = MarkdownParser::base()->parse("> *a*");
    // The quote is found although position 3 lies deeper, inside the emphasis; a name that no
    // surrounding node has gives null.
    NodeRef q = enclosing(t, 3, [](const QString &n) { return n == "Blockquote"; });
    ASSERT_TRUE(q);
    EXPECT_EQ(q->from(), 0);
    EXPECT_FALSE(enclosing(t, 3, [](const QString &n) { return n == "BulletList"; }));
}

TEST(SyntaxTree, ToString) {
    EXPECT_EQ(mdtest::shape("*a*"), "Document(Paragraph(Emphasis(EmphasisMark,EmphasisMark)))");
}

} // namespace
} // namespace stelvane::notes::syntax
