// Two people who are not friends call each other on the relay this app
// hosts, on loopback: their links may only be relayed, and the media goes
// through the TURN server that runs beside the hosted relay.

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/relay_host/door_fixture.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

namespace quorvel {
namespace {

using call_testing::LiveCallApp;
using spaces_testing::roomUntil;
using stelvane::testing::waitFor;
using stelvane::voice::PeerLink;

class HostedTurnCall : public relay_host::door_testing::DoorHost {
protected:
    void SetUp() override {
        DoorHost::SetUp();
        waitFor(host->setOn(true));
        ASSERT_EQ(host->state(), relay_host::HostState::up);
        ASSERT_TRUE(host->turnNow()) << "no TURN server beside the hosted relay";
        for (LiveCallApp *app : {&ann, &bob}) {
            app->friends = false;
            app->net.connect(QStringLiteral("ws://127.0.0.1:%1/hub").arg(port));
            app->start();
        }
    }
    void TearDown() override {
        for (LiveCallApp *app : {&ann, &bob})
            if (app->voice)
                waitFor(app->voice->leave(), 20000);
        DoorHost::TearDown();
    }
    static bool linked(LiveCallApp &a, LiveCallApp &b) {
        return a.voice->media() && a.voice->media()->links().value(b.net.id(), PeerLink::connecting) == PeerLink::connected;
    }
    // The type of the selected pair's local and remote candidates.
    static std::pair<QString, QString> selectedTypes(LiveCallApp &at, LiveCallApp &with) {
        const auto reports = waitFor(at.voice->media()->peerStats(with.net.id()), 10000);
        QHash<QString, QString> typeOf;
        for (const auto &r : reports)
            if (r.type == u"local-candidate" || r.type == u"remote-candidate")
                typeOf.insert(r.values.value("id").toString(),
                              r.values.value("candidateType", r.values.value("candidate-type")).toString());
        for (const auto &r : reports)
            if (r.type == u"candidate-pair")
                return {typeOf.value(r.values.value("localCandidateId").toString()),
                        typeOf.value(r.values.value("remoteCandidateId").toString())};
        return {};
    }

    spaces_testing::SpacesPrefsScope phone;
    call_testing::ToneDevicesScope tones;
    LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
    LiveCallApp bob{QStringLiteral("Bob"), tones.devices};
};

TEST_F(HostedTurnCall, TwoNonFriendsHearEachOtherThroughTheHostedRelaysTurnServer) {
    const VoiceChannel hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Voice),
                                                 stelvane::crypto::NetCrypto::hex(ann.net.signer->publicKey()));
    waitFor(ann.voice->join(hall), 30000);
    waitFor(bob.voice->join(hall), 30000);
    // The join answers carried the relay's TURN server.
    ASSERT_TRUE(ann.net.carrier->ice());
    EXPECT_EQ(stelvane::toQString((*ann.net.carrier->ice())["urls"][0].get<std::string>()), host->turnNow()->urls.first());
    ASSERT_TRUE(roomUntil([&] { return linked(ann, bob) && linked(bob, ann); }, 30000));

    for (auto [at, with] : {std::pair{&ann, &bob}, std::pair{&bob, &ann}}) {
        const auto [local, remote] = selectedTypes(*at, *with);
        EXPECT_EQ(local, QStringLiteral("relay")) << at->net.name.toStdString();
        EXPECT_EQ(remote, QStringLiteral("relay")) << at->net.name.toStdString();
        stelvane::voice::RtcMedia *media = at->voice->media();
        const QString from = with->net.id();
        EXPECT_TRUE(roomUntil([&] {
            const auto level = media->levels().value().get(from);
            return level && *level > 0.05;
        }, 15000)) << at->net.name.toStdString() << " hears nothing";
    }
}

} // namespace
} // namespace quorvel
