#pragma once

// The client of the relay's Quintar bridge: the HTTP service beside the
// relay's door that knows the account's Quintar and moves it between the
// relay and the chain. Every request but the bridge's info is signed with
// the account's network signer.

#include "quorvel_messaging/quintar/quintar_voucher.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace stelvane::crypto {
class NetSigner;
}
namespace stelvane::web {
struct HttpRequest;
struct HttpResponse;
struct HttpClientOptions;
} // namespace stelvane::web

namespace quorvel {

class Net;
class Tunnel;

// A bridge failure: its code and the sentence shown for it.
class QuintarMoveError : public stelvane::UserError {
public:
    QuintarMoveError(QString code, QString sentence) : stelvane::UserError(std::move(sentence)), _code(std::move(code)) {}
    static QuintarMoveError of(const QString &code);
    static QString wordsFor(const QString &code);
    const QString &code() const { return _code; }

private:
    QString _code;
};

struct QuintarStanding {
    struct Entry {
        qint64 n = 0;
        QString state;
        quintar::QuintarVoucher voucher;
    };
    std::optional<QString> wallet; // lower-cased
    qint64 free = 0;               // whole Quintar that may be withdrawn now
    std::vector<Entry> vouchers;
    // The "open" vouchers whose deadline is not before now (whole
    // seconds), in the bridge's order.
    std::vector<Entry> open(const QDateTime &now) const;
};

// A pending spend: the bridge's id, the count it takes and the data to sign.
struct QuintarAsk {
    QString ask;
    qint64 n = 0;
    quintar::QuintarTyped typed;
};

struct QuintarV2Info {
    int64_t chain = 0;
    QString token;                // checksummed
    std::optional<QString> bridge; // checksummed
    static std::optional<QuintarV2Info> fromJson(const stelvane::Json &value);
};

class QuintarBridgeApi {
public:
    using Fetch = std::function<QCoro::Task<stelvane::web::HttpResponse>(QUrl, stelvane::web::HttpRequest,
                                                                         stelvane::web::HttpClientOptions)>;
    using Random = std::function<QByteArray(int)>;
    // Signs a text with a wallet: "0x" and the hex of the signature.
    using WalletSign = std::function<QCoro::Task<QString>(QString)>;

    QuintarBridgeApi(QString base, std::shared_ptr<stelvane::crypto::NetSigner> signer, Fetch fetch = {},
                     Random random = {});

    // The client for the relay in use: its carrier's address and signer,
    // its exchanges through the network's way out.
    static QuintarBridgeApi live(const Net &net);
    // The exchange through a way out (Tunnel::connect, 15 s to connect), so
    // the bridge is reached the way the user chose; fails once way is gone.
    static Fetch via(Tunnel *way);
    // The bridge of a relay address (the first official relay's for every
    // official one).
    static QString baseFor(const QString &relayAddress);
    // The address of a bridge request (no kind: the bridge's info).
    static QString urlFor(const QString &relayAddress, const QString &kind = {});
    QString addressOf(const QString &kind) const { return urlFor(_base, kind); }
    static QString linkWords(const QString &address, const QString &me, qint64 at);

    // The account's network id, or empty without a signer.
    QString me() const;

    QCoro::Task<stelvane::Json> souls();
    // The souls kept at the bridge of a relay address, asked with the signer
    // through fetch (the default exchange when none).
    static QCoro::Task<stelvane::Json> soulsAt(QString relayAddress, std::shared_ptr<stelvane::crypto::NetSigner> signer,
                                               Fetch fetch);
    QCoro::Task<QuintarStanding> standing();
    // Links a wallet: (moved, ready).
    QCoro::Task<std::pair<qint64, qint64>> linkWith(QString address, WalletSign sign);
    QCoro::Task<qint64> link(QString address, WalletSign sign);
    QCoro::Task<quintar::QuintarVoucher> withdraw(qint64 n, QString wallet);
    QCoro::Task<quintar::QuintarVoucher> checked(quintar::QuintarVoucher voucher, QString wallet);
    QCoro::Task<QString> bridgeSigner();
    // A deposit code (32 bytes) and its limit.
    QCoro::Task<std::pair<QByteArray, qint64>> code();
    QCoro::Task<std::optional<QuintarV2Info>> v2();
    QCoro::Task<QuintarAsk> spend(stelvane::Json request);
    // (state, tx) of a spend once signed, or as it stands.
    QCoro::Task<std::pair<QString, std::optional<QString>>> sign(QString ask, QString sig);
    QCoro::Task<std::pair<QString, std::optional<QString>>> spent(QString ask);

private:
    QCoro::Task<stelvane::Json> _ask(QString kind, stelvane::Json body);
    QCoro::Task<std::optional<stelvane::Json>> _read();

    QString _base;
    std::shared_ptr<stelvane::crypto::NetSigner> _signer;
    Fetch _fetch;
    Random _random;
    std::shared_ptr<qint64> _lastMs = std::make_shared<qint64>(0);
    std::shared_ptr<std::optional<QString>> _signerCache = std::make_shared<std::optional<QString>>();
    std::shared_ptr<std::optional<std::optional<QuintarV2Info>>> _v2 =
        std::make_shared<std::optional<std::optional<QuintarV2Info>>>();
};

} // namespace quorvel
