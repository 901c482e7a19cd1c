/*
 * Checks two rules for marketplace text, both measured in UTF-16 units as QString counts them: the
 * sentence shown when a text is refused, and the shortening of a text that is too long. The first
 * test runs a table through MarketText::problem, the second calls MarketText::cut on both sides of
 * its limit. The two tests share nothing but the constants.
 */
#include "quorvel_messaging/market/market_text.h"

#include <gtest/gtest.h>

namespace quorvel::market {
namespace {

const QString kEmoji = QStringLiteral("😀"); // two UTF-16 units
const char *kTooMuch = "Emoji made of several (like 👩💻), tabs and invisible characters can't be sent: take them out.";

TEST(MarketText, TheWordsProblemCountsUnitsThenRefusedCharacters)
{
    // 999 letters and the two-unit emoji make 1001 units, one over, though a reader sees 1000
    // characters. A newline passes, while a tab, a zero-width joiner, a direction override and
    // half a surrogate pair are refused.
    const struct {
        QString text;
        int most;
        const char *problem; // empty: none
    } cases[] = {
        {QString(1000, u'a'), 1000, ""},
        {QString(1001, u'a'), 1000, "That's 1001 characters, and at most 1000 go: an emoji counts as two or more."},
        {QString(999, u'a') + kEmoji, 1000, "That's 1001 characters, and at most 1000 go: an emoji counts as two or more."},
        {QStringLiteral("two\nlines"), 1000, ""},
        {QStringLiteral("a\ttab"), 1000, kTooMuch},
        {QStringLiteral("zero\u200Dwidth"), 1000, kTooMuch},
        {QStringLiteral("right\u202Eleft"), 1000, kTooMuch},
        {QStringLiteral("lone ") + QChar(0xD83D), 1000, kTooMuch},
        {QStringLiteral(" padded"), 1000, kTooMuch},
        {QStringLiteral("ok ") + kEmoji, 1000, ""},
    };
    for (const auto &c : cases) {
        const auto problem = MarketText::problem(c.text, c.most);
        // No problem means no value at all, not an empty sentence.
        if (!*c.problem)
            EXPECT_FALSE(problem) << c.text.toStdString();
        else
            EXPECT_EQ(problem.value_or(QString()).toStdString(), c.problem) << c.text.toStdString();
    }
}

TEST(MarketText, ACutNeverSplitsAPairAndTrimsOnlyWhenItCuts)
{
    EXPECT_EQ(MarketText::cut(QStringLiteral("short  "), 500), QStringLiteral("short  "));
    // The 500th and 501st units are one emoji: 499 stay.
    const QString pair = QString(499, u'a') + kEmoji + QStringLiteral("tail");
    EXPECT_EQ(MarketText::cut(pair, 500), QString(499, u'a'));
    // These are 501 units. The first 500 end in both spaces, which are trimmed, so 498 letters
    // stay.
    EXPECT_EQ(MarketText::cut(QString(498, u'a') + QStringLiteral("  b"), 500), QString(498, u'a'));
    const QString note = QString(2500, u'n');
    EXPECT_EQ(MarketText::cut(note, 2000).size(), 2000);
    EXPECT_EQ(MarketText::cut(note, 500).size(), 500);
}

} // namespace
} // namespace quorvel::market
