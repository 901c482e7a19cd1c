#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/tests/web/frames.h"
#include "stelvane_base/web/memory_stream.h"
#include "stelvane_base/web/ping_schedule.h"
#include "stelvane_base/web/web_socket.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::web {
namespace {

using testing::pumpUntil;
using testing::readFrames;

// A member that notes when it was told, and may act on the schedule then.
struct DueProbe : PingSchedule::Member {
    std::vector<qint64> toldAt;
    std::function<void()> whenTold;
    void pingDue() override {
        toldAt.push_back(Clock::instance().monotonicMs());
        if (whenTold)
            whenTold();
    }
};

TEST(PingSchedule, EachMemberIsToldOneIntervalAfterItJoinedAndThenEveryInterval) {
    FakeClock clock;
    PingSchedule schedule(1000);
    DueProbe a, b;
    schedule.join(a);
    clock.advance(400);
    schedule.join(b);
    clock.advance(2600); // to 3000
    EXPECT_EQ(a.toldAt, (std::vector<qint64>{1000, 2000, 3000}));
    EXPECT_EQ(b.toldAt, (std::vector<qint64>{1400, 2400}));
    // Joining again starts its interval over.
    schedule.join(a);
    clock.advance(999);
    EXPECT_EQ(a.toldAt.size(), 3u);
    clock.advance(1);
    EXPECT_EQ(a.toldAt.back(), 4000);
}

TEST(PingSchedule, MembersLeavingOrDestroyedWhileOthersAreToldAreSafe) {
    FakeClock clock;
    PingSchedule schedule(1000);
    DueProbe first, last;
    auto middle = std::make_unique<DueProbe>();
    auto self = std::make_unique<DueProbe>();
    schedule.join(first);
    schedule.join(*middle);
    schedule.join(*self);
    schedule.join(last);
    // All four are due at once: the first destroys the next, the third destroys itself.
    first.whenTold = [&] { middle.reset(); };
    self->whenTold = [&] { self.reset(); };
    clock.advance(1000);
    EXPECT_EQ(first.toldAt, (std::vector<qint64>{1000}));
    EXPECT_EQ(last.toldAt, (std::vector<qint64>{1000}));
    EXPECT_FALSE(middle);
    EXPECT_FALSE(self);

    // One told may leave the schedule, and the last to leave takes the timer with it.
    first.whenTold = [&] { schedule.leave(first); };
    last.whenTold = [&] { schedule.leave(last); };
    clock.advance(1000);
    EXPECT_FALSE(first.isScheduled());
    EXPECT_TRUE(schedule.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(clock.activeTimers(), 0);
    clock.advance(5000);
    EXPECT_EQ(first.toldAt.size(), 2u);
}

TEST(PingSchedule, AMemberOutlivingItsScheduleIsLetGo) {
    FakeClock clock;
    DueProbe probe;
    {
        PingSchedule schedule(1000);
        schedule.join(probe);
    }
    EXPECT_FALSE(probe.isScheduled());
    clock.advance(2000);
    EXPECT_TRUE(probe.toldAt.empty());
}

// Sockets on one schedule: a silent peer is closed with 1001 after the same
// time-out as on a socket's own timer, while a peer that answers stays open,
// and a socket gone between pings leaves the rest pinging.
TEST(PingSchedule, SocketsOnOneTimerKeepTheirPingsAndTimeOut) {
    FakeClock clock;
    PingSchedule schedule(1000);
    auto [liveNear, liveFar] = MemoryStream::pair();
    WebSocket live(liveNear, WsRole::Server);
    WebSocket answering(liveFar, WsRole::Client); // answers pings by itself
    int pongs = 0;
    QObject::connect(&live, &WebSocket::ponged, [&] { ++pongs; });

    auto [silentNear, silentFar] = MemoryStream::pair();
    std::unique_ptr<MemoryStream> silentPeer(silentFar);
    QByteArray wire;
    QObject::connect(silentPeer.get(), &WireStream::received, [&](const QByteArray &b) { wire += b; });
    silentPeer->start();
    WebSocket silent(silentNear, WsRole::Server, {.closeTimeoutMs = 3000});
    std::optional<quint16> silentClosed;
    QObject::connect(&silent, &WebSocket::closed, [&](quint16 code, const QString &) { silentClosed = code; });

    auto [goneNear, goneFar] = MemoryStream::pair();
    std::unique_ptr<MemoryStream> gonePeer(goneFar);
    auto gone = std::make_unique<WebSocket>(goneNear, WsRole::Server);

    live.pingOn(schedule);
    silent.pingOn(schedule);
    gone->pingOn(schedule);
    EXPECT_EQ(live.options().pingIntervalMs, 1000);

    clock.advance(1000);
    ASSERT_TRUE(pumpUntil([&] { return pongs == 1 && readFrames(wire).size() == 1; }));
    EXPECT_EQ(readFrames(wire)[0].opcode, 9);
    gone.reset();

    clock.advance(1000);
    ASSERT_TRUE(pumpUntil([&] { return pongs == 2 && readFrames(wire).size() == 2; }));
    const auto frames = readFrames(wire);
    EXPECT_EQ(frames[1].opcode, 8);
    EXPECT_EQ(frames[1].payload.left(2), testing::closePayload(ws_close::GoingAway));
    // The silent one ends with its close frame, with no wait for a close it
    // will not answer, while pings go on every interval for the live one.
    ASSERT_TRUE(pumpUntil([&] { return silentClosed.has_value(); }));
    for (int i = 0; i < 3; ++i) {
        const int want = pongs + 1;
        clock.advance(1000);
        ASSERT_TRUE(pumpUntil([&] { return pongs >= want; }));
    }
    EXPECT_EQ(*silentClosed, ws_close::Abnormal);
    EXPECT_EQ(readFrames(wire).size(), 2u);
    EXPECT_TRUE(live.isOpen());
}

} // namespace
} // namespace stelvane::web
