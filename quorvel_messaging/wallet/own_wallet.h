#pragma once

#include "quorvel_messaging/wallet/eth_tx.h"
#include "quorvel_messaging/wallet/known_chains.h"

#include <QCoro/QCoroTask>

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quorvel::wallet {

class ChainRpc;

// A priced transaction waiting for the user's approval.
struct OwnSendQuote {
    WalletAsset asset;
    QString to;
    BigInt amount;
    Eip1559Tx tx;
    BigInt fee;
    std::optional<QString> call;
    // Set when this is a retry of a send that went out after all: its hash,
    // and nothing more is signed or sent.
    std::optional<QString> alreadySent = {};
    // Set when an earlier send that may have gone out did go out, and this
    // is another transfer on top of it: the earlier one's hash, for the
    // approval to name.
    std::optional<QString> earlierOut = {};
    BigInt mostFee() const { return tx.mostFee(); }
};

// The wallet made on this device from the account's recovery words
// (m/44'/60'/0'/0/1); the key stays in memory only.
class OwnWallet {
public:
    static QCoro::Task<std::optional<std::shared_ptr<OwnWallet>>> fromWords(QStringList words);
    OwnWallet(QByteArray key, QString address);
    ~OwnWallet();
    OwnWallet(const OwnWallet &) = delete;
    OwnWallet &operator=(const OwnWallet &) = delete;

    const QString &address() const { return _address; }
    bool signedOut() const { return _signedOut; }
    // Zeroes the key where it lies; signing refuses from then on.
    void forget();
    // The key's own buffer, for checks that nothing shares it and that
    // forget zeroes it. Never copy from it.
    const QByteArray &keyBuffer() const { return _key; }

    QByteArray signDigest(const QByteArray &digest) const;
    QString signText(const QString &text) const;

    QCoro::Task<OwnSendQuote> quote(ChainRpc &reader, WalletAsset asset, QString to, BigInt amount);
    QCoro::Task<OwnSendQuote> quoteCall(ChainRpc &reader, QString call, QString contract, QString data, QString label,
                                        BigInt amount);
    // The transaction's own hash (of the signed bytes).
    QCoro::Task<QString> send(ChainRpc &reader, OwnSendQuote quote);
    // The node's answer to the last send when it was another hash than the
    // transfer's own.
    const std::optional<QString> &otherAnswer() const { return _otherAnswer; }
    // Whether a send may have gone out unseen; the next send on that chain
    // takes its nonce again until it is known.
    bool unsettled() const { return !_unsettled.empty(); }

    // Where the sends not yet known to have gone out or failed are kept
    // (none: nothing is kept). Each is noted before it leaves, and the
    // write must have gone through for it to leave. A write that fails
    // throws.
    using Keep = std::function<QCoro::Task<void>(std::optional<QByteArray> noted)>;
    void keepWith(Keep keep) { _keep = std::move(keep); }
    // What an earlier run noted; the next quote looks them up first.
    void restoreNoted(const QByteArray &noted);

private:
    struct Unsettled {
        int64_t chainId = 0;
        BigInt nonce;
        QStringList hashes;
        QString to;
        BigInt value;
        QByteArray data;
    };
    struct Earlier {
        enum class Kind { none, unknown, lost, out } kind = Kind::none;
        QString hash;
        bool same = false;
    };
    void refuseSignedOut() const;
    QByteArray noted() const;
    // Writes what is noted now; failures are logged unless asked to throw.
    QCoro::Task<void> note(bool mustWrite);
    QCoro::Task<Earlier> settleEarlier(ChainRpc &reader, QString to, BigInt value, QByteArray data);
    BigInt nonceFor(const WalletChain &chain, const BigInt &counted) const;

    QByteArray _key;
    QString _address;
    bool _signedOut = false;
    std::map<int64_t, Unsettled> _unsettled; // by chain id
    Keep _keep;
    std::optional<QString> _otherAnswer;
};

} // namespace quorvel::wallet
