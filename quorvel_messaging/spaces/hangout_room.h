#pragma once

// The sealed text room of one space: every member device joins one relay
// room on the space's route and exchanges small sealed JSON messages there
// (posts, edits, deletes, documents, presence, sync answers). The room
// keeps the sorted message list, the people present and the roster, and
// keeps what must outlive the process in its store.

#include "quorvel_messaging/automod/automod_rules.h"
#include "quorvel_messaging/circles/hub_voice_route.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_messaging/spaces/automod_approval.h"
#include "quorvel_messaging/spaces/hangout_message.h"
#include "quorvel_messaging/spaces/hangout_store.h"
#include "quorvel_messaging/spaces/polls.h"
#include "quorvel_messaging/spaces/roster.h"
#include "quorvel_messaging/spaces/space_automod.h"
#include "quorvel_messaging/spaces/space_documents.h"
#include "quorvel_messaging/spaces/space_reactions.h"
#include "stelvane_base/json.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
template <typename T>
struct Pending;
} // namespace stelvane
namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

struct RoomEvent;
class HangoutCourier;
class HangoutPresence;
class HangoutHistory;
class HangoutPosts;
class HangoutModeration;
class HangoutAutomod;
class HangoutDocuments;
class HangoutPolls;
class HangoutReactions;
class BlendKeys;
class CircleKeys;
class FilesStore;
class SpaceHistory;
class Typing;
class Me;
class ProfilePictures;
enum class AutomodAction;
enum class PaidCheck;

// One person present in a room, as their greeting tells it.
struct HangoutPerson {
    QString id;
    QString name;
    QString username;
    bool inCall = false;
    QString music;
    bool camera = false;
    bool screen = false;
    QString status;
    QString pictureHash;
    std::optional<GameActivity> game;
    std::optional<BlendTag> blend;
    Cosmetics worn;

    static HangoutPerson blank(const QString &id) {
        HangoutPerson p;
        p.id = id;
        return p;
    }
    bool operator==(const HangoutPerson &) const = default;
};

class HangoutRoom : public QObject {
    Q_OBJECT
public:
    static constexpr int mostEarly = 200;
    static constexpr int mostUnsaid = 100;
    static constexpr int mostUnsent = 200;
    static constexpr int mostOwnHeld = 500;
    static constexpr int mostPendingEdits = 200;
    static constexpr int mostEarlyDeletes = 200;
    static constexpr int mostAsked = 2000;
    static constexpr int mostAnswered = 1000;
    static constexpr int histLotBytes = 53120;
    static constexpr int postBytes = 53248;
    static constexpr qint64 greetEveryMs = 10000;
    static constexpr qint64 oldAfterMs = 2592000000LL; // 30 days
    static constexpr int mostUnverified = 500;
    static constexpr qint64 paidAgainMs = 30000;

    struct Hooks {
        std::function<bool(const QString &person)> putOutOf;
        std::function<bool(const QString &person)> mayPost;
        // paid: shown; unpaid or a failed check: dropped; unverified (the
        // account could not be read): held and checked again.
        std::function<QCoro::Task<PaidCheck>(HangoutMessage message)> paidCheck;
        std::function<std::optional<HangoutMessage>(const HangoutMessage &message)> paidStamp;
        std::function<bool()> mayPostPaid;
        std::function<void()> onJoined;
        std::function<void(const Roster &roster)> onRoster;
        std::function<void(const std::vector<HangoutMessage> &added)> onHeard;
        std::function<void(const QString &from, const stelvane::Json &message)> onSignal;
        std::function<AutomodRules()> circleAutomod;
        std::function<bool(const QString &person)> circleModerates;
        // A message went out or came in through a circle's own room.
        std::function<void()> onSaid;
        // The blend talk of a blended space ("blend", "blend?", "blend-hi",
        // "blend-bye"), sealed with the space key.
        std::function<void(const QString &from, const stelvane::Json &message)> onBlend;
        // A blended room lacks the blend's key, or a newer one.
        std::function<void()> askBlendKey;
        // The user's circle tag in the blend.
        std::function<std::optional<BlendTag>()> blendTag;
        // Whether the actor may moderate the target across the blend.
        std::function<bool(const QString &actor, const QString &target, const std::optional<BlendTag> &tag)>
            blendModerates;
        // The user's circle was taken out of the blend.
        std::function<bool()> outOfBlendNow;
        // A usage event ("reaction_added").
        std::function<void(const QString &event, const stelvane::Json &properties)> usage;
    };

