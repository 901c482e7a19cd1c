#pragma once

// The Claude chat as a network of the unified inbox: owns the chat store,
// starts it with the app settings, runs the task runner while the Claude
// plug-in and this computer's setup say so, and gives the chat's filters.

#include "quorvel_messaging/assistant/claude_runner.h"
#include "quorvel_messaging/inbox/inbox.h"

#include <QPointer>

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

    QString id() const override { return QStringLiteral("claude"); }
    QString name() const override { return QStringLiteral("Claude"); }
    InboxState state() const override { return InboxState::ready; }
    QList<InboxChat> chats() const override;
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

private:
    void useStore(std::unique_ptr<ClaudeDm> dm);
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
    QString _filter = QStringLiteral("all");
};

} // namespace quorvel
