/*
 * Checks the text helpers that find cluster breaks, read code points and convert between offsets
 * and columns. Offsets count UTF-16 units, so a character beyond U+FFFF takes two of them, and the
 * expected breaks follow from that.
 */
#include "stelvane_notes/src/editor/state/char.h"

#include <gtest/gtest.h>

namespace stelvane::notes {
namespace {

QString fromUcs4(std::u32string_view s) { return QString::fromUcs4(s.data(), qsizetype(s.size())); }

TEST(CharHelpers, ClusterBreaks) {
    struct Case {
        QString text;
        std::vector<int> breaks;  // forward from 0, extending included
    };
    // Each break is the end of a cluster. The joined emoji is 2 + 1 + 2 = 5 units, and a flag is
    // two letters of 2 units each.
    const Case cases[] = {
        {QString("e\u0301x"), {2, 3}},
        {fromUcs4(U"\U0001F1E9\U0001F1EA"), {4}},                          // one flag
        {fromUcs4(U"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"), {4, 8}},   // two flags
        {fromUcs4(U"\U0001F469\u200D\U0001F4BB!"), {5, 6}},                // joined emoji
        {fromUcs4(U"\U0001F44B\U0001F3FD"), {4}},                          // skin tone
        {fromUcs4(U"a\u200Cb"), {2, 3}},                                   // the non-joiner extends
        {fromUcs4(U"a\U000E0020"), {1, 3}},                                // a tag does not
        {fromUcs4(U"a\U0001F600"), {1, 3}},
    };
    for (const Case &c : cases) {
        std::vector<int> got;
        for (int p = 0; p < c.text.size();) {
            p = chars::findClusterBreak(c.text, p);
            got.push_back(p);
        }
        EXPECT_EQ(got, c.breaks) << c.text.toStdString();
        // Walking back visits the same breaks.
        std::vector<int> back;
        for (int p = int(c.text.size()); p > 0;) {
            p = chars::findClusterBreak(c.text, p, false);
            back.insert(back.begin(), p);
        }
        // Walking back yields cluster starts, so 0 is dropped and the text's length added to match
        // the forward list: for the first case {0, 2} becomes {2, 3}.
        back.erase(back.begin());
        back.push_back(int(c.text.size()));
        EXPECT_EQ(back, c.breaks) << c.text.toStdString();
    }
    EXPECT_EQ(chars::findClusterBreak(QString("e\u0301"), 2, false), 0);
    EXPECT_EQ(chars::findClusterBreak(QString("e\u0301"), 0, true, false), 1);  // marks excluded
    // Leaving out extending characters does not split a joined emoji, because the joiner U+200D is
    // not counted as extending.
    EXPECT_EQ(chars::findClusterBreak(fromUcs4(U"\U0001F469\u200D\U0001F4BB"), 0, true, false), 5);
    EXPECT_EQ(chars::prevClusterBreak(QString("ab"), 1, true), 0);
    EXPECT_EQ(chars::prevClusterBreak(QString("ab"), 0, true), 0);

    const QString pair = fromUcs4(U"\U0001F600z");
    EXPECT_EQ(chars::nextClusterBreak(pair, 1, true), 2);  // from the low surrogate
    const QString lone = QString("a") + QChar(0xD83D);
    // A high surrogate with no partner stands as a cluster of one unit, and codePointAt returns it
    // unchanged.
    EXPECT_EQ(chars::nextClusterBreak(lone, 1, true), 2);
    EXPECT_EQ(chars::codePointAt(lone, 1), char32_t(0xD83D));
    EXPECT_EQ(chars::codePointAt(pair, 0), char32_t(0x1F600));
}

TEST(CharHelpers, ExtendingTableAndColumns) {
    for (char32_t c : {0x300, 0x483, 0x591, 0x903, 0x200C, 0x20E3, 0x3099, 0xFE00, 0xFF9E, 0x1E944, 0x1F3FB, 0x1F3FF})
        EXPECT_TRUE(chars::isExtendingChar(c)) << std::hex << unsigned(c);
    for (char32_t c : {0x41, 0x2FF, 0x370, 0x200D, 0x1F1E6, 0x1F400, 0xE0020, 0xE0100})
        EXPECT_FALSE(chars::isExtendingChar(c)) << std::hex << unsigned(c);

    const QString tabbed("\tx");
    // The tab fills columns 0 to 3, so a column inside it gives the offset after it, 1. Columns
    // past the text give its end, 2.
    const int want[] = {0, 1, 1, 1, 1, 2, 2, 2};
    for (int col = 0; col < 8; ++col)
        EXPECT_EQ(chars::findColumn(tabbed, col, 4), want[col]) << col;
    EXPECT_EQ(chars::countColumn(tabbed, 4), 5);
    EXPECT_EQ(chars::countColumn(tabbed, 4, 1), 4);
    // The letter and its mark take one column, the tab runs on to 4, and "z" makes 5.
    EXPECT_EQ(chars::countColumn(QString("e\u0301\tz"), 4), 5);
}

} // namespace
} // namespace stelvane::notes
