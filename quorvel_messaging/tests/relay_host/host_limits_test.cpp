// The hosted relay's limits: the JSON reader's rules, budgets and shares.

#include "quorvel_messaging/relay_host/host_limits.h"
#include "stelvane_base/json.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace quorvel::relay_host {
namespace {

using stelvane::Json;

// The base object passes the reader as it stands, so a case's verdict comes only from the keys it
// changes. A key the base lacks, such as "wifiOnly", is added rather than replaced.
Json limitsJson(Json changes)
{
    Json j{{"v", 1}, {"disk", 1000000000}, {"up", 0}, {"down", 0}, {"month", 0}, {"resetDay", 1}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        j[it.key()] = it.value();
    return j;
}

// Fills the fields directly, without the JSON reader, so the reader's least disk size of
// 1000000000 plays no part here.
HostLimits limitsOf(qint64 disk, QMap<QString, qint64> shares = {})
{
    HostLimits::Fields f;
    f.disk = disk;
    f.resetDay = 1;
    f.shares = std::move(shares);
    return HostLimits(f);
}

TEST(HostLimitsRead, FieldRules)
{
    struct Case {
        const char *what;
        Json changes;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"disk just under the least", {{"disk", 999999999}}, false},
        {"disk at the least", {{"disk", 1000000000}}, true},
        {"reset day 0", {{"resetDay", 0}}, false},
        {"reset day 29", {{"resetDay", 29}}, false},
        {"reset day 28", {{"resetDay", 28}}, true},
        {"negative up", {{"up", -1}}, false},
        {"up as text", {{"up", "5"}}, false},
        {"wrong version", {{"v", 2}}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HostLimits::fromJson(limitsJson(c.changes)).has_value(), c.accepted) << c.what;

    // Wrong types are not all treated alike. Text in "up" refuses the whole object above, while a
    // number in "wifiOnly" or "drive" falls back to false or an empty string. Fractions are cut,
    // not rounded: 12.9 becomes 12.
    const auto read = HostLimits::fromJson(limitsJson({{"disk", 2.5e9}, {"resetDay", 12.9}, {"wifiOnly", 1},
                                                       {"public", true}, {"drive", 7}}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->disk(), 2500000000LL);
    EXPECT_EQ(read->resetDay(), 12);
    EXPECT_FALSE(read->wifiOnly()); // only exactly true
    EXPECT_TRUE(read->isPublic());
    EXPECT_EQ(read->drive(), QString());
    EXPECT_FALSE(HostLimits::decode(QString()));
    EXPECT_FALSE(HostLimits::decode(QStringLiteral("{not json")));
}

TEST(HostLimitsRead, SharesKeepOnlyCountsAtLeastZero)
{
    // A bad share is dropped on its own and the rest are kept, so of these three only "a" remains.
    const auto shares = HostLimits::sharesOf(Json{{"a", 2}, {"b", -1}, {"c", "x"}});
    EXPECT_EQ(shares, (QMap<QString, qint64>{{QStringLiteral("a"), 2}}));
    EXPECT_TRUE(HostLimits::sharesOf(Json::array()).isEmpty());
}

TEST(HostLimitsForm, JsonTextKeyOrderAndEquality)
{
    // The shares go in as b, a and come out as a, b because QMap sorts its keys. The text is
    // compared character for character, so the order of the outer keys counts too.
    const auto l = limitsOf(1000000000, {{QStringLiteral("b"), 2}, {QStringLiteral("a"), 0}});
    EXPECT_EQ(l.encode(), QStringLiteral(R"({"v":1,"disk":1000000000,"up":0,"down":0,"month":0,"resetDay":1,)"
                                         R"("wifiOnly":false,"drive":"","directWhenDown":false,"public":false,)"
                                         R"("shares":{"a":0,"b":2}})"));
    EXPECT_EQ(HostLimits::decode(l.encode()), l);
    // Values that compare equal must hash equal, or a QHash or QSet would lose them.
    EXPECT_EQ(qHash(l), qHash(*HostLimits::decode(l.encode())));
    // "public" only changes through its own switch.
    const auto pub = l.withPublic(true);
    EXPECT_TRUE(pub.copyWith({.disk = 2000000000}).isPublic());
    EXPECT_FALSE(l.copyWith({.up = 5}).isPublic());
    EXPECT_EQ(l.copyWith({.up = 5}).up(), 5);
}

TEST(HostLimitsBudgets, CapsAndFilesBytes)
{
    const auto big = limitsOf(1000000000000LL);
    // The 20 GB case below shows the plain shares: a tenth held, a fifth kept. For 1000 GB those
    // would be 100 and 200 GB, so the caps of 50 and 100 GB apply, and files get the remaining 850
    // GB.
    EXPECT_EQ(big.heldBudget(), 50000000000LL);
    EXPECT_EQ(big.keptBudget(), 100000000000LL);
    EXPECT_EQ(big.filesBytes(), 850000000000LL);
    const auto mid = limitsOf(20000000000LL);
    EXPECT_EQ(mid.heldBudget(), 2000000000LL);
    EXPECT_EQ(mid.keptBudget(), 4000000000LL);
}

TEST(HostLimitsBudgets, ShareBytesAddUpToDisk)
{
    HostLimits::Fields f;
    f.disk = 10;
    const HostLimits ten(f);
    const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Ten over three equal shares is 3 each with 1 left over. The first key takes the spare byte,
    // giving 4 + 3 + 3, so nothing of the disk is lost to rounding.
    EXPECT_EQ(ten.shareBytes(abc),
              (QMap<QString, qint64>{{QStringLiteral("a"), 4}, {QStringLiteral("b"), 3}, {QStringLiteral("c"), 3}}));
    // With each weight at 0 there is no total to divide by, and each key gets 0 instead of an
    // equal part.
    f.shares = {{QStringLiteral("a"), 0}, {QStringLiteral("b"), 0}, {QStringLiteral("c"), 0}};
    EXPECT_EQ(HostLimits(f).shareBytes(abc),
              (QMap<QString, qint64>{{QStringLiteral("a"), 0}, {QStringLiteral("b"), 0}, {QStringLiteral("c"), 0}}));
    EXPECT_TRUE(ten.shareBytes({}).isEmpty());
}

TEST(HostLimitsFile, WriteReadAndMissing)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("relay/nested"));
    EXPECT_FALSE(readRelayLimits(folder));
    const auto l = limitsOf(3000000000LL);
    // Neither "relay" nor "nested" exists yet, so the write has to create the folders itself.
    writeRelayLimits(folder, l);
    EXPECT_EQ(readRelayLimits(folder), l);
    EXPECT_FALSE(QFile::exists(relayLimitsFile(folder) + QStringLiteral(".tmp")));
    // "[]" is valid JSON but not an object, and it reads as no limits, just like a missing file.
    QFile f(relayLimitsFile(folder));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[]");
    f.close();
    EXPECT_FALSE(readRelayLimits(folder));
}

TEST(HostUsageReset, NextMonthOnTheResetDay)
{
    // December has to carry into the next year. Day 28 is the highest the reader accepts, and each
    // month has one.
    EXPECT_EQ(HostUsage::nextReset(QStringLiteral("2025-12"), 5), QDate(2026, 1, 5));
    EXPECT_EQ(HostUsage::nextReset(QStringLiteral("2025-03"), 28), QDate(2025, 4, 28));
}

} // namespace
} // namespace quorvel::relay_host
