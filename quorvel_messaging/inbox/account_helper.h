#pragma once

// The inbox network of the services a helper program drives (Messenger,
// Instagram, Discord, X, Slack): it finds and starts the helper, learns of
// the signed-in session from it, keeps the chats, messages and names it
// reports in "<folder>/chats.json" and sends the user's requests to it.

#include "quorvel_messaging/inbox/helper_network.h"

#include "stelvane_base/json.h"

#include "quorvel_messaging/inbox/helper_chats.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane {
class KeptWriter;
class Timer;
}

namespace quorvel {

class HelperStore;

// The constant record of one helper-driven service.
struct HelperService {
    QList<WorkspaceFeature> features;
    bool mirrorsOnline = false;
    bool workspaces = false;
    bool threads = false;
    bool peopleSearch = false;
    bool passcode = false;
    QString id;
    QString name;
    QString helperName;
    QString basedOn;
    QString signInPage;
    QString domains;
    QStringList cookies;
    QStringList extraCookies;
    bool fromHeader = false;
    QString whereToCopy;
    QString note;

    // Messenger, Instagram, Discord, X and Slack, in the inbox's order.
    static const QList<HelperService> &all();
};

struct InboxWorkspace {
    QString network;
    QString id;
    QString name;
    QString domain;
    QString url;
    std::optional<QString> icon;
    QString me;
    QString myName;
    bool connected = true;
    bool muted = false;
    std::optional<qint64> mutedUntil; // ms since the epoch

    // Muted, with no end or an end still ahead.
    bool mutedNow(qint64 nowMs) const { return muted && (!mutedUntil || *mutedUntil > nowMs); }
    // The same workspace as shown: network and id, name, icon, connection
    // and mute; the domain, address and the user's own names aside.
    bool operator==(const InboxWorkspace &o) const {
        return network + QLatin1Char(':') + id == o.network + QLatin1Char(':') + o.id && name == o.name &&
               icon == o.icon && connected == o.connected && muted == o.muted && mutedUntil == o.mutedUntil;
    }
};
inline size_t qHash(const InboxWorkspace &w, size_t seed = 0) {
    return qHashMulti(seed, w.network + QLatin1Char(':') + w.id, w.name, w.icon.value_or(QString()), w.icon.has_value(),
                      w.connected, w.muted, w.mutedUntil.value_or(0), w.mutedUntil.has_value());
}

// One channel of a workspace, as the helper's "channels" answer gives it.
struct WorkspaceChannel {
    QString id;
    QString name;
    QString topic;
    QString purpose;
    bool isPrivate = false;
    bool archived = false;
    bool member = false;
    int members = 0;
    int unread = 0;
    int mentions = 0;
    std::optional<QDateTime> last;
    QString category;
    QString categoryId;
    int categoryPosition = -1;
    int position = 0;
    bool canSend = true;
    int slowmode = 0;
    bool nsfw = false;
    bool announce = false;
    bool muted = false;
    bool thread = false;
    QString parent;
    QString parentName;

    static WorkspaceChannel of(const stelvane::Json &m, qint64 nowMs);
};

// One person of a workspace.
struct WorkspaceMember {
    QString id;
    QString name;
    QString handle;
    std::optional<QString> avatar;
    QString title;
    QString statusText;
    QString statusEmoji;
    QString tz;
    QString presence;
    bool bot = false;
    bool admin = false;
    bool owner = false;
    QString email;
    QString phone;

    static WorkspaceMember of(const stelvane::Json &m);
};

class AccountHelper : public HelperNetwork {
    Q_OBJECT
public:
    struct Deps {
        QPointer<HelperStore> helpers;
        SealSecrets secrets;
        QString deskDir; // the app data folder; the helper's is deskDir/<id>
        HelperLink::Log log;
        // Whether the user shows as online in the app (for services that
        // mirror it; online when unset), and what tells of each change.
        std::function<bool()> online;
        QPointer<stelvane::Notifier> onlineChanges;
        // Told the service id after each sign-out.
        std::function<void(const QString &service)> signedOut;
    };

    AccountHelper(HelperService service, Deps deps, QObject *parent = nullptr);
    ~AccountHelper() override;

