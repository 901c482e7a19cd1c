#pragma once

// Paid posts: each message in a space that bills posts carries a spend
// receipt signed by the member's wallet, stating the running total spent
// from its deposit on the pass contract; every device checks it.

#include "quorvel_messaging/circles/paid_circle.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace stelvane {
class Timer;
}

namespace quorvel {

class PaidAccess;

class SpendReceipt {
public:
    QString w;
    qint64 e = 0;
    BigInt n;
    QByteArray s;                 // 65 bytes r ‖ s ‖ v
    std::optional<QByteArray> p;  // the post hash

    static std::optional<SpendReceipt> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;

    using DigestSigner = std::function<QByteArray(const QByteArray &digest)>;
    static SpendReceipt sign(const CirclePay &terms, const QString &accountId, const QString &postName,
                             const QString &wallet, qint64 epoch, const BigInt &total, const DigestSigner &signer);
    bool signedFor(const CirclePay &terms, const QString &accountId, const QString &postName) const;

    static QByteArray digest(const CirclePay &terms, const QString &accountId, qint64 epoch, const BigInt &total,
                             const std::optional<QByteArray> &post);
    static QByteArray digestOf(const CirclePay &terms, const QByteArray &member, qint64 epoch, const BigInt &total,
                               const std::optional<QByteArray> &post);
    static QByteArray postOf(const QString &postName);
    static const QByteArray &typeHash();
    static const QByteArray &typeHashBefore();
};

// The outcome of checking a heard post. A post whose account could not be
// read is neither: it is held and checked again.
enum class PaidCheck { paid, unpaid, unverified };

class PaidPosts : public QObject {
    Q_OBJECT
public:
    static constexpr int mostSeenEach = 300;

    // On the given pass-contract reader, or on one of its own.
    explicit PaidPosts(PaidAccess *access = nullptr, QObject *parent = nullptr);
    ~PaidPosts() override;

    std::optional<BigInt> left(const CirclePay &terms, const QString &accountId, const QString &wallet);
    bool mayPost(const CirclePay &terms, const QString &accountId, const QString &wallet);
    std::optional<SpendReceipt> next(const CirclePay &terms, const QString &accountId, const QString &postName,
                                     const QString &wallet, const SpendReceipt::DigestSigner &signer);
    QCoro::Task<PaidCheck> pays(CirclePay terms, QString sender, QString postName, std::optional<SpendReceipt> receipt,
                                std::optional<QString> own);

    struct Kept {
        QString id;
        SpendReceipt r;
    };
    std::vector<Kept> toCollect(const CirclePay &terms) const;
    void collected(const CirclePay &terms, const QString &accountId, const QString &wallet);

    void load(const stelvane::Json &spent);
    void loadReceipts(const stelvane::Json &receipts);
    void loadSeen(const stelvane::Json &seen);
    void keepSeenNow();

    std::function<void(const stelvane::Json &)> keepSpent;
    std::function<void(const stelvane::Json &)> keepReceipts;
    std::function<void(const stelvane::Json &)> keepSeen;

    PaidAccess *access() const;

private:
    struct Seen {
        QString post;
        BigInt price;
    };
    static QString accountKey(const CirclePay &terms, const QString &wallet, qint64 epoch);
    static QString shortOf(const QString &postName);
    BigInt spentIn(const CirclePay &terms, const QString &wallet, const PassAccount &account) const;
    static bool ownStretch(const std::map<BigInt, Seen> &seen, const BigInt &total, const QString &post,
                           const BigInt &price);
    void writeSpent();
    void writeReceipts();
    void scheduleSeen();

    QPointer<PaidAccess> _access;
    std::map<QString, BigInt> _spent;
    std::map<QString, std::map<BigInt, Seen>> _seen;
    std::map<QString, std::map<QString, Kept>> _receipts;
    stelvane::Timer *_seenTimer = nullptr;
};

} // namespace quorvel
