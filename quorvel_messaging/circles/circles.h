#pragma once

// The circles service: the user's circles on this device, their control
// rooms, joins and system notes, invitations, administration and the
// questions the rest of the app asks about who may do what. Its whole jobs
// are parts of their own (the join record, the system notes, who is who,
// the owner moves, the members' move fold, the admins' asks, the key renewal,
// the secrets' write queue); the
// service hands them what they need and forwards to them.

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circle_admin_asks.h"
#include "quorvel_messaging/circles/circle_join_book.h"
#include "quorvel_messaging/circles/circle_names.h"
#include "quorvel_messaging/circles/circle_system_notes.h"
#include "quorvel_messaging/circles/member_move_fold.h"
#include "quorvel_messaging/friends/voice_channel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}
namespace stelvane::crypto {
class FsStore;
class KeysSigner;
class NetSigner;
}

namespace quorvel {

class AppState;
class AutomodRules;
class CircleBlends;
class CircleKeyRenewal;
class CircleKeys;
class CirclePay;
class CircleRelays;
class PaidAccess;
class PaidPosts;
struct ReadOnlyRoom;
enum class PaidCheck;
namespace wallet {
class OwnWallet;
}
class CircleOwnerMoves;
class CircleRoom;
class HubVoiceRoute;
class SecretQueue;
class Moves;
class Net;
struct CircleInbox;
struct Received;

struct CircleJoin {
    Circle circle;
    QString name;
};

struct CircleInvite {
    Circle circle;
    QString from;
    qint64 at = 0;
    bool later = false;
    bool link = false;

    stelvane::Json toJson() const;
    static std::optional<CircleInvite> fromJson(const stelvane::Json &value);
    std::optional<int> spaceCount() const;
};

// A friend as the circles read one.
struct CircleFriend {
    QString id;
    QString shown;
    bool accepted = false;
};

// What the service takes from the rest of the app.
struct CirclesSetup {
    QPointer<Net> net;
    // The signer of spaces and circles; the network's when none is given.
    std::function<std::shared_ptr<stelvane::crypto::NetSigner>()> signer;
    // The relay route (the spaces service's); the network's relay carrier
    // when none is given.
    std::function<std::shared_ptr<HubVoiceRoute>()> route;
    // Calls the given function, in the given context, on each change of the
    // spaces service: the circles follow them.
    std::function<QMetaObject::Connection(QObject *context, std::function<void()> changed)> onSpacesChanged;
    // Hands the space rooms the circles' answer to the id a person is now
    // known by.
    std::function<void(std::function<QString(const QString &)> sameAs)> shareSameAs;
    // Carries the account's spaces to its new keys, run when a new route
    // comes (the spaces service's).
    std::function<void()> carryOver;
    // The user's name in spaces.
    std::function<QString()> myName;
    // Hands every circle space to the spaces service.
    std::function<void(const std::vector<VoiceChannel> &)> setCircled;
    // Where secrets are kept: the phone link's secret store when none.
    std::shared_ptr<stelvane::crypto::FsStore> secrets;
    std::function<std::optional<CircleFriend>(const QString &id)> friendById;
    QPointer<Moves> moves;
    // The relay host that marks links, empty when none is known.
    std::function<QString()> relayHost;
    // Usage events.
    std::function<void(const QString &event, const stelvane::Json &properties)> capture;
    // What the spaces service tells of one space; none: nothing to tell.
    std::function<bool(const VoiceChannel &)> live;
    std::function<QStringList(const VoiceChannel &)> inChannel;
    std::function<int(const VoiceChannel &)> unreadIn;
    std::function<int(const VoiceChannel &)> mentionsIn;
    std::function<void(const VoiceChannel &)> markRead;
    // The pass-contract reader; the circles' own when none is given.
    PaidAccess *paid = nullptr;
    // Paid posts' bookkeeping; the circles' own (on that reader) when none is given.
    PaidPosts *posts = nullptr;
    // The wallet made on this device; none when not given.
    std::function<std::shared_ptr<wallet::OwnWallet>()> ownWallet;
};

// What a space room asks before it sends and after it hears a message in a
// space that bills posts.
struct PaidPostHooks {
    // Whether the user may write at all.
    std::function<bool()> mayPost;
    // The paid record to put on an outgoing message ("pr"); none: the send
    // is refused. An empty object: the message needs none.
    std::function<std::optional<stelvane::Json>(const QString &author, const QString &messageId)> outgoing;
    // Whether a heard message is paid; unverified ones are held and asked
    // about again, never dropped unseen.
    std::function<QCoro::Task<PaidCheck>(QString author, QString messageId, stelvane::Json paidRecord)> incoming;
};

class Circles : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 outSettlesMs = 3000;
    static constexpr int mostGone = 300;
    static constexpr int mostInvites = 20;
    static constexpr int mostJoinsEach = CircleJoinBook::mostEach;
    static constexpr int mostNotesEach = CircleSystemNotes::mostEach;
    static constexpr int mostWas = CircleNames::mostWas;
    // Relay offers kept per circle, newest first.
    static constexpr int mostOffersEach = 64;

