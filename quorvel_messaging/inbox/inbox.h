#pragma once

// The unified inbox: the outside networks in their fixed order, and the base
// every network builds on. The base keeps what all networks share (the local
// lists that hide, pin, archive and block without asking the network, the
// caches of the shown lists, a change counter) and answers every optional
// operation, so a network only implements what its service offers.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/inbox_model.h"
#include "quorvel_messaging/inbox/inbox_presence.h"

#include "stelvane_base/notifier.h"
#include "stelvane_base/user_error.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// An optional operation this network does not offer; the sentence names it.
class InboxUnsupported : public stelvane::UserError {
public:
    using UserError::UserError;
};

// Ids joined in one settings text.
inline constexpr QChar kInboxListSep = QChar(0x1F);
inline constexpr QChar kInboxKeySep = QChar(0x1E);

class InboxNetwork : public stelvane::Notifier {
    Q_OBJECT
public:
    // What the base asks of its neighbours; each may be left empty.
    struct Around {
        // The helper store's download progress of a helper, none when idle.
        std::function<std::optional<double>(const QString &helper)> progress;
        // The chat ids of a network the human check holds back.
        std::function<QSet<QString>(const QString &network)> held;
        // Told after a local list is saved; it takes nothing from the change.
        std::function<void()> listsKept = {};
    };

    explicit InboxNetwork(QObject *parent = nullptr);
    ~InboxNetwork() override;

    // --- what every network provides
    virtual QString id() const = 0;
    virtual QString name() const = 0;
    virtual InboxState state() const = 0;
    virtual QList<InboxChat> chats() const = 0;
    virtual QList<InboxMessage> messagesOf(const QString &chatId) const = 0;
    virtual QCoro::Task<void> send(QString chatId, QString text) = 0;
    // Keeps the settings store (useState) and connects.
    virtual QCoro::Task<void> start(AppState *appState) = 0;
    virtual QCoro::Task<void> signOut() = 0;
    virtual QCoro::Task<void> markRead(QString chatId) = 0;

    // --- optional, with the base's answers
    virtual std::optional<QString> error() const { return std::nullopt; }
    virtual std::optional<QString> helperName() const { return std::nullopt; }
    virtual std::optional<QString> account() const { return std::nullopt; }
    virtual InboxStep step() const { return InboxStep::none; }
    virtual QList<InboxContact> contacts() const { return {}; }
    virtual std::optional<InboxPresence> presenceOf(const QString &chatOrPerson) const;
    virtual std::optional<InboxPresence> presenceOfNumber(const QString &digits) const;
    virtual bool comingSoon() const { return false; }
    virtual bool canSendFiles() const { return false; }
    virtual bool canSendFilesInThread() const { return false; }
    virtual bool canSendStickers() const { return canSendFiles(); }
    virtual bool canSendVoice() const { return canSendFiles(); }
    virtual bool canBlock() const { return false; }
    virtual bool canReact() const { return true; }
    virtual bool canReply() const { return true; }
    virtual bool canEdit(const InboxMessage &message) const;
    virtual bool canDeleteForEveryone(const QString &chatId, const InboxMessage &message) const;
    virtual bool hasThreads() const { return false; }
    virtual bool threadsIn(const QString &chatId) const;
    virtual bool repliesInThreads() const { return true; }
    virtual bool hasProfiles() const { return false; }
    virtual bool listsMembers() const { return false; }
    virtual bool offersComposerExtras() const { return true; }
    virtual bool hasOlder(const QString &chatId) const;
    virtual QStringList reactionChoices() const;
    virtual QList<InboxFilter> filtersIn(const QString &chatId) const;
    virtual QString filterIn(const QString &chatId) const;
    virtual void setFilterIn(const QString &chatId, const QString &filterId);
    virtual QList<InboxPick> picksIn(const QString &chatId) const;
    virtual bool canStopIn(const QString &chatId, const std::optional<QString> &thread) const;
    virtual void stopIn(const QString &chatId, const std::optional<QString> &thread);
    virtual std::optional<std::pair<bool, QString>> busyIn(const QString &chatId,
                                                           const std::optional<QString> &thread) const;
    virtual std::optional<QString> faceOf(const QString &personId) const;
    // The chat on screen, or none.
    virtual void watching(const std::optional<QString> &chatId);
    virtual void wantFile(qint64 mediaId);
    virtual QCoro::Task<std::optional<QString>> fileOf(qint64 mediaId);
    virtual QCoro::Task<void> load(QString chatId, bool older);
    // The chat id of a chat with the contact, or none.
    virtual QCoro::Task<std::optional<QString>> chatWith(InboxContact contact);
    virtual QCoro::Task<std::optional<InboxProfile>> ownProfile();
    virtual QCoro::Task<std::optional<InboxProfile>> profileOf(QString user, QString username);
    virtual QCoro::Task<std::optional<GroupDetails>> groupDetails(QString chatId);
    // The new details, or none when the chat is no longer the user's group.
    virtual QCoro::Task<std::optional<GroupDetails>> changeGroup(QString chatId, GroupChange change);
    virtual QCoro::Task<void> react(QString chatId, QString messageId, QString emoji, bool remove);
    virtual QCoro::Task<void> editMessage(QString chatId, QString messageId, QString text);
    virtual QCoro::Task<void> sendFiles(QString chatId, QStringList paths, QString caption, bool sticker, bool voice);
    virtual QCoro::Task<void> sendFilesInThread(QString chatId, QString threadId, QStringList paths, QString text);
    virtual QCoro::Task<void> reply(QString chatId, QString replyToId, QString text);
    virtual QCoro::Task<void> replyInThread(QString chatId, QString threadId, QString text);
    virtual QCoro::Task<void> pin(QString chatId, bool on);
    virtual QCoro::Task<void> archive(QString chatId, bool on);
    virtual QCoro::Task<void> deleteChat(QString chatId);
    virtual QCoro::Task<void> deleteMessage(QString chatId, QString messageId, bool forEveryone);
    virtual QCoro::Task<void> block(QString personId, QString name, bool on);
    virtual QCoro::Task<void> refreshBlocked();
    virtual QList<InboxContact> findPeople(const QString &query) const;
    // The people a search text finds, asking the service where it can
    // search beyond the known contacts; the base answers findPeople.
    virtual QCoro::Task<QList<InboxContact>> searchPeople(QString query);
    // Runs an action link of one of the network's own cards; others do nothing.
    virtual void act(const QString &link);

