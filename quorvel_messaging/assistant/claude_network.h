#pragma once

// The Claude chat as a network of the unified inbox: owns the chat store,
// starts it with the app settings, runs the task runner while the Claude
// plug-in and this computer's setup say so, and turns the store into the
// chat row, messages with a status card on each task, files, the model and
// effort picks, the filters, the busy line and Claude's presence.

#include "quorvel_messaging/assistant/claude_runner.h"
#include "quorvel_messaging/inbox/inbox.h"

#include <QPointer>

#include <map>
#include <set>

namespace quorvel {

class AppClaudeDmPort;
class AppState;
class Net;

struct ClaudeNetworkDeps {
    // Where each task's conversation and files are kept.
    QString tasksFolder = {};
    // The named-secret store ("claude_key_desk").
    std::function<QCoro::Task<std::optional<QString>>(QString name)> secretRead = {};
    // Whether the Claude plug-in is switched on for these settings.
    std::function<bool(AppState *state)> pluginOn = {};
    // The network the chat reaches the account's other devices through.
    QPointer<Net> net = {};
    // This computer's name as a runner; the host name when empty.
    std::function<QString()> deviceName = {};
    // For the runner's turns.
    ClaudeAgent::Request request = {};
    QString apiHost = QStringLiteral("https://api.anthropic.com");
    std::function<std::optional<QString>()> findBrowser = {};
    std::function<QCoro::Task<QString>(stelvane::Json card, int index)> fetchFile = {};
    std::function<QCoro::Task<stelvane::Json>(QStringList paths)> putFiles = {};
    // The path of a copy of file n of a card already downloaded, or none.
    std::function<std::optional<QString>(const stelvane::Json &card, int index)> cachedFile = {};
    // Counts one usage event; may be left empty.
    std::function<void(const QString &event, const stelvane::Json &properties)> usage = {};
    QString home = {};
};

class ClaudeNetwork : public InboxNetwork {
    Q_OBJECT
public:
    explicit ClaudeNetwork(ClaudeNetworkDeps deps, QObject *parent = nullptr);
    ~ClaudeNetwork() override;

    ClaudeDm &dm() const { return *_dm; }
    ClaudeRunner *runner() const { return _runner.get(); }
    const QString &tasksFolder() const { return _files->folder(); }
    bool on() const;
    ClaudeDeskSetup setup() const;
    QCoro::Task<std::optional<QString>> readKey();
    void stopTask(const QString &task);
    bool inView(const QString &task, const QString &filter) const;
    // The task a message belongs to: its thread root, else itself.
    QString taskOf(const QString &message) const;
    InboxMessage messageOf(const ClaudeMessage &message) const;
    InboxCard cardOf(const ClaudeTaskState &state) const;
    QString pickedModel() const;
    QString pickedEffort() const;
    static QString effortName(const QString &effort);
    static QString archiveLink(const QString &task, bool on = true);
    static QString stopLink(const QString &task);
    static bool owns(const QString &link);
    // Runs one of the task cards' action links.
    void act(const QString &link) override;

    QString id() const override { return QStringLiteral("claude"); }
    QString name() const override { return QStringLiteral("Claude"); }
    // Ready, and so listed, while the Claude plug-in is on.
    InboxState state() const override { return on() ? InboxState::ready : InboxState::unavailable; }
    QList<InboxChat> chats() const override;
    std::optional<InboxPresence> presenceOf(const QString &person) const override;
    // Once started, where this computer can upload files.
    bool canSendFiles() const override;
    bool canSendFilesInThread() const override { return canSendFiles(); }
    bool canReact() const override { return false; }
    bool offersComposerExtras() const override { return false; }
    QList<InboxPick> picksIn(const QString &chatId) const override;
    bool canStopIn(const QString &chatId, const std::optional<QString> &thread) const override;
    void stopIn(const QString &chatId, const std::optional<QString> &thread) override;
    std::optional<std::pair<bool, QString>> busyIn(const QString &chatId,
                                                   const std::optional<QString> &thread) const override;
    void watching(const std::optional<QString> &chatId) override;
    void wantFile(qint64 mediaId) override;
    QCoro::Task<std::optional<QString>> fileOf(qint64 mediaId) override;
    QCoro::Task<void> sendFiles(QString chatId, QStringList paths, QString caption, bool sticker, bool voice) override;
    QCoro::Task<void> sendFilesInThread(QString chatId, QString threadId, QStringList paths, QString text) override;
    QCoro::Task<void> reply(QString chatId, QString replyToId, QString text) override;
    QCoro::Task<void> pin(QString chatId, bool on) override;
    QList<InboxMessage> messagesOf(const QString &chatId) const override;
    QCoro::Task<void> send(QString chatId, QString text) override;
    QCoro::Task<void> start(AppState *appState) override;
    QCoro::Task<void> signOut() override;
    QCoro::Task<void> markRead(QString chatId) override;
    bool hasThreads() const override { return true; }
    QList<InboxFilter> filtersIn(const QString &chatId) const override;
    QString filterIn(const QString &chatId) const override;
    void setFilterIn(const QString &chatId, const QString &filterId) override;
    QCoro::Task<void> replyInThread(QString chatId, QString threadId, QString text) override;

    // Files as messages of the user: a new task when task is empty.
    QCoro::Task<void> sendFilesTo(QStringList paths, QString caption, QString task);
    qint64 readAt() const;

private:
    struct MediaKey {
        QString message;
        int index = 0;
        bool operator<(const MediaKey &o) const { return message != o.message ? message < o.message : index < o.index; }
    };
    void useStore(std::unique_ptr<ClaudeDm> dm);
    QString filter() const;
    QString setting(const QString &key) const;
    void keepSetting(const QString &key, const QString &value);
    void count(bool reply);
    qint64 handleOf(const QString &message, int index) const;
    QList<InboxMedia> mediaOf(const ClaudeMessage &message) const;
    void readyChanged();
    void appChanged();
    void startOrStopRunner();

    ClaudeNetworkDeps _d;
    std::shared_ptr<AppClaudeDmPort> _port;
    std::unique_ptr<ClaudeDm> _dm;
    std::unique_ptr<ClaudeRunner> _runner;
    std::vector<std::unique_ptr<ClaudeRunner>> _retired;
    std::shared_ptr<ClaudeTaskFiles> _files;
    QPointer<AppState> _state;
    bool _wasOn = false;
    bool _ready = false;
    bool _watching = false;
    mutable std::map<MediaKey, qint64> _handles;
    mutable std::map<qint64, MediaKey> _keys;
    mutable qint64 _nextHandle = 1;
    std::map<qint64, QString> _paths;
    std::set<qint64> _asked;
};

} // namespace quorvel