    QString id() const override { return _service.id; }
    QString name() const override { return _service.name; }
    InboxStep step() const override;
    std::optional<QString> helperName() const override { return _service.helperName; }
    bool hasThreads() const override { return _service.threads; }
    bool canSendFiles() const override { return true; }
    QList<InboxChat> chats() const override;
    QList<InboxMessage> messagesOf(const QString &chatId) const override;
    QCoro::Task<void> start(AppState *appState) override;
    QCoro::Task<void> signOut() override;
    QCoro::Task<void> send(QString chatId, QString text) override;
    QCoro::Task<void> markRead(QString chatId) override;
    QCoro::Task<std::optional<QString>> chatWith(InboxContact contact) override;
    QCoro::Task<void> reply(QString chatId, QString replyToId, QString text) override;
    QCoro::Task<void> replyInThread(QString chatId, QString threadId, QString text) override;
    QCoro::Task<void> sendFiles(QString chatId, QStringList paths, QString caption, bool sticker,
                                bool voice) override;
    QCoro::Task<void> editMessage(QString chatId, QString messageId, QString text) override;
    bool canEdit(const InboxMessage &message) const override;
    QCoro::Task<void> deleteMessage(QString chatId, QString messageId, bool forEveryone) override;
    QCoro::Task<void> deleteChat(QString chatId) override;
    QCoro::Task<void> react(QString chatId, QString messageId, QString emoji, bool remove) override;
    QCoro::Task<void> load(QString chatId, bool older) override;
    bool hasOlder(const QString &chatId) const override { return !_reachedStart.contains(chatId); }
    QCoro::Task<std::optional<QString>> fileOf(qint64 mediaId) override;
    void wantFile(qint64 mediaId) override;
    std::optional<QString> faceOf(const QString &personId) const override;
    void watching(const std::optional<QString> &chatId) override { _watching = chatId; }
    QList<InboxContact> contacts() const override { return people(); }
    // The contacts that answer the query, from what is held.
    QList<InboxContact> findPeople(const QString &query) const override;
    // Asks the helper first when the service searches people (Slack).
    QCoro::Task<QList<InboxContact>> searchPeople(QString query) override;
    // Says the user is typing; at most once every 3 s for the whole service.
    void typing(const QString &chatId);
    // Who types in a chat, in the order first heard.
    QStringList typingIn(const QString &chatId) const;
    // The helper's presence word for a person, empty when none.
    QString memberPresence(const QString &personId) const { return _presence.value(personId); }

    // Takes one line the helper wrote: an answer or an event.
    void heard(const stelvane::Json &line);
    // The workspace a chat belongs to, by its saved team or its id's form.
    std::optional<QString> teamOf(const QString &chatId) const;
    // The same for an entry in hand (the held one is not looked up).
    std::optional<QString> teamOf(const QString &chatId, const stelvane::Json *entry) const;
    std::optional<InboxWorkspace> workspaceOf(const QString &chatId) const;
    std::optional<WorkspaceChatKind> kindOf(const QString &chatId) const;
    std::optional<WorkspaceChannel> channelOf(const QString &chatId) const;
    // Cached for 120 s; a full list also answers for the joined channels.
    QCoro::Task<QList<WorkspaceChannel>> channels(QString team, bool all = false);
    QCoro::Task<QList<WorkspaceMember>> members(QString team, QString query);
    QCoro::Task<std::pair<QList<WorkspaceMember>, QString>> channelMembers(QString chatId, QString cursor);
    QCoro::Task<std::optional<WorkspaceMember>> profile(QString team, QString who);
    // Asks for at most 50 people at a time.
    QCoro::Task<QHash<QString, QString>> presence(QString team, QStringList who);
    QCoro::Task<QList<InboxMessage>> pins(QString chatId);
    QCoro::Task<stelvane::Json> pinMessage(QString chatId, QString target, bool remove = false);
    QCoro::Task<std::optional<QString>> directWith(QString team, QString who);
    QCoro::Task<void> join(QString chatId);
    QCoro::Task<void> leave(QString chatId);
    QCoro::Task<void> setTopic(QString chatId, QString text);
    QCoro::Task<void> setPurpose(QString chatId, QString text);

