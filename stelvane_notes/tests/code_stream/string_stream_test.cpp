/*
 * Checks a cursor over one line of text: character reads, pattern and string matches, jumps and
 * column counts. A test builds a stream over a short line and calls it step by step, so a check
 * can depend on the position left by the calls before it. Calls that find nothing must leave pos
 * where it was, which is why pos is compared after failures too.
 */
#include "stelvane_notes/src/editor/code/stream/string_stream.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::stream {
namespace {

TEST(StringStream, CharacterReadsStopAtTheEnd) {
    StringStream s(QStringLiteral("ab"));
    EXPECT_TRUE(s.sol());
    EXPECT_EQ(s.next(), QChar(u'a'));
    EXPECT_FALSE(s.eat(u'x'));
    EXPECT_EQ(s.eat(u'b'), QChar(u'b'));
    EXPECT_TRUE(s.eol());
    EXPECT_FALSE(s.next());
    EXPECT_FALSE(s.peek());
    EXPECT_FALSE(s.eat(u'b'));
    EXPECT_FALSE(s.eatMatch(QRegularExpression(".")));
    EXPECT_FALSE(s.eatIf([](QChar) { return true; }));
    EXPECT_EQ(s.pos, 2);
}

TEST(StringStream, EatWhileAndSpace) {
    // Offsets: space 0, no-break space 1, tab 2, x 3, digits 4 and 5, y 6. The no-break space has
    // to count as blank for eatSpace to reach 3.
    StringStream s(QStringLiteral(" \u00a0\tx12y"));
    EXPECT_TRUE(s.eatSpace());
    EXPECT_EQ(s.pos, 3);
    EXPECT_FALSE(s.eatSpace());
    EXPECT_TRUE(s.eatWhile(QRegularExpression("[a-z]")));
    EXPECT_EQ(s.pos, 4);
    EXPECT_TRUE(s.eatWhileIf([](QChar c) { return c.isDigit(); }));
    EXPECT_EQ(s.pos, 6);
    EXPECT_FALSE(s.eatWhile(QRegularExpression("\\d")));
}

TEST(StringStream, MatchTakesOnlyAMatchAtThePosition) {
    StringStream s(QStringLiteral("foo bar"));
    // Matches only further on: nothing moves.
    EXPECT_FALSE(s.match(QRegularExpression("bar")).hasMatch());
    EXPECT_EQ(s.pos, 0);
    // Matches the empty text at the position: a match, no move.
    EXPECT_TRUE(s.match(QRegularExpression("x*")).hasMatch());
    EXPECT_EQ(s.pos, 0);
    // Passing false looks without consuming: the captures are filled in, but pos stays 0 and the
    // next match starts at the f again.
    const auto m = s.match(QRegularExpression("(f)(o+)"), false);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(2), "oo");
    EXPECT_EQ(s.pos, 0);
    EXPECT_TRUE(s.match(QRegularExpression("^fo+")).hasMatch());
    EXPECT_EQ(s.pos, 3);
    // "^" anchors at the position: the rest of the line is the subject.
    s.pos = 4;
    EXPECT_TRUE(s.match(QRegularExpression("^bar$")).hasMatch());
    EXPECT_EQ(s.pos, 7);
}

TEST(StringStream, MatchStringAndSkipTo) {
    StringStream s(QStringLiteral("abc"));
    EXPECT_FALSE(s.matchString(u"abcd"));
    EXPECT_FALSE(s.matchString(u"ABC"));
    EXPECT_EQ(s.pos, 0);
    EXPECT_TRUE(s.matchString(u"ab"));
    EXPECT_EQ(s.pos, 2);

    StringStream t(QStringLiteral("x = 'q' 'r'"));
    EXPECT_TRUE(t.skipTo(u"'"));
    EXPECT_EQ(t.pos, 4);
    // The quote at 4 is already at the position, so a second search finds it again instead of
    // going on to the one at 6.
    EXPECT_TRUE(t.skipTo(u"'"));
    EXPECT_EQ(t.pos, 4);
    EXPECT_FALSE(t.skipTo(u"z"));
    EXPECT_EQ(t.pos, 4);
    EXPECT_EQ(t.skipToEnd(), 11);
    EXPECT_EQ(t.backUp(3), 8);
    t.start = 4;
    // Text from start 4 up to pos 8, which is left out: quote, q, quote, blank.
    EXPECT_EQ(t.current(), "'q' ");
    t.start = 9; // a start after the position: nothing, not the rest of the line
    EXPECT_EQ(t.current(), "");
}

TEST(StringStream, ColumnsAndIndentation) {
    StringStream tabs(QStringLiteral("\t\tx"));
    tabs.start = 2;
    EXPECT_EQ(tabs.column(), 8);
    StringStream mixed(QStringLiteral("ab\tc"));
    mixed.start = 3;
    // a and b fill columns 0 and 1, and the tab then goes to the next multiple of 4, not 4 columns
    // on to 6.
    EXPECT_EQ(mixed.column(), 4);
    mixed.start = 4; // counted on from the cached column
    EXPECT_EQ(mixed.column(), 5);
    EXPECT_EQ(StringStream(QStringLiteral("  \t x")).indentation(), 5);
    EXPECT_EQ(StringStream(QStringLiteral(" \u00a0 ")).indentation(), 3);
    EXPECT_EQ(StringStream(QStringLiteral("x")).indentation(), 0);
}

} // namespace
} // namespace stelvane::notes::code::stream
