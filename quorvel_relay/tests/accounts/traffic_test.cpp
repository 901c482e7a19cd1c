/*
 * Checks how Traffic counts and paces a relay's bytes. outWait counts bytes up and inWait bytes
 * down; both return how long the caller has to wait, worked out by a TokenBucket for each
 * direction. The same counts feed a monthly usage, which can reach a cap and is saved to a file,
 * and the series that tick() fills second by second. Shares of the disk and readings of the drive
 * are tested beside them. Time comes from a FakeClock, except in the bucket test, which brings its
 * own counter, and the last test, which runs on the real event loop.
 */
#include "quorvel_relay/accounts/traffic.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/file_faults.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quorvel::relay {
namespace {

using stelvane::Json;

// Works in local time, as the month keys do, so the expected months hold in whatever time zone the
// tests run. Noon as the default keeps clear of the edges of the day.
qint64 localMs(int y, int m, int d, int h = 12)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0)).toMSecsSinceEpoch();
}

// A rate of zero leaves that direction unlimited. With reset day 1 the usage month is the calendar
// month.
HostLimits limits(qint64 up = 0, qint64 down = 0, qint64 month = 0, int resetDay = 1)
{
    HostLimits l;
    l.up = up;
    l.down = down;
    l.month = month;
    l.resetDay = resetDay;
    return l;
}

std::optional<Json> fileJson(const QString &path)
{
    auto bytes = stelvane::durable::readAll(path);
    if (!bytes)
        return std::nullopt;
    return stelvane::parseJson(*bytes);
}

TEST(TrafficTest, MonthKeysFollowTheResetDay)
{
    struct Case {
        qint64 at;
        int resetDay;
        const char *key;
    } cases[] = {
        {localMs(2027, 3, 14), 15, "2027-02"}, {localMs(2027, 3, 15), 15, "2027-03"},
        {localMs(2027, 1, 5), 10, "2026-12"},  {localMs(2027, 1, 1, 0), 1, "2027-01"},
        {localMs(2027, 12, 31, 23), 1, "2027-12"},
    };
    // A month is named after the one in which it began. With reset day 15, 14 March still belongs
    // to 2027-02 and 15 March opens 2027-03; with reset day 10, 5 January falls back across the
    // year to 2026-12.
    for (const Case &c : cases)
        EXPECT_EQ(HostUsage::monthOf(c.at, c.resetDay), QString::fromLatin1(c.key)) << c.key;
}

TEST(TrafficTest, TokenBucketPacesAndKeepsDebt)
{
    // The bucket reads this variable through the lambda, in microseconds, so time stands still
    // until the test adds to it.
    qint64 us = 1000000;
    TokenBucket b([&] { return us; });
    b.setRate(1000);
    b.tokens = 16384;
    // Taking 20000 from 16384 leaves a debt of 3616, which 1000 bytes a second pay off in 3.616 s.
    // The bytes are granted at once and the caller is told how long to wait.
    EXPECT_EQ(b.reserve(20000), 3616000);
    EXPECT_DOUBLE_EQ(b.tokens, -3616);

    // Ceilings: a quarter of the rate, at least 16384.
    for (auto [rate, ceiling] : {std::pair<qint64, double>{100000, 25000}, {1000, 16384}}) {
        b.setRate(rate);
        // An hour is more than enough to fill either bucket. A quarter of 100000 is 25000; a
        // quarter of 1000 is only 250, so the floor of 16384 applies. reserve(0) refills without
        // taking anything.
        us += 3600LL * 1000000;
        EXPECT_EQ(b.reserve(0), 0);
        EXPECT_DOUBLE_EQ(b.tokens, ceiling) << rate;
    }

    b.setRate(0);
    EXPECT_EQ(b.reserve(1 << 30), 0);
    EXPECT_DOUBLE_EQ(b.tokens, 0); // unlimited: the ceiling is 0 and nothing is taken
    b.setRate(1000);
    // The balance is 0 after the unlimited spell, so 1000 bytes at 1000 a second cost a full
    // second.
    EXPECT_EQ(b.reserve(1000), 1000000); // starts from the balance held then
}