    const HelperService &service() const { return _service; }
    bool offers(WorkspaceFeature f) const { return _service.features.contains(f); }
    QList<InboxWorkspace> everyWorkspace() const;
    bool synced(const QString &workspaceId) const;
    void setSynced(const QString &workspaceId, bool on);
    // The saved form of the store.
    stelvane::Json kept() const;

private:
    QCoro::Task<void> run(AppState *appState);
    QCoro::Task<std::unique_ptr<HelperLink>> launch();
    void read() override;
    void event(const QString &ev, const stelvane::Json &line) override;
    void heardMore(const QString &ev, const stelvane::Json &line);
    void unlinked(const stelvane::Json &line);
    void dropWorkspace(const QString &team);
    void signedIn(const stelvane::Json &m);
    void takeChat(const stelvane::Json &m);
    void takeUnread(const QString &id, stelvane::Json &entry, const stelvane::Json &m, qint64 last);
    void takeWorkspaceFacts(stelvane::Json &entry, const stelvane::Json &m);
    stelvane::Json newEntry(const stelvane::Json &m, const QString &id, qint64 ts) const;
    void countTaken(const stelvane::Json &m);
    stelvane::Json *heldMessage(const QString &chatId, const QString &messageId);
    void reaction(const QString &chatId, const QString &target, const QString &from, const QString &emoji,
                  bool remove);
    void receipt(const stelvane::Json &m);
    void heardTyping(const stelvane::Json &m);
    void sweepTyping();
    void readTo(stelvane::Json &entry, const QString &chatId);
    QCoro::Task<void> tellRead(QString chatId);
    QCoro::Task<void> sendText(QString chatId, QString text, std::optional<stelvane::Json> quote);
    void settleEcho(const QString &chatId, const QString &localId, const stelvane::Json &answer);
    void markEcho(const QString &chatId, const QString &localId, const QString &state);
    std::optional<stelvane::Json> quoteOf(const QString &chatId, const QString &target) const;
    QCoro::Task<std::optional<QString>> fetch(qint64 mediaId);
    QList<InboxContact> people() const;
    bool inThread(const stelvane::Json &message) const;
    std::optional<QString> threadOf(const stelvane::Json &message) const;
    QString titleOf(const QString &chatId, const stelvane::Json &entry) const;
    // atMs: the row's time as ms, for sorting (a local QDateTime converts on every read).
    InboxChat rowOf(const QString &chatId, const stelvane::Json &entry, const stelvane::Json *messages,
                    qint64 *atMs = nullptr) const;
    InboxMessage inboxOf(const QString &chatId, const stelvane::Json &message) const;
    std::pair<std::optional<QString>, std::optional<QString>> quoted(const QString &chatId,
                                                                     const stelvane::Json &quote) const;
    InboxMedia mediaOf(const stelvane::Json &entry) const;
    bool mutedThere(const QString &chatId, const stelvane::Json &entry) const;
    QCoro::Task<void> mutesChanged(std::optional<QString> team);
    void dropChannels(const QString &chatId);
    QCoro::Task<void> setChatWords(QString op, QString chatId, QString text);
    WorkspaceMember takeMember(const stelvane::Json &m);
    InboxMessage foundOf(const QString &chatId, const stelvane::Json &m);
    void takeName(const stelvane::Json &m);
    bool takeMessage(const stelvane::Json &m);
    void takeWorkspace(const stelvane::Json &m);
    QCoro::Task<void> listChats();
    QCoro::Task<void> readWorkspaces();
    void tellOff();
    void sayOnline();
    void save();
    QStringList off() const;
    std::optional<QString> nameOf(const QString &id) const;

    HelperService _service;
    Deps _setup;
    QPointer<AppState> _settings;
    std::shared_ptr<stelvane::Pending<bool>> _starting;
    // Why the last start ran no helper though one was found, when it says.
    std::optional<QString> _notStarted;
    stelvane::Json _chats = stelvane::Json::object();
    stelvane::Json _messages = stelvane::Json::object();
    stelvane::Json _names = stelvane::Json::object();
    stelvane::Json _avatars = stelvane::Json::object();
    QList<InboxWorkspace> _workspaces;
    std::unique_ptr<stelvane::KeptWriter> _writer;
    // The rows as of a revision: every change of the store notifies.
    mutable int _rowsAt = -1;
    mutable QList<InboxChat> _rows;
    qint64 _localCounter = 0;
    // Kept in memory only.
    std::optional<QString> _watching;
    QSet<QString> _newsWhileWatched;
    QHash<QString, qint64> _toldRead;
    QHash<QString, QString> _presence;
    QHash<QString, QHash<QString, qint64>> _typing; // chat -> person -> last heard
    QList<std::pair<QString, QString>> _typingOrder; // (chat, person) as first heard
    QPointer<stelvane::Timer> _typingSweep; // runs only while someone types
    qint64 _lastTyping = -1;
    QSet<QString> _reachedStart;
    QSet<QString> _loading;
    mutable QHash<qint64, stelvane::Json> _media;
    QHash<qint64, QString> _localFiles;
    QHash<QString, std::pair<QString, QString>> _found; // person -> (handle, name)
    FileFetches _fetches;
    struct ChannelCache {
        bool all = false;
        qint64 at = 0;
        QList<WorkspaceChannel> list;
    };
    QHash<QString, ChannelCache> _channels; // by team
    // Rows' local times by ms: a rebuild converts only the times that moved.
    mutable QHash<qint64, QDateTime> _times;
    QDateTime localAt(qint64 ms) const;
};

// The network itself when its service has workspaces (Discord, Slack).
AccountHelper *workspacesOf(InboxNetwork *network);

} // namespace quorvel
