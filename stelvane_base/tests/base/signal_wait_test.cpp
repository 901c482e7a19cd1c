#include "stelvane_base/clock.h"
#include "stelvane_base/signal_wait.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace stelvane {

namespace {

// Emits on request; a device's signals have each shape a wait meets.
struct WaitedDevice : QBuffer {
    void fire(qint64 v) { Q_EMIT bytesWritten(v); }
    void ping() { Q_EMIT readyRead(); }
    void pair(int a, qint64 b) { Q_EMIT channelBytesWritten(a, b); }
};

// Waits on `source` `rounds` times in one frame, noting what each wait gave
// (-1 for none).
QCoro::Task<void> waitRounds(QPointer<QBuffer> source, int rounds, qint64 timeoutMs,
                             std::shared_ptr<std::vector<int>> got)
{
    for (int i = 0; i < rounds; ++i) {
        auto waiting = untilSignal(source.data(), &QIODevice::bytesWritten, timeoutMs);
        const std::optional<qint64> v = co_await std::move(waiting);
        got->push_back(int(v.value_or(-1)));
    }
}

void deliverPosted()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(UntilSignal, EmissionsQueuedTogetherResumeTheWaitOnceAndNoLaterWait)
{
    FakeClock clock;
    // Emissions before the first is delivered, and the rounds that wait:
    // every wait after the first must see only emissions made during it.
    struct Case {
        int emitted;
        int rounds;
    };
    for (const Case c : {Case{2, 2}, Case{3, 2}, Case{5, 3}}) {
        SCOPED_TRACE(c.emitted);
        auto source = std::make_unique<WaitedDevice>();
        auto got = std::make_shared<std::vector<int>>();
        auto task = waitRounds(source.get(), c.rounds, 60'000, got);
        for (int i = 1; i <= c.emitted; ++i)
            source->fire(i);
        deliverPosted();
        ASSERT_EQ(*got, std::vector<int>{1}) << "the later emissions reached a later wait";
        for (int r = 1; r < c.rounds; ++r) {
            source->fire(100 + r);
            deliverPosted();
        }
        std::vector<int> want{1};
        for (int r = 1; r < c.rounds; ++r)
            want.push_back(100 + r);
        EXPECT_EQ(*got, want);
    }
}

TEST(UntilSignal, GivesTheArgumentsOfEachShape)
{
    WaitedDevice source;
    auto bare = untilSignal(&source, &QIODevice::readyRead);
    auto both = untilSignal(&source, &QIODevice::channelBytesWritten);
    source.ping();
    source.pair(7, 77);
    source.ping();
    EXPECT_TRUE(testing::waitFor(std::move(bare), 5000).has_value());
    const auto pair = testing::waitFor(std::move(both), 5000);
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(std::get<0>(*pair), 7);
    EXPECT_EQ(std::get<1>(*pair), 77);
}

TEST(UntilSignal, EndsWithNothingWhenTheTimeRunsOutOrTheObjectGoes)
{
    FakeClock clock;
    auto source = std::make_unique<WaitedDevice>();
    auto got = std::make_shared<std::vector<int>>();
    auto task = waitRounds(source.get(), 1, 30'000, got);
    clock.advance(29'999);
    EXPECT_TRUE(got->empty());
    clock.advance(1);
    deliverPosted();
    EXPECT_EQ(*got, std::vector<int>{-1});
    // Fired after its time ran out: dropped.
    source->fire(5);
    deliverPosted();
    EXPECT_EQ(*got, std::vector<int>{-1});
    EXPECT_EQ(clock.activeTimers(), 0);

    // Emitted and then destroyed before delivery: the emission counts.
    got->clear();
    auto second = waitRounds(source.get(), 1, -1, got);
    source->fire(9);
    source.reset();
    deliverPosted();
    EXPECT_EQ(*got, std::vector<int>{9});

    // Destroyed while waiting with no time limit: ends, with nothing.
    got->clear();
    source = std::make_unique<WaitedDevice>();
    auto third = waitRounds(source.get(), 1, -1, got);
    source.reset();
    deliverPosted();
    EXPECT_EQ(*got, std::vector<int>{-1});

    // No object at all.
    got->clear();
    auto fourth = waitRounds(QPointer<QBuffer>(), 1, -1, got);
    EXPECT_EQ(*got, std::vector<int>{-1});
}

} // namespace
} // namespace stelvane
