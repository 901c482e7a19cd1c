/*
 * Checks the small text helpers for links and emoji: shortening a URL for display, deciding
 * whether a link may be opened, and finding emoji shortcodes with their widget's equality and font
 * size. The functions work on plain strings, and each test feeds them a table or a few literals.
 */
#include "stelvane_notes/src/core/emoji.h"
#include "stelvane_notes/src/core/open_link.h"
#include "stelvane_notes/src/core/short_url.h"

#include <gtest/gtest.h>

namespace stelvane::notes {
namespace {

TEST(LinkHelpers, ShortUrls) {
    struct Case {
        QString link, want;
    };
    const Case cases[] = {
        {"HTTPS://WWW.Example.com/", "Example.com"},
        {"  https://example.com/docs/a  ", "example.com/docs/a"},
        {"https://example.com/abcdefghijkl", QString("example.com/abc") + QChar(0x2026) + "jkl"},
        {"example.com?query=1", "example.com/?query=1"},
        {"example.com#top", "example.com/#top"},
        {"https://example.com///x///", "example.com/x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(short_url::shortUrl(c.link), c.want) << c.link.toStdString();
    // Emoji at both ends of a long path stay whole.
    const QString path = QString::fromUtf8("\xF0\x9F\x98\x80" "bcdefghijk" "\xF0\x9F\x98\x80");
    const QString s = short_url::shortUrl("https://example.com/" + path);
    // The ends are counted in whole characters, three on each side. An emoji takes two UTF-16
    // units, so the left part is 4 units long and the right one is "jk" plus 2 units.
    EXPECT_EQ(s, "example.com/" + path.left(4) + QChar(0x2026) + "jk" + path.right(2));
}

TEST(LinkHelpers, WhichLinksOpen) {
    struct Case {
        QString link;
        bool open;
    };
    const Case cases[] = {
        {"https://example.com/a", true}, {"http://example.com", true}, {"mailto:", false},
        {"mailto:someone@example.com", true}, {"https://", false}, {"https://exa mple.com", false},
        {"ftp://example.com/file", false}, {"example.com", false}, {"tel:+123", true}, {"geo:1,2", true},
        {"", false}, {"https://example.com/\x7f", false}, {"HTTPS://example.com", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(open_link::canOpenLink(c.link), c.open) << c.link.toStdString();
}

TEST(EmojiShortcodes, FindsKnownNames) {
    auto hits = emoji::shortcodesIn("say :smile: now");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].from, 4);
    // The end lies past the closing colon: 4 plus the seven characters of ":smile:".
    EXPECT_EQ(hits[0].to, 11);
    EXPECT_EQ(hits[0].emoji, QString::fromUtf8("\xF0\x9F\x98\x84"));
    EXPECT_EQ(emoji::shortcodesIn(":SMILE:").at(0).emoji, hits[0].emoji);
    EXPECT_TRUE(emoji::shortcodesIn(":nosuchname:").empty());
    EXPECT_TRUE(emoji::shortcodesIn(":" + QString(33, 'a') + ":").empty());
    // The first name takes the colon at 2 as its end, and the remaining "y:" gives no second hit.
    hits = emoji::shortcodesIn(":x:y:");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].to, 3);
    EXPECT_EQ(emoji::emojiFor("+1"), emoji::emojiFor("thumbsup"));
    EXPECT_EQ(emoji::emojiFor("heart"), QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F"));
    EXPECT_TRUE(EmojiWidget("a").eq(EmojiWidget("a")));
    EXPECT_FALSE(EmojiWidget("a").eq(EmojiWidget("b")));
    const double look = 20, fallback = 12;
    // The size is 1.05 times the look's size, or the fallback's without one, or 16 without either:
    // 21, 12.6 and 16.8.
    EXPECT_DOUBLE_EQ(EmojiWidget::fontSize(&look, &fallback), 21.0);
    EXPECT_DOUBLE_EQ(EmojiWidget::fontSize(nullptr, &fallback), 12.6);
    EXPECT_DOUBLE_EQ(EmojiWidget::fontSize(nullptr, nullptr), 16.8);
}

} // namespace
} // namespace stelvane::notes
