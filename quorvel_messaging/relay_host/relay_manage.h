#pragma once

// Managing a relay on another of the user's devices: signed requests carried
// as "relay-manage" messages on a relay carrier, signed answers checked
// against the relay's id, the pairing code the relay prints, and the user's
// list of paired relays.

#include "stelvane_base/user_error.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace stelvane {
class Timer;
}

namespace stelvane::crypto {
class NetSigner;
}

namespace quorvel {
class HubCarrier;
class Net;
}

namespace quorvel::relay_host {

class RemoteRelay;

// A failure of relay management, one sentence for the user.
class RelayManageError : public stelvane::UserError {
public:
    using UserError::UserError;
};

namespace manage {
inline constexpr char kUnreachable[] = "It can't be reached just now.";
inline constexpr char kTypeTheCode[] = "Type the code your relay printed.";
// The UTF-8 of the compact JSON with every object's keys sorted by UTF-16
// code units.
QByteArray canonicalBytes(const nlohmann::ordered_json &value);
// 16 random bytes as 32 lower-case hex digits.
QString nonce();
// What proves the pairing code without sending it: HMAC-SHA-256 keyed by
// the normalised code over the manager's key (hex), "|" and the nonce, hex.
QString pairingProof(const QString &code, const QString &managerKeyHex, const QString &nonce);
} // namespace manage

struct ManageRequest {
    using Sign = std::function<QCoro::Task<QByteArray>(QByteArray bytes)>;
    // The request object with "sig" (base64 over the canonical bytes of the rest).
    static QCoro::Task<nlohmann::ordered_json> makeSigned(Sign sign, nlohmann::ordered_json body, QString by,
                                                          QString op, QByteArray key, QString relay, QString nonce);
};

struct ManageAnswer {
    // None when good, else a short reason (never shown).
    static std::optional<QString> check(const nlohmann::ordered_json &answer, const QString &nonce,
                                        const QString &relay);
};

struct RelayPairing {
    static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    // (relay id, normalised code), or none.
    static std::optional<std::pair<QString, QString>> parse(const QString &text);
    static QString normal(const QString &code);
    // The relay address in a pairing link, or none.
    static std::optional<QString> viaOf(const QString &text);
    // A new code of 12 characters, for the relay that prints it.
    static QString fresh();
};

namespace hub_manage_link {
// The relay a pairing goes through: the link's own, else the default relay
// when the text holds a code; none otherwise.
std::optional<QString> pairingVia(const QString &text);
} // namespace hub_manage_link

// Carries manage requests and waits for their answers.
class HubManageLink : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kAnswerWaitMs = 20000;
    static constexpr qint64 kUpWaitMs = 10000;
    static constexpr qint64 kUpLookMs = 100;
    static constexpr qint64 kRestMs = 120000;

    using Current = std::function<HubCarrier *()>;
    using MakeCarrier =
        std::function<HubCarrier *(std::shared_ptr<stelvane::crypto::NetSigner> signer, QString url)>;

    // make: the carrier for another relay, through the client's way out;
    // none: only the current relay is asked.
    HubManageLink(Current current, MakeCarrier make = {}, QObject *parent = nullptr);
    ~HubManageLink() override;

    // The answer's body. Throws RelayManageError.
    QCoro::Task<nlohmann::ordered_json> manage(QString relay, QString op, nlohmann::ordered_json body, QString via);
    // (label, relay id). Throws RelayManageError.
    QCoro::Task<std::pair<QString, QString>> pair(QString text);

    int keptCarriers() const { return int(_carriers.size()); }

private:
    struct Asked;
    QCoro::Task<HubCarrier *> _hubFor(QString via);
    QCoro::Task<Asked> _ask(QString relay, QString op, nlohmann::ordered_json body, QString via);
    void _rest(const QString &via);

    Current _current;
    MakeCarrier _make;
    QHash<QString, QPointer<HubCarrier>> _carriers;
    QHash<QString, QPointer<stelvane::Timer>> _rests;
};

// One relay paired with this app.
struct PairedRelay {
    QString relay;
    QString label;
    QString via; // empty: through the relay in use
    bool operator==(const PairedRelay &) const = default;
    nlohmann::ordered_json toJson() const;
};

// The user's paired relays, kept in the setting "relay_remote".
class RemoteRelays : public QObject {
    Q_OBJECT
public:
    using Recall = std::function<QString(const QString &key)>;
    using Remember = std::function<void(const QString &key, const QString &value)>;

    RemoteRelays(std::shared_ptr<HubManageLink> link, Recall recall, Remember remember, QObject *parent = nullptr);
    // The network's list, made on first use as its child, over its relay
    // link and its settings.
    static RemoteRelays &on(Net &net);

    std::vector<PairedRelay> all() const;
    // None when paired, else the sentence to show.
    QCoro::Task<std::optional<QString>> pair(QString text);
    void forget(const QString &relay);
    std::unique_ptr<RemoteRelay> open(const PairedRelay &paired);
    const std::shared_ptr<HubManageLink> &link() const { return _link; }

Q_SIGNALS:
    void changed();

private:
    void _write(const std::vector<PairedRelay> &list);

    std::shared_ptr<HubManageLink> _link;
    Recall _recall;
    Remember _remember;
};

} // namespace quorvel::relay_host