    HangoutRoom(VoiceChannel channel, QString myName, std::shared_ptr<HubVoiceRoute> route,
                std::shared_ptr<stelvane::crypto::NetSigner> signer, bool bare = false,
                std::shared_ptr<HangoutStore> store = nullptr, std::optional<QString> username = std::nullopt,
                QObject *parent = nullptr);
    ~HangoutRoom() override;
    Hooks hooks;

    // The user's profile the greeting tells (status, picture, worn look) and
    // where the others' pictures are kept; without them neither is told or kept.
    void usePeople(Me *me, ProfilePictures *pictures);
    // The blend key store a blended room seals with; set before opening.
    // None: an empty store of the room's own.
    void useBlendKeys(BlendKeys *keys);
    // The client's circle keys, read when used; none (or none returned): the
    // room is no circle's.
    void useCircleKeys(std::function<CircleKeys *()> keys) { _circleKeysOf = std::move(keys); }
    // Where others' typing marks go; without one they are dropped.
    void useTyping(Typing *typing);
    Typing *typing() const;

    // Process-wide: the id a person is now known by (moves of accounts).
    static std::function<QString(const QString &)> sameAs;
    static bool samePerson(const QString &a, const QString &b);

    // The kept number of messages: 5000 while the history given is on, else 300.
    int keep() const;
    // The space history whose folder lets the room keep more; none: 300.
    void useHistory(SpaceHistory *history);
    static std::vector<HangoutMessage> kept(std::vector<HangoutMessage> list, qint64 now, int limit);
    static std::vector<HangoutMessage> missedBy(const std::vector<HangoutMessage> &list, const stelvane::Json &ask);
    static std::vector<stelvane::Json> histLots(const std::vector<HangoutMessage> &list);

    // A copy whose files lose thumbnails, largest first, until its "msg"
    // fits in 53248 bytes.
    static HangoutMessage fitted(const HangoutMessage &message);
    QCoro::Task<void> open();
    QCoro::Task<void> close();
    QCoro::Task<void> useRoute(std::shared_ptr<HubVoiceRoute> route);
    void updateChannel(const VoiceChannel &channel);
    const VoiceChannel &channel() const { return _channel; }
    const std::shared_ptr<HubVoiceRoute> &route() const { return _route; }
    QString roomId() const { return _channel.hangoutRoom(); }
    QString hubRoom() const;
    QString me() const;
    QString myName() const { return _myName; }

    // Posts and greetings go under this name from now on.
    void setMyName(QString name) { _myName = std::move(name); }
    bool isOpen() const { return _isOpen; }
    bool joined() const { return _joined; }
    bool lost() const { return _lost; }
    bool waitingForKey() const;
    bool outOfBlend() const;
    const std::optional<QString> &removedNote() const;
    const Roster &roster() const;
    const std::vector<HangoutMessage> &messages() const;
    const std::vector<HangoutPerson> &people() const;
    const HangoutPerson *person(const QString &id) const;
    const std::deque<QString> &ownHeld() const;
    bool heard(const QString &person) const;
    AutomodRules automod() const;

    // Makes, takes and sends a new version of the space's own rules.
    QCoro::Task<bool> setAutomod(AutomodRules rules);
    const std::optional<SpaceAutomod> &spaceRules() const;
    std::vector<HangoutMessage> timeline() const;
    std::map<QString, std::pair<int, HangoutMessage>> threads() const;
    std::vector<HangoutMessage> threadOf(const QString &thread) const;

