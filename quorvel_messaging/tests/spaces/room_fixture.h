/*
 * Runs a relay hub and its WebSocket listener on this machine for each test, and gives every
 * client its own keys, carrier, store and room. SetUp() leaves the hub's address in url. A client
 * then calls connect(), which signs in and builds the route, and after that make() or enter().
 * Packets either cross the hub or are put straight into the carrier by hear(), which needs no
 * second client.
 */
#pragma once

// A relay hub on loopback and bare clients with a space room each.

#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/typing.h"
#include "quorvel_messaging/tests/spaces/spaces_fixture.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::spaces_testing {

inline bool roomUntil(const std::function<bool()> &done, int ms = 20000) {
    return stelvane::testing::pumpUntil(done, ms);
}

// Members are destroyed in reverse order, so room goes first, while the pictures, typing, store
// and route it was given still exist.
struct RoomClient {
    explicit RoomClient(QString name) : name(std::move(name)) {}

    QString name;
    std::shared_ptr<stelvane::crypto::KeysSigner> signer =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    Tunnel way;
    QObject context;
    HubCarrier *carrier = nullptr;
    std::shared_ptr<HubVoiceRoute> route;
    std::shared_ptr<HangoutStore> store = std::make_shared<MemoryHangoutStore>();
    Typing typing;
    // The others' pictures this client keeps.
    ProfilePictures pictures;
    std::unique_ptr<HangoutRoom> room;

    QString id() const { return signer->id(); }

    void connect(const QString &url) {
        carrier = new HubCarrier(signer, url, way, &context);
        stelvane::testing::waitFor(carrier->start());
        // When sign-in does not come in time this returns from connect() alone, with route still
        // null, and the test goes on.
        ASSERT_TRUE(roomUntil([&] { return carrier->signedIn(); }));
        route = std::make_shared<HubVoiceRoute>(carrier, signer);
    }
    // A room on this client's route, not opened.
    HangoutRoom &make(const VoiceChannel &space) {
        // A second call builds the new room and then destroys the old one, so references from an
        // earlier call no longer hold.
        room = std::make_unique<HangoutRoom>(space, name, route, signer, false, store);
        room->useTyping(&typing);
        room->usePeople(nullptr, &pictures);
        return *room;
    }
    HangoutRoom &enter(const VoiceChannel &space) {
        make(space);
        stelvane::testing::waitFor(room->open());
        // ASSERT_TRUE returns without a value, so it cannot be used in a function that returns a
        // reference.
        EXPECT_TRUE(room->joined());
        return *room;
    }
    // A packet as the relay would hand it up from `from`.
    void hear(const QString &from, const stelvane::Json &message) {
        // Sealed with the space's key, as a real sender would do. Both connect() and make() must
        // have run before.
        RoomPacket p{stelvane::crypto::NetCrypto::seal(room->channel().key(), stelvane::dumpJson(message)), from,
                     room->hubRoom()};
        Q_EMIT carrier->roomPacket(p);
    }
    // Gives null when no message has the id. Look the message up again after the room has changed
    // instead of keeping the pointer.
    const HangoutMessage *message(const QString &id) const {
        for (const HangoutMessage &m : room->messages())
            if (m.id == id)
                return &m;
        return nullptr;
    }
};

class SpaceRoomRelay : public ::testing::Test {
protected:
    void SetUp() override {
        relay::HubOptions o;
        o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        o.wireBudget = &budget;
        hub = std::make_unique<relay::Hub>(o);
        hub->start();
        listener = std::make_unique<relay::HubListener>(hub.get());
        // Port 0 lets the system pick a free port, so the address can be put together only after
        // listen().
        ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, 0));
        url = QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener->port());
    }
    void TearDown() override {
        listener->close();
        hub->stop();
    }

    SpacesPrefsScope phone;
    // Declared ahead of hub, which is given a pointer to it, so that it is destroyed after the
    // hub. The listener comes after the hub for the same reason.
    relay::WireBudget budget{nullptr, 16777216, 4194304};
    std::unique_ptr<relay::Hub> hub;
    std::unique_ptr<relay::HubListener> listener;
    QString url;
};

} // namespace quorvel::spaces_testing
