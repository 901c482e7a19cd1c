#pragma once

// A circle as every member's device keeps it: the record (seed, owner key,
// signed manifest), the manifest with its spaces, roles, permissions and
// settings. All values are immutable; a change is a new value.

#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quorvel {

class CircleManifest;

// The twelve hue names, index order.
const QStringList &circleHues();
bool isCircleHue(const QString &name);

// Whether the value is a JSON integer; its value when it fits 64 bits.
using stelvane::jsonInteger;
// Hex that may be malformed: none instead of an error.
std::optional<QByteArray> hexBytes(const QString &text);

inline constexpr qint64 kVersionLimit = 9007199254740992LL; // 2^53

// Circle permissions, in their fixed order.
enum class CirclePerm : quint8 { circle, spaces, roles, invite, write, voice, files, claude };

class CirclePerms {
public:
    constexpr CirclePerms() = default;
    CirclePerms(std::initializer_list<CirclePerm> perms) {
        for (CirclePerm p : perms)
            add(p);
    }
    static CirclePerms all() { return fromBits(0xff); }
    static CirclePerms fromBits(quint8 bits) {
        CirclePerms s;
        s._bits = bits;
        return s;
    }
    // The admin permissions: circle, spaces, roles.
    static CirclePerms admin() { return {CirclePerm::circle, CirclePerm::spaces, CirclePerm::roles}; }
    // Which permissions overrides may change in a space of that kind.
    static CirclePerms inSpace(SpaceKind kind);
    static const std::vector<CirclePerm> &order();
    static QChar letter(CirclePerm p);
    static QString label(CirclePerm p);
    static QString description(CirclePerm p);
    static std::optional<CirclePerm> of(QChar letter);
    // Letters of the set in the fixed order.
    QString letters() const;
    static CirclePerms fromLetters(const QString &letters);

    bool has(CirclePerm p) const { return _bits & bit(p); }
    void add(CirclePerm p) { _bits |= bit(p); }
    void remove(CirclePerm p) { _bits &= quint8(~bit(p)); }
    bool empty() const { return _bits == 0; }
    quint8 bits() const { return _bits; }
    CirclePerms operator|(CirclePerms o) const { return fromBits(_bits | o._bits); }
    CirclePerms operator&(CirclePerms o) const { return fromBits(_bits & o._bits); }
    CirclePerms without(CirclePerms o) const { return fromBits(_bits & quint8(~o._bits)); }
    bool operator==(const CirclePerms &o) const = default;

private:
    static constexpr quint8 bit(CirclePerm p) { return quint8(1u << quint8(p)); }
    quint8 _bits = 0;
};

enum class PermOverride { allow, inherit, deny };

// One role's (or everyone's) override in one space: "allow/deny" letters.
class CircleOverride {
public:
    CirclePerms allow;
    CirclePerms deny;

    static CircleOverride fromWire(const stelvane::Json &value);
    QString wire() const;
    PermOverride of(CirclePerm p) const;
    CircleOverride withState(CirclePerm p, PermOverride state) const;
    bool isEmpty() const { return allow.empty() && deny.empty(); }
    bool operator==(const CircleOverride &o) const = default;
};

class CircleRole {
public:
    QString id;
    QString name;
    QString hue = QStringLiteral("blue");
    CirclePerms perms;

    static CircleRole make(const QString &name, const QString &hue);
    static std::optional<CircleRole> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
    // Holds an admin permission.
    bool signs() const { return !(perms & CirclePerms::admin()).empty(); }
    bool operator==(const CircleRole &o) const = default;
};

// A space of a circle, as the manifest lists it.
class CircleSpace {
public:
    QString id; // 64 hex digits; the seed of the space
    QString name;
    SpaceKind kind;
    std::optional<QString> foreignKind;
    qint64 order = 0;
    std::optional<QString> section;
    stelvane::Json extra = stelvane::Json::object();

    struct Change {
        std::optional<QString> name{};
        std::optional<SpaceKind> kind{};
        std::optional<qint64> order{};
        std::optional<QString> section{};
        bool clearSection = false;
        std::optional<stelvane::Json> extra{};
    };