    // --- shared, not overridden
    AppState *appState() const { return _appState; }
    void useState(AppState *appState);
    void setAround(Around around) { _around = std::move(around); }
    bool enabled() const;
    int revision() const { return _revision; }
    QSet<QString> localList(const QString &list) const;
    void setLocal(const QString &list, const QString &id, bool on);
    bool isPinned(const InboxChat &chat) const;
    bool isBlocked(const QString &personId) const;
    void keepBlocked(const QString &personId, const QString &name, bool on = true);
    struct Blocked {
        QString id;
        QString name;
    };
    QList<Blocked> blockedPeople() const;
    QList<InboxChat> shownChats() const;
    // The user's archived chats; a network with an archive of its own gives that.
    virtual QList<InboxChat> archivedChats() const;
    QList<InboxMessage> shownMessages(const QString &chatId) const;
    QSet<QString> heldIds() const;
    std::optional<double> fetching() const;
    void notifyListeners();

    static bool sameChats(const QList<InboxChat> &a, const QList<InboxChat> &b);

Q_SIGNALS:
    // Someone's presence on this network changed.
    void presenceChanges();

protected:
    // Throws InboxUnsupported with the network's name and the ending.
    [[noreturn]] void unsupported(const char *ending) const;

private:
    QString listKey(const QString &list) const;
    QString savedText(const QString &list) const;

    QPointer<AppState> _appState;
    Around _around;
    int _revision = 0;
    struct CachedList {
        QString text;
        QSet<QString> ids;
    };
    mutable QHash<QString, CachedList> _lists;
    struct CachedChats {
        QString key;
        std::optional<QList<InboxChat>> chats;
    };
    mutable CachedChats _shown;
    mutable CachedChats _archived;
};

// Whether a contact answers a search text (name, handle, or three or more
// digits of its number).
bool contactAnswers(const InboxContact &contact, const QString &query);

// A "muted until" value in ms since the epoch has passed.
bool mutedRanOut(double untilMs, qint64 nowMs);

// The one inbox: its networks in order, and the pseudo-networks "linked" and
// "claude" reached only by id.
class Inbox : public InboxPresences {
    Q_OBJECT
public:
    struct Deps {
        AppState *appState = nullptr;
        std::vector<std::unique_ptr<InboxNetwork>> networks;
        QPointer<InboxNetwork> linked;
        QPointer<InboxNetwork> assistant;
        // Removes a helper's downloaded files; failures stay inside.
        std::function<QCoro::Task<void>(QString helper)> forgetHelper;
        // Fires when a helper download moves or a helper is forgotten.
        QPointer<stelvane::Notifier> helperChanges;
        InboxNetwork::Around around;
    };

    explicit Inbox(Deps deps, QObject *parent = nullptr);
    ~Inbox() override;

    QList<InboxNetwork *> networks() const;
    InboxNetwork *named(const QString &id) const;
    QList<InboxNetwork *> ready() const;
    std::optional<InboxPresence> presenceOfAddress(const QString &address) const override;

    QCoro::Task<void> enable(InboxNetwork *network);
    QCoro::Task<void> disable(InboxNetwork *network);
    // Starts every network the user turned on, side by side; a start that
    // fails is written to the log.
    void startSwitchedOn();
    static QString offByHandKey(const QString &id);
    // Sends to "<network>:<chat>"; false when there is no such network.
    QCoro::Task<bool> sendTo(QString thread, QString text);
    // Signs every network out side by side, each given at most `msEach`;
    // failures are only logged (the account wipe).
    QCoro::Task<void> signOutAll(qint64 msEach);
    void notifyChange();
    int switched() const { return _switched; }

Q_SIGNALS:
    // Any network or the helper store changed.
    void changes();
    void switchedChanged(int switched);

private:
    Deps _deps;
    int _switched = 0;
};

} // namespace quorvel