TEST(TrafficTest, CapThrottlesBothWaysAndIgnoresEmptyCounts)
{
    stelvane::FakeClock clock;
    Traffic t(std::nullopt, limits(0, 500, 1000), std::nullopt);
    // Zero and negative counts cost no wait, add nothing to the usage and do not mark it as
    // needing a save.
    EXPECT_EQ(t.inWait(0), 0);
    EXPECT_EQ(t.outWait(-5), 0);
    EXPECT_EQ(t.usage().up + t.usage().down, 0);
    EXPECT_FALSE(t.dirty());

    EXPECT_EQ(t.upBucket().rate(), 0);
    // The cap looks at both directions together: 999 up stays below 1000, and 1 down reaches it.
    // Reaching the cap is enough, it need not be passed.
    t.outWait(999);
    EXPECT_FALSE(t.capped());
    t.inWait(1);
    EXPECT_TRUE(t.capped());
    // The upward direction had no limit and now gets the capped rate, while the downward one stays
    // at its configured 500.
    EXPECT_EQ(t.upBucket().rate(), Traffic::kCappedRate);
    EXPECT_EQ(t.downBucket().rate(), 500);
    // Over the cap every byte waits its turn at the throttled rate.
    EXPECT_GT(t.outWait(100000), 0);
}

TEST(TrafficTest, TicksFillTheSeriesAndCountStallsAsZeros)
{
    stelvane::FakeClock clock;
    Traffic t(std::nullopt, limits(), std::nullopt);
    t.outWait(300);
    t.inWait(30);
    clock.advance(1000);
    t.tick();
    EXPECT_EQ(t.rate(), (Traffic::Pair{300, 30}));

    t.outWait(7);
    // The late tick covers 300 seconds but adds only 60 steps, enough to overwrite the whole
    // minute series. The 7 bytes land in the last step and the ones before it are zeros. Counting
    // all 300 would have given the hour series five points instead of one.
    clock.advance(300000); // a five-minute stall
    t.tick();
    auto seconds = t.series(TrafficSpan::minute);
    ASSERT_EQ(seconds.size(), 60u);
    EXPECT_EQ(seconds.back(), (Traffic::Pair{7, 0}));
    EXPECT_EQ(seconds[seconds.size() - 2], (Traffic::Pair{0, 0}));
    EXPECT_EQ(t.series(TrafficSpan::hour).size(), 1u); // 61 steps so far

    Traffic u(std::nullopt, limits(), std::nullopt);
    const std::pair<qint64, qint64> samples[] = {{1, 2}, {2, 2}, {4, 3}};
    for (auto [up, down] : samples) {
        u.outWait(up);
        u.inWait(down);
        clock.advance(1000);
        u.tick();
    }
    // The last tick alone would give 4 and 3, so the rate spans more than the latest second.
    EXPECT_EQ(u.rate(), (Traffic::Pair{2, 2}));
    // Each pass ticks before it advances, so the loop leaves the last tick at 58 s and the clock
    // at 59 s. The hour series is still empty because its first point needs 60 steps.
    for (int i = 3; i < 59; ++i, clock.advance(1000))
        u.tick();
    EXPECT_EQ(u.series(TrafficSpan::hour).size(), 0u);
    clock.advance(1000);
    u.tick();
    // A point holds the sum of its 60 seconds, not an average: 1 + 2 + 4 up and 2 + 2 + 3 down.
    EXPECT_EQ(u.series(TrafficSpan::hour), (std::vector<Traffic::Pair>{{7, 7}}));
    for (int i = 60; i < 900; ++i) {
        clock.advance(1000);
        u.tick();
    }
    // A point of the day series sums 900 seconds, and the ticks after the third carried no bytes.
    EXPECT_EQ(u.series(TrafficSpan::day), (std::vector<Traffic::Pair>{{7, 7}}));
}