    static CircleSpace make(const QString &name, qint64 order, SpaceKind kind = SpaceKind(SpaceKind::Voice),
                            std::optional<QString> section = std::nullopt,
                            stelvane::Json extra = stelvane::Json::object());
    static std::optional<CircleSpace> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
    CircleSpace copyWith(const Change &change) const;
    bool adminsOnly() const;
    bool blendHost() const;
    bool blendGuest() const;
    // The blend guest record's host-owner key, when set.
    std::optional<QString> blendHostOwner() const;
    bool operator==(const CircleSpace &o) const {
        return id == o.id && name == o.name && kind == o.kind && order == o.order && section == o.section &&
               foreignKind == o.foreignKind;
    }
};

// The circle's signed, versioned description.
class CircleManifest {
public:
    QString owner;
    qint64 version = 0;
    QString name;
    QString hue = QStringLiteral("indigo");
    QString icon = QStringLiteral("users");
    std::optional<QString> picture;
    std::vector<CircleSpace> spaces;
    std::map<QString, QString> adminGrants;
    qint64 grantsVersion = 0;
    std::optional<QString> grantsSig;
    stelvane::Json extra = stelvane::Json::object();
    std::optional<QString> by;
    std::optional<QString> byKey;
    std::optional<QString> sig;
    QString raw;

    struct Fields {
        QString name{};
        QString owner{};
        qint64 version = 0;
        QString hue = QStringLiteral("indigo");
        QString icon = QStringLiteral("users");
        std::optional<QString> picture{};
        std::vector<CircleSpace> spaces{};
        std::map<QString, QString> adminGrants{};
        qint64 grantsVersion = 0;
        std::optional<QString> grantsSig{};
        stelvane::Json extra = stelvane::Json::object();
    };
    struct Change {
        std::optional<QString> name{};
        std::optional<QString> hue{};
        std::optional<QString> icon{};
        std::optional<QString> picture{};
        bool clearPicture = false;
        std::optional<std::vector<CircleSpace>> spaces{};
        std::optional<std::map<QString, QString>> adminGrants{};
        std::optional<qint64> grantsVersion{};
        std::optional<QString> grantsSig{};
        std::optional<stelvane::Json> extra{};
        bool restart = false;
    };
    using Sign = std::function<QCoro::Task<QByteArray>(QByteArray)>;

    static CircleManifest make(Fields fields);
    static CircleManifest placeholder(const QString &hue, const QString &name, const QString &owner);
    static std::optional<CircleManifest> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;

    CircleManifest next(const Change &change) const;
    QCoro::Task<CircleManifest> signedBy(QString id, QByteArray publicKey, Sign sign) const;
    QByteArray signedBytes() const;
    bool isSigned() const { return sig.has_value(); }
    bool trustedFor(const QString &ownerKey) const;
    QString ownerId() const;
    bool canSign(const QString &id) const;
    bool granted(const QString &id) const;
    bool grantsTrusted() const;
    static QByteArray grantMessage(const QString &ownerKey, const QString &id);
    static QByteArray grantsMessage(const QString &ownerKey, qint64 grantsVersion,
                                    const std::map<QString, QString> &grants);
    bool fitsAPacket() const;

    // Replacing a held manifest (same owner key).
    bool follows(const CircleManifest &previous, const QString &ownerKey) const;
    bool hasOwnerMove() const;
    // The owner chain of "om": each statement checked at the given time
    // (now when none), linked old key to new key, ending at the owner key;
    // none when absent or broken. The statements' JSON forms are given.
    std::optional<std::vector<stelvane::Json>> ownerMoves(const QString &seed, std::optional<qint64> now = std::nullopt) const;
    // The part of the chain from the old owner key o; empty when o is the
    // owner key itself, none when o is empty or not on the chain.
    std::optional<std::vector<stelvane::Json>> ownerChainFrom(const QString &o, const QString &seed,
                                                             std::optional<qint64> now = std::nullopt) const;
    static QByteArray ownerText(const QString &seed, const QByteArray &newKey);

    // Roles and permissions.
    std::vector<CircleRole> roles() const;
    std::map<QString, QStringList> roleAssignments() const;
    std::vector<CircleRole> rolesOf(const QString &id) const;
    int rankOf(const QString &id) const;
    std::optional<QString> nameHueOf(const QString &id) const;
    int holdersOf(const QString &roleId) const;
    CirclePerms everyone() const;
    CirclePerms permsOf(const QString &id) const;
    std::map<QString, std::map<QString, CircleOverride>> overrides() const;
    CircleOverride overrideOf(const QString &spaceId, const QString &roleKey) const;
    CirclePerms permsIn(const QString &id, const QString &spaceId) const;
    bool mayManageRole(const QString &actor, const QString &roleId) const;
    bool mayOrder(const QString &actor, const QStringList &order) const;
    bool mayRemove(const QString &remover, const QString &target) const;

