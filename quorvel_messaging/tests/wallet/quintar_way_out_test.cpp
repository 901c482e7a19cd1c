// The relay's Quintar bridge is reached the way the user chose: through the
// network's way out, never straight.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/quintar/quintar_bridge.h"
#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "quorvel_messaging/tests/wallet/way_proxy.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorvel {
namespace {

using stelvane::testing::waitFor;
using quorvel::testing::BridgeWayProxy;

// The hub's host ends in .invalid, a name reserved never to resolve, so the read can succeed only
// if the request goes through the local proxy.
TEST(QuintarBridgeWayOut, TheBridgeOfTheRelayInUseIsAskedThroughTheWayOut) {
    BridgeWayProxy proxy;
    ASSERT_TRUE(proxy.server.isListening());
    proxy.info = R"({"on":true,"v2":{"chain":10143,"token":"0x1111111111111111111111111111111111111111"}})";
    AppState state;
    state.set(QStringLiteral("net_hub"), QStringLiteral("ws://quintar-bridge.invalid/hub"));
    // Net gets a plain pointer to this tunnel, so it is declared before `net` and outlives it.
    Tunnel way;
    waitFor(way.useForApp(&state));
    way.useVpn(proxy.server.serverPort(), QStringLiteral("card"));

    Net net;
    NetSetup setup;
    setup.signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    setup.wayOut = &way;
    // A fake carrier stands in for the hub, so starting the net opens no real hub connection.
    setup.hubMaker = [](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> signer, QObject *parent) {
        return new testing::FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), signer->id(), parent);
    };
    waitFor(net.start(&state, std::move(setup)));
    ASSERT_TRUE(net.started());

    QuintarBridgeApi api = QuintarBridgeApi::live(net);
    std::optional<QuintarV2Info> read;
    QString failure;
    // The error is caught so that the next check shows its code when the read fails.
    try {
        read = waitFor(api.v2());
    } catch (const QuintarMoveError &e) {
        failure = e.code();
    }
    EXPECT_EQ(failure, QString());
    ASSERT_EQ(proxy.seen.size(), 1);
    EXPECT_EQ(proxy.seen[0].ask.host, QStringLiteral("quintar-bridge.invalid"));
    // The hub address names no port, so the default for ws, 80, is used.
    EXPECT_EQ(proxy.seen[0].ask.port, 80);
    // The path /hub of the hub address is replaced by /quintar.
    EXPECT_TRUE(proxy.seen[0].request.startsWith("GET /quintar HTTP/1.1\r\n")) << proxy.seen[0].request.constData();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->chain, 10143);
    waitFor(net.shutdown());
}

} // namespace
} // namespace quorvel
