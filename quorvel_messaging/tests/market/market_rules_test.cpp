/*
 * Checks the small rules behind submitting and reviewing a plugin: proposing the next version,
 * comparing versions, and the line diff a reviewer reads. Input that isn't a version is handed
 * back unchanged or counts as no objection, and a diff that would need too many edits is given up.
 */
#include "quorvel_messaging/market/market_rules.h"

#include <gtest/gtest.h>

namespace quorvel::market {
namespace {

TEST(MarketRules, NextVersionAndOrder)
{
    // Three numbers are needed, so "1.2" and "x" come back unchanged. The last number may gain a
    // digit.
    const struct {
        const char *version;
        const char *next;
    } nexts[] = {{"1.2.3", "1.2.4"}, {"1.2", "1.2"}, {"1.2.99999", "1.2.100000"}, {"0.0.0", "0.0.1"}, {"x", "x"}};
    for (const auto &c : nexts)
        EXPECT_EQ(SubmitVersions::nextVersion(QString::fromLatin1(c.version)).toStdString(), c.next) << c.version;
    EXPECT_TRUE(SubmitVersions::notNewer(QStringLiteral("1.2.3"), QStringLiteral("1.2.3")));
    // The parts compare as numbers: 10 is above 9, although it sorts lower as text.
    EXPECT_FALSE(SubmitVersions::notNewer(QStringLiteral("1.10.0"), QStringLiteral("1.9.9")));
    EXPECT_TRUE(SubmitVersions::notNewer(QStringLiteral("1.9.9"), QStringLiteral("1.10.0")));
    EXPECT_FALSE(SubmitVersions::notNewer(QStringLiteral("one"), QStringLiteral("1.0.0")));
}

TEST(MarketRules, LineDiffMarksEachLine)
{
    const auto lines = [](const char *text) { return QString::fromLatin1(text).split(u','); };
    // Within a changed block the removals come before the additions. For a swapped pair the diff
    // keeps b and moves a.
    const struct {
        const char *before;
        const char *after;
        QStringList diff;
    } cases[] = {
        {"a,b,c", "a,x,c", {"  a", "- b", "+ x", "  c"}},
        {"a,b", "b,a", {"- a", "  b", "+ a"}},
        {"a,b,c,d,e,f", "a,b,X,Y,e,f", {"  a", "  b", "- c", "- d", "+ X", "+ Y", "  e", "  f"}},
        {"a,b", "a,b", {"  a", "  b"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReviewDiff::lineDiff(lines(c.before), lines(c.after)), c.diff) << c.before << " → " << c.after;

    // 2000 edits still give a diff; 2001 give none.
    QStringList many;
    // Against an empty list every line is one removal, so the number of lines equals the number of
    // edits.
    for (int i = 0; i < 2000; ++i)
        many << QStringLiteral("line %1").arg(i);
    const auto most = ReviewDiff::lineDiff(many, {});
    ASSERT_TRUE(most);
    EXPECT_EQ(most->size(), 2000);
    EXPECT_EQ(most->first(), u"- line 0");
    many << QStringLiteral("one more");
    EXPECT_FALSE(ReviewDiff::lineDiff(many, {}));
}

} // namespace
} // namespace quorvel::market
