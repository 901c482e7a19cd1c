#pragma once

// The inbox network of the services a helper program drives (Messenger,
// Instagram, Discord, X, Slack): it finds and starts the helper, learns of
// the signed-in session from it, keeps the chats, messages and names it
// reports in "<folder>/chats.json" and sends the user's requests to it.

#include "quorvel_messaging/inbox/helper_start.h"
#include "quorvel_messaging/inbox/inbox.h"

#include "stelvane_base/json.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

namespace stelvane {
class KeptWriter;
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
};

class AccountHelper : public InboxNetwork {
    Q_OBJECT
public:
    struct Deps {
        QPointer<HelperStore> helpers;
        SealSecrets secrets;
        QString deskDir; // the app data folder; the helper's is deskDir/<id>
        HelperLink::Log log;
        // The user shows as online in the app (for services that mirror it).
        QPointer<stelvane::view::ValueNotifier<bool>> online;
    };

    AccountHelper(HelperService service, Deps deps, QObject *parent = nullptr);
    ~AccountHelper() override;

    QString id() const override { return _service.id; }
    QString name() const override { return _service.name; }
    InboxState state() const override { return _state; }
    InboxStep step() const override;
    std::optional<QString> error() const override { return _error; }
    std::optional<QString> helperName() const override { return _service.helperName; }
    std::optional<QString> account() const override { return _account; }
    bool hasThreads() const override { return _service.threads; }
    bool canSendFiles() const override { return true; }
    QList<InboxChat> chats() const override;
    QList<InboxMessage> messagesOf(const QString &chatId) const override;
    QCoro::Task<void> start(AppState *appState) override;
    QCoro::Task<void> signOut() override;
    QCoro::Task<void> send(QString chatId, QString text) override;
    QCoro::Task<void> markRead(QString chatId) override;
    QCoro::Task<std::optional<QString>> chatWith(InboxContact contact) override;

    const HelperService &service() const { return _service; }
    QString folder() const;
    QString file() const;
    bool offers(WorkspaceFeature f) const { return _service.features.contains(f); }
    QList<InboxWorkspace> everyWorkspace() const;
    bool synced(const QString &workspaceId) const;
    void setSynced(const QString &workspaceId, bool on);
    QCoro::Task<stelvane::Json> ask(QString op, stelvane::Json args = stelvane::Json::object());
    // The saved form of the store.
    stelvane::Json kept() const;
    HelperLink *link() const { return _link.get(); }

private:
    QCoro::Task<void> run(AppState *appState);
    QCoro::Task<std::unique_ptr<HelperLink>> launch();
    void read();
    void heard(const stelvane::Json &line);
    void signedIn(const stelvane::Json &m);
    void takeChat(const stelvane::Json &m);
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
    Deps _deps;
    QPointer<AppState> _settings;
    std::unique_ptr<HelperLink> _link;
    HelperCalls _calls;
    InboxState _state = InboxState::unavailable;
    std::optional<QString> _error;
    std::optional<QString> _account;
    std::optional<QString> _me;
    std::shared_ptr<stelvane::Pending<bool>> _starting;
    // Raised by every sign-out: answers to requests sent before it are
    // dropped, so they can't refill the emptied store.
    int _signOuts = 0;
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
};

} // namespace quorvel
