#pragma once

// One person's app in a call test: a relay client and the spaces service
// over it, with what the service reported and played.

#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_messaging/net/envelope.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/spaces/friend_calls.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"

namespace quorvel::call_testing {

// One person's app: a relay client and a spaces service over it, with what
// the service reported and played.
struct LiveCallApp {
    // devices: what the call's media open; the machine's when none.
    explicit LiveCallApp(QString name, std::shared_ptr<stelvane::voice::SoundDevices> devices = {})
        : net(std::move(name)), devices(std::move(devices)) {}

    spaces_testing::RoomClient net;
    std::shared_ptr<stelvane::voice::SoundDevices> devices;
    AppState settings;
    SpaceHistory history;
    std::unique_ptr<Voice> voice;
    std::vector<std::pair<QString, stelvane::Json>> captured;
    QStringList sounds, loops, answered, joinedFriend;
    std::function<void(const QString &)> heard; // each sound played, after it is noted
    std::function<void(const QString &, bool)> looped; // each loop asked, after it is noted
    bool mayTalk = true, adminsOnly = false, outOfBlend = false, pushToTalk = false;
    bool relay = true;
    bool friends = true; // everyone counts as a friend, so links may go direct
    std::vector<SpaceGroup> groups; // the groups whose spaces it lists
    // How envelopes to friends go; none: they are not sent.
    std::function<QCoro::Task<bool>(QString to, Envelope envelope, bool urgent)> send;
    // Friend calls with the one friend befriended: its envelopes go to that
    // friend over this client's relay link, and the notes they write are kept.
    std::optional<Buddy> callsWith;
    std::unique_ptr<FriendCalls> calls;
    QStringList notes;

    void befriend(const LiveCallApp &other) {
        Buddy b;
        b.id = other.net.id();
        b.username = other.net.name;
        b.key = QString::fromLatin1(other.net.signer->publicKey().toBase64());
        callsWith = b;
    }

    Voice &start() {
        VoicePorts p;
        p.carrier = [this] { return relay ? net.carrier : nullptr; };
        p.groups = [this] { return groups; };
        p.myName = [this] { return net.name; };
        p.username = [] { return std::optional<QString>(); };
        p.want = [](const QString &, bool) {};
        p.wire = [](HangoutRoom &) {};
        p.history = &history;
        p.readOnlyFor = [](const VoiceChannel &) { return std::optional<ReadOnlyRoom>(); };
        p.channelAs = [](const VoiceChannel &space) { return space; };
        p.wasKey = []() -> QCoro::Task<QString> { co_return QString(); };
        p.friendOf = [](const QString &) { return std::optional<SpaceFriend>(); };
        p.ownId = [this] { return std::optional<QString>(net.id()); };
        p.loop = [this](const QString &sound, bool on) {
            loops << sound + (on ? "+" : "-");
            if (looped)
                looped(sound, on);
        };
        p.capture = [this](const QString &event, const stelvane::Json &properties) { captured.emplace_back(event, properties); };
        p.mayTalk = [this](const VoiceChannel &) { return mayTalk; };
        p.adminsOnly = [this](const VoiceChannel &) { return adminsOnly; };
        p.adminsOnlyJoin = [](const VoiceChannel &) { return std::optional<stelvane::Json>(); };
        p.outOfBlend = [this](const QString &) { return outOfBlend; };
        p.putOutOf = [](const VoiceChannel &, const QString &) { return false; };
        p.directWith = [this](const QString &) { return friends; };
        p.pushToTalk = [this] { return pushToTalk; };
        p.play = [this](const QString &sound) {
            sounds << sound;
            if (heard)
                heard(sound);
        };
        p.answered = [this](const VoiceRing &ring) {
            answered << ring.call.value_or(QString());
            if (calls)
                calls->answered(ring);
        };
        p.isFriendCall = [this](const VoiceChannel &space) { return callsWith && FriendCalls::isCall(space); };
        p.devices = devices;
        if (send)
            p.send = send;
        if (callsWith)
            portFriendCalls(p);
        voice = std::make_unique<Voice>(p);
        if (callsWith)
            startFriendCalls(p.loop);
        stelvane::testing::waitFor(voice->start(&settings));
        return *voice;
    }
    // The spaces service hands the friend calls what it receives and does.
    void portFriendCalls(VoicePorts &p) {
        p.friendOf = [this](const QString &id) {
            return id == callsWith->id ? std::optional(SpaceFriend{callsWith->shown(), true}) : std::nullopt;
        };
        p.friendCalls = [this](const Received &r, bool fromSelf) {
            if (calls)
                calls->received(r, fromSelf);
        };
        p.declineCall = [this](const VoiceRing &ring) {
            if (calls)
                calls->decline(ring);
        };
        p.friendJoined = [this](const VoiceChannel &space) {
            if (calls)
                calls->joined(space);
        };
        p.friendLeft = [this](const VoiceChannel &space) {
            if (calls)
                calls->left(space);
        };
    }
    void startFriendCalls(std::function<void(const QString &, bool)> loop) {
        FriendCallPorts f;
        f.voice = voice.get();
        f.ownId = [this] { return std::optional<QString>(net.id()); };
        f.peerOf = [this](const QString &id) {
            return id == callsWith->id ? std::optional(Peer{id, std::nullopt, std::nullopt, callsWith->username})
                                       : std::nullopt;
        };
        f.send = [this](Peer peer, Envelope envelope, bool) -> QCoro::Task<bool> {
            QPointer<HubCarrier> hub = relay ? net.carrier : nullptr;
            if (!hub)
                co_return false;
            try {
                auto sending = hub->send(std::move(peer), envelope.encode());
                co_await std::move(sending);
            } catch (const CarrierError &) {
                co_return false; // not handed to the relay: not sent
            }
            co_return true;
        };
        f.sendMine = [](Envelope) -> QCoro::Task<void> { co_return; }; // no other devices
        f.friendOf = [this](const QString &id) { return id == callsWith->id ? callsWith : std::nullopt; };
        f.callNote = [this](QString address, QString body, qint64, bool out) -> QCoro::Task<void> {
            notes << address + u'|' + body + QString::fromLatin1(out ? "|out" : "|in");
            co_return;
        };
        f.myName = [this] { return net.name; };
        f.loop = std::move(loop);
        f.capture = [this](const QString &event, const stelvane::Json &properties) { captured.emplace_back(event, properties); };
        calls = std::make_unique<FriendCalls>(std::move(f));
        QObject::connect(net.carrier, &Carrier::arrived, &net.context, [this](const Arrived &a) {
            const std::optional<Envelope> envelope = Envelope::decode(a.bytes);
            if (voice && envelope && a.from)
                voice->received(Received{Peer{*a.from, std::nullopt, std::nullopt, std::nullopt}, *envelope, a.via, false, a});
        });
    }
    QStringList events() const {
        QStringList out;
        for (const auto &[event, properties] : captured)
            out << event;
        return out;
    }
    VoiceSession *call() const { return voice->liveCall(); }
    bool inCallWith(const QString &person) const { return call() && call()->connected && call()->member(person); }
};

} // namespace quorvel::call_testing
