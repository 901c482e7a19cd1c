#pragma once

// The wallet's one connection to the WalletConnect relay network: a
// WebSocket speaking the relay's JSON-RPC, with the topics it is subscribed
// to kept across links and each new message handed on once.

#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace quorvel {
class HubLink;
}

namespace quorvel::wallet {

struct WcRelayConfig {
    QString projectId;
    QString relayUrl;
    QString userAgent;
    QMap<QString, QString> query;
    bool ready() const;
    // The URL to dial with a sign-in token.
    QString address(const QString &token) const;
};

// A relay failure: a code and the sentence shown for it.
class WcRelayError : public stelvane::UserError {
public:
    WcRelayError(QString code, QString sentence) : stelvane::UserError(std::move(sentence)), _code(std::move(code)) {}
    const QString &code() const { return _code; }

    static WcRelayError notSetUp();
    static WcRelayError dialRefused();
    static WcRelayError closedWith(int code);
    static WcRelayError notTaken();
    static WcRelayError offline();
    static WcRelayError timeout();

private:
    QString _code;
};

struct WcDelivery {
    QString topic;
    QString message; // the sealed envelope, as it came
};

class WcRelay : public QObject {
    Q_OBJECT
public:
    using Dial = std::function<QCoro::Task<HubLink *>(QString address)>;

    // Nothing is dialled until something needs the link. dial reaches the
    // relay through the client's way out (hub_link::dialVia); without one
    // the relay can't be reached.
    WcRelay(WcRelayConfig config, QByteArray seed, Dial dial = {}, QObject *parent = nullptr);
    ~WcRelay() override;

    QCoro::Task<void> connect();
    QCoro::Task<void> publish(QString topic, QString message, qint64 tag, qint64 ttl, bool prompt = false);
    QCoro::Task<void> subscribe(QString topic);
    QCoro::Task<void> unsubscribe(QString topic);
    // Messages the relay held while no link was up.
    QCoro::Task<void> fetch();
    void hangUp();

    bool linked() const;
    QStringList topics() const { return _order; }
    std::optional<QString> subscriptionOf(const QString &topic) const;

    // Told true when a link comes up and false when it drops.
    std::function<void(bool)> onLine;

Q_SIGNALS:
    void delivered(const quorvel::wallet::WcDelivery &delivery);

private:
    struct Attempt;
    struct Waiter;
    QCoro::Task<void> _connect(std::shared_ptr<Attempt> attempt);
    QCoro::Task<void> _dial();
    QCoro::Task<stelvane::Json> _ask(QString method, stelvane::Json params);
    qint64 _nextId();
    void _hear(HubLink *from, const QString &text);
    void _deliver(const stelvane::Json &data);
    void _dropped(HubLink *link);
    bool _has(const QString &topic) const { return _ids.contains(topic); }

    WcRelayConfig _config;
    const QByteArray _seed;
    Dial _dialler;
    QPointer<HubLink> _link;
    std::shared_ptr<Attempt> _attempt;
    QStringList _order;
    QMap<QString, QString> _ids;
    std::unordered_map<qint64, std::shared_ptr<Waiter>> _waiting;
    QSet<QString> _seen;
    std::deque<QString> _seenOrder;
    qint64 _lastId = 0;
};

} // namespace quorvel::wallet