    explicit Circles(QObject *parent = nullptr);
    ~Circles() override;

    QCoro::Task<void> start(AppState *state, CirclesSetup setup);
    bool started() const;

    // State read by others.
    const std::vector<Circle> &circles() const { return _circles; }
    const QStringList &gone() const { return _gone; }
    const std::vector<CircleInvite> &invites() const { return _invites; }
    CircleKeys *keys() const;
    CircleRoom *roomOf(const QString &seed) const;
    const std::optional<QString> &outOf() const { return _outOf; }
    CircleRelays *relays();
    // The blends service, made at first use.
    CircleBlends *blends();
    AppState *state() const;
    std::shared_ptr<stelvane::crypto::NetSigner> currentSigner() const { return signer(); }
    // Adds system notes to a circle's history (equal notes once).
    void addNotes(const QString &seed, const std::vector<CircleSystemNote> &notes) { _notes->add(seed, notes); }
    std::vector<CircleSystemNote> notesOf(const QString &seed) const;
    std::optional<qint64> lastJoinOf(const QString &seed, const QString &id) const;

    // Queries.
    const Circle *bySeed(const QString &seed) const;
    const Circle *circleOf(const VoiceChannel &channel) const;
    QString sameAs(const QString &id) const;
    QString me() const;
    CirclePerms myPerms(const Circle &circle) const;
    bool can(const Circle &circle, CirclePerm perm) const;
    // Permissions in a space through the parse cache of held manifests.
    CirclePerms permsIn(const Circle &circle, const QString &id, const QString &spaceId) const;
    const CirclePermsIndex &indexOf(const CircleManifest &manifest) const;
    bool canEdit(const Circle &circle) const;
    bool moderates(const Circle &circle) const;
    bool moderatesIn(const VoiceChannel &channel, const QString &id) const;
    bool allows(const VoiceChannel &channel, CirclePerm perm) const;
    bool mayPostIn(const VoiceChannel &channel, const QString &id) const;
    bool isOut(const Circle &circle, const QString &id) const;
    bool putOutOf(const VoiceChannel &channel, const QString &id) const;
    QSet<QString> presentIn(const Circle &circle) const;
    int onlineIn(const Circle &circle) const;
    std::vector<VoiceChannel> liveSpaces(const Circle &circle) const;
    QStringList inVoice(const Circle &circle) const;
    int mentions(const Circle &circle) const;
    int unread(const Circle &circle) const;
    void markRead(const Circle &circle);
    std::optional<bool> pluginOnIn(const VoiceChannel &channel, const QString &plugin) const;
    AutomodRules automodOf(const Circle &circle) const;
    bool isAdminsOnly(const VoiceChannel &channel) const;
    std::optional<stelvane::Json> adminsOnlyJoinFor(const VoiceChannel &channel) const;
    qint64 slowModeFor(const VoiceChannel &channel) const;

    // Keys.
    bool mayHaveKey(const QString &seed, const QString &id) const;
    qint64 epochsAfter(const QString &seed, const QString &id) const;
    void askKeyAgain(const Circle &circle);
    // A new epoch for the circle, boxed to every member that may have it,
    // then a manifest naming it. False when refused; a failure of the signer
    // or of publishing passes out.
    QCoro::Task<bool> rotateKey(QString seed);
    // Starts every renewal that is due; how many were started.
    int lookRenewKeys();
    // The user's renewal from the circle's settings.
    QCoro::Task<bool> renewKeyNow(Circle circle);
    bool renewingKey(const Circle &circle) const;
    bool mayRenewKey(const Circle &circle) const;
    // The delay before this device renews: its place among the renewers
    // present in hours, plus its own offset in minutes.
    qint64 renewDelay(const Circle &circle) const;
    // Something was said in a space: its circle's key may come due. Spaces
    // that host or join a blend do not count.
    void noteSaidIn(const VoiceChannel &channel);

