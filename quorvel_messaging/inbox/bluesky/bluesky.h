#pragma once

// Bluesky's direct messages in the inbox, over XRPC to the account's own
// server, which passes the chat methods on to Bluesky's chat service. It
// works from a session kept in the settings ("bsky_session") with its
// refresh token in the secret store ("bsky_refresh"), and polls.

#include "quorvel_messaging/inbox/helper_start.h"
#include "quorvel_messaging/inbox/network_http.h"
#include "quorvel_messaging/inbox/polled_network.h"

#include "stelvane_base/json.h"
#include "stelvane_base/paced_timer.h"

#include <QHash>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>

namespace quorvel {

// An answer of 400 or more from Bluesky.
class BlueskyStatus : public std::exception {
public:
    BlueskyStatus(int status, std::optional<QString> error, std::optional<QString> message);
    int status() const { return _status; }
    const std::optional<QString> &error() const { return _error; }
    const std::optional<QString> &message() const { return _message; }
    // "Bluesky <status> <error> <message>", trimmed.
    QString text() const;
    const char *what() const noexcept override { return _utf8.constData(); }

private:
    int _status;
    std::optional<QString> _error;
    std::optional<QString> _message;
    QByteArray _utf8;
};

class Bluesky : public PolledNetwork {
    Q_OBJECT
public:
    struct Deps {
        SealSecrets secrets;       // keeps "bsky_refresh"
        stelvane::Visibility seen; // polls slow down while the app is not seen
        // The chat service the server passes chat methods to.
        QString chatService = QStringLiteral("did:web:api.bsky.chat");
    };

    explicit Bluesky(Deps deps, QObject *parent = nullptr);
    ~Bluesky() override;

    QString id() const override { return QStringLiteral("bluesky"); }
    QString name() const override { return QStringLiteral("Bluesky"); }
    bool hasOlder(const QString &chatId) const override;

    QCoro::Task<void> start(AppState *appState) override;
    QCoro::Task<void> refresh() override;
    QCoro::Task<void> load(QString chatId, bool older) override;
    QCoro::Task<void> send(QString chatId, QString text) override;
    QCoro::Task<void> markRead(QString chatId) override;
    QCoro::Task<void> deleteMessage(QString chatId, QString messageId, bool forEveryone) override;
    QCoro::Task<void> deleteChat(QString chatId) override;
    QCoro::Task<void> signOut() override;

    // The sentence shown for a failure.
    static QString plain(const std::exception &e);
    std::optional<InboxChat> convo(const stelvane::Json &view) const;
    std::optional<InboxMessage> message(const stelvane::Json &view) const;

private:
    QCoro::Task<stelvane::Json> call(QByteArray method, QString url, std::optional<stelvane::Json> body, bool proxy,
                                     std::optional<QString> token);
    QCoro::Task<stelvane::Json> chat(QByteArray method, QString xrpc, QList<std::pair<QString, QString>> query,
                                     std::optional<stelvane::Json> body);
    QCoro::Task<void> renew();
    QCoro::Task<void> refreshSession();
    QCoro::Task<void> keep();
    void setFailure(const std::exception &e);

    Deps _deps;
    QPointer<AppState> _settings;
    std::optional<QString> _pds;
    std::optional<QString> _did;
    std::optional<QString> _handle;
    std::optional<QString> _access;
    std::optional<QString> _refresh;
    QHash<QString, std::optional<QString>> _cursors;
    // Refresh tokens are spent once: one renewal at a time, the rest wait.
    network_http::Joined _renewal;
};

} // namespace quorvel
