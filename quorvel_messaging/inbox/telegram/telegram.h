#pragma once

// Telegram in the inbox, through TDLib's JSON interface: requests and
// answers are JSON objects kinded by "@type". This build carries no TDLib
// client, so the network says it is not here; the request layer and the
// sign-in steps are whole for a client attached through `attach`.

#include "quorvel_messaging/inbox/inbox.h"

#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class Telegram : public InboxNetwork {
    Q_OBJECT
public:
    using Send = std::function<void(const stelvane::Json &request)>;

    explicit Telegram(QObject *parent = nullptr);
    ~Telegram() override;

    QString id() const override { return QStringLiteral("telegram"); }
    QString name() const override { return QStringLiteral("Telegram"); }
    std::optional<QString> helperName() const override { return QStringLiteral("tdjson"); }
    InboxState state() const override { return _state; }
    InboxStep step() const override { return _step; }
    std::optional<QString> error() const override { return _error; }
    std::optional<QString> account() const override { return _account; }
    std::optional<QString> passwordHint() const { return _passwordHint; }
    std::optional<QString> codeSentTo() const { return _codeSentTo; }
    QList<InboxChat> chats() const override { return _chats; }
    QList<InboxMessage> messagesOf(const QString &chatId) const override { return _messages.value(chatId); }

    QCoro::Task<void> start(AppState *appState) override;
    // The sign-in screen opens: without a client, Telegram is not here.
    QCoro::Task<void> begin();
    QCoro::Task<void> sendPhone(QString number);
    QCoro::Task<void> sendCode(QString code);
    QCoro::Task<void> sendPassword(QString password);
    // The link the user's phone approves; throws stelvane::UserError.
    QCoro::Task<QString> askLoginLink();
    QCoro::Task<void> signOut() override;
    QCoro::Task<std::optional<QString>> chatWith(InboxContact contact) override;
    QCoro::Task<void> markRead(QString chatId) override;
    QCoro::Task<void> send(QString chatId, QString text) override;

    // One request awaiting its answer; never throws: a failure is an
    // object whose "@type" is "error".
    QCoro::Task<stelvane::Json> ask(stelvane::Json request, qint64 waitMs = 30000);
    // The user's own id, asked once with getMe.
    QCoro::Task<std::optional<qint64>> myId();
    // The sentence for the user of an error answer.
    static QString plain(const stelvane::Json &answer);

    // A running client: where requests go. The client's reader hands every
    // object TDLib returns to `heard`, and a sign-in link to `offerLink`.
    void attach(Send send);
    void heard(const stelvane::Json &object);
    void offerLink(const QString &link);
    bool hasClient() const { return bool(_td); }

private:
    QCoro::Task<void> auth(stelvane::Json request);
    void forget();

    Send _td;
    QPointer<AppState> _settings;
    InboxState _state = InboxState::unavailable;
    InboxStep _step = InboxStep::none;
    std::optional<QString> _error;
    std::optional<QString> _account;
    std::optional<QString> _passwordHint;
    std::optional<QString> _codeSentTo;
    std::optional<qint64> _myId;
    qint64 _askCount = 0;
    QHash<QString, std::shared_ptr<stelvane::Pending<stelvane::Json>>> _pending;
    QHash<qint64, stelvane::Json> _tdChats;
    QHash<qint64, qint64> _mainList;
    QHash<qint64, QString> _userNames;
    QHash<QString, QList<InboxMessage>> _messages;
    QSet<QString> _atStart;
    QList<InboxChat> _chats;
    QSet<qint64> _contactIds;
    std::shared_ptr<stelvane::Pending<QString>> _loginLink;
};

} // namespace quorvel
