#include "wired_fixture.h"

namespace quorvel::relay::testing {
namespace {

// Connections that send an upgrade request a byte at a time.
struct Trickle {
    std::vector<std::unique_ptr<RawDevice>> devices;
    qsizetype sent = 0;

    void open(int n, quint16 port, const char *from)
    {
        for (int i = 0; i < n; ++i) {
            auto d = std::make_unique<RawDevice>(QHostAddress(QString::fromLatin1(from)));
            d->connectTo(port);
            devices.push_back(std::move(d));
        }
    }
    void nextByte()
    {
        for (auto &d : devices)
            if (!d->closed)
                d->send(RawDevice::upgrade().mid(sent, 1));
        ++sent;
    }
    int closedCount() const
    {
        return int(std::count_if(devices.begin(), devices.end(), [](const auto &d) { return d->closed; }));
    }
};

TEST_F(WiredTest, TricklingRequestsLockNobodyOut)
{
    listenerOptions.maxConnections = 16;
    startWired();
    const quint16 port = listener->port();

    // One place (127.0.0.2 is a known place) gets 8 connections; the others close on arrival.
    Trickle onePlace;
    onePlace.open(24, port, "127.0.0.2");
    ASSERT_TRUE(waitUntil([&] { return onePlace.closedCount() == 16; }));
    onePlace.nextByte();
    Client good;
    ASSERT_TRUE(good.signIn(url()));

    // Loopback is not capped per place, but past the slots kept for new
    // places (8 of 16 here) each of its newcomers takes the place of the
    // oldest head of a place holding several: the first place keeps one.
    Trickle loopback;
    loopback.open(8, port, "127.0.0.1");
    loopback.nextByte();
    ASSERT_TRUE(waitUntil([&] { return onePlace.closedCount() == 23 && listener->connectionCount() == 9; }));
    clock->advance(5000);
    onePlace.nextByte();
    loopback.nextByte();
    QCoreApplication::processEvents();

    // 10 s after they came the heads are out of time, bytes or not: 408, and room for others.
    clock->advance(5000);
    ASSERT_TRUE(waitUntil([&] { return onePlace.closedCount() == 24 && loopback.closedCount() == 8; }));
    for (const auto &d : loopback.devices)
        EXPECT_TRUE(d->got.startsWith("HTTP/1.1 408 ")) << d->got.toStdString();
    Client late;
    ASSERT_TRUE(late.signIn(url()));
    EXPECT_TRUE(waitUntil([&] { return hub->connected() == 2; }));
}

} // namespace
} // namespace quorvel::relay::testing
