#pragma once

// Circle epoch keys and their hand-out: the signed epoch record, this
// device's key inbox, key boxes sealed to other devices' inboxes, and the
// store that seals and opens circle traffic with the current epoch key.

#include "stelvane_base/json.h"
#include "stelvane_crypto/ml_kem.h"
#include "stelvane_crypto/net_crypto.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::crypto {
class FsStore;
class NetSigner;
}

namespace quorvel {

class Circle;
class CircleManifest;

inline constexpr qint64 kMostEpoch = 4294901760LL; // 2^32 - 65536

// One signed generation of a circle's key.
struct CircleEpoch {
    QString s;
    qint64 e = 0;
    QString c;
    QString by;
    QString k;
    qint64 at = 0;
    QString sig;
    qint64 gv = 0;

    QByteArray signedBytes() const;
    QString tag() const { return c.left(8); }
    QString name() const { return QString::number(e) + u':' + tag(); }
    CircleEpoch withSig(const QString &signature) const {
        CircleEpoch x = *this;
        x.sig = signature;
        return x;
    }
    stelvane::Json toJson() const;
    static std::optional<CircleEpoch> fromJson(const stelvane::Json &value);
    // Signed by someone the manifest lets sign, with a good signature.
    bool trusted(const CircleManifest &manifest) const;
};

// Another device's key inbox as announced in one circle.
struct CircleInbox {
    QString account;
    QString device;
    QByteArray publicKey;              // 33 bytes
    std::optional<QByteArray> kem;     // 1184-byte encapsulation key
    // When the device made this inbox, as it signed it; none from devices
    // that do not sign it.
    std::optional<qint64> made;
};

struct CircleOpened {
    std::optional<QByteArray> bytes;
    bool stale = false;
    bool wanted = false; // sealed under an epoch key this device lacks
};

class CircleKeys : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 graceMs = 120000;
    static constexpr qint64 inboxLifeMs = 604800000;    // 7 days
    static constexpr qint64 retiredLifeMs = 3283200000; // 38 days
    static constexpr qint64 keptEveryMs = 86400000;     // a day
    static constexpr int mostPqRecipients = 2000;

    CircleKeys(QString deviceId, std::shared_ptr<stelvane::crypto::FsStore> secrets, QObject *parent = nullptr);
    ~CircleKeys() override;

    // Reads "circle_keys"; fails when the stored text is not a JSON object.
    QCoro::Task<void> load();
    // Writes the whole state; fails when its write failed. A failed write is
    // made good by the next save, which writes everything again.
    QCoro::Task<void> save();
    bool loaded() const { return _loaded; }
    const QString &deviceId() const { return _deviceId; }

    std::optional<QByteArray> seal(const QString &seed, const QByteArray &baseKey, const QString &label,
                                   const QByteArray &plain);
    CircleOpened open(const QString &seed, const QByteArray &baseKey, const QString &label,
                      const QByteArray &payload);
    void missing(const QString &seed);
    std::function<void(const QString &seed)> onMissing;

    std::optional<CircleEpoch> newest(const QString &seed) const;
    std::optional<CircleEpoch> current(const QString &seed) const;
    qint64 known(const QString &seed) const;
    bool lacking(const QString &seed) const;
    bool stale(const QString &seed, qint64 epoch) const;
    bool hint(const QString &seed, qint64 epoch);
    bool take(const Circle &circle, const QString &me, const stelvane::Json &message);
    // A new epoch boxed to the inboxes; none when the signer may not sign.
    // The epoch is used and boxed only once it is written; a failed write
    // fails the rotation and drops the epoch.
    QCoro::Task<std::optional<std::vector<stelvane::Json>>>
    rotate(Circle circle, std::shared_ptr<stelvane::crypto::NetSigner> signer, std::vector<CircleInbox> inboxes);
    // Fails when the state without the circle could not be written; the
    // circle is then still here, and a retry writes again.
    QCoro::Task<void> forget(QString seed);
    QCoro::Task<void> wipe();
    bool madeHere(const QString &seed, const CircleEpoch &epoch) const;

    // Renewal. Whether the circle's key has served its period (7, 14 or 30
    // days by the number of inboxes) and something was said since; the
    // delay staggers the renewers.
    bool renewDue(const QString &seed, qint64 inboxCount, qint64 delayMs) const;
    // Something was said in one of the circle's spaces; written at most
    // once an hour.
    void noteSaid(const QString &seed);
    std::optional<qint64> saidAt(const QString &seed) const;
    // Two trusted epochs share the newest number with different commitments.
    bool split(const QString &seed) const;
    // This device made the losing side of a split and has not yet replaced it.
    bool shouldChangeAgain(const QString &seed) const;
    void changingAgain(const QString &seed);
    std::optional<QByteArray> keyOf(const QString &seed, const CircleEpoch &epoch) const;

    static QString commitOf(const QString &seed, qint64 epoch, const QByteArray &key);

