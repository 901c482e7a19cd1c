#pragma once

// The state of one conversation, free of widgets: what the screen was
// given, which kind of thread it is, what is loaded from the phone link,
// why nobody may write, and the naming rules the conversation's views share.
// Screens (the thread screen, its composer and message actions) read it and
// listen to changed(); every wait re-checks that the state is still alive.

#include "quorvel_messaging/app_seen.h"
#include "quorvel_messaging/friends/buddy.h"
#include "quorvel_messaging/friends/groups.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_messaging/message_text/emoji_data.h"
#include "quorvel_messaging/message_text/text_reactions.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include "stelvane_base/json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quorvel {

class Analytics;
class AppSeen;
class AppState;
class PluginRegistry;
class ShownStore;
class Sounds;
struct ShownText;
class Buddies;
class Friends;
class FriendCalls;
class FriendDevices;
class Moves;
class Scheduled;
class Sms;
class Snoozed;
class Voice;
class Typing;
class ComposerHandoff;
class FilesStore;
struct FilesChannel;
class SpaceFile;

namespace kit {
class PresenceLookup;
}

namespace wallet_cards {
struct ChatWallet;
}

namespace effects {
class EffectSpriteCache;
}

namespace conversation {

class ScrollMemory;
namespace bubbles {
class PictureShapes;
}

// The services a conversation reads; only the phone link is required. Each
// is followed through its change signal while the state lives.
struct ThreadServices {
    QPointer<Sms> phone;
    QPointer<AppState> state;   // "fold_reactions", "effects"
    QPointer<AppSeen> seen;     // in front or not; none: in front
    QPointer<Groups> groups;    // network groups
    QPointer<Friends> friends;  // friend ids, typing, look
    QPointer<Buddies> buddies;  // the friend list, for calls
    QPointer<FriendDevices> devices;
    QPointer<Moves> moves;
    ScrollMemory *memory = nullptr; // the process's scroll spots
    // The shapes pictures were drawn in, kept for every chat the process
    // opens; none: each thread keeps its own.
    std::shared_ptr<bubbles::PictureShapes> pictureShapes;
    QPointer<FriendCalls> calls;    // one-to-one calls; none: no call buttons
    QPointer<Voice> voice;          // the spaces, for a group's voice; none: no group call buttons
    // The bar over a group's thread naming who is in its voice space on
    // voice, its "Join" calling onJoin; none: no bar.
    std::function<QWidget *(Voice &voice, VoiceChannel space, std::function<void(VoiceChannel)> onJoin)> liveBar;
    // The pill over a chat through the relay saying while the relay link is
    // not up; none: nothing said.
    std::function<QWidget *()> relayWait;
    QPointer<Snoozed> snoozed;      // the messages back from snooze; none: no reminders
    QPointer<Scheduled> scheduled;  // messages sent later; none: no send-later menu
    QString pictureFolder;          // pasted pictures, owner-only; empty: no pasting
    // Files chosen on this computer (their paths), for a friend chat's
    // plus menu; none: the menu offers no "Files".
    std::function<QCoro::Task<QStringList>()> pickFiles;
    // Pictures and files to a friend by username: they go up into the
    // user's files space for that friend, and the friend gets their card;
    // throws FriendFilesRefused with the reason. None: no files to friends.
    std::function<QCoro::Task<void>(QString address, QStringList files)> friendFiles;
    // The files store a friend's file card brings its files from, as it
    // stands; none (or none there): cards show as their words.
    std::function<FilesStore *()> cardFiles;
    // Opens a card's file (its preview); none: its picture alone opens.
    std::function<void(QWidget *context, FilesChannel space, SpaceFile file)> openCardFile;
    // The chat's settings page for the thread and its people; none: the
    // header neither presses nor shows its settings button.
    std::function<QWidget *(qint64 thread, QList<Person> people)> settingsPage;
    // The chat background for the thread, a layer made in parent that
    // follows the settings itself; none: the timeline stands on the page.
    std::function<QWidget *(QWidget *parent, qint64 thread)> background;
    // Whether the window around a widget stands in its wide layout; none: narrow.
    std::function<bool(const QWidget *)> wide;
    // The contact's safety number sheet (their label, the number, whether it
    // is verified, what a choice does); none: device lines do not press.
    std::function<void(QWidget *context, QString name, QString number, bool verified,
                       std::function<void(bool verified)> chosen)>
        showSafety;
    QString partFolder;             // local copies of text parts, owner-only; empty: plain pills
    // The blend invitation flow, given a link: true when it took it; none: no blend cards.
    std::function<QCoro::Task<bool>(QString link)> blendInvite;
    // Sends a report of messages (its JSON); throws with the reason. None:
    // the menu offers no "Report".
    std::function<QCoro::Task<void>(stelvane::Json report)> sendReport;
    QPointer<effects::EffectSpriteCache> effectSprites; // none: effects painted without sprites
    QString myUsername; // the account's user name, for the reports' own lines; may be empty
    PluginRegistry *plugins = nullptr; // the plug-ins' header buttons of a phone thread; none: none
    QPointer<Typing> typing;                // who types where; none: no typing line
    QPointer<kit::PresenceLookup> presence; // the header face's dot; none: no dot
    // Texts waiting for this thread's composer under "text:<thread>"; none: none.
    std::shared_ptr<ComposerHandoff> handoff;
    // The emoji table for the composer's ":shortcode" suggestions and picker; none: neither.
    std::optional<EmojiTableLoader> emoji;
    // The wallet's part in a chat with a friend: its cards and its panel;
    // none: wallet messages show as text.
    std::shared_ptr<wallet_cards::ChatWallet> wallet;
    // The words plug-ins show in place of a message's own (a translation);
    // none: the words as written.
    QPointer<ShownStore> shown;
    // The card over such a message naming the other wording, at most `room`
    // wide, its press flipping the two; none: no card.
    std::function<QWidget *(const QWidget *context, const QString &key, const ShownText &shown, bool flipped, double room,
                           bool mine)>
        shownCard;
    // Usage counting of what the screen does ("message_sent"); none: nothing is counted.
    Analytics *analytics = nullptr;
    // The interface sounds: "message failed" when a send fails; none: silent.
    QPointer<Sounds> sounds;
    // Wraps the composer's box in the app's feedback and update tabs; none: the box alone.
    std::function<QWidget *(QWidget *box)> composerTabs;
};

// What the screen is given.
struct ThreadInputs {
    qint64 thread = -1;            // below zero: no thread yet
    QList<Person> people;          // may be empty: read from the phone link
    std::optional<QString> draft = {};  // given: the stored draft is not read
    bool earlierNotes = false;     // read-only notes written before notes became one
    std::function<void()> openElsewhere = {}; // the chat-bubble window's "Open in Stelvane"
};

// How a text leaves this thread.
enum class SendRoad {
    phone,   // the phone's texts (phone build only)
    friendNet, // a friend's username thread over the network
    group,   // a network group
    notes,   // notes to self
    none,    // nobody may write (closed)
};

class ThreadState : public QObject {
    Q_OBJECT
public:
    // The scroll memory's page-size floor.
    static constexpr qint64 kLeastPage = 120;
    // Reading older raises the page by this much.
    static constexpr qint64 kOlderStep = 300;
    // The draft is stored this long after the last change.
    static constexpr int kDraftDelayMs = 500;

