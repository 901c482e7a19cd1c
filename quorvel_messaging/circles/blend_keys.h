#pragma once

// Blend keys and rosters: the store of every blend key this device holds,
// its sealed payloads, and the host's signed roster that hands the key to
// every invited place in a box sealed with that place's invite key.

#include "quorvel_messaging/circles/blend.h"
#include "stelvane_base/json.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace stelvane::crypto {
class FsStore;
}

namespace quorvel {

struct BlendOpened {
    std::optional<QByteArray> bytes;
    bool plain = false; // opened with the base key alone
    bool stale = false;
    bool wanted = false;
};

class BlendKeys : public QObject {
    Q_OBJECT
public:
    static constexpr int mostEpochs = 6;
    static constexpr qint64 graceMs = 120000;

    explicit BlendKeys(QObject *parent = nullptr);

    qint64 newest(const QString &seed) const;
    bool has(const QString &seed) const { return newest(seed) > 0; }
    bool take(const QString &seed, qint64 epoch, const QByteArray &key, bool replacing);
    bool settled(const QString &seed);
    void forget(const QString &seed);
    bool stale(const QString &seed, qint64 epoch) const;
    std::optional<QByteArray> seal(const QString &seed, const QByteArray &baseKey, const QString &label,
                                   const QByteArray &plain) const;
    BlendOpened open(const QString &seed, const QByteArray &baseKey, const QString &label,
                     const QByteArray &payload) const;
    stelvane::Json toJson() const;
    void load(const stelvane::Json &value);

    // The keys are secrets: kept under "blend_keys" in the sealed secret
    // store, written after every change once a store is given.
    QCoro::Task<void> keepIn(std::shared_ptr<stelvane::crypto::FsStore> secrets);

    std::function<void()> onChange;
    std::function<qint64()> clock;

Q_SIGNALS:
    void taken(const QString &seed);
    void replaced(const QString &seed);

private:
    void changed();
    QCoro::Task<void> write();

    std::map<QString, std::map<qint64, QByteArray>> _keys;
    std::map<QString, qint64> _takenAt;
    QSet<QString> _pending;
    std::shared_ptr<stelvane::crypto::FsStore> _secrets;
    bool _writing = false;
    bool _again = false;
};

class BlendRoster {
public:
    QString seed;
    qint64 epoch = 1;
    qint64 at = 0;
    qint64 version = 0;
    std::vector<BlendMember> members;
    std::map<QString, QString> boxes;
    QString body;
    QString by;
    QString k;
    std::optional<QString> g;
    QString s;
    // An admin signer's standing: the host manifest's grants, their version
    // and the owner's signature over them, so a revoked grant can be told.
    qint64 gv = 0;
    std::map<QString, QString> grants;
    std::optional<QString> gs;

    struct Signer {
        QString id;
        QByteArray publicKey;
        std::function<QCoro::Task<QByteArray>(QByteArray)> sign;
    };
    struct Standing {
        std::optional<QString> grant;
        qint64 gv = 0;
        std::map<QString, QString> grants;
        std::optional<QString> gs;
    };
    static QCoro::Task<BlendRoster> make(Standing standing, BlendHost host, QStringList hostMods, BlendMember hostTag,
                                         QString seed, Signer signer, qint64 version);
    static QString bodyOf(qint64 at, const std::map<QString, QString> &boxes, qint64 epoch,
                          const std::vector<BlendMember> &members, const QString &seed, qint64 version);
    static QString box(const QString &seed, qint64 epoch, const QString &inviteKey, const QByteArray &blendKey);
    static std::optional<QByteArray> unbox(const QString &seed, qint64 epoch, const QString &inviteKey,
                                           const QString &boxText);
    QByteArray signedBytes() const;
    // Signed by the host's owner, or by an admin whose grant stands in a
    // grant list the owner signed at a version not below the least one
    // already seen from that owner.
    bool trustedFor(const QString &ownerKey, qint64 leastGrantsVersion = 0) const;
    // The version of the grant list carried, when the owner's signature
    // over it holds; 0 otherwise. Any roster may carry it, the owner's too.
    qint64 listVersion(const QString &ownerKey) const;
    stelvane::Json toJson() const;
    static std::optional<BlendRoster> fromJson(const stelvane::Json &value);
};

} // namespace quorvel
