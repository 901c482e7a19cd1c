#pragma once

// Vouches: signed statements that an account really is the person it claims
// to be, valid for a year, and the one account's store of the vouches it
// gave, holds and was carried.

#include "stelvane_base/json.h"
#include "stelvane_crypto/forward_secrecy.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

struct Vouch {
    static constexpr qint64 kLifeMs = 31'536'000'000LL;
    static constexpr qint64 kAheadMs = 86'400'000LL;

    QString voucher; // b
    QString subject; // f
    bool yes = true; // "x": 1 for a taking back
    qint64 t = 0;
    QByteArray sig; // 64 bytes

    qint64 until() const { return t + kLifeMs; }
    bool goodAt(qint64 nowMs) const;
    // Good now and saying yes.
    bool liveAt(qint64 nowMs) const { return yes && goodAt(nowMs); }
    static QByteArray signedBytes(const QString &voucher, const QString &subject, const QString &subjectKey, bool yes,
                                  qint64 t);
    bool checks(const QString &voucherKey, const QString &subjectKey) const;

    stelvane::Json toJson() const;
    stelvane::Json carried() const;
    static std::optional<Vouch> fromJson(const stelvane::Json &value,
                                         const std::optional<QString> &forId = std::nullopt);
};

template <typename V>
using VouchMap = stelvane::crypto::InsertionMap<V>;

class Vouches : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kKeepMs = 63'072'000'000LL; // two years
    static constexpr int kMostOwn = 64;

    using Recall = std::function<QString(const QString &key)>;
    using Remember = std::function<void(const QString &key, const QString &text)>;
    using Signer = std::function<QCoro::Task<QByteArray>(QByteArray bytes)>;

    Vouches(Recall recall, Remember remember, QObject *parent = nullptr);

    static QString storageKey(const QString &owner) { return QStringLiteral("vouches:") + owner; }

    void load(const QString &owner, const std::optional<QString> &ownKey = std::nullopt);
    const std::optional<QString> &owner() const { return _owner; }
    QCoro::Task<Vouch> make(QString subject, QString subjectKey, QString owner, bool yes, Signer signer);
    std::optional<Vouch> givenFor(const QString &subject, const QString &subjectKey,
                                  const std::optional<QString> &ownKey);
    std::vector<stelvane::Json> own() const;
    std::vector<stelvane::Json> carry() const;

    // What friends hand over.
    void hold(const Vouch &vouch);                       // a friend's vouch for the owner
    void takeGiven(const Vouch &vouch);                  // the owner's, from another own device
    void takeCarried(const QString &friendId, const std::vector<Vouch> &vouches);

    void carriedTo(const QString &friendId);
    VouchMap<qint64> droppedFor(const QString &friendId) const;
    void forget(const QString &id);
    void markCarried(const QString &hash);
    bool setHidden(bool hidden);
    bool hidden() const { return _hidden; }
    const QString &lastCarried() const { return _lastCarried; }
    // The carry-until time of a held taking back.
    void carryUntil(const QString &voucher, qint64 untilMs);

    // The friends (given by id and key) whose vouch for the person counts.
    template <typename F>
    std::vector<F> vouchersOf(const QString &id, const QString &key, const std::vector<F> &friends,
                              const std::function<QString(const F &)> &idOf,
                              const std::function<QString(const F &)> &keyOf) const;
    bool counts(const QString &id, const QString &key, const QString &voucherId, const QString &voucherKey) const;

    // The parts the carry hash covers.
    const VouchMap<qint64> &dropped() const { return _dropped; }
    const VouchMap<QSet<QString>> &droppedTo() const { return _droppedTo; }
    const VouchMap<Vouch> &held() const { return _held; }
    const VouchMap<Vouch> &given() const { return _given; }
    const VouchMap<QSet<QString>> &sentTo() const { return _sentTo; }
    const VouchMap<VouchMap<Vouch>> &carriedBy() const { return _carried; }

    void save();

Q_SIGNALS:
    void changed();

private:
    qint64 now() const;
    bool prune();
    void read();
    std::optional<Vouch> ownCarried(const QString &subject, const QString &subjectKey) const;

    Recall _recall;
    Remember _remember;
    std::optional<QString> _owner;
    std::optional<QString> _ownKey;
    VouchMap<Vouch> _given;
    VouchMap<Vouch> _held;
    VouchMap<VouchMap<Vouch>> _carried;
    bool _hidden = false;
    VouchMap<qint64> _carryUntil;
    VouchMap<qint64> _dropped;
    VouchMap<QSet<QString>> _sentTo;
    VouchMap<QSet<QString>> _droppedTo;
    QString _lastCarried;
    VouchMap<VouchMap<qint64>> _floors;
};

template <typename F>
std::vector<F> Vouches::vouchersOf(const QString &id, const QString &key, const std::vector<F> &friends,
                                   const std::function<QString(const F &)> &idOf,
                                   const std::function<QString(const F &)> &keyOf) const {
    std::vector<F> out;
    for (const F &f : friends)
        if (counts(id, key, idOf(f), keyOf(f)))
            out.push_back(f);
    return out;
}

} // namespace quorvel