TEST(TrafficTest, KeysSharesAndKeeping)
{
    stelvane::FakeClock clock;
    HostLimits l = limits();
    l.isPublic = true;
    const QString circle = roomHashOf(QStringLiteral("circle room"));
    l.shares = {{circle, 1}, {QStringLiteral("public"), 999999}};
    Traffic t(std::nullopt, l, std::nullopt);
    // The room "space" is listed under the circle by its hash, so what it keeps and moves is
    // charged to the circle's key rather than its own.
    t.circles({{circle, {roomHashOf(QStringLiteral("space"))}}});

    EXPECT_EQ(t.keyOf(QStringLiteral("space")), circle);
    EXPECT_EQ(t.keyOf(QStringLiteral("circle room")), circle);
    // While the relay is public, a room outside the circles falls under the common key "public";
    // otherwise it is keyed by its own hash.
    EXPECT_EQ(t.keyOf(QStringLiteral("elsewhere")), QStringLiteral("public"));
    l.isPublic = false;
    t.setLimits(l);
    EXPECT_EQ(t.keyOf(QStringLiteral("elsewhere")), roomHashOf(QStringLiteral("elsewhere")));
    l.isPublic = true;
    t.setLimits(l);

    // Shares are set in units of 1000 bytes and handed out in bytes.
    EXPECT_EQ(t.shares(), (std::vector<std::pair<QString, qint64>>{{circle, 1000}, {"public", 999999000}}));
    t.roomsKeep({{QStringLiteral("circle room"), 500}, {QStringLiteral("space"), 400},
                 {QStringLiteral("elsewhere"), 999999000}});
    // Both rooms of the circle count towards its key: 500 + 400. Another 100 just fills the share
    // of 1000. Another 200 passes it and takes the total from 999999900 over 1000000000, the sum
    // of the two shares.
    EXPECT_EQ(t.keptBy(circle), 900);
    EXPECT_TRUE(t.mayKeep(QStringLiteral("space"), 100));   // within its share
    EXPECT_FALSE(t.mayKeep(QStringLiteral("space"), 200));  // past its share and the disk is full
    // The new list replaces the old one whole, so what "elsewhere" kept no longer counts.
    t.roomsKeep({{QStringLiteral("circle room"), 900}});
    EXPECT_TRUE(t.mayKeep(QStringLiteral("space"), 200));   // past its share, the disk has room

    // Rooms, kinds and totals are separate tallies. The 1000 bytes of files come from kind()
    // alone, and the later outWait adds to no kind.
    t.room(QStringLiteral("space"), 10, 5);
    t.kind(TrafficKind::files, 1000);
    t.outWait(100);
    const auto kinds = t.kinds();
    EXPECT_EQ(kinds[size_t(TrafficKind::messages)], 0);
    EXPECT_EQ(kinds[size_t(TrafficKind::files)], 1000);
    EXPECT_EQ(t.usage().find(circle)->up, 10);
}

TEST(TrafficTest, UsageFileIsReadLeniently)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("usage.json"));
    // Lies in the month the files name; usage from an earlier month would not show whether a file
    // was taken.
    stelvane::FakeClock clock(localMs(2027, 3, 20));
    struct Case {
        const char *text;
        bool taken;
        qint64 down;
    } cases[] = {
        {R"({"month":"2027-03","up":4,"down":-5,"byRoom":{"k":{"up":1,"down":"x","disk":2},"j":3}})", true, 0},
        {R"({"month":"2027-03","up":4.7,"down":"x"})", true, 0},
        {R"([1,2])", false, 0},
        {R"({"month":3})", false, 0},
        {R"({"month":"2027-03","up":1,"down":2)", false, 0},
    };
    // In a file that is taken, a bad number costs only itself: negative or non-numeric counts
    // become 0 and 4.7 becomes 4. An array, a month that is not a string or text cut off before
    // its closing brace discards the whole file, and counting starts afresh in the current month.
    for (const Case &c : cases) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        Traffic t(std::nullopt, limits(), file);
        EXPECT_EQ(t.usage().up, c.taken ? 4 : 0) << c.text;
        EXPECT_EQ(t.usage().down, c.down) << c.text;
        EXPECT_EQ(t.usage().month, QStringLiteral("2027-03")) << c.text;
    }
    Traffic t(std::nullopt, limits(), file); // the last case: fresh
    EXPECT_EQ(t.usage().keyCount(), 0);
}

TEST(TrafficTest, UsageIsSavedWithinTenSecondsUnderTheLocalMonth)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("relay/usage.json"));
    // Starts at 23:59:39 local time on 31 March, 21 seconds before the month ends. The 9, 1 and 11
    // second steps below lead exactly to midnight.
    stelvane::FakeClock clock(localMs(2027, 3, 31, 23) + 3599000 - 20000);
    Traffic t(std::nullopt, limits(), file);
    t.start();
    t.outWait(100);
    t.room(QStringLiteral("r"), 100);
    clock.advance(9000);
    EXPECT_FALSE(QFile::exists(file));
    clock.advance(1000);
    auto saved = fileJson(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["month"], "2027-03");
    EXPECT_EQ((*saved)["up"], 100);
    EXPECT_EQ((*saved)["byRoom"][roomHashOf("r").toStdString()], (Json{{"up", 100}, {"down", 0}, {"disk", 0}}));

    // Past local midnight the month rolls and is written at once.
    clock.advance(11000);
    saved = fileJson(file);
    EXPECT_EQ((*saved)["month"], "2027-04");
    EXPECT_EQ((*saved)["up"], 0);
    t.close();
}