    struct RolesChange {
        std::optional<std::vector<CircleRole>> roles{};
        std::optional<std::map<QString, QStringList>> assignments{};
        std::optional<CirclePerms> everyone{};
    };
    stelvane::Json withRoles(const RolesChange &change) const;
    stelvane::Json withOverrides(const std::map<QString, std::map<QString, CircleOverride>> &map,
                                 std::optional<std::vector<CircleRole>> roles = std::nullopt,
                                 std::optional<std::vector<CircleSpace>> spaces = std::nullopt) const;

    // Spaces and settings.
    std::vector<CircleSpace> ordered() const;
    QStringList groupings() const;
    QSet<QString> removed() const;
    // The same, in the order of the manifest's list.
    QStringList removedInOrder() const;
    std::map<QString, qint64> kicked() const;
    std::map<QString, stelvane::Json> plugins() const;
    std::optional<bool> pluginOn(const QString &id) const;
    std::optional<QString> banner() const;
    std::optional<stelvane::Json> bannerFile() const;
    std::optional<stelvane::Json> pictureFile() const;
    std::optional<QString> inviteWord() const;
    // The newest key epoch the manifest names ("ke"), 0 when none.
    qint64 keyEpoch() const;
    static QString pictureMark(const QString &picture);

    stelvane::Json withGroupings(const QStringList &names) const;
    stelvane::Json withRemoved(const QString &id, bool back) const;
    stelvane::Json withKicked(const QString &id, qint64 atMs) const;
    stelvane::Json withPlugin(const QString &id, const stelvane::Json &settings, bool on) const;

private:
    QString bodyText() const;
};

// The permission reading of one manifest, parsed once: roles, who holds
// them and the overrides, for the many questions asked of one version.
class CirclePermsIndex {
public:
    explicit CirclePermsIndex(const CircleManifest &manifest);
    CirclePerms permsOf(const QString &id) const;
    CirclePerms permsIn(const QString &id, const QString &spaceId) const;
    const QString &raw() const { return _raw; }

private:
    struct Space {
        SpaceKind kind;
        bool adminsOnly = false;
        std::map<QString, CircleOverride> overrides;
    };
    CirclePerms base(const QString &id, bool &admin, std::vector<QString> &held) const;

    QString _raw;
    QString _ownerId;
    QSet<QString> _removed;
    QSet<QString> _admins;
    CirclePerms _everyone;
    std::map<QString, CirclePerms> _rolePerms;
    std::map<QString, std::vector<QString>> _assigned; // account -> role ids
    std::map<QString, Space> _spaces;
};

class Circle;

// Where the call-recording plug-in ("recordcall") saves a circle's
// recordings: the files space its "space" setting names (the first files
// space when none is named or that one is gone) and its "folder" setting,
// cleaned, or "Recordings"; none when the circle has no files space.
struct RecordingsPlace {
    QString space;
    QString folder;
};
std::optional<RecordingsPlace> recordingsPlaceOf(const Circle &circle);

// A circle held on this device.
class Circle {
public:
    QString seed;  // 64 lower-case hex digits: the secret and the id
    QString owner; // "" or 66 hex digits
    CircleManifest manifest;
    bool mine = false;

    static std::optional<Circle> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
    static std::optional<Circle> fromLink(const QString &text);
    static QString hueOfSeed(const QString &text);
    // Derived values of a seed.
    static QString roomOf(const QString &seed);
    static QByteArray keyOf(const QString &seed);

    Circle copyWith(std::optional<CircleManifest> manifest, std::optional<bool> mine = std::nullopt) const;
    std::optional<Circle> merged(const CircleManifest &received) const;
    const CircleSpace *space(const QString &id) const;
    VoiceChannel channelOf(const CircleSpace &space) const;
    std::vector<VoiceChannel> channels() const;
    VoiceChannel bannerChannel() const;
    QString link(const QString &relayHost = {}) const;

    QString room() const { return roomOf(seed); }
    QByteArray key() const { return keyOf(seed); }
    QString token() const;
};

} // namespace quorvel
