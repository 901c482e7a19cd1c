#include "quorvel_messaging/friends/friend_devices.h"
#include "quorvel_messaging/me/me_store.h"
#include "stelvane_base/clock.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

constexpr qint64 kHour = 3'600'000;
const QString kPal(32, QLatin1Char('p'));

QString dev(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

class FriendDevicesTest : public ::testing::Test {
protected:
    stelvane::FakeClock clock{1'700'000'000'000LL};
    MemoryMeStore store;
    FriendDevices devices{&store};
};

TEST_F(FriendDevicesTest, ANewDeviceIsNotedOnlyAfterTheFirstDay) {
    EXPECT_FALSE(devices.heard(kPal, dev(1), std::nullopt, false));
    clock.advance(23 * kHour);
    EXPECT_FALSE(devices.heard(kPal, dev(2), std::nullopt, false));
    clock.advance(1 * kHour);
    const auto note = devices.heard(kPal, dev(3), std::nullopt, false);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->count, 1);
    // A second new device 20 hours later grows the same note; 25 hours, a new one.
    clock.advance(20 * kHour);
    EXPECT_EQ(devices.heard(kPal, dev(4), std::nullopt, false)->count, 2);
    clock.advance(25 * kHour);
    EXPECT_EQ(devices.heard(kPal, dev(5), std::nullopt, false)->count, 1);
    EXPECT_EQ(devices.notesFor(kPal).size(), 2);
}

TEST_F(FriendDevicesTest, AReplacingDeviceIsHeldUntilTheOldOneSpeaks) {
    devices.heard(kPal, dev(1), std::nullopt, false);
    clock.advance(48 * kHour);
    const qint64 heldAt = clock.nowMs();
    EXPECT_FALSE(devices.heard(kPal, dev(2), dev(1), false)); // held
    clock.advance(kHour);
    const auto note = devices.heard(kPal, dev(1), std::nullopt, false);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->time, heldAt);

    // Held, then 7 days of silence from the old one: dropped without a note.
    clock.advance(48 * kHour);
    EXPECT_FALSE(devices.heard(kPal, dev(3), dev(2), false));
    clock.advance(7 * 24 * kHour);
    EXPECT_FALSE(devices.heard(kPal, dev(2), std::nullopt, false));
    EXPECT_EQ(devices.notesFor(kPal).size(), 1);

    // Naming an unknown device without an unnamed old form is noted at once.
    EXPECT_TRUE(devices.heard(kPal, dev(9), dev(42), false));
}

TEST_F(FriendDevicesTest, AnUnnamedOldFormReleasesTheDevicesHeldForIt) {
    devices.heard(kPal, dev(1), std::nullopt, false);
    clock.advance(48 * kHour);
    EXPECT_FALSE(devices.heard(kPal, dev(2), std::nullopt, true));
    clock.advance(kHour);
    const auto note = devices.sawUnnamedOld(kPal);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->count, 1);
    EXPECT_FALSE(devices.sawUnnamedOld(QString(32, QLatin1Char('q'))));
}

TEST_F(FriendDevicesTest, LimitsAndTheStoredFormHold) {
    devices.heard(kPal, dev(0), std::nullopt, false);
    clock.advance(2 * 24 * kHour);
    for (int i = 1; i <= 11; ++i) {
        devices.heard(kPal, dev(i), std::nullopt, false);
        clock.advance(2 * 24 * kHour);
    }
    ASSERT_EQ(devices.notesFor(kPal).size(), 10); // the eleventh pushed out the oldest
    for (int i = 12; i <= 24; ++i)
        devices.heard(kPal, dev(i), std::nullopt, false);
    // 25 devices heard: dev(0), heard first, is gone and counts as new again.
    FriendDevices again(&store);
    EXPECT_EQ(again.notesFor(kPal).size(), 10);
    clock.advance(2 * 24 * kHour);
    EXPECT_TRUE(again.heard(kPal, dev(0), std::nullopt, false));
    EXPECT_FALSE(again.heard(kPal, dev(24), std::nullopt, false)); // still known

    // Upper-case device ids in the stored form are dropped on reading.
    store.set(QStringLiteral("friend_devices"),
              QStringLiteral(R"({"%1":{"f":1,"d":{"%2":5,"%3":6}}})").arg(kPal, dev(1), dev(10).toUpper()));
    FriendDevices read(&store);
    clock.advance(2 * 24 * kHour);
    EXPECT_FALSE(read.heard(kPal, dev(1), std::nullopt, false)); // known
    EXPECT_TRUE(read.heard(kPal, dev(10), std::nullopt, false)); // not kept: new
}

} // namespace
} // namespace quorvel
