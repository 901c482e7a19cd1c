#pragma once

// Microsoft Teams chats of work and school accounts in the inbox, over the
// identity platform's token endpoint and Microsoft Graph. Without a
// Microsoft app id in the build it stays unavailable; its request, message
// and action layers are whole all the same.

#include "quorvel_messaging/inbox/helper_start.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/inbox/network_http.h"

#include "stelvane_base/json.h"
#include "stelvane_base/paced_timer.h"

#include <QHash>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>

namespace quorvel {

// A Graph answer of 400 or more.
class TeamsStatus : public std::exception {
public:
    TeamsStatus(int status, std::optional<QString> code, std::optional<QString> message);
    int status() const { return _status; }
    const std::optional<QString> &code() const { return _code; }
    const std::optional<QString> &message() const { return _message; }
    QString text() const;
    const char *what() const noexcept override { return _utf8.constData(); }

private:
    int _status;
    std::optional<QString> _code;
    std::optional<QString> _message;
    QByteArray _utf8;
};

// One finished sentence for the user.
class TeamsSaid : public std::exception {
public:
    explicit TeamsSaid(QString sentence) : _sentence(std::move(sentence)), _utf8(_sentence.toUtf8()) {}
    const QString &sentence() const { return _sentence; }
    const char *what() const noexcept override { return _utf8.constData(); }

private:
    QString _sentence;
    QByteArray _utf8;
};

class Teams : public InboxNetwork {
    Q_OBJECT
public:
    struct Deps {
        QString appId; // the build's Microsoft app id; empty: Teams is off
        QString authority = QStringLiteral("https://login.microsoftonline.com/organizations");
        QString graph = QStringLiteral("https://graph.microsoft.com/v1.0");
        SealSecrets secrets;       // keeps "teams_refresh"
        stelvane::Visibility seen; // the open chat is polled only while seen
        QString pictureDir;        // owner-only cache of inline pictures
    };

    explicit Teams(Deps deps, QObject *parent = nullptr);
    ~Teams() override;

    QString id() const override { return QStringLiteral("teams"); }
    QString name() const override { return QStringLiteral("Microsoft Teams"); }
    InboxState state() const override;
    InboxStep step() const override { return InboxStep::none; }
    std::optional<QString> error() const override;
    std::optional<QString> account() const override { return _account; }
    QList<InboxChat> chats() const override { return _chats; }
    QList<InboxMessage> messagesOf(const QString &chatId) const override { return _messages.value(chatId); }
    QStringList reactionChoices() const override;
    bool canDeleteForEveryone(const QString &chatId, const InboxMessage &message) const override;

    QCoro::Task<void> start(AppState *appState) override;
    QCoro::Task<void> signOut() override;
    QCoro::Task<void> load(QString chatId, bool older) override;
    void watching(const std::optional<QString> &chatId) override;
    QCoro::Task<void> send(QString chatId, QString text) override;
    QCoro::Task<void> reply(QString chatId, QString replyToId, QString text) override;
    QCoro::Task<void> react(QString chatId, QString messageId, QString emoji, bool remove) override;
    QCoro::Task<void> deleteMessage(QString chatId, QString messageId, bool forEveryone) override;
    QCoro::Task<void> markRead(QString chatId) override;
    QCoro::Task<std::optional<QString>> fileOf(qint64 mediaId) override;
    void wantFile(qint64 mediaId) override;

    // The chat list, as the chat-list fetch leaves it (newest first).
    void setChats(QList<InboxChat> chats);

    static QString plainOf(const QString &html);
    static QString plain(const std::exception &e);
    static QString tokenError(const stelvane::Json &answer);
    static std::optional<QString> tenantOf(const QString &accessToken);
    static QString segment(const QString &id);
    std::optional<InboxMessage> message(const stelvane::Json &graph);
    // When the access token is used until without a refresh.
    QDateTime accessUntil() const { return _accessUntil; }
    QCoro::Task<stelvane::Json> call(QByteArray method, QString url, std::optional<stelvane::Json> body = std::nullopt,
                                     bool again = true);
    QCoro::Task<QString> token();

private:
    QCoro::Task<stelvane::Json> form(QString url, QList<std::pair<QString, QString>> fields, bool throwOnError);
    void took(const stelvane::Json &answer);
    QCoro::Task<void> save();
    QCoro::Task<void> sendText(QString chatId, QString text, std::optional<QString> replyTo);
    bool pictureAllowed(const QUrl &url) const;

    Deps _deps;
    QPointer<AppState> _settings;
    InboxState _state = InboxState::signedOut;
    std::optional<QString> _lastError;
    std::optional<QString> _refresh;
    std::optional<QString> _access;
    QDateTime _accessUntil = QDateTime::fromMSecsSinceEpoch(0);
    std::optional<QString> _me;
    std::optional<QString> _tenant;
    std::optional<QString> _account;
    QList<InboxChat> _chats;
    QHash<QString, QList<InboxMessage>> _messages;
    QHash<QString, std::optional<QString>> _nextLinks;
    QHash<qint64, QString> _pictureUrls;
    QHash<qint64, QString> _pictureFiles;
    std::unique_ptr<stelvane::PacedTimer> _watchTimer;
    std::optional<QString> _watched;
    qint64 _localCount = 0;
    QDateTime _quietUntil = QDateTime::fromMSecsSinceEpoch(0);
    // Refreshes are joined: a rotated refresh token is spent once.
    network_http::Joined _renewal;
};

} // namespace quorvel
