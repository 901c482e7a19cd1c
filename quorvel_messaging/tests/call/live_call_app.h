#pragma once

// One person's app in a call test: a relay client and the spaces service
// over it, with what the service reported and played.

#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/voice/space_history.h"
#include "quorvel_messaging/voice/spaces.h"
#include "quorvel_messaging/voice/voice_session.h"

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
    bool mayTalk = true, adminsOnly = false, outOfBlend = false, pushToTalk = false;
    bool relay = true;
    bool friends = true; // everyone counts as a friend, so links may go direct
    std::vector<SpaceGroup> groups; // the groups whose spaces it lists
    // How envelopes to friends go; none: they are not sent.
    std::function<QCoro::Task<bool>(QString to, Envelope envelope, bool urgent)> send;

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
        p.loop = [this](const QString &sound, bool on) { loops << sound + (on ? "+" : "-"); };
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
        p.answered = [this](const VoiceRing &ring) { answered << ring.call.value_or(QString()); };
        p.isFriendCall = [](const VoiceChannel &) { return false; };
        p.devices = devices;
        if (send)
            p.send = send;
        voice = std::make_unique<Voice>(p);
        stelvane::testing::waitFor(voice->start(&settings));
        return *voice;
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