    // Paid circles.
    PaidAccess *paid() const;
    // Whether the account may have a paid circle's key.
    bool paidMay(const CircleManifest &manifest, const QString &id) const;
    // A member's paid access ran out after the newest key was made.
    bool paidLapsed(const Circle &circle) const;
    // The owner sets the terms (none: the circle is free).
    QCoro::Task<bool> setPay(Circle circle, std::optional<CirclePay> terms);
    // A signer gives (or takes back) free access.
    QCoro::Task<bool> setComped(Circle circle, QString account, bool takeOff);
    PaidPosts *posts() const;
    // The terms that bill the account's posts in the space; none when free.
    std::optional<CirclePay> billsIn(const VoiceChannel &channel, const QString &id) const;
    // A space message's post name: the space's room name, "/" and the id.
    static QString postNameOf(const VoiceChannel &channel, const QString &messageId);
    PaidPostHooks paidPostHooks(const VoiceChannel &channel);

    // Joining and invitations.
    Circle join(const Circle &circle);
    std::optional<Circle> joinLink(const QString &text);
    static std::optional<Circle> fromInvite(const stelvane::Json &body);
    std::optional<CircleInvite> offer(const Circle &circle, const QString &from, bool link = false);
    std::optional<CircleInvite> inviteFor(const QString &seed) const;
    std::optional<Circle> acceptInvite(const QString &seed);
    void dismissInvite(const QString &seed);
    void laterInvite(const QString &seed);
    qint64 joinedAt(const QString &seed) const;
    QCoro::Task<QList<CircleFriend>> share(Circle circle, QList<CircleFriend> friends);
    static std::optional<QString> linkIn(const QString &text);
    // The circle's join link as it is shared: marked with the relay in use
    // where links carry one (a relay that is not the network's own).
    QString linkOf(const Circle &circle) const;

    // Leaving and names.
    QCoro::Task<void> leave(Circle circle);
    void noteSeen(const Circle &circle, const std::map<QString, QString> &names);
    std::map<QString, QString> seenIn(const Circle &circle) const;
    // The name seen for the account in the circle, else the one seen under
    // its current id; "" when none.
    QString nameIn(const Circle &circle, const QString &id) const;
    void forgetSeen(const Circle &circle, const QSet<QString> &ids);
    int fromAccount(const std::vector<stelvane::Json> &values);
    // The records the account's backup carries, in list order.
    std::vector<stelvane::Json> toAccount() const;
    // A backup's circles replace this device's; done once they are kept.
    QCoro::Task<void> keepFromAccount(std::vector<stelvane::Json> values);
    // Signed out: the circles, their invitations and the left ones are
    // forgotten here; done once that is kept.
    QCoro::Task<void> forgetHere();
    // The phone's answer to the list request of a paired device.
    void fromPhone(const stelvane::Json &answer);

    // Administration.
    struct Make {
        QString name;
        std::optional<QString> hue{};
        QString icon = QStringLiteral("users");
        std::optional<QString> picture{};
        std::optional<std::vector<CircleSpace>> spaces{};
    };
    QCoro::Task<std::optional<Circle>> make(Make what);
    struct Edit {
        std::optional<QString> name{};
        std::optional<QString> hue{};
        std::optional<QString> icon{};
        std::optional<QString> picture{};
        std::optional<stelvane::Json> pictureFile{};
        bool clearPicture = false;
        std::optional<QString> banner{};
        std::optional<stelvane::Json> bannerFile{};
        bool clearBanner = false;
    };
    QCoro::Task<bool> edit(Circle circle, Edit what);
    // The longest circle, space or grouping name kept, in characters; a
    // longer one is cut to it.
    static constexpr int mostName = 100;
    static std::optional<QString> capName(const std::optional<QString> &text);
    QCoro::Task<bool> saveRole(Circle circle, CircleRole role);
    QCoro::Task<bool> deleteRole(Circle circle, QString roleId);
    QCoro::Task<bool> setRolesOf(Circle circle, QString account, QStringList roleIds);
    QCoro::Task<bool> moveRole(Circle circle, QString roleId, int index);
    QCoro::Task<bool> orderRoles(Circle circle, QStringList ids);
    QCoro::Task<bool> setEveryone(Circle circle, CirclePerms perms);
    QCoro::Task<bool> setOverride(Circle circle, QString spaceId, QString roleKey, CirclePerm perm, PermOverride state);
    QCoro::Task<bool> clearOverrides(Circle circle, QString spaceId, QString roleKey);
    bool mayManageRole(const Circle &circle, const QString &roleId) const;
    QCoro::Task<bool> kickMember(Circle circle, QString account);
    QCoro::Task<bool> removeMember(Circle circle, QString account, bool back = false);
    QCoro::Task<bool> grantAdmin(Circle circle, QString account, bool on = true,
                                 std::shared_ptr<stelvane::crypto::NetSigner> as = nullptr);
    std::vector<CircleAdminAsk> adminAsksIn(const Circle &circle) const;
    void dismissAdminAsk(const CircleAdminAsk &ask);
    QString adminAskName(const CircleAdminAsk &ask) const;
    QCoro::Task<bool> giveAdminRole(CircleAdminAsk ask);
    // The account's circles carried from its earlier keys to the new id;
    // true when every circle was carried.
    QCoro::Task<bool> carryOver(std::shared_ptr<stelvane::crypto::KeysSigner> old, QString newId);

