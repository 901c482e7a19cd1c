/*
 * Checks how stranger devices are read from the text under acct_strangers and written back, and
 * how the names under linked_hubs are read. Malformed entries are dropped one by one, while a text
 * that doesn't parse gives an empty result instead of an error.
 */
#include "quorvel_messaging/friends/strangers.h"
#include "quorvel_messaging/me/me_store.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using devices::Stranger;
using devices::StrangerDevices;

const QString kStrangerA = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kStrangerB = QStringLiteral("fedcba9876543210fedcba9876543210");

TEST(StrangerDevicesRecord, ReadsOnlyWellFormedEntries) {
    MemoryMeStore store;
    // Two of the five entries stay. A key in upper case, a first time of 0 and a fractional first
    // time each cost the whole entry, while a bad value in the other fields costs only that field.
    store.set(QStringLiteral("acct_strangers"),
              QStringLiteral(R"({"%1":{"f":5},"0123456789ABCDEF0123456789ABCDEF":{"f":9},)"
                             R"("%2":{"f":0},"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa":{"f":2.5},)"
                             R"("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb":{"f":7,"l":0,"m0":"3","m":4,"w":1.5,"y":true}})")
                  .arg(kStrangerA, kStrangerB));
    StrangerDevices devices(store);
    ASSERT_EQ(devices.all().size(), 2);
    const Stranger a = devices.all().value(kStrangerA);
    EXPECT_EQ(a.first, 5);
    EXPECT_EQ(a.last, 5); // no "l": the first time
    const Stranger b = devices.all().value(QString(32, QLatin1Char('b')));
    // An "l" of 0 counts as missing, so the last time falls back to the first, 7.
    EXPECT_EQ(b.last, 7);
    EXPECT_EQ(b.m0, 0); // text is no number
    EXPECT_EQ(b.m, 4);
    // 1.5 is no whole number and reads as 0, that is, not warned.
    EXPECT_EQ(b.warnedAt, 0);
    EXPECT_FALSE(b.isMine); // only 1 sets it
}

TEST(StrangerDevicesRecord, WritesItsKeysInOrderAndReadsBack) {
    Stranger s;
    s.key = kStrangerA;
    s.first = 10;
    s.last = 20;
    s.m0 = 1;
    s.m = 2;
    // "w" and "y" are left out while they are 0 and false.
    EXPECT_EQ(stelvane::dumpJson(s.toJson()), R"({"f":10,"l":20,"m0":1,"m":2})");
    s.warnedAt = 30;
    s.isMine = true;
    EXPECT_EQ(stelvane::dumpJson(s.toJson()), R"({"f":10,"l":20,"m0":1,"m":2,"w":30,"y":1})");
    const auto back = Stranger::fromJson(kStrangerA, s.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->warnedAt, 30);
    EXPECT_TRUE(back->isMine);
}

TEST(StrangerDevicesRecord, BadStoresGiveNothingAndWarnedGoFirstHeardFirst) {
    MemoryMeStore empty;
    EXPECT_TRUE(StrangerDevices(empty).all().isEmpty());
    EXPECT_TRUE(StrangerDevices(empty).linkedNames().isEmpty());
    MemoryMeStore bad;
    bad.set(QStringLiteral("acct_strangers"), QStringLiteral("not json"));
    // Valid JSON, but a list where an object is needed, so it gives no names.
    bad.set(QStringLiteral("linked_hubs"), QStringLiteral(R"(["relay.one"])"));
    EXPECT_TRUE(StrangerDevices(bad).all().isEmpty());
    EXPECT_TRUE(StrangerDevices(bad).linkedNames().isEmpty());

    MemoryMeStore store;
    store.set(QStringLiteral("acct_strangers"),
              QStringLiteral(R"({"%1":{"f":9,"w":1},"%2":{"f":3,"w":1}})").arg(kStrangerA, kStrangerB));
    // The names are the object's keys; a value of 1 does as well as {}.
    store.set(QStringLiteral("linked_hubs"), QStringLiteral(R"({"relay.one":{},"relay.two":1})"));
    StrangerDevices devices(store);
    const QList<Stranger> warned = devices.warned();
    ASSERT_EQ(warned.size(), 2);
    // First heard at 3, this one comes before the one heard at 9, although its key sorts later.
    EXPECT_EQ(warned[0].key, kStrangerB);
    EXPECT_EQ(devices.linkedNames(), (QSet<QString>{"relay.one", "relay.two"}));
}

} // namespace
} // namespace quorvel
