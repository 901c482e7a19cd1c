#pragma once

// The blends service of the circles service: who hosts a blend, which of
// the user's circles take part and speak in it, who moderates whom, and the
// host's and guests' operations, each an edit of a host or guest record
// published with the circle's manifest.

#include "quorvel_messaging/circles/blend.h"
#include "quorvel_messaging/circles/blend_keys.h"
#include "quorvel_messaging/circles/blend_tag.h"
#include "quorvel_messaging/circles/circle.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
template <typename T>
struct Pending;
}

namespace quorvel {

class Circles;
struct CircleFriend;
struct CircleSystemNote;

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
    std::optional<BlendTag> tagFor(const VoiceChannel &channel) const;
    bool mayModerate(const VoiceChannel &channel, const QString &actor, const QString &target,
                     const std::optional<BlendTag> &targetTag) const;
    std::optional<BlendInvite> inviteOf(const QString &seed, const QString &placeId) const;
    std::optional<QString> whyNot(const Circle &circle, const BlendInvite &invite) const;
    static QStringList modsOf(const CircleManifest &manifest);
    std::vector<CircleSystemNote> notesIn(const QString &seed) const;
    BlendTag shown(const QString &seed, const BlendTag &tag) const;

    // Operations; a refusal gives false or none and publishes nothing.
    QCoro::Task<bool> enable(Circle circle, QString seed);
    QCoro::Task<std::optional<BlendInvite>> invite(Circle circle, QString seed, QString to = {});
    QCoro::Task<bool> removeCircle(Circle circle, QString seed, QString placeId);
    QCoro::Task<bool> disable(Circle circle, QString seed);
    QCoro::Task<void> sweepLapsed(QString seed);
    QCoro::Task<bool> accept(Circle circle, BlendInvite invite, std::optional<QString> section = std::nullopt);
    // One invitation per friend, each sent to that friend; the unreached.
    QCoro::Task<QList<CircleFriend>> sendInvites(Circle circle, QString seed, QList<CircleFriend> friends);
    // A guest circle says goodbye in the room and drops the space.
    QCoro::Task<bool> leave(Circle circle, QString seed);
    QCoro::Task<bool> bringIn(Circle host, QString seed, Circle guest);
    void speakFrom(const Circle &circle, const QString &seed);
    void cameBy(const VoiceChannel &channel);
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
    // The blend key store the rooms and calls of blends seal with: the
    // blends' own unless a test puts its own.
    BlendKeys *keys = new BlendKeys(this);

    // The blend talk in each blended space's room. A room says a message
    // sealed with the space key; none when the room is not open.
    using RoomSay = std::function<void(const stelvane::Json &what, bool keep)>;
    std::function<RoomSay(const VoiceChannel &channel)> roomOf;
    // Hands an open room the channel of the circle now spoken from.
    std::function<void(const VoiceChannel &channel)> roomHanded;
    // Opens the space's room for one kept message when none is open, says
    // it and lets the room go again.
    std::function<QCoro::Task<void>(VoiceChannel channel, stelvane::Json what)> sayOnce;
    void heard(const VoiceChannel &channel, const QString &from, const stelvane::Json &message);
    void askFor(const VoiceChannel &channel);
    void opened(const VoiceChannel &channel);
    // A sync after the ones already queued; steps never overlap.
    QCoro::Task<void> queued();
    // The saved state (a sealed secret: it spells seeds); loading also
    // hooks the key store's changes.
    void load(const QString &text);
    stelvane::Json toJson() const;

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
    // Tells the circles' listeners (the blend screens) of a change of the
    // blends' own state; not a change of the circles, so it starts no sync.
    void told();
    void keep();
    void forget(const QString &seed);
    QCoro::Task<void> syncOnce();
    QCoro::Task<void> sayRoster(Circle circle, CircleSpace space, BlendHost host);
    QCoro::Task<void> sayHi(Circle circle, CircleSpace space, BlendGuest guest);
    QCoro::Task<void> fillOwn(Circle circle, CircleSpace space, BlendGuest guest);
    QCoro::Task<void> heardHi(QString seed, stelvane::Json message);
    QCoro::Task<void> heardBye(QString seed, stelvane::Json message);
    void take(const BlendRoster &roster);
    void hold(const BlendRoster &roster);
    QCoro::Task<stelvane::Json> signedWords(CircleManifest manifest, QString kind, QString seed, QString placeId,
                                            stelvane::Json words);
    struct Checked {
        stelvane::Json words;
        QString owner;
    };
    std::optional<Checked> checked(const stelvane::Json &signedWords, const QString &kind, const QString &seed,
                                   const QString &placeId, const QString &owner);
    QCoro::Task<bool> sendTo(CircleFriend f, stelvane::Json body);

    QPointer<Circles> _circles;
    std::map<QString, QString> _speakFrom;
    std::vector<BlendOffer> _offers;
    std::map<QString, QString> _said;
    std::map<QString, qint64> _asked;
    std::map<QString, std::vector<CircleSystemNote>> _notes;
    // The highest grant-list version seen per owner key: an admin's grant
    // taken back stays taken back.
    std::map<QString, qint64> _grantsSeen;
    // The least grant-list version still taken from an owner: the highest
    // seen in the blend talk or in a held manifest of that owner's circle.
    qint64 grantsFloor(const QString &owner) const;
    std::shared_ptr<stelvane::Pending<bool>> _tail;
    bool _syncWaiting = false;
    bool _loaded = false;
    bool _telling = false;
};

// Sealing of a guest's words for the host, with a key only the invited
// place and the host know.
namespace BlendWords {
QByteArray message(const QString &kind, const QString &seed, const QString &placeId, const stelvane::Json &words);
QByteArray keyOf(const QString &inviteKey, const QString &seed, const QString &kind);
QString seal(const QString &inviteKey, const QString &seed, const QString &kind, const stelvane::Json &signedWords);
std::optional<stelvane::Json> open(const QString &inviteKey, const QString &seed, const QString &kind,
                                   const stelvane::Json &sealed);
} // namespace BlendWords

} // namespace quorvel