    // Spaces and settings.
    QCoro::Task<std::optional<CircleSpace>> addSpace(Circle circle, QString name, stelvane::Json extra, SpaceKind kind,
                                                     QString section = {});
    struct SpaceEdit {
        std::optional<QString> name{};
        std::optional<SpaceKind> kind{};
        std::optional<QString> section{};
        bool clearSection = false;
    };
    QCoro::Task<bool> updateSpace(Circle circle, QString space, SpaceEdit edit);
    QCoro::Task<bool> placeSpace(Circle circle, QString space, std::optional<QString> grouping,
                                 std::optional<QString> before);
    QCoro::Task<bool> moveSpace(Circle circle, QString space, int index);
    QCoro::Task<bool> removeSpace(Circle circle, QString space);
    QCoro::Task<bool> setAdminsOnly(Circle circle, QString space, bool on);
    QCoro::Task<bool> setReadOnly(Circle circle, QString space, bool on);
    QCoro::Task<bool> setSlowMode(Circle circle, QString space, int seconds);
    QCoro::Task<bool> addGrouping(Circle circle, QString name);
    QCoro::Task<bool> removeGrouping(Circle circle, QString name);
    QCoro::Task<bool> renameGrouping(Circle circle, QString from, QString to);
    QCoro::Task<bool> moveGrouping(Circle circle, QString name, int index);
    QCoro::Task<bool> setPlugin(Circle circle, QString plugin, bool on, stelvane::Json choices = stelvane::Json::object());
    QCoro::Task<bool> setAutomod(Circle circle, AutomodRules rules);
    QCoro::Task<bool> setInviteWord(Circle circle, std::optional<QString> word);

    // Welcome words, greetings and read-only spaces.
    QCoro::Task<bool> setWelcome(Circle circle, std::optional<QString> space, QString text);
    QCoro::Task<bool> setGreetSpace(Circle circle, std::optional<QString> space);
    QCoro::Task<bool> setSystemSpace(Circle circle, std::optional<QString> space);
    std::optional<VoiceChannel> landingOf(const Circle &circle) const;
    std::vector<CircleSystemNote> greetingsIn(const Circle &circle) const;
    std::vector<CircleSystemNote> systemNotesIn(const Circle &circle) const { return notesOf(circle.seed); }
    // The relay host that marks the links made here, empty when none is known.
    QString linkRelayHost() const { return _setup.relayHost ? _setup.relayHost() : QString(); }
    bool isReadOnly(const VoiceChannel &channel) const;
    std::optional<ReadOnlyRoom> readOnlyRoomFor(const VoiceChannel &channel) const;

    // The relay directory request function of invite words; none: the
    // network's relay link.
    std::function<QCoro::Task<stelvane::Json>(stelvane::Json)> askDirectory;
    // What invite words are claimed, dropped and resolved through.
    std::function<QCoro::Task<stelvane::Json>(stelvane::Json)> directory() const;

    // Publishing: the change applied to the held manifest, signed, stored
    // and said in the room.
    using ChangeFn = std::function<CircleManifest(const CircleManifest &)>;
    QCoro::Task<bool> publish(Circle circle, ChangeFn change, std::shared_ptr<stelvane::crypto::NetSigner> as = nullptr);

    // The route changed (the spaces service's notice).
    void follow();

    // Owner moves.
    bool ownerContested(const QString &seed) const;
    // The owner keys that rival the held owner's, and whether a manifest was
    // heard from each.
    std::map<QString, bool> rivalOwners(const QString &seed) const;
    // The user's answer to rival owner claims: the circle follows the chosen
    // key (the held owner's, or a rival whose manifest was heard) and refuses
    // the others from then on. False when there is nothing to choose or the
    // rival's manifest does not lead from an owner this device held.
    bool chooseOwner(const QString &seed, const QString &ownerKey);
    // Carries members' moves to new ids; the number carried.
    QCoro::Task<int> foldMoves();

Q_SIGNALS:
    void changed();
    void joinHeard(const quorvel::CircleJoin &join);

private:
    friend class CirclesTestAccess;
    friend class CircleBlends;
    struct Group;