    // Inbox and boxes.
    QCoro::Task<stelvane::Json> inboxSaid(QString seed, std::shared_ptr<stelvane::crypto::NetSigner> signer);
    static QByteArray inboxMessage(const QString &seed, const QString &device, const QByteArray &inboxKey);
    static QByteArray inboxMadeMessage(const QString &seed, const QString &device, const QByteArray &inboxKey,
                                       qint64 made);
    static QByteArray inboxPqMessage(const QString &seed, const QString &device, const QByteArray &inboxKey,
                                     const QByteArray &kem);
    static std::optional<CircleInbox> inboxOf(const QString &seed, const QString &sender, const stelvane::Json &value);
    static std::optional<stelvane::Json> box(const QByteArray &circleKey, const QString &seed, const CircleEpoch &epoch,
                                             const QByteArray &epochKey, const CircleInbox &inbox, bool pq = true);
    static QCoro::Task<std::vector<stelvane::Json>> boxesAway(QByteArray circleKey, QString seed, CircleEpoch epoch,
                                                              QByteArray epochKey, std::vector<CircleInbox> inboxes,
                                                              bool pq);
    static std::vector<stelvane::Json> messagesOf(const CircleEpoch &epoch, const std::vector<stelvane::Json> &boxes);
    std::vector<stelvane::Json> handOnSince(const Circle &circle, const CircleInbox &inbox, qint64 since,
                                            qint64 after);
    bool renewInbox();
    bool dropOldInboxes();
    bool keepInboxNow(const QString &seed) const;
    void keptInbox(const QString &seed);
    QByteArray inboxPublicKey() const { return _inbox.publicKey(); }

    // The clock, in milliseconds since 1970; the injectable clock by default.
    std::function<qint64()> clock;
    // Whether announcements carry the post-quantum part; the network's
    // switch by default.
    std::function<bool()> postQuantum;

Q_SIGNALS:
    void taken(const QString &seed);
    void renewed();
    void written();

private:
    struct Retired {
        std::optional<QByteArray> kem;
        stelvane::crypto::NetKeys keys;
        qint64 at = 0;
    };
    void readRetired(const stelvane::Json &j);
    void readCircles(const stelvane::Json &j);
    struct Unwritten {
        CircleEpoch epoch;
        QByteArray key;
    };
    struct PerCircle {
        std::vector<CircleEpoch> epochs;
        std::map<QString, QByteArray> keys;
        // Made here and being written: saved, but not used or handed out yet.
        std::vector<Unwritten> unwritten;
        qint64 hint = 0;
        std::optional<qint64> takenAt;
        std::optional<qint64> saidAt;
        std::optional<qint64> saidWrittenAt;
        std::optional<qint64> inboxKeptAt;
    };

    qint64 now() const { return clock(); }
    QString savedText() const;
    const stelvane::crypto::MlKemKeyPair &kemOf(const QByteArray &seed);
    std::optional<QByteArray> openBox(const CircleEpoch &epoch, const QString &seed, const QByteArray &circleKey,
                                      const QString &me, const stelvane::Json &x);
    QCoro::Task<void> pump();

    QString _deviceId;
    std::shared_ptr<stelvane::crypto::FsStore> _secrets;
    stelvane::crypto::NetKeys _inbox;
    QByteArray _inboxKem;
    qint64 _inboxMade = 0;
    std::vector<Retired> _retired;
    std::map<QByteArray, stelvane::crypto::MlKemKeyPair> _kemCache;
    std::map<QString, PerCircle> _circles;
    QSet<QString> _madeHere;
    QSet<QString> _changingAgain;
    // Circles being forgotten: left out of what is written, and kept here
    // until a write without them has gone through.
    QSet<QString> _leaving;
    bool _loaded = false;
    // Writes in order; the newest text supersedes the ones not yet written.
    std::optional<QString> _pendingText;
    bool _writing = false;
    quint64 _ticket = 0;
    quint64 _writtenTicket = 0;
    // The tickets of the last failed write, and its failure.
    quint64 _failedFrom = 0;
    quint64 _failedTo = 0;
    std::exception_ptr _failure;
    // Savers waiting for their text to be written; resumed directly, not
    // through a queued signal, which may fire again after its awaiter is
    // gone.
    struct WrittenWait {
        CircleKeys *keys;
        quint64 ticket;
        bool await_ready() const noexcept { return keys->_writtenTicket >= ticket; }
        void await_suspend(std::coroutine_handle<> h) { keys->_writeWaiters.push_back({ticket, h}); }
        void await_resume() const {
            if (keys->_failure && ticket >= keys->_failedFrom && ticket <= keys->_failedTo)
                std::rethrow_exception(keys->_failure);
        }
    };
    std::vector<std::pair<quint64, std::coroutine_handle<>>> _writeWaiters;
    void wakeWriters(bool all);
};

} // namespace quorvel