    ThreadState(ThreadInputs inputs, ThreadServices services, QObject *parent = nullptr);
    ~ThreadState() override;

    const ThreadInputs &inputs() const { return _inputs; }
    const ThreadServices &services() const { return _services; }
    qint64 thread() const { return _inputs.thread; }
    // "conversation/group", "conversation/friend" or "conversation/text".
    static QString usagePage(const QList<Person> &given);

    // Start: open-thread mark, first load, picture status, people, draft,
    // and the listeners. Once.
    void start();
    // Leave: listeners end, the open mark is cleared, the draft is stored
    // unless editing, the held count kept. Once; also run by the destructor.
    void leave();
    bool started() const { return _started; }

    // Kinds, worked out anew on every call.
    bool byName() const;
    std::optional<Group> quorvel() const;
    bool isQuorvel() const;
    bool group() const;
    bool notes() const;
    std::optional<QString> friendId() const;
    std::optional<QString> typingChat() const;
    std::optional<Buddy> callable() const;
    QString spot() const; // "sms:" + thread id
    std::optional<QString> closed() const;
    SendRoad sendRoad() const;
    // Whether markdown marks are styled in the composer.
    bool stylesMarks() const { return isQuorvel() || byName(); }

    // Header words.
    QString title() const;
    std::optional<QString> subtitle() const;
    bool showsLock() const; // encryption on in a thread that is no group
    // The name plate a person wears, as the friend list has it; empty for
    // none. plate(): the one person's of a thread that is no group.
    QString plateOf(const QString &address) const;
    QString plate() const;
    // The plates of the thread's people and of a group's writers, in one
    // text: equal texts show the same plates.
    QString platesWorn() const;