TEST(TrafficTest, AFailedSaveKeepsTheUsageDueAndIsLogged)
{
    stelvane::FileFaultScope faults;
    stelvane::LogCapture log;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("usage.json"));
    stelvane::FakeClock clock;
    Traffic t(std::nullopt, limits(0, 0, 1000), file);
    t.outWait(990);
    // Only the first rename fails, so the second save succeeds without the fault being cleared.
    stelvane::FileFaults::failNth(stelvane::FileOp::Rename, 1);
    EXPECT_FALSE(t.save());
    EXPECT_TRUE(t.dirty());
    EXPECT_TRUE(log.contains(u"could not be written"));
    EXPECT_FALSE(QFile::exists(file));

    // No further traffic: the next save still writes what was counted.
    EXPECT_TRUE(t.save());
    EXPECT_FALSE(t.dirty());
    Traffic again(std::nullopt, limits(0, 0, 1000), file);
    EXPECT_EQ(again.usage().up, 990);
    // Usage read back from the file counts towards the cap: 990 + 10 reaches 1000.
    again.outWait(10);
    EXPECT_TRUE(again.capped());
}

TEST(TrafficTest, DriveReadingsRaiseTheLowFlag)
{
    stelvane::FakeClock clock;
    Traffic t(QStringLiteral("/relay"), limits(), std::nullopt);
    std::optional<DriveSpace> next = DriveSpace{"/", 100, 5};
    QString asked;
    // The path is taken by value, so the coroutine owns it even if it is suspended. The reading
    // and the asked path are captured by reference and must outlive each look.
    t.setDriveOf([&](QString path) -> QCoro::Task<std::optional<DriveSpace>> {
        asked = path;
        co_return next;
    });
    auto look = t.lookAtDrive();
    stelvane::testing::waitFor(std::move(look));
    EXPECT_EQ(asked, QStringLiteral("/relay"));
    EXPECT_TRUE(t.driveLow());
    next.reset(); // no answer keeps the last reading
    auto again = t.lookAtDrive();
    stelvane::testing::waitFor(std::move(again));
    EXPECT_TRUE(t.driveLow());
    // This reading is offered only after close(), so it must not replace the one of 5.
    next = DriveSpace{"/", 100, 6};
    t.close();
    auto late = t.lookAtDrive();
    stelvane::testing::waitFor(std::move(late));
    EXPECT_TRUE(t.driveLow()); // dropped after close
}

} // namespace
} // namespace quorvel::relay

namespace quorvel::relay {
namespace {

TEST(TrafficTest, TheMonthFollowsResetDayChangesAndClockSteps)
{
    stelvane::FakeClock clock(localMs(2027, 3, 20));
    Traffic t(std::nullopt, limits(0, 0, 0, 15), std::nullopt);
    t.outWait(5);
    EXPECT_EQ(t.usage().month, QStringLiteral("2027-03"));
    // On 20 March a reset day of 25 has not come yet, so the current month turns back to 2027-02.
    // The change of key alone starts a new count.
    t.setLimits(limits(0, 0, 0, 25));
    EXPECT_EQ(t.usage().month, QStringLiteral("2027-02"));
    EXPECT_EQ(t.usage().up, 0);
    t.outWait(5);
    // With reset day 25, 30 January lies in 2027-01. A month that changes backwards is followed
    // just like one that changes forwards.
    clock.setWallMs(localMs(2027, 1, 30)); // the clock stepped back
    t.outWait(1);
    EXPECT_EQ(t.usage().month, QStringLiteral("2027-01"));
    clock.setWallMs(localMs(2027, 3, 25, 0) + 1);
    t.outWait(1);
    EXPECT_EQ(t.usage().month, QStringLiteral("2027-03"));
    // Only the byte counted after the last change of month is left.
    EXPECT_EQ(t.usage().up, 1);
}

} // namespace
} // namespace quorvel::relay

#include <QCoreApplication>
#include <QElapsedTimer>

namespace quorvel::relay {
namespace {

TEST(TrafficTest, StartLooksAtTheDriveWithoutWaitingForIt)
{
    QTemporaryDir dir;
    Traffic t(dir.path(), limits(), std::nullopt);
    t.start();
    // No FakeClock here: start() returns before the reading is there, and the result arrives while
    // the event loop is pumped, for at most 5 s.
    stelvane::testing::pumpUntil([&] { return t.drive().has_value(); }, 5000);
    ASSERT_TRUE(t.drive());
    EXPECT_GT(t.drive()->total, 0);
    t.close();
}

} // namespace
} // namespace quorvel::relay