    // Sending.
    struct Post {
        QString text;
        std::vector<SpaceFile> files;
        std::optional<QString> id;
        std::vector<Mention> mentions;
        std::optional<PluginChatNote> note;
        std::optional<SpaceReply> reply;
        std::optional<QString> sticker;
        std::optional<QString> thread;
        bool voice = false;
        std::optional<QString> byName;
    };

    // True when the message was added and handed on (or queued).
    bool sendWith(const Post &post);

    bool send(const QString &text, std::vector<Mention> mentions = {}, std::optional<SpaceReply> reply = std::nullopt,
              std::optional<QString> thread = std::nullopt);
    bool canEdit(const HangoutMessage &message) const;
    bool edit(const HangoutMessage &message, const QString &text, const std::vector<Mention> &mentions);
    bool canDelete(const HangoutMessage &message) const;
    void deleteMessage(const HangoutMessage &message);
    bool mayWriteIn(const std::optional<QString> &thread) const;
    bool canManage() const;

    // People controls.
    bool can(Perm perm) const;
    bool mayWrite() const;
    bool mayComment() const;
    bool stage() const;
    bool listens(const QString &person) const;
    bool mutedForAll(const QString &person) const;
    bool canMuteForAll(const QString &person) const;
    std::optional<QString> micLockedWhy() const;
    const std::optional<ReadOnlyRoom> &readOnly() const;
    // The roster's writes (roles, the stage, bans, removals, mutes for all,
    // the read-only grant, publishing) are made on this part.
    HangoutModeration &moderation();
    void sayMe(std::optional<bool> inVoice = std::nullopt);
    void sayPicture(bool camera, bool screen);
    void sayMusic(const QString &title);
    void sayTyping(bool on);
    QString typingChat() const;

    // Sealed with the space key alone, whatever the room; nothing queued.
    void sayPlain(const stelvane::Json &what, bool keep = false);
    size_t unsentCount() const;
    size_t unsaidCount() const;
    size_t earlyCount() const;

    // Presence.
    static constexpr int mostRemembered = 500;
    static constexpr qint64 pictureWaitMs = 6000;

    // What a person wears in this space, remembered beyond their presence.
    Cosmetics wornBy(const QString &person) const;
    // Everyone's remembered wear, oldest change first, present or not.
    const std::vector<std::pair<QString, Cosmetics>> &rememberedWear() const;

    // The remembered username of a person, empty when none.
    QString usernameOf(const QString &person) const;

    // The person's profile picture: kept, else asked for; none when they
    // have none or nobody answered in 6 s.
    QCoro::Task<std::optional<QString>> pictureOf(QString person);
    bool mentionsMe(const HangoutMessage &message) const;
    std::optional<QString> musicInCall() const;

    // Paid posts whose receipt could not be checked yet, oldest first.
    std::vector<HangoutMessage> unverified() const;

    // Checks the held unverified posts again (the paid accounts changed).
    void recheckPaid();

    // Reactions.
    bool mayReact() const;
    std::vector<ReactionRow> reactionsOn(const HangoutMessage &message) const;

    // Toggles the user's emoji on a message.
    bool react(const HangoutMessage &message, const QString &emoji);

    // Polls.
    static constexpr int mostPolls = 200;
    bool sendPoll(const QString &question, const PollSpec &poll);
    bool vote(const HangoutMessage &message, const std::vector<int> &choices);
    PollTally tally(const HangoutMessage &message) const;
    size_t pollsHeld() const;

    // Pin and description, signed by a manager.
    QCoro::Task<bool> setPin(QString messageId);
    QCoro::Task<bool> setAbout(QString text);
    const std::optional<SpacePin> &pin() const;
    std::optional<QString> about() const;

    // Automod holds and approvals.
    static constexpr int mostHeld = 500;
    static constexpr int mostApproved = 2000;
    static constexpr int mostApprovalsEach = 8;
    void automodChanged();
    std::optional<AutomodVerdict> automodRefuses(const QString &text) const;
    std::vector<HeldMessage> heldMessages() const;
    std::vector<HeldMessage> reviewable() const;
    bool mayReview() const;
    QCoro::Task<bool> approve(HeldMessage held);
    bool dismiss(const HeldMessage &held);

