#pragma once

// Google Chat spaces of Workspace accounts in the inbox, over Google's
// OAuth 2.0 token endpoint, the Chat API and the People API. This build
// carries no Google app id, so it cannot sign in; its request, message and
// action layers are whole for a sign-in restored where an id is given.

#include "quorvel_messaging/inbox/helper_start.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/inbox/polled_messages.h"

#include "stelvane_base/json.h"
#include "stelvane_base/paced_timer.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <exception>
#include <memory>
#include <optional>

namespace quorvel {

// An answer of 400 or more from Google.
class GoogleChatStatus : public std::exception {
public:
    GoogleChatStatus(int status, std::optional<QString> message, std::optional<qint64> retryAfterSeconds);
    int status() const { return _status; }
    const std::optional<QString> &message() const { return _message; }
    const std::optional<qint64> &retryAfterSeconds() const { return _retryAfter; }
    // "Google Chat <status> <message>", trimmed.
    QString text() const;
    const char *what() const noexcept override { return _utf8.constData(); }

private:
    int _status;
    std::optional<QString> _message;
    std::optional<qint64> _retryAfter;
    QByteArray _utf8;
};

// No refresh token, or the token endpoint refused it.
class GoogleChatRevoked : public std::exception {
public:
    const char *what() const noexcept override { return "Google Chat access was revoked"; }
};

class GoogleChat : public InboxNetwork {
    Q_OBJECT
public:
    struct Deps {
        QString clientId;     // the build's Google app; empty: no sign-in here
        QString clientSecret;
        QString authUrl = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
        QString tokenUrl = QStringLiteral("https://oauth2.googleapis.com/token");
        QString revokeUrl = QStringLiteral("https://oauth2.googleapis.com/revoke");
        QString chatApi = QStringLiteral("https://chat.googleapis.com/v1");
        QString peopleApi = QStringLiteral("https://people.googleapis.com/v1");
        SealSecrets secrets;       // keeps "googlechat_refresh"
        stelvane::Visibility seen; // the open chat is polled only while seen
    };

    explicit GoogleChat(Deps deps, QObject *parent = nullptr);
    ~GoogleChat() override;

    QString id() const override { return QStringLiteral("googlechat"); }
    QString name() const override { return QStringLiteral("Google Chat"); }
    InboxState state() const override { return _state; }
    InboxStep step() const override;
    std::optional<QString> error() const override;
    QList<InboxChat> chats() const override { return _chats; }
    QList<InboxMessage> messagesOf(const QString &chatId) const override { return _messages.value(chatId); }
    bool threadsIn(const QString &chatId) const override;
    std::optional<QString> faceOf(const QString &personId) const override;

    QCoro::Task<void> start(AppState *appState) override;
    QCoro::Task<void> signOut() override;
    // Ends a sign-in under way.
    QCoro::Task<void> cancel();
    void watching(const std::optional<QString> &chatId) override;
    QCoro::Task<void> load(QString chatId, bool older) override;
    QCoro::Task<void> send(QString chatId, QString text) override;
    QCoro::Task<void> reply(QString chatId, QString replyToId, QString text) override;
    QCoro::Task<void> react(QString chatId, QString messageId, QString emoji, bool remove) override;
    QCoro::Task<void> deleteMessage(QString chatId, QString messageId, bool forEveryone) override;
    QCoro::Task<void> markRead(QString chatId) override;

    // The space list, as a sign-in's list of spaces leaves it.
    void setChats(QList<InboxChat> chats);

    static QString plain(const std::exception &e);
    static QString plainFormatted(const QString &text);
    InboxMessage message(const stelvane::Json &resource);
    QList<InboxMessage> withReplies(const QList<InboxMessage> &messages) const;
    static InboxMessage reacted(const InboxMessage &message, const QString &emoji, bool remove);

    // One request. A form wins over a body; gives the decoded answer.
    QCoro::Task<std::optional<stelvane::Json>> raw(QByteArray method, QUrl url, std::optional<QString> bearer,
                                                   std::optional<stelvane::Json> body,
                                                   std::optional<QList<std::pair<QString, QString>>> form);
    // One authorised Chat or People request, retried once after a 401.
    QCoro::Task<stelvane::Json> call(QByteArray method, QString url, std::optional<stelvane::Json> body = std::nullopt,
                                     QList<std::pair<QString, QString>> query = {});
    QCoro::Task<QString> token(bool force = false);
    QDateTime accessUntil() const { return _accessUntil; }
    bool paused() const;
    // The pause after the next 429: as long as Retry-After says, else 30 s
    // doubling up to 600 s.
    static qint64 nextBackoff(qint64 currentSeconds, std::optional<qint64> retryAfterSeconds);
    std::optional<QDateTime> quietUntil() const { return _quietUntil; }

private:
    QCoro::Task<stelvane::Json> form(QString url, QList<std::pair<QString, QString>> fields);
    void revokeQuietly(QString refresh);
    void forget();
    // The address of a resource named by Google (spaces/…/messages/…).
    QString resource(const QString &name) const;
    void setError(const std::exception &e);
    void calm();
    QCoro::Task<void> learnNames(QList<stelvane::Json> resources);
    QCoro::Task<void> people(QSet<QString> users);
    QCoro::Task<void> post(QString chatId, QString text, std::optional<QString> thread);
    void stopTimers();

    Deps _deps;
    QPointer<AppState> _settings;
    InboxState _state = InboxState::signedOut;
    std::optional<QString> _lastError;
    std::optional<QString> _refresh;
    std::optional<QString> _access;
    std::optional<QString> _me;
    QDateTime _accessUntil = QDateTime::fromMSecsSinceEpoch(0);
    QSet<QString> _scopes;
    QList<InboxChat> _chats;
    ChatMessages _messages;
    QHash<QString, QString> _threadOf;
    QHash<QString, QDateTime> _readAt;
    QHash<QString, std::optional<QString>> _nextPage;
    QHash<QString, InboxMessage> _last;
    QHash<QString, QString> _names;
    QHash<QString, QString> _faces;
    std::unique_ptr<stelvane::PacedTimer> _watchTimer;
    std::optional<QString> _watched;
    qint64 _localCount = 0;
    std::optional<QDateTime> _quietUntil;
    qint64 _backoffSeconds = 0;
    bool _listening = false; // a sign-in under way holds its listener
};

} // namespace quorvel
