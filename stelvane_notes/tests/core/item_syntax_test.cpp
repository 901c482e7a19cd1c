/*
 * Pins how single lines and the head of a note are read: list leads with their boxes, anchors, the
 * plain words of a line, and the leading property block. The functions take strings or lists of
 * lines and need no editor state, so the tests are tables of input and expected offsets. Offsets
 * count from the start of the line, and an end offset lies just past the last character.
 */
#include "stelvane_notes/src/core/front_matter.h"
#include "stelvane_notes/src/core/item_syntax.h"

#include <gtest/gtest.h>

namespace stelvane::notes {
namespace {

TEST(ItemSyntax, ListLeadsAndBoxes) {
    struct Case {
        QString line;
        bool isItem;
        std::optional<bool> ticked;
        int boxStart, textStart;
    };
    // White space must follow both the list sign and the box: "-[x] no" is no item, and in "-
    // [x]done" the text starts at 2, at the bracket. A round box after a star has a place, 2, but
    // no ticked state.
    const Case cases[] = {
        {"- [x] done", true, true, 2, 6},
        {"- [ ]", true, false, 2, 5},
        {"3) [X] step", true, true, 3, 7},
        {"3. (x) step", true, std::nullopt, -1, 3},
        {"* ( ) maybe", true, std::nullopt, 2, 6},
        {"-[x] no", false, std::nullopt, 0, 0},
        {"- [x]done", true, std::nullopt, -1, 2},
        {"  + item", true, std::nullopt, -1, 4},
    };
    for (const Case &c : cases) {
        const auto lead = item_syntax::listLead(c.line);
        ASSERT_EQ(bool(lead), c.isItem) << c.line.toStdString();
        // For a line that is no item the offsets in the table are fillers and are not compared.
        if (!lead)
            continue;
        EXPECT_EQ(lead->ticked, c.ticked) << c.line.toStdString();
        EXPECT_EQ(lead->boxStart, c.boxStart) << c.line.toStdString();
        EXPECT_EQ(lead->textStart, c.textStart) << c.line.toStdString();
    }
    EXPECT_EQ(item_syntax::taskBox("3) [X] step")->at, 3);
    // Only square brackets make a task box, although listLead reports a boxStart of 2 for this
    // same line.
    EXPECT_FALSE(item_syntax::taskBox("* ( ) maybe"));
}

TEST(ItemSyntax, AnchorsBookmarksAndWords) {
    const auto span = item_syntax::anchorSpan("Plan ^next-step [3/5]");
    ASSERT_TRUE(span);
    // The caret sits at 5 and the nine letters of the name fill 6 to 14, so the end is 15.
    EXPECT_EQ(span->from, 5);
    EXPECT_EQ(span->name, QString("next-step"));
    EXPECT_EQ(span->to, 15);
    EXPECT_EQ(item_syntax::withoutAnchor("Plan ^next-step [3/5]"), QString("Plan [3/5]"));
    // A caret inside a word starts no anchor, and neither does a name with a capital.
    EXPECT_FALSE(item_syntax::anchorSpan("a^b"));
    EXPECT_FALSE(item_syntax::anchorSpan("^Top"));
    EXPECT_TRUE(item_syntax::anchorSpan("^top [docs](https://example.com/x)"));
    // The quote sign, list sign, box, section signs and anchor all go, and the spaces around them
    // too.
    EXPECT_EQ(item_syntax::lineWords(QString::fromUtf8("> - [ ] Buy milk \xC2\xA7\xC2\xA7 ^m1")), QString("Buy milk"));
    EXPECT_EQ(item_syntax::jsTrim(QString::fromUtf8("\xE3\x80\x80 x\t\n")), QString("x"));
}

TEST(FrontMatter, LeadingPropertyBlock) {
    // The result is the number of lines in the block with both fences counted, and 0 when there is
    // none. A blank line before an entry spoils the block, while +++ may close one opened with
    // ---.
    EXPECT_EQ(front_matter::frontMatterEnd({"---", "title: x", "tags:", "  - a", "  - b", "---"}), 6);
    EXPECT_EQ(front_matter::frontMatterEnd({"---", "title: x", "tags:", "", "  - a", "---"}), 0);
    EXPECT_EQ(front_matter::frontMatterEnd({"---", "title: x", "+++"}), 3);
    EXPECT_EQ(front_matter::frontMatterEnd({"# heading", "---"}), 0);
    QStringList long40{"---"};
    // One fence, 39 keys and the closing fence make 41 lines, which is too long. Taking one key
    // out leaves 40, the longest block still accepted.
    for (int i = 0; i < 39; ++i)
        long40 << QStringLiteral("k%1: v").arg(i);
    long40 << "---";  // the 41st line
    EXPECT_EQ(front_matter::frontMatterEnd(long40), 0);
    long40.removeAt(1);
    EXPECT_EQ(front_matter::frontMatterEnd(long40), 40);
    EXPECT_TRUE(front_matter::blankIn("", 0));

    EXPECT_TRUE(front_matter::isLibraryProperty(" Pinned ", "anything"));
    EXPECT_FALSE(front_matter::isLibraryProperty("title", "x"));
    // For id the value decides, unlike pinned, whose value does not matter.
    EXPECT_TRUE(front_matter::isLibraryProperty("id", "2024-01-05"));
    EXPECT_FALSE(front_matter::isLibraryProperty("id", "abc-12"));
    EXPECT_TRUE(front_matter::isTicketKey(" ab-12 "));
    EXPECT_FALSE(front_matter::isTicketKey("AB-012"));
}

} // namespace
} // namespace stelvane::notes
