/*
 * Checks how HostLimits is read from JSON, written back and split into shares of the disk. base
 * gives a valid object, and with and without change one member of a copy, so a refusal can be put
 * down to that member. Required numbers are strict, loose members fall back to a default, and
 * shareBytes divides the disk by weight so that the parts add up to it, unless no key has any
 * weight.
 */
#include "quorvel_relay/accounts/host_limits.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvel::relay {
namespace {

using stelvane::Json;

// disk and resetDay sit on their lower bounds here, and zero is accepted for up, down and month.
Json base()
{
    return Json{{"v", 1}, {"disk", 1000000000}, {"up", 0}, {"down", 0}, {"month", 0}, {"resetDay", 1}};
}

Json with(const char *key, Json value)
{
    Json j = base();
    j[key] = std::move(value);
    return j;
}

Json without(const char *key)
{
    Json j = base();
    j.erase(key);
    return j;
}

TEST(HostLimitsTest, ValidationOfTheNumbers)
{
    // Fractions are cut before the range check: 28.9 becomes 28 and passes, while 999999999.9
    // becomes 999999999 and falls one short. Rounding would give 29 and 1000000000 and turn both
    // results around.
    struct Case {
        const char *name;
        Json value;
        bool good;
    } cases[] = {
        {"least disk", base(), true},
        {"disk one short", with("disk", 999999999), false},
        {"disk truncated below", with("disk", 999999999.9), false},
        {"reset day 0", with("resetDay", 0), false},
        {"reset day 29", with("resetDay", 29), false},
        {"reset day 28.9", with("resetDay", 28.9), true},
        {"no v", without("v"), false},
        {"v 2", with("v", 2), false},
        {"up as text", with("up", "5"), false},
        {"up absent", without("up"), false},
        {"down negative", with("down", -1), false},
        {"month infinite", with("month", std::numeric_limits<double>::infinity()), false},
        {"not an object", Json::array(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HostLimits::fromJson(c.value).has_value(), c.good) << c.name;
    EXPECT_EQ(HostLimits::fromJson(with("resetDay", 28.9))->resetDay, 28);
}

TEST(HostLimitsTest, LooseMembersAndShares)
{
    Json j = base();
    // A text is not taken for a boolean and a number is not taken for a drive, but neither makes
    // the whole object invalid.
    j["public"] = "true";
    j["drive"] = 7;
    j["wifiOnly"] = true;
    // A negative or text weight drops its own entry, and 1.5 is cut to 1, which leaves a with 2
    // and d with 1.
    j["shares"] = Json{{"a", 2}, {"b", -1}, {"c", "3"}, {"d", 1.5}};
    const auto l = HostLimits::fromJson(j);
    ASSERT_TRUE(l);
    EXPECT_FALSE(l->isPublic);
    EXPECT_EQ(l->drive, QString());
    EXPECT_TRUE(l->wifiOnly);
    EXPECT_EQ(l->shares, (QMap<QString, qint64>{{"a", 2}, {"d", 1}}));

    // Round trip, and equality whatever order the shares came in.
    EXPECT_EQ(HostLimits::fromJson(l->toJson()), *l);
    Json other = j;
    other["shares"] = Json{{"d", 1}, {"a", 2}};
    const auto l2 = HostLimits::fromJson(other);
    EXPECT_EQ(*l2, *l);
    EXPECT_EQ(qHash(*l2), qHash(*l));
    // Compared byte for byte, so the order of the members and the writing of defaults are part of
    // what encode promises.
    EXPECT_EQ(l->encode(), QByteArray(R"({"v":1,"disk":1000000000,"up":0,"down":0,"month":0,"resetDay":1,)"
                                      R"("wifiOnly":true,"drive":"","directWhenDown":false,"public":false,)"
                                      R"("shares":{"a":2,"d":1}})"));
}

TEST(HostLimitsTest, ShareBytesAddUpToTheDisk)
{
    using Parts = std::vector<std::pair<QString, qint64>>;
    // Each part is rounded down and the bytes left over go to the first key whose weight is not 0.
    // With 1000000007 bytes and weights 3, 3 and 1 the parts are 428571431, 428571431 and
    // 142857143, which is 2 short, and A gets both.
    struct Case {
        const char *name;
        qint64 disk;
        QMap<QString, qint64> weights;
        QStringList keys;
        Parts parts;
    } cases[] = {
        {"absent weighs one", 1000000000, {{"B", 2}, {"C", 0}}, {"A", "B", "C"},
         {{"A", 333333334}, {"B", 666666666}, {"C", 0}}},
        {"uneven remainder", 1000000007, {{"A", 3}, {"B", 3}, {"C", 1}}, {"A", "B", "C"},
         {{"A", 428571433}, {"B", 428571431}, {"C", 142857143}}},
        {"all weight 0", 1000000000, {{"A", 0}, {"B", 0}}, {"A", "B"}, {{"A", 0}, {"B", 0}}},
        {"remainder skips weight 0", 1000000001, {{"A", 0}, {"B", 5}, {"C", 5}}, {"A", "B", "C"},
         {{"A", 0}, {"B", 500000001}, {"C", 500000000}}},
        {"no keys", 1000000000, {}, {}, {}},
    };
    for (const Case &c : cases) {
        HostLimits l;
        l.disk = c.disk;
        l.shares = c.weights;
        EXPECT_EQ(l.shareBytes(c.keys), c.parts) << c.name;
    }
}

TEST(HostLimitsTest, ShareArithmeticDoesNotOverflowWithHugeWeights)
{
    HostLimits l;
    l.disk = std::numeric_limits<qint64>::max();
    Json j = base();
    j["disk"] = l.disk;
    // The disk times the weight of a is about 8.3e37, far past 64 bits but still within a signed
    // 128-bit number.
    j["shares"] = Json{{"a", 9.0e18}, {"b", 3.0e15}, {"c", 7}};
    const auto read = HostLimits::fromJson(j);
    ASSERT_TRUE(read);
    const auto parts = read->shareBytes({"a", "b", "c"});
    // Summed in 128 bits, because the disk is the largest qint64 and a single byte too many would
    // overflow the sum instead of showing as a mismatch.
    __int128 sum = 0;
    for (const auto &[k, p] : parts) {
        EXPECT_GE(p, 0) << k.toStdString();
        sum += p;
    }
    EXPECT_EQ(sum, __int128(read->disk));
    EXPECT_GT(parts[0].second, parts[1].second);
    EXPECT_GT(parts[1].second, parts[2].second);
}

} // namespace
} // namespace quorvel::relay
