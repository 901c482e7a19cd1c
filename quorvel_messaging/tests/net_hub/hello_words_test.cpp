// What a relay's hello names about itself is taken only when it is the whole
// text: a line break after an onion address or a card's address is not
// taken along with it.

#include "fake_relay_link.h"

#include "quorvel_messaging/net/tunnel.h"
#include "stelvane_crypto/net_crypto.h"

namespace quorvel {
namespace {

using quorvel::testing::HubFixture;
using stelvane::Json;

// Each case signs in afresh with one hello, then reads what way and the hub kept. The onion and
// the card's addresses are judged apart, so one can be refused while the other is taken.
TEST_F(HubFixture, HelloOnionAndCardAddressesAreTakenWhole)
{
    const auto relayKeys = stelvane::crypto::NetKeys::generate();
    const std::string relayId = stelvane::toStd(stelvane::crypto::NetCrypto::idOf(relayKeys.publicKey()));
    const std::string relayKey = relayKeys.publicKey().toBase64().toStdString();
    const std::string onion = std::string(56, 'a') + ".onion";
    struct Case {
        const char *name;
        std::string onion;
        std::string url;
        bool onionTaken;
        bool urlTaken;
    };
    // The line break makes 63 characters of a 62-character onion (56 letters and ".onion"), and
    // that case expects no entry at all, not a trimmed one.
    const Case cases[] = {
        {"whole", onion, "wss://r.example/hub", true, true},
        {"a line break after each", onion + "\n", "wss://r.example/hub\n", false, false},
        {"a line break after the onion only", onion + "\n", "wss://r.example/hub", false, true},
        {"a line break and more", onion + "\nx", "wss://r.example/hub\nwss://s.example/hub", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset, an onion learned in the first case could still be held in the second,
        // which expects none.
        way.reset();
        links.clear();
        hub.reset();
        make(QStringLiteral("wss://relay.example.org/hub"));
        signIn(Json{{"onion", c.onion},
                    {"relay", {{"id", relayId}, {"key", relayKey}, {"url", c.url}, {"via", c.url}, {"fed", true}}}});
        // The card stands even when its addresses are refused. The lines below dereference it,
        // hence the assert.
        ASSERT_TRUE(hub->relay().has_value());
        // Onions are kept under the host that was dialled, relay.example.org, not under r.example
        // from the card.
        EXPECT_EQ(way.onions().contains(QStringLiteral("relay.example.org")), c.onionTaken);
        if (c.onionTaken) {
            EXPECT_EQ(way.onions().value(QStringLiteral("relay.example.org")), QString::fromStdString(c.onion));
        }
        EXPECT_EQ(hub->relay()->url.has_value(), c.urlTaken);
        EXPECT_EQ(hub->relay()->via.has_value(), c.urlTaken);
        if (c.urlTaken) {
            EXPECT_EQ(*hub->relay()->url, QString::fromStdString(c.url));
        }
    }
}

} // namespace
} // namespace quorvel
