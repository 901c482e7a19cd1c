// Two people who are not friends call each other on the relay this app
// hosts, on loopback: their links may only be relayed, and the media goes
// through the TURN server that runs beside the hosted relay.

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/relay_host/door_fixture.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QJsonDocument>
#include <QJsonObject>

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
    static bool hears(LiveCallApp &at, LiveCallApp &from) {
        const auto level = at.voice->media()->levels().value().get(from.net.id());
        return level && *level > 0.05;
    }
    static bool linked(LiveCallApp &a, LiveCallApp &b) {
        return a.voice->media() && a.voice->media()->links().value(b.net.id(), PeerLink::connecting) == PeerLink::connected;
    }
    // The type and port of the selected pair's remote candidate, found by
    // its id (the report's own type may name the other end).
    static std::pair<QString, QString> selectedRemote(LiveCallApp &at, LiveCallApp &with) {
        const auto reports = waitFor(at.voice->media()->peerStats(with.net.id()), 10000);
        for (const auto &r : reports)
            if (r.type == u"candidate-pair")
                for (const auto &c : reports)
                    if (c.type.endsWith(u"-candidate") && c.values.value("id") == r.values.value("remoteCandidateId"))
                        return {c.values.value("candidateType", c.values.value("candidate-type")).toString(),
                                c.values.value("port").toString()};
        return {};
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

TEST_F(HostedTurnCall, ACandidateThatComesBeforeTheOfferOfAReplacedLinkReachesTheNewConnection) {
    const VoiceChannel hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Voice),
                                                 stelvane::crypto::NetCrypto::hex(ann.net.signer->publicKey()));
    waitFor(ann.voice->join(hall), 30000);
    waitFor(bob.voice->join(hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return linked(ann, bob) && linked(bob, ann) && hears(ann, bob) && hears(bob, ann); }, 30000));

    LiveCallApp &offerer = ann.call()->offeredByMe.contains(bob.net.id()) ? ann : bob;
    LiveCallApp &answerer = &offerer == &ann ? bob : ann;
    VoiceSession *call = offerer.call();
    const QString far = answerer.net.id();
    stelvane::voice::RtcPeer *answering = answerer.voice->media()->peer(offerer.net.id());
    ASSERT_TRUE(answering);
    const int renewals = answering->renewals();

    // The new link's offer goes only after its first candidate.
    const QByteArray key = hall._derive("voice key");
    std::vector<std::pair<QString, QByteArray>> heldOffers;
    bool candidateAhead = false;
    QString aheadPort; // of the candidate that went first
    call->sendPort = [&, send = call->sendPort](const QString &room, const QByteArray &bytes) {
        const auto plain = stelvane::crypto::NetCrypto::open(key, bytes);
        const QString t = plain ? QJsonDocument::fromJson(*plain).object().value("t").toString() : QString();
        if (t == u"offer" && !candidateAhead) {
            heldOffers.emplace_back(room, bytes);
            return;
        }
        send(room, bytes);
        if (t == u"ice" && !heldOffers.empty()) {
            candidateAhead = true;
            const QString text = QJsonDocument::fromJson(*plain).object().value("c").toObject().value("candidate").toString();
            aheadPort = text.section(u' ', 5, 5);
            for (const auto &[r, b] : heldOffers)
                send(r, b);
            heldOffers.clear();
        }
    };
    // The link is replaced as a mend replaces it: the old peer goes and a
    // repeat offer starts a connection with new credentials.
    QPointer<stelvane::voice::RtcPeer> old = call->peers[far];
    call->peers.erase(far);
    call->offeredByMe.remove(far);
    waitFor(old->close());
    waitFor(call->_offer(far, true, true));

    ASSERT_TRUE(roomUntil([&] { return candidateAhead && answering->renewals() > renewals; }, 20000));
    const stelvane::voice::gst::PeerConnection *renewed = answering->connection();
    const QPointer<stelvane::voice::RtcPeer> offering = call->peers.at(far);
    EXPECT_TRUE(roomUntil([&] { return linked(ann, bob) && linked(bob, ann) && hears(ann, bob) && hears(bob, ann); }, 20000));
    // Sound came back on the connections the replacing offer made, not on
    // later ones a mend had to make.
    EXPECT_EQ(answering->connection(), renewed);
    EXPECT_TRUE(call->peers.count(far) && call->peers.at(far) == offering);
    // The candidate that went ahead is the far end the new connection uses.
    const auto [type, port] = selectedRemote(answerer, offerer);
    EXPECT_EQ(type.toStdString(), "relay");
    EXPECT_EQ(port.toStdString(), aheadPort.toStdString());
}

} // namespace
} // namespace quorvel
