#pragma once

// Mastodon's direct conversations in the inbox, over the server's REST API
// with the account's token. A conversation is read as the reply thread
// around its last status; sending posts a direct status that mentions the
// others and answers the last one. The session is kept in the settings
// ("mastodon_session"), its token in the secret store ("mastodon_token").

#include "quorvel_messaging/inbox/helper_start.h"
#include "quorvel_messaging/inbox/polled_network.h"

#include "stelvane_base/json.h"
#include "stelvane_base/paced_timer.h"

#include <QHash>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>

namespace quorvel {

// An answer of 400 or more from the server.
class MastodonStatus : public std::exception {
public:
    MastodonStatus(int status, std::optional<QString> error);
    int status() const { return _status; }
    const std::optional<QString> &error() const { return _error; }
    // "Mastodon <status> <error>", trimmed.
    QString text() const;
    const char *what() const noexcept override { return _utf8.constData(); }

private:
    int _status;
    std::optional<QString> _error;
    QByteArray _utf8;
};

// A status's HTML as plain text, without the leading mentions; "Picture" or
// "<n> pictures" for one with attachments only.
QString mastodonWords(const stelvane::Json &status);

class Mastodon : public PolledNetwork {
    Q_OBJECT
public:
    struct Deps {
        SealSecrets secrets;       // keeps "mastodon_token"
        stelvane::Visibility seen; // polls slow down while the app is not seen
    };

    explicit Mastodon(Deps deps, QObject *parent = nullptr);
    ~Mastodon() override;

    QString id() const override { return QStringLiteral("mastodon"); }
    QString name() const override { return QStringLiteral("Mastodon"); }
    QCoro::Task<void> start(AppState *appState) override;
    QCoro::Task<void> refresh() override;
    QCoro::Task<void> load(QString chatId, bool older) override;
    QCoro::Task<void> send(QString chatId, QString text) override;
    QCoro::Task<void> markRead(QString chatId) override;
    QCoro::Task<void> deleteMessage(QString chatId, QString messageId, bool forEveryone) override;
    QCoro::Task<void> deleteChat(QString chatId) override;
    QCoro::Task<void> signOut() override;

    static QString plain(const std::exception &e);
    InboxChat conversation(const stelvane::Json &entity);
    InboxMessage message(const stelvane::Json &status) const;

private:
    QCoro::Task<stelvane::Json> raw(QByteArray method, QString path, std::optional<stelvane::Json> body);
    QCoro::Task<stelvane::Json> call(QByteArray method, QString path, std::optional<stelvane::Json> body = std::nullopt);

    Deps _deps;
    QPointer<AppState> _settings;
    std::optional<QString> _server;
    std::optional<QString> _token;
    std::optional<QString> _me;
    std::optional<QString> _handle;
    QHash<QString, QString> _lastStatus;
    QHash<QString, QStringList> _people;
};

} // namespace quorvel
