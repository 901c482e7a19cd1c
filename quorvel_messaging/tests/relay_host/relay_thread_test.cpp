// The hosted relay on its own thread: its objects live there, the app's
// thread keeps turning while the relay is busy or carries traffic, and it
// stops, starts and restarts there again and again.

#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/relay_host/relay_thread.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/tests/relay_host/door_fixture.h"
#include "quorvel_relay/hub/hub.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"

#include <QSemaphore>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

namespace quorvel::relay_host {
namespace {

using door_testing::DoorHost;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

HubCarrier *threadTestCarrier(quint16 port, Tunnel &way, QObject *context)
{
    return new HubCarrier(std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate()),
                          QStringLiteral("ws://127.0.0.1:%1/hub").arg(port), way, context);
}

TEST_F(DoorHost, TheRelayLivesOnItsOwnThreadAndTheAppsThreadKeepsTurning)
{
    ASSERT_TRUE(RelayThread::ownChosen()) << "STELVANE_RELAY_THREAD keeps the relay on this thread";
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up) << host->problem().value_or(QString()).toStdString();
    QThread *relay = host->relayThread();
    ASSERT_NE(relay, nullptr);
    EXPECT_NE(relay, QThread::currentThread());
    EXPECT_EQ(host->hubNow()->thread(), relay);
    ASSERT_NE(host->lanDoor(), nullptr);
    EXPECT_EQ(host->lanDoor()->thread(), relay);
    EXPECT_EQ(host->thread(), QThread::currentThread());

    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);

    // The relay's thread held up: this thread's timer still fires.
    QSemaphore held;
    bool ran = false;
    QThread *ui = QThread::currentThread();
    auto holding = host->onRelayThread([&](relay::Hub *hub) {
        ran = hub != nullptr && QThread::currentThread() != ui;
        held.acquire();
    });
    EXPECT_TRUE(pumpUntil([&] { return ticks >= 5; }, 5000));
    held.release();
    waitFor(std::move(holding));
    EXPECT_TRUE(ran);

    // Two consoles in one room through the door: the frames cross the relay's
    // thread while this one goes on turning.
    Tunnel way;
    QObject context;
    HubCarrier *a = threadTestCarrier(port, way, &context);
    HubCarrier *b = threadTestCarrier(port, way, &context);
    waitFor(a->start());
    waitFor(b->start());
    ASSERT_TRUE(pumpUntil([&] { return a->signedIn() && b->signedIn(); }));
    const QString room = QStringLiteral("00112233445566778899aabbccddeeff");
    const QString token(64, u'5');
    waitFor(a->join(room, token));
    waitFor(b->join(room, token));
    int heard = 0;
    QObject::connect(b, &HubCarrier::roomPacket, &context, [&](const RoomPacket &) { ++heard; });
    const int before = ticks;
    for (int i = 0; i < 200; ++i)
        a->sendRoom(room, QByteArray(512, char('a' + i % 26)));
    EXPECT_TRUE(pumpUntil([&] { return heard == 200; }));
    EXPECT_TRUE(pumpUntil([&] { return ticks > before; }, 5000));

    // The app's own carrier reaches the relay through the in-memory link,
    // across the two threads, signs in and hears the room.
    host->installDialler();
    auto *own = new HubCarrier(std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate()),
                               QStringLiteral("quorvel-relay://") + *host->relayId(), way, &context);
    waitFor(own->start());
    ASSERT_TRUE(pumpUntil([&] { return own->signedIn(); })) << own->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(host->memoryLinks(), 1);
    waitFor(own->join(room, token));
    int ownHeard = 0;
    QObject::connect(own, &HubCarrier::roomPacket, &context, [&](const RoomPacket &) { ++ownHeard; });
    a->sendRoom(room, QByteArray("to everyone"));
    EXPECT_TRUE(pumpUntil([&] { return ownHeard == 1; }));
    waitFor(own->stop());
    hub_link::hostedDialler() = nullptr;
    waitFor(a->stop());
    waitFor(b->stop());
}

TEST_F(DoorHost, ItStopsStartsAndRestartsOnItsThreadAgainAndAgain)
{
    QThread *first = nullptr;
    for (int round = 0; round < 4; ++round) {
        waitFor(host->setOn(true));
        ASSERT_EQ(host->state(), HostState::up) << round;
        if (!first)
            first = host->relayThread();
        EXPECT_EQ(host->relayThread(), first) << round;
        EXPECT_TRUE(first->isRunning());

        // The app's in-memory link hears the relay's hello from its thread.
        std::unique_ptr<HubLink> link(waitFor(host->dialHere()));
        bool hello = false, gone = false;
        QObject::connect(link.get(), &HubLink::saidText, [&](const QString &t) {
            hello = hello || stelvane::parseJson(t.toUtf8()).value_or(stelvane::Json()).contains("hello");
        });
        QObject::connect(link.get(), &HubLink::gone, [&] { gone = true; });
        link->begin();
        ASSERT_TRUE(pumpUntil([&] { return hello; })) << round;
        EXPECT_EQ(host->memoryLinks(), 1);

        // New disk limits build the relay anew, on the same thread.
        HostLimits::Fields f;
        f.disk = 2000000000LL + round;
        EXPECT_EQ(waitFor(host->setLimits(HostLimits(f))), std::nullopt);
        ASSERT_EQ(host->state(), HostState::up) << round;
        EXPECT_EQ(host->hubNow()->thread(), first);
        EXPECT_TRUE(pumpUntil([&] { return gone; })) << round;

        waitFor(host->setOn(false));
        EXPECT_EQ(host->state(), HostState::off);
        EXPECT_EQ(host->hubNow(), nullptr);
        EXPECT_EQ(host->memoryLinks(), 0);
        // The door's port is free again once the stop has returned.
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, port)) << round;
    }
}

} // namespace
} // namespace quorvel::relay_host
