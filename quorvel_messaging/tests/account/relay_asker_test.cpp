// The account's relay asker when the relay cannot be dialled at all.

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/account/account_error.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {

// A relay carrier whose dial fails within the call, as one to an address
// without a host does: connecting, then down, before the caller goes on.
class FailingAtOnce : public HubCarrier {
public:
    explicit FailingAtOnce(Tunnel &way)
        : HubCarrier(std::make_shared<KeysSigner>(NetKeys::generate()), QStringLiteral("ws:///hub"), way) {}
    void dialFails() {
        setState(CarrierState::connecting);
        setState(CarrierState::down);
    }
};

} // namespace

// The ask waits for the link through every failed dial and ends unreachable
// when none came up in time.
TEST(RelayAsker, AnAskThroughDialsThatFailAtOnceEndsUnreachable) {
    stelvane::FakeClock clock;
    Tunnel way;
    FailingAtOnce carrier{way};
    HubAccountRelay relay;
    relay.carrierOf = [&] { return &carrier; };
    relay.want = [&] { carrier.dialFails(); };
    auto asking = relay.ask(Json{{"dir", "acct-hello"}});
    for (int i = 0; i < 3; ++i) {
        carrier.dialFails();
        QCoreApplication::processEvents();
    }
    clock.advance(HubAccountRelay::upWaitMs);
    EXPECT_THROW(waitFor(std::move(asking)), AccountError);
    // What the dials left queued meets no wait that has gone.
    carrier.dialFails();
    QCoreApplication::processEvents();
    EXPECT_EQ(carrier.state(), CarrierState::down);
}