    // Messages with files: shown at once in outgoing, sent once all are up.
    struct FileToSend {
        bool owned = false;
        QString path;
    };

    struct FilesPost {
        QString text;
        std::vector<Mention> mentions;
        std::optional<SpaceReply> reply;
        std::optional<QString> thread;
        bool voice = false;
    };

    std::shared_ptr<OutgoingMessage> sendFiles(const std::vector<FileToSend> &paths, std::shared_ptr<FilesStore> store,
                                               const FilesPost &post);
    void discard(const std::shared_ptr<OutgoingMessage> &message, const std::shared_ptr<FilesStore> &store);
    void retry(const std::shared_ptr<OutgoingMessage> &message, std::shared_ptr<FilesStore> store);
    const std::vector<std::shared_ptr<OutgoingMessage>> &outgoing() const;

Q_SIGNALS:
    void changed();

private:
    friend class HangoutCourier;
    friend class HangoutPresence;
    friend class HangoutHistory;
    friend class HangoutPosts;
    friend class HangoutModeration;
    friend class HangoutAutomod;
    friend class HangoutDocuments;
    friend class HangoutPolls;
    friend class HangoutReactions;

    // Receiving.
    void _heard(const QString &from, const QByteArray &bytes);
    void _event(const RoomEvent &event);
    BlendKeys &_blends() const;
    std::optional<BlendTag> _myBlendTag() const;
    bool _blendMod(const QString &actor, const QString &target, std::optional<BlendTag> tag = std::nullopt) const;
    void _dispatch(const QString &from, const stelvane::Json &m);

    // Blend talk to the blend's hook, phone-link signals to the signal hook.
    static void _toBlend(HangoutRoom &room, const QString &from, const stelvane::Json &m);
    static void _toSignal(HangoutRoom &room, const QString &from, const stelvane::Json &m);
    bool _circleRoom() const;
    // A message said or heard here: the circle's key counts as in use.
    void _noteSaid();
    CircleKeys *_circleKeys() const;
    bool _blendRoom() const { return _channel.blended; }
    VoiceChannel _channel;
    QString _myName;
    std::shared_ptr<HubVoiceRoute> _route;
    std::shared_ptr<stelvane::crypto::NetSigner> _signer;
    bool _bare;
    std::shared_ptr<HangoutStore> _store;
    std::optional<QString> _username;
    bool _isOpen = false;
    bool _joined = false;
    bool _lost = false;
    QPointer<BlendKeys> _blendKeys;
    mutable std::unique_ptr<BlendKeys> _ownBlendKeys;
    std::function<CircleKeys *()> _circleKeysOf;
    QPointer<Typing> _typing;
    QPointer<Me> _me;
    QPointer<ProfilePictures> _pictures;
    QPointer<SpaceHistory> _keptIn;
    std::optional<QString> _joinedRoom;
    std::vector<QMetaObject::Connection> _subscriptions;

    std::unique_ptr<HangoutCourier> _courier;
    std::unique_ptr<HangoutPresence> _presence;
    std::unique_ptr<HangoutHistory> _history;
    std::unique_ptr<HangoutPosts> _posts;
    std::unique_ptr<HangoutModeration> _moderation;
    std::unique_ptr<HangoutAutomod> _automod;
    std::unique_ptr<HangoutDocuments> _documents;
    std::unique_ptr<HangoutPolls> _polls;
    std::unique_ptr<HangoutReactions> _reactions;
};

class Circles;
// What the user may do in a space's room, by the room's own rule and its
// circle's: write (a read-only space takes posts from its signers only),
// and add files there.
bool mayWriteInSpace(const Circles *circles, const HangoutRoom &room, const std::optional<QString> &thread);
bool mayAttachInSpace(const Circles *circles, const HangoutRoom &room, const std::optional<QString> &thread);

} // namespace quorvel
