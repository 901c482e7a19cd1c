/*
 * Ties the files store to the voice service and its spaces. A space is handed to the files layer
 * as a FilesChannel, and found again later by its seed; its roster goes through an adapter.
 * spacesFilesOps fills the store's callbacks, which look up the service, its route or the room at
 * the time of the call, so they can be set up before any of these exist. Subscriptions are
 * returned as handles that disconnect when released.
 */
#include "quorvel_messaging/spaces/space_files.h"

#include "quorvel_messaging/app_seen.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/hub_voice_route.h"
#include "quorvel_messaging/files/file_op.h"
#include "quorvel_messaging/files/files_api.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/paced_timer.h"

#include <QDir>

namespace quorvel {

namespace {

// Answers the files layer's questions from a roster held by value. It is a snapshot: a later
// change of the room's roster shows only in an adapter made after it, so callers should ask again
// rather than keep one for long.
class RosterOfSpace : public FilesRoster {
public:
    explicit RosterOfSpace(Roster roster) : r(std::move(roster)) {}

    qint64 version() const override { return r.version; }
    bool hasOwner() const override { return !r.ownerKey.isEmpty(); }
    bool isBanned(const QString &p) const override { return r.banned.count(p) > 0; }
    bool isOwner(const QString &p) const override { return r.isOwner(p); }
    bool mayUpload(const QString &p) const override { return r.can(p, Perm::uploadFiles); }
    bool mayManageFiles(const QString &p) const override { return r.can(p, Perm::manageFiles); }
    bool canManage(const QString &p) const override { return r.canManage(p); }
    bool outranks(const QString &a, const QString &b) const override { return r.outranks(a, b); }
    std::optional<QString> signer() const override { return r.by; }
    std::optional<QString> signature() const override { return r.sig; }
    QByteArray signedBytes() const override { return r.signedBytes(); }
    bool trustedFor(const QString &ownerKey) const override { return r.trustedFor(ownerKey); }
    QStringList admins() const override {
        QStringList out;
        // The assignments supply the candidates, but roleOf decides, so a person is listed only
        // when the role that it reports is admin. Someone without an assignment is not listed,
        // whatever their standing.
        for (const auto &[person, role] : r.assigned)
            if (r.roleOf(person).id == QLatin1String("admin"))
                out << person;
        return out;
    }
    std::optional<QString> grantFor(const QString &p) const override {
        const auto it = r.adminGrants.find(p);
        return it == r.adminGrants.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    stelvane::Json toJson() const override { return r.toJson(); }

    Roster r;
};

// Only the seed is compared, so a channel with an outdated name or owner key still finds its
// space. The result is a copy, or none when the service no longer lists the space.
std::optional<VoiceChannel> spaceOf(Voice &voice, const FilesChannel &channel) {
    for (const VoiceChannel &c : voice.channels())
        if (c.seed == channel.seed)
            return c;
    return std::nullopt;
}

} // namespace

FilesChannel filesChannelOf(const VoiceChannel &space) {
    FilesChannel c;
    c.seed = space.seed;
    c.name = space.name;
    c.ownerKey = space.ownerKey;
    c.circle = space.circle;
    c.blended = space.blended;
    c.filesKind = space.kind == SpaceKind(SpaceKind::Files);
    // Only whether there is a group is kept; the files layer does not get the group itself from
    // here.
    c.grouped = space.group.has_value();
    c.textRoom = space.hangoutRoom();
    c.voiceKey = space._derive(QStringLiteral("voice key"));
    return c;
}

std::shared_ptr<const FilesRoster> filesRosterOf(Roster roster) {
    return std::make_shared<RosterOfSpace>(std::move(roster));
}

QCoro::Task<SpaceFile> SpacesFilesStore::uploadForChat(VoiceChannel space, std::shared_ptr<OutgoingFile> file,
                                                       QString uploader, std::function<void()> changed,
                                                       int thumbBudget) {
    // The space is turned into a channel before the first suspension, and the file, uploader and
    // callback are moved on, so they must not be used after this.
    auto uploading = uploadFor(filesChannelOf(space), std::move(file), std::move(uploader), std::move(changed),
                               thumbBudget);
    SpaceFile stored = co_await std::move(uploading);
    co_return stored;
}

namespace {

// The space's room a files channel names, when the user is in it.
HangoutRoom *roomOf(Voice &voice, const FilesChannel &channel) {
    // Null both when the space is not listed and when the service has no room for it; callers have
    // to test for it.
    const auto space = spaceOf(voice, channel);
    return space ? voice.hangoutFor(*space) : nullptr;
}

// A connection held as long as the handle is.
std::shared_ptr<void> heldLink(QMetaObject::Connection link) {
    // The int carries no meaning; it gives the shared pointer something to own, so that its
    // deleter runs when the last copy goes and cuts the connection. A caller that drops the handle
    // at once therefore hears nothing.
    return std::shared_ptr<int>(new int(0), [link](int *p) {
        QObject::disconnect(link);
        delete p;
    });
}

// The circles' epoch keys, asked for at each use: the key store comes with
// the circles, after the files store.
class CircleFilesKeys : public FilesCircleKeys {
public:
    explicit CircleFilesKeys(std::function<CircleKeys *()> keys) : _keys(std::move(keys)) {}

