#pragma once

// Souls, the network's gift points: the relay's souls service, the chat
// card that names a gift, and sending one.

#include "quorvel_messaging/net/app_http.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {

class Net;
class SoulsReceipts;

class SoulsSendError : public stelvane::UserError {
public:
    SoulsSendError(QString code, QString sentence) : stelvane::UserError(std::move(sentence)), _code(std::move(code)) {}
    const QString &code() const { return _code; }
    static SoulsSendError unreachable();

private:
    QString _code;
};

struct SoulsReceipt {
    QString id;
    QString from;
    QString to;
    qint64 souls = 0;
    // from, ",", to, ",", the count.
    QString line() const { return from + QLatin1Char(',') + to + QLatin1Char(',') + QString::number(souls); }
    static std::optional<SoulsReceipt> of(const stelvane::Json &value);
    bool operator==(const SoulsReceipt &) const = default;
};

struct SoulsSent {
    qint64 n = 0; // the giver's count after the gift
    SoulsReceipt receipt;
};

class SoulsApi {
public:
    using Http = std::function<QCoro::Task<AppHttpAnswer>(AppHttpAsk)>;

    // Without http: every ask fails as a connection that could not be made.
    SoulsApi(QString relayAddress, std::shared_ptr<stelvane::crypto::NetSigner> signer, Http http = {});
    // The client for the relay in use, through the network's way out.
    static SoulsApi live(const Net &net);

    QCoro::Task<SoulsSent> send(QString id, qint64 souls, QString to);
    QCoro::Task<std::optional<SoulsReceipt>> receipt(QString id);
    // The app's HTTP exchange through way: 15 s to connect, 20 s in all,
    // answers longer than most refused.
    static Http http(Tunnel *way);

private:
    QCoro::Task<stelvane::Json> _ask(QString name, stelvane::Json body);

    QString _relay;
    std::shared_ptr<stelvane::crypto::NetSigner> _signer;
    Http _http;
    qint64 _lastMs = 0;
};

struct SoulsCard {
    int count = 0;
    QString note;
    QString receiptId;

    QString words() const;
    static std::optional<SoulsCard> of(const QString &text);
    // 32 lower-case hex digits from the secure random source.
    static QString newId();
    // A chat preview without the receipt line.
    static QString preview(const QString &text);
    static QString tidyNote(const QString &text);
    bool operator==(const SoulsCard &) const = default;
};

namespace souls_send {

// The souls service's address for one request name.
QString soulsUrlFor(const QString &relayAddress, const QString &name);
// "<n> quintar".
QString soulsWords(qint64 count);

struct Sent {
    SoulsCard card;
    qint64 n = 0;
    SoulsReceipt receipt;
    bool written = false;
};

// Puts a text into the chat; whether it was written.
using Write = std::function<QCoro::Task<bool>(QString text)>;

// Gives the souls (once more after an unreachable answer, same id), keeps
// the receipt in receipts and writes the card.
QCoro::Task<Sent> sendSoulsCard(SoulsApi &api, QPointer<SoulsReceipts> receipts, QString id, QString note, int count,
                                QString to, Write write);

} // namespace souls_send

} // namespace quorvel
