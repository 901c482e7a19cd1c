#pragma once

// Paid circles: the owner's signed terms in the manifest, the calls to the
// pass contract and the token, and the contract's answers. Amounts are
// whole numbers of the token's base units.

#include "quorvel_messaging/wallet/big_int.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

class CircleManifest;
using wallet::BigInt;

// The build's pass contract; none until it is on the chain, which keeps
// every paid circle closed. Replaceable for tests.
std::optional<QString> &passContract();
// Older pass contracts, lower case: they take spend receipts and collect
// calls without a post hash.
QStringList &olderPassContracts();

inline constexpr qint64 kPassChain = 10143;

class CirclePay {
public:
    QString o; // the owner's wallet, checksummed
    QString t; // the tag, "0x" and 64 lower-case hex digits
    qint64 c = 0;
    QString a; // the pass contract, checksummed
    BigInt p;  // access price
    qint64 d = 0;
    BigInt pp; // post price
    std::optional<QString> g;

    static std::optional<CirclePay> fromJson(const stelvane::Json &value);
    stelvane::Json terms() const;
    stelvane::Json toJson() const;
    QByteArray signedText() const;
    bool signedBy(const QString &ownerKey) const;
    CirclePay signedWith(const QString &signature) const;
    bool here() const;
    bool sellsAccess() const { return p > 0; }
    bool billsPosts() const { return pp > 0; }
    bool namesPosts() const;
    QByteArray tagBytes() const;
    static QString newTag();
    bool operator==(const CirclePay &o) const;
};

// The manifest's view of its paid terms.
std::optional<CirclePay> payClaimedOf(const CircleManifest &manifest);
// The claimed terms when they are for this build's contract and signed by
// the owner; none otherwise.
std::optional<CirclePay> payOf(const CircleManifest &manifest);
bool payBrokenOf(const CircleManifest &manifest);
QSet<QString> compedOf(const CircleManifest &manifest);
// Extras for the next manifest version.
stelvane::Json withPay(const CircleManifest &manifest, const std::optional<CirclePay> &terms);
stelvane::Json withComped(const CircleManifest &manifest, const QString &id, bool takeOff);

// A member's post account on the contract.
struct PassAccount {
    BigInt deposit;
    BigInt spent;
    qint64 closing = 0;
    qint64 epoch = 0;

    static PassAccount none() { return {}; }
    static std::optional<PassAccount> fromWords(const QByteArray &answer);
    bool open() const { return deposit > 0 && closing == 0; }
    bool operator==(const PassAccount &o) const {
        return deposit == o.deposit && spent == o.spent && closing == o.closing && epoch == o.epoch;
    }
};

// The terms as the contract holds them for an owner and tag.
struct PassTerms {
    QString payTo;
    BigInt accessPrice;
    qint64 days = 0;
    BigInt postPrice;

    static std::optional<PassTerms> fromWords(const QByteArray &answer);
    bool operator==(const PassTerms &o) const {
        return payTo == o.payTo && accessPrice == o.accessPrice && days == o.days && postPrice == o.postPrice;
    }
};

// What a member may take back of a post account.
struct TakeBack {
    qint64 days = 0;
    bool open = false;
    bool ready = false;
    BigInt amount;
    bool waiting = false;
};
std::optional<TakeBack> takeBackOf(const PassAccount &account, qint64 nowSecs);

// The member as the contract knows it: Keccak-256 of the tag and the id.
QByteArray memberOf(const QString &tag, const QString &accountId);
BigInt word256(const QByteArray &answer, int index);

// Call data, "0x" and lower-case hex. The builders throw the word errors
// of a malformed address, tag or amount.
namespace PassCalls {
QString accessUntilCall(const CirclePay &terms, const QString &accountId);
QString accountOfCall(const CirclePay &terms, const QString &accountId, const QString &wallet);
QString termsOfCall(const CirclePay &terms);
QString setTermsCall(const CirclePay &terms, const QString &payTo);
QString approveCall(const QString &spender, const BigInt &amount);
QString depositCall(const CirclePay &terms, const QString &accountId, const BigInt &amount);
QString buyCall(const CirclePay &terms, const QString &accountId, const BigInt &periods, const BigInt &amount);
QString withdrawCall(const CirclePay &terms, const QString &accountId);
QString leaveCall(const CirclePay &terms, const QString &accountId);
// With a post hash for the current contract, without one for the older.
QString collectCall(const CirclePay &terms, const QString &accountId, const QString &wallet, const BigInt &total,
                    const std::optional<QByteArray> &postHash, const QByteArray &signature);
} // namespace PassCalls

} // namespace quorvel
