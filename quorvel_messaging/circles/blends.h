#pragma once

// The blends service of the circles service: who hosts a blend, which of
// the user's circles take part and speak in it, who moderates whom, and the
// host's and guests' operations, each an edit of a host or guest record
// published with the circle's manifest.

#include "quorvel_messaging/circles/blend.h"
#include "quorvel_messaging/circles/blend_keys.h"
#include "quorvel_messaging/circles/circle.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <map>
#include <optional>
#include <vector>

namespace quorvel {

class Circles;

struct BlendHostFind {
    Circle circle;
    BlendHost host;
    CircleSpace space;
};

struct BlendGuestFind {
    Circle circle;
    BlendGuest guest;
    CircleSpace space;
};

// A circle tag on a message in a blend.
struct BlendMark {
    QString i;
    QString n;
    QString h = QStringLiteral("indigo");
};

class CircleBlends : public QObject {
    Q_OBJECT
public:
    static constexpr int mostOffers = 12;

    explicit CircleBlends(Circles *circles, QObject *parent = nullptr);

    // Queries.
    std::optional<BlendHostFind> hostOf(const QString &seed) const;
    std::vector<BlendGuestFind> guestsOf(const QString &seed) const;
    QString hostOwnerOf(const QString &seed) const;
    std::vector<Circle> circlesHere(const QString &seed) const;
    std::optional<Circle> speaksFrom(const QString &seed) const;
    VoiceChannel channelAs(const VoiceChannel &channel) const;
    std::vector<BlendMember> membersOf(const QString &seed) const;
    bool outOf(const QString &seed) const;
    bool blended(const QString &seed) const;
    std::optional<BlendMark> tagFor(const VoiceChannel &channel) const;
    bool mayModerate(const VoiceChannel &channel, const QString &actor, const QString &target,
                     const std::optional<BlendMark> &targetTag) const;
    std::optional<BlendInvite> inviteOf(const QString &seed, const QString &placeId) const;
    std::optional<QString> whyNot(const Circle &circle, const BlendInvite &invite) const;
    static QStringList modsOf(const CircleManifest &manifest);

    // Operations; a refusal gives false or none and publishes nothing.
    QCoro::Task<bool> enable(Circle circle, QString seed);
    QCoro::Task<std::optional<BlendInvite>> invite(Circle circle, QString seed, QString to = {});
    QCoro::Task<bool> removeCircle(Circle circle, QString seed, QString placeId);
    QCoro::Task<bool> disable(Circle circle, QString seed);
    QCoro::Task<void> sweepLapsed(QString seed);
    QCoro::Task<bool> accept(Circle circle, BlendInvite invite, std::optional<QString> section = std::nullopt);
    QCoro::Task<bool> bringIn(Circle host, QString seed, Circle guest);
    void speakFrom(const Circle &circle, const QString &seed);
    // A new key for every blend the circle hosts, its circles kept: after
    // a member is put out of the circle, the blend key it saw is old.
    QCoro::Task<bool> renewKeys(Circle circle);

    // Offers waiting for the user, newest first.
    const std::vector<BlendOffer> &offers() const { return _offers; }
    std::optional<BlendOffer> offer(const QString &text, const QString &from);
    std::optional<BlendOffer> offerOf(const QString &placeId) const;
    void seenOffer(const QString &placeId);
    void laterOffer(const QString &placeId);
    void dismissOffer(const QString &placeId);

    // The newest trusted roster of each blend; kept by the roster sync.
    std::map<QString, BlendRoster> rosters;
    BlendKeys *keys = &BlendKeys::app();

Q_SIGNALS:
    void changed();

private:
    using SpaceEdit = std::function<std::optional<CircleSpace>(const CircleSpace &)>;
    using HostEdit = std::function<std::optional<BlendHost>(const BlendHost &)>;
    QCoro::Task<bool> setSpace(Circle circle, QString seed, SpaceEdit edit);
    QCoro::Task<bool> setHost(Circle circle, QString seed, HostEdit edit);
    QCoro::Task<void> dropInvite(Circle circle, QString seed, QString placeId);
    Circle current(const Circle &circle) const;
    bool manages(const Circle &circle) const;
    void setOffers(std::vector<BlendOffer> list);

    QPointer<Circles> _circles;
    std::map<QString, QString> _speakFrom;
    std::vector<BlendOffer> _offers;
};

} // namespace quorvel