    void makeParts();
    QCoro::Task<void> load();
    // The steps of load, in its order (circles_load.cpp).
    void restoreCircles(const std::optional<stelvane::Json> &circles, const std::optional<stelvane::Json> &gone);
    void restoreMovesAndAsks();
    void restoreInvites(const std::optional<stelvane::Json> &invites);
    QCoro::Task<void> startKeys();
    void loadPaidPosts();
    // rotateKey with its failure logged: for follow-ups whose own change
    // already stands.
    QCoro::Task<bool> rotateQuietly(QString seed);
    void wireKeys(CircleKeys *keys);
    void changedPass(bool keep = true);
    void openRooms();
    QCoro::Task<void> openAndRenew(QPointer<CircleRoom> room);
    QCoro::Task<void> sayJoinedIn(QPointer<CircleRoom> room, QString seed);
    // Says a made circle's manifest in its room once the room is joined.
    QCoro::Task<void> sayOnceJoined(QPointer<CircleRoom> room, QString seed);
    void heardManifest(const QString &seed, const CircleManifest &manifest);
    void heardJoined(const QString &seed, const QString &from, const QString &name, qint64 at);
    void heardWas(const QString &seed, const QString &old, const QString &now);
    void takeWas(const QString &old, const QString &now);
    QSet<QString> knownIn(const Circle &circle) const;
    void received(const Received &r);
    void put(const Circle &circle);
    std::optional<Circle> merge(const Circle &held, const CircleManifest &manifest);
    // The names and former ids follow members' moves about to be carried.
    void movesNoticed(const std::vector<MemberMoveFold::Noted> &noted);
    void markGone(const QString &seed);
    void unmarkGone(const QString &seed);
    void setInvites(std::vector<CircleInvite> list, bool tell = true);
    void bannedFrom(const QString &seed);
    // Tells a followed phone, in paired mode only; never waited for.
    void toPhone(const stelvane::Json &what);
    const CircleManifest &heldManifest(const Circle &circle) const;
    std::shared_ptr<stelvane::crypto::NetSigner> signer() const;
    bool banned(const Circle &circle, const CircleManifest &m, const QString &id) const;
    QCoro::Task<void> grantsFor(Circle circle, QStringList accounts);

    // Storage.
    void store(const QString &key, const stelvane::Json &value, bool notify = true);
    // Maps keyed by seed are stored keyed by the seed's room id, so that
    // the settings never spell a seed.
    stelvane::Json bySeedStored(const std::map<QString, stelvane::Json> &map) const;
    QString seedOfStored(const QString &key) const;
    void saveGone();
    qint64 now() const;

    QPointer<AppState> _state;
    // Made on first use when the setup gives none.
    mutable PaidAccess *_ownPaid = nullptr;
    mutable PaidPosts *_ownPosts = nullptr;
    CirclesSetup _setup;
    std::vector<Circle> _circles;
    QStringList _gone;
    std::map<QString, QPointer<CircleRoom>> _rooms;
    std::vector<CircleInvite> _invites;
    QPointer<CircleKeys> _keys;
    std::shared_ptr<HubVoiceRoute> _route;
    CircleRelays *_relays = nullptr;
    CircleBlends *_blends = nullptr;
    std::shared_ptr<HubVoiceRoute> _defaultRoute;
    std::vector<stelvane::Timer *> _timers;
    std::map<QString, stelvane::Timer *> _outTimers;
    QSet<QString> _placeholders;
    std::optional<QString> _outOf;
    // One parsed permission reading per manifest body, the newest kept.
    mutable std::map<QString, std::shared_ptr<CirclePermsIndex>> _permsCache;
    // Per circle, ids that took over from an id already removed there when
    // the move became known: the ban holds for them too.
    std::map<QString, QSet<QString>> _bansCarried;
    int _receiver = 0;
    // The parts the service's jobs are done in (circles_parts.cpp makes them).
    SecretQueue *_secretQueue = nullptr;
    CircleSystemNotes *_notes = nullptr;
    std::unique_ptr<CircleJoinBook> _joins;
    std::unique_ptr<CircleNames> _names;
    std::unique_ptr<CircleAdminAsks> _adminAsks;
    CircleKeyRenewal *_renewal = nullptr;
    std::unique_ptr<CircleOwnerMoves> _ownerMoves;
    MemberMoveFold *_fold = nullptr;
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::CircleJoin)
