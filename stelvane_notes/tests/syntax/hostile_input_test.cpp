/*
 * Feeds the base parser huge or deeply nested markup and checks that the tree stays shallow and
 * still spans the text. Nesting is measured by walking the finished tree, and nodes are counted by
 * name where their number matters. The remaining tests pin ordinary results at large sizes, such
 * as a title thousands of lines long.
 */
#include "stelvane_notes/tests/syntax/markdown_test_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::syntax {
namespace {

// The first callback runs on entering a node and the second on leaving it, so depth is the number
// of open nodes, the root included. Returning true lets the walk go on into the children.
int hostileDepth(const TreeRef &t) {
    int depth = 0, deepest = 0;
    t->iterate([&](const NodeRef &) { deepest = std::max(deepest, ++depth); return true; }, 0, t->length(),
               [&](const NodeRef &) { --depth; });
    return deepest;
}

QString hostileRepeat(const char *piece, int times) { return QString::fromLatin1(piece).repeated(times); }

// Pasted junk reaches every device that syncs the note: it must parse, shallow,
// and cover the whole text.
TEST(HostileInput, DeepMarkupIsCappedAndBecomesText) {
    struct Case {
        const char *name;
        QString text;
    };
    const Case cases[] = {
        {"quotes", hostileRepeat(">", 100000)},
        {"spaced quotes", hostileRepeat("> ", 50000) + "a"},
        {"bullets", hostileRepeat("- ", 50000) + "a"},
        {"ordered", hostileRepeat("1. ", 30000) + "a"},
        {"stars", hostileRepeat("*", 100000)},
        {"nested emphasis", hostileRepeat("*", 50000) + "a" + hostileRepeat("*", 50000)},
        {"nested images", hostileRepeat("![", 30000) + "a" + hostileRepeat("](b)", 30000)},
        {"brackets", hostileRepeat("[", 100000)},
        {"closers", hostileRepeat("a* ", 50000)},
        {"spaces", hostileRepeat(" ", 100) + "a" + hostileRepeat(" ", 100000)},
        {"open instructions", hostileRepeat("<?", 50000) + ">"},
        {"open comments", hostileRepeat("<!--a", 30000) + ">"},
        {"open data", hostileRepeat("<![CDATA[", 20000) + ">"},
        {"ticks", [] {
             // Each run length from 1 to 399 occurs once, so no run of ticks finds a closer of its
             // own length.
             QString t;
             for (int n = 1; n < 400; ++n) t += QString(n, u'`') + "a";
             return t;
         }()},
        {"open label", "[" + hostileRepeat("a\n", 50000)},
        {"open title", "[a]: /u \"" + hostileRepeat("t\n", 50000)},
    };
    for (const Case &c : cases) {
        TreeRef t = MarkdownParser::base()->parse(c.text);
        // Markers past the nesting limit must stay in the tree's span as text and not be dropped.
        EXPECT_EQ(t->length(), c.text.size()) << c.name;
        EXPECT_LE(hostileDepth(t), 100 + 8) << c.name;
        EXPECT_FALSE(t->toString().isEmpty());
    }
}

TEST(HostileInput, NestingJustInsideTheCapStaysMarkup) {
    TreeRef t = MarkdownParser::base()->parse(hostileRepeat(">", 50) + " a");
    EXPECT_EQ(hostileDepth(t), 1 + 50 + 1);  // Document, 50 quotes, the paragraph
    TreeRef deep = MarkdownParser::base()->parse(hostileRepeat(">", 150) + " a");
    int quotes = 0;
    deep->iterate([&](const NodeRef &n) { quotes += n->name() == "Blockquote"; return true; }, 0, deep->length());
    // Of 150 markers, between 91 and 99 may become quotes; the others are left as text.
    EXPECT_LT(quotes, 100);
    EXPECT_GT(quotes, 90);
}

TEST(HostileInput, LinkReferencesAcrossManyLines) {
    // A title closed far down still makes a definition; an unclosed one leaves a paragraph.
    const QString closed = "[a]: /u \"" + hostileRepeat("t\n", 3000) + "\"\nnext";
    EXPECT_EQ(mdtest::shape(closed), "Document(LinkReference(LinkLabel,LinkMark,URL,LinkTitle),Paragraph)");
    const QString unclosed = "[a]: /u \"" + hostileRepeat("t\n", 3000) + "x";
    // The 19 characters include the bracket after Paragraph, so the paragraph must also have
    // children.
    EXPECT_EQ(mdtest::shape(unclosed).left(19), "Document(Paragraph(");
}

// The lines form one long quoted paragraph. The first mark belongs to the quote and the later ones
// to the paragraph, so the count runs over the whole tree.
TEST(HostileInput, LongQuotedParagraphKeepsEveryMark) {
    TreeRef t = MarkdownParser::base()->parse(hostileRepeat("> a *b*\n", 20000));
    int marks = 0;
    t->iterate([&](const NodeRef &n) { marks += n->name() == "QuoteMark"; return true; }, 0, t->length());
    EXPECT_EQ(marks, 20000);
}

} // namespace
} // namespace stelvane::notes::syntax
