#pragma once

// Blends: one space shared by several circles. The records that carry one:
// the host record of the hosting circle ("bl"), each invited circle's
// place, the guest record of a taking-part circle ("bg"), roster members,
// offers waiting for the user, and the invite with its link.

#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_base/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvel {

class CircleSpace;

inline constexpr qint64 kBlendInviteLifeMs = 604800000; // 7 days
inline constexpr int kMostBlendCircles = 7;

// The 12-digit id of an invited place; the host's place is "h".
QString blendIdOf(const QString &inviteKey);
QString blendHueOf(const stelvane::Json &value);

struct BlendCircle {
    QString x;
    QString n;
    QString h = QStringLiteral("indigo");
    QString o;
    qint64 j = 0;
    QStringList m;
    qint64 t = 0;
    QString to;

    static BlendCircle invite(const QString &to);
    bool lapsed(qint64 now) const;
    int daysLeft(qint64 now) const;
    BlendCircle copyWith(std::optional<QString> hue, std::optional<qint64> joined, QStringList mods,
                         std::optional<QString> name, QString ownerKey) const;
    stelvane::Json toJson() const;
    static std::optional<BlendCircle> fromJson(const stelvane::Json &value);
    bool operator==(const BlendCircle &o) const = default;
};

struct BlendHost {
    qint64 e = 1;
    QString k;
    std::vector<BlendCircle> c;

    static BlendHost fresh();
    BlendHost rotated(std::vector<BlendCircle> circles) const;
    BlendHost withCircles(std::vector<BlendCircle> circles) const;
    const BlendCircle *byId(const QString &id) const;
    std::vector<BlendCircle> joined() const;
    std::vector<BlendCircle> waiting() const;
    bool roomForMore() const { return int(c.size()) < kMostBlendCircles; }
    int room() const;
    stelvane::Json toJson() const;
    static std::optional<BlendHost> fromJson(const stelvane::Json &value);
    bool operator==(const BlendHost &o) const = default;
};

struct BlendGuest {
    QString x;
    QString ho;
    QString hn = QStringLiteral("Circle");
    QString hh = QStringLiteral("indigo");

    QString id() const { return blendIdOf(x); }
    stelvane::Json toJson() const;
    static std::optional<BlendGuest> fromJson(const stelvane::Json &value);
    bool operator==(const BlendGuest &o) const = default;
};

// The blend readers of a space.
namespace SpaceBlend {
std::optional<BlendHost> hostOf(const CircleSpace &space);
std::optional<BlendGuest> guestOf(const CircleSpace &space);
bool isBlend(const CircleSpace &space);
bool isBlended(const CircleSpace &space);
CircleSpace withBlendHost(const CircleSpace &space, const std::optional<BlendHost> &host);
CircleSpace withBlendGuest(const CircleSpace &space, const BlendGuest &guest);
} // namespace SpaceBlend

struct BlendMember {
    QString i;
    QString n;
    QString h = QStringLiteral("indigo");
    QStringList m;
    qint64 j = 0;

    stelvane::Json toJson() const;
    static std::optional<BlendMember> fromJson(const stelvane::Json &value);
    bool operator==(const BlendMember &o) const = default;
};

struct BlendInvite {
    QString space;
    QString key;
    QString hostOwner;
    QString hostName = QStringLiteral("Circle");
    QString hostHue = QStringLiteral("indigo");
    QString name = QStringLiteral("Blend");
    SpaceKind kind;
    qint64 at = 0;

    QString id() const { return blendIdOf(key); }
    bool lapsed(qint64 now) const { return at > 0 && now - at > kBlendInviteLifeMs; }
    static std::optional<BlendInvite> parse(const QString &text);
    static bool isIn(const QString &text) { return parse(text).has_value(); }
    // The link on the public site, marked with the relay host when given.
    QString link(const QString &relayHost = {}) const;
    static std::optional<QString> linkIn(const QString &text);
    QString words(const QString &relayHost = {}) const;
};

struct BlendOffer {
    QString l;
    BlendInvite invite;
    QString f;
    qint64 at = 0;
    bool later = false;
    bool fresh = false;

    QString id() const { return invite.id(); }
    stelvane::Json toJson() const;
    static std::optional<BlendOffer> fromJson(const stelvane::Json &value);
};

} // namespace quorvel
