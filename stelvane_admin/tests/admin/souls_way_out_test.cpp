// The console's client asks a relay's bridge for the souls through the way
// out its network dials through, never straight.

#include "stelvane_admin/client_core.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "quorvel_messaging/tests/wallet/way_proxy.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using stelvane::testing::waitFor;

// The proxy stands in for the way out and records what is asked of it, so the test can tell the
// path the request took as well as its answer.
TEST(SoulsWayOut, TheSoulsOfAnotherRelaysBridgeComeThroughTheWayOut) {
    quorvel::testing::BridgeWayProxy proxy;
    ASSERT_TRUE(proxy.server.isListening());
    proxy.info = R"({"ok":true,"n":7})";
    QTemporaryDir dir;
    ClientCore core;
    quorvel::AppState state;
    // The folder and the state are set before the core makes its parts, and the tunnel comes
    // before the net that is given it as its way out.
    core.folder = dir.path();
    core.state = &state;
    quorvel::Tunnel &way = core.makeTunnel();
    quorvel::Net &net = core.makeNet();
    auto signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    quorvel::NetSetup setup;
    setup.signer = signer;
    setup.wayOut = &way;
    // A fake carrier takes the hub's place, so starting the net dials no real relay.
    setup.hubMaker = [](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> s, QObject *parent) {
        return new quorvel::testing::FakeCarrier(QStringLiteral("hub"), quorvel::CarrierTraits::hub(), s->id(), parent);
    };
    waitFor(net.start(&state, std::move(setup)));
    waitFor(way.useForApp(&state));
    // From here on the way out leads to the proxy's own port.
    way.useVpn(proxy.server.serverPort(), QStringLiteral("card"));
    core.makeSpaces();
    ASSERT_TRUE(core.me && core.me->soulsAsk);

    // Names under .invalid never resolve, so a straight request would fail and the 7 must have
    // come through the proxy.
    const stelvane::Json souls = waitFor(core.me->soulsAsk(QStringLiteral("ws://souls-box.invalid/hub"), signer));
    EXPECT_EQ(souls.value("n", 0), 7);
    ASSERT_EQ(proxy.seen.size(), 1);
    EXPECT_EQ(proxy.seen[0].ask.host, QStringLiteral("souls-box.invalid"));
    // A ws address without a port means 80. The "/hub" path is replaced by the bridge's own path
    // in the request.
    EXPECT_EQ(proxy.seen[0].ask.port, 80);
    EXPECT_TRUE(proxy.seen[0].request.startsWith("POST /quintar/souls HTTP/1.1\r\n")) << proxy.seen[0].request.constData();
    // Waited for while the state, the tunnel and the proxy still exist.
    waitFor(net.shutdown());
}

} // namespace
} // namespace stelvane::admin