    // Loaded state.
    const QList<Person> &people() const { return _people; }
    const std::optional<QList<Message>> &raw() const { return _raw; }
    bool loading() const { return !_raw.has_value(); }
    const Folded &timeline() const { return _timeline; }
    const QList<Message> &pending() const { return _pending; }
    const QSet<QString> &corrected() const { return _corrected; }
    const QHash<QString, Person> &senders() const { return _senders; }
    const E2eState &e2e() const { return _e2e; }
    const std::optional<QString> &conversationName() const { return _name; }
    const std::optional<QString> &groupTag() const { return _groupTag; }
    const std::optional<MmsStatus> &mms() const { return _mms; }
    qint64 limit() const { return _limit; }
    bool hasMore() const { return _hasMore; }
    bool readingOlder() const { return _readingOlder; }
    const std::optional<QString> &newestKey() const { return _newestKey; }
    // The newest message of the last load, before pending messages and
    // lines: the one whose arrival plays its effect.
    const std::optional<Message> &newestArrival() const { return _arrival; }
    const std::optional<QString> &firstUnread() const { return _firstUnread; }
    bool foldingReactions() const { return _fold; }
    // The chat wears a picture or one colour behind its messages (and a
    // background is drawn at all), as the settings have it now.
    bool busyBackground() const;
    // The chat wears any background: the others' bubbles stand on it.
    bool onBackdrop() const;
    // The snoozed message to show once after the first load; taken by the screen.
    std::optional<QString> takeSnoozedShow();
    void setSnoozedShow(std::optional<QString> key) { _snoozedShow = std::move(key); }
    // The incoming keys of the timeline that are no notice lines, newest first.
    QStringList incomingKeys() const;

    // Loading.
    QCoro::Task<void> load(bool markRead = false);
    QCoro::Task<void> loadName();
    QCoro::Task<void> loadE2e();
    QCoro::Task<void> loadMms();
    QCoro::Task<void> e2eChanged();
    // Raises the page by 300 and reads again; one at a time while more exist.
    QCoro::Task<void> readOlder();
    // The list nears its oldest end: reads older when the room left is under 900 px.
    void nearOldest(double roomLeft);
    // Re-reads "fold_reactions" and reloads when it changed after a load.
    void followFoldFlag();

    // Moving to the thread a first send made. The opener shows the new
    // thread (the shell's openThread, or a page in place).
    using Opener = std::function<void(qint64 thread, QList<Person> people)>;
    void setOpener(Opener opener) { _opener = std::move(opener); }
    bool follow(qint64 newId);

