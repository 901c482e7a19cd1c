// The network makes the hosted relay after its start and ends it with itself.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/relay_host/make_relay_host.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "quorvel_messaging/tests/net_switch/memory_prefs.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

namespace quorvel::relay_host {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// The host is up only some time after start() returns, while shutdown() must already have taken it
// down when it returns. The checks therefore poll for the first and look at once for the second.
TEST(NetHosting, TheConsoleHostsItsRelayWhileHostingIsOn)
{
    // Port 0 lets the system pick a free port. Once the probe is closed, nothing of this test
    // listens there, so the home hub address leads to no real hub.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closed = probe.serverPort();
    probe.close();
    const QString homeBefore = Net::homeHub();
    Net::setHomeHub(QStringLiteral("ws://127.0.0.1:%1/hub").arg(closed));
    quorvel::Sms phone;
    phone.setCalls(std::make_shared<MemoryPrefs>());
    phone.setStandalone(true);

    QTemporaryDir admin;
    {
        // Declared before the Net that gets its address in start(), so it is destroyed after it.
        AppState state{phone};
        state.set(QStringLiteral("relay_host_on"), QStringLiteral("on"));
        // No local-network door: it would listen on every address of the machine.
        state.set(QStringLiteral("relay_host_lan"), QStringLiteral("off"));
        Net net;
        NetSetup s;
        s.signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
        s.peers = []() -> QCoro::Task<std::vector<Peer>> { co_return std::vector<Peer>{}; };
        // The address is ignored and a FakeCarrier returned, so the hub side of this Net opens no
        // socket.
        s.hubMaker = [](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            return new quorvel::testing::FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent);
        };
        s.hostedRelay = hostedRelayMaker(phone, admin.path());
        waitFor(net.start(&state, std::move(s)));
        ASSERT_TRUE(hostedBy(net));
        ASSERT_TRUE(pumpUntil([&] { return hostedBy(net)->state() == HostState::up; }, 10000))
            << hostedBy(net)->problem().value_or(QString()).toStdString();
        const QString runner = admin.filePath(QStringLiteral("relay/runner.json"));
        // An unreadable file becomes empty bytes, which don't parse as JSON, so a missing
        // runner.json fails the assertion below instead of being dereferenced.
        const auto json = stelvane::parseJson(stelvane::durable::readAll(runner).value_or(QByteArray()));
        ASSERT_TRUE(json);
        EXPECT_EQ((*json)["by"], "app");
        EXPECT_EQ(state.choice(QStringLiteral("relay_host_id"), QString()), *hostedBy(net)->relayId());

        // The Net object still exists for the next two checks, so it is shutdown(), not the
        // destructor, that must drop the host and remove runner.json.
        waitFor(net.shutdown());
        EXPECT_FALSE(hostedBy(net));
        EXPECT_FALSE(QFile::exists(runner));
    }
    Net::setHomeHub(homeBefore);
}

} // namespace
} // namespace quorvel::relay_host