    bool loaded() const override {
        CircleKeys *k = _keys();
        // False also while there is no key store yet, so the caller sees "not loaded" rather than
        // a failure.
        return k && k->loaded();
    }
    std::optional<QByteArray> seal(const QString &circleSeed, const QByteArray &key, const QString &label,
                                   const QByteArray &bytes) override {
        CircleKeys *k = _keys();
        // No key store gives the same empty result as a seal that the store itself declines.
        return k ? k->seal(circleSeed, key, label, bytes) : std::nullopt;
    }
    FilesCircleOpened open(const QString &circleSeed, const QByteArray &key, const QString &label,
                           const QByteArray &sealed) override {
        CircleKeys *k = _keys();
        if (!k)
            return {};
        const CircleOpened o = k->open(circleSeed, key, label, sealed);
        return {o.bytes, o.wanted};
    }
    void missing(const QString &circleSeed) override {
        if (CircleKeys *k = _keys())
            k->missing(circleSeed);
    }
    bool lacking(const QString &circleSeed) override {
        CircleKeys *k = _keys();
        return k && k->lacking(circleSeed);
    }
    std::shared_ptr<void> taken(const QString &circleSeed, std::function<void()> then) override {
        CircleKeys *k = _keys();
        if (!k)
            return nullptr;
        // The key store is the context object, so the connection ends with it even if the handle
        // lives on. The signal comes for any circle, hence the comparison of seeds.
        return heldLink(QObject::connect(k, &CircleKeys::taken, k, [circleSeed, then](const QString &seed) {
            if (seed == circleSeed && then)
                then();
        }));
    }

private:
    std::function<CircleKeys *()> _keys;
};

} // namespace

FilesStoreOps spacesFilesOps(SpacesFilesSetup setup) {
    FilesStoreOps o;
    // The callbacks may outlive the service. Each captured QPointer turns null when the object is
    // destroyed, which is why they test it before use.
    const QPointer<Voice> voice = setup.voice;
    o.baseNow = [voice]() -> std::optional<QUrl> {
        if (!voice || !voice->route() || !voice->route()->carrier())
            return std::nullopt;
        // Worked out from the carrier's address at each call, so a change of hub is followed
        // without rebuilding the callbacks.
        return FilesApi::baseFor(official_relays::sharedHubFor(voice->route()->carrier()->url()));
    };
    o.signerNow = [voice]() -> std::shared_ptr<NetSigner> { return voice ? voice->signer() : nullptr; };
    o.meNow = [voice]() -> std::optional<QString> { return voice ? voice->me() : std::nullopt; };
    o.dataFolder = QDir(setup.deskFolder).filePath(QStringLiteral("space-files"));
    o.cacheFolder = QDir(setup.cacheFolder).filePath(QStringLiteral("space-files"));
    o.syncFolder = setup.syncFolder;
    o.stopSyncs = setup.stopSyncs;
    o.spaceRoster = [voice](const FilesChannel &channel) -> std::shared_ptr<const FilesRoster> {
        if (!voice)
            return nullptr;
        HangoutRoom *room = roomOf(*voice, channel);
        // A new adapter for each call, so the store gets the roster as it stands now; null means
        // the room is not there, not that the roster is empty.
        return room ? filesRosterOf(room->roster()) : nullptr;
    };
    o.spaceRules = [voice](const FilesChannel &channel) -> std::shared_ptr<const FilesRules> {
        if (!voice)
            return nullptr;
        HangoutRoom *room = roomOf(*voice, channel);
        return room ? std::make_shared<RosterRules>(filesRosterOf(room->roster())) : nullptr;
    };
    o.readRoster = [](const stelvane::Json &json) -> std::shared_ptr<const FilesRoster> {
        auto roster = Roster::fromJson(json);
        return roster ? filesRosterOf(std::move(*roster)) : nullptr;
    };
    o.myName = [voice] { return voice ? voice->myName() : QString(); };
    o.sayInSpace = [voice](const FilesChannel &channel, const QString &line) {
        if (!voice)
            return;
        HangoutRoom *room = roomOf(*voice, channel);
        // The line is dropped without notice when the room is closed or the user may not chat, so
        // callers cannot rely on it being said.
        if (room && room->isOpen() && room->can(Perm::chat))
            room->send(line);
    };
    o.sendToRoom = [voice](const QString &room, const QByteArray &payload) {
        if (!voice || !voice->route())
            return false;
        voice->route()->send(room, payload);
        // True means that the packet was handed to the route; it says nothing about delivery.
        return true;
    };
    o.hearRoom = [voice](const QString &room, std::function<void(QByteArray)> heard) -> std::shared_ptr<void> {
        if (!voice || !voice->route() || !voice->route()->carrier())
            return nullptr;
        // The subscription belongs to the carrier in use now and ends with it or with the handle,
        // whichever goes first.
        auto *carrier = voice->route()->carrier();
        const auto link = QObject::connect(carrier, &HubCarrier::roomPacket, carrier,
                                           [room, heard](const RoomPacket &packet) {
                                               // The signal carries packets of every room on this
                                               // carrier, so other rooms are filtered out here.
                                               if (packet.room == room)
                                                   heard(packet.bytes);
                                           });
        return heldLink(link);
    };
    if (setup.circleKeys)
        o.circleKeys = std::make_shared<CircleFilesKeys>(setup.circleKeys);
    o.inCall = [voice] { return voice && voice->liveCall() != nullptr; };
    o.usage = setup.usage;
    o.videoFrame = setup.videoFrame;
    const QPointer<AppSeen> seen = setup.seen;
    o.pollTimer = [seen](std::function<void()> tick) -> std::shared_ptr<void> {
        stelvane::Visibility visibility;
        // With no AppSeen, or after it is gone, the application counts as visible, so the timer is
        // not held back for want of an answer.
        visibility.now = [seen] { return !seen || seen->now(); };
        visibility.follow = [seen](std::function<void(bool)> changed) -> std::shared_ptr<void> {
            if (!seen)
                return nullptr;
            const auto link = QObject::connect(seen, &AppSeen::nowChanged, seen, changed);
            return heldLink(link);
        };
        return std::make_shared<stelvane::PacedTimer>(45000, std::nullopt, std::move(tick), visibility);
    };
    o.channelToJson = [voice](const FilesChannel &channel) {
        // A listed space is written in full by its own toJson. Otherwise the short form below
        // keeps the seed, the name and, if known, the owner key; the circle and the other fields
        // are not in it.
        if (voice)
            if (const auto space = spaceOf(*voice, channel))
                return space->toJson();
        stelvane::Json j = stelvane::Json::object();
        j["s"] = stelvane::toStd(channel.seed);
        j["n"] = stelvane::toStd(channel.name);
        if (!channel.ownerKey.isEmpty())
            j["o"] = stelvane::toStd(channel.ownerKey);
        return j;
    };
    o.channelFromJson = [](const stelvane::Json &json) -> std::optional<FilesChannel> {
        auto space = VoiceChannel::fromJson(json);
        if (!space)
            return std::nullopt;
        FilesChannel c = filesChannelOf(*space);
        // A text under "ci" replaces the circle taken from the parsed space, so this has to come
        // after the conversion.
        if (json.contains("ci") && json["ci"].is_string())
            c.circle = stelvane::toQString(json["ci"].get<std::string>());
        return c;
    };
    return o;
}

QCoro::Task<void> wipeFilesThen(QPointer<FilesStore> store, std::function<QCoro::Task<void>()> before) {
    if (before) {
        auto earlier = before();
        co_await std::move(earlier);
    }
    // Tested after the wait, not before it, since the store may be destroyed while the earlier
    // step runs. If that step throws, the wipe is not reached.
    if (!store)
        co_return;
    auto wiping = store->wipe();
    co_await std::move(wiping);
}

} // namespace quorvel