    // Pending sends (the sending side adds and settles them).
    void addPending(Message message);
    void dropPending(const QString &key);
    // Given each answer of a load: what to drop from the pending list.
    std::function<void(const QList<Message> &answer, QList<Message> &pending)> settlePending;

    // The composer's text changed: typing notice and the draft timer.
    void textChanged(const QString &text);
    // A stored draft was read and the composer may take it.
    std::function<void(QString draft)> takeDraft;
    // The composer's current text, read when the draft is stored at leaving.
    std::function<QString()> composerText;
    void setEditing(bool editing) { _editing = editing; }
    bool editing() const { return _editing; }
    // Sends the typing flag on this thread's road.
    std::function<void(bool on)> sendTyping;
    // Whether a voice note is being recorded now (cancelled at leaving).
    std::function<bool()> recordingNow;

    // Deleting with the puff: the key puffs, then gone() drops it and deletes.
    void puff(const QString &key);
    const QSet<QString> &puffing() const { return _puffing; }
    QCoro::Task<void> gone(Message message);
    QCoro::Task<void> retryDownload(Message message);
    // Invisible ink shown.
    void reveal(const QString &key);
    const QSet<QString> &revealed() const { return _revealed; }
    // The message shown by the menu, highlighted.
    void setShownKey(std::optional<QString> key);
    const std::optional<QString> &shownKey() const { return _shownKey; }

    // The friend's new-device and key-move lines, made here and never stored,
    // mixed into newest-first messages; atStart: the whole history is loaded.
    QList<Message> withDeviceLines(QList<Message> messages, bool atStart) const;
    QList<Message> withMoveLines(QList<Message> messages, bool atStart) const;
    // The friend record of the thread's one person.
    std::optional<Buddy> movedFriend() const;

    // Naming rules.
    QString writerOf(const Message &m) const;
    QString typistName(const QString &memberId) const;
    QString fromOf(const Message &m) const;
    QString lineName(const Message &m) const;
    static QString said(const std::exception &error);
    // Same phone number: the last 10 digits agree (texts compared when a has none).
    static bool same(const QString &a, const QString &b);

Q_SIGNALS:
    void changed();
    // A new message arrived whose screen effect should play.
    void playFor(const QString &key);
    // Words for a toast; danger for failures.
    void toast(const QString &words, bool danger);

private:
    bool front() const;
    void refresh() { Q_EMIT changed(); }
    void followPlates();
    void followBackground();
    void storeDraftNow(const QString &text);

    ThreadInputs _inputs;
    ThreadServices _services;
    bool _started = false;
    bool _left = false;
    QList<Person> _people;
    std::optional<QList<Message>> _raw;
    Folded _timeline;
    QList<Message> _pending;
    QSet<QString> _corrected;
    QHash<QString, Person> _senders;
    E2eState _e2e;
    std::optional<QString> _name;
    std::optional<QString> _groupTag;
    std::optional<MmsStatus> _mms;
    qint64 _limit = kLeastPage;
    bool _hasMore = false;
    bool _readingOlder = false;
    std::optional<QString> _newestKey;
    std::optional<Message> _arrival;
    std::optional<QString> _firstUnread;
    bool _markedOnce = false;
    bool _fold = true;
    bool _busyBehind = false; // busyBackground() when last looked at
    bool _backdropBehind = false; // onBackdrop() when last looked at
    std::optional<QString> _snoozedShow;
    bool _editing = false;
    QSet<QString> _puffing;
    QSet<QString> _revealed;
    std::optional<QString> _shownKey;
    Opener _opener;
    QTimer _draftTimer;
    QString _draftText;
    QList<QMetaObject::Connection> _listeners;
    QString _platesWorn;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

// The friend a thread can call: not a group, exactly one "@" person, the
// first friend (state "yes") whose username matches without case.
std::optional<Buddy> callableFriend(const QList<Person> &people, bool group, const Buddies *buddies);

} // namespace conversation
} // namespace quorvel
