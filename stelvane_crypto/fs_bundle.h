#pragma once

#include "stelvane_base/json.h"
#include "stelvane_crypto/ml_kem.h"
#include "stelvane_crypto/net_crypto.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace stelvane::crypto {

// What a device publishes about its newest prekey, and what peers keep.
struct FsBundle {
    QString device;                // 32 hex digits
    QString prekey;                // 8 hex digits
    QByteArray key;                // 33-byte compressed P-256 key
    qint64 made = 0;               // ms since the epoch
    std::optional<QByteArray> kem; // 1184-byte ML-KEM-768 encapsulation key
    QStringList heard;             // prekey ids, sorted
    bool wantsPq = false;
    QString replaces;              // 32 hex digits or empty
    int version = 0;

    static std::optional<FsBundle> fromJson(const Json &value);
    Json toJson() const;
    bool samePq(const FsBundle &other) const;
    FsBundle withPq(QStringList heard, std::optional<QByteArray> kem, int version, bool wantsPq) const;

    // 1184 bytes whose 768 packed coefficients are all below 3329.
    static bool isKemKey(const QByteArray &bytes);
};

// One of this device's prekeys. The ML-KEM pair is rebuilt from its seed on
// first use and shared by copies.
class FsPrekey {
public:
    FsPrekey(QString id, NetKeys keys, qint64 made, std::optional<QByteArray> kemSeed);

    const QString &id() const { return _id; }
    const NetKeys &keys() const { return _keys; }
    qint64 made() const { return _made; }
    const std::optional<QByteArray> &kemSeed() const { return _kemSeed; }
    // None without a seed.
    const MlKemKeyPair *kem() const;

    static std::optional<FsPrekey> fromJson(const Json &value);
    Json toJson() const;

private:
    QString _id;
    NetKeys _keys;
    qint64 _made;
    std::optional<QByteArray> _kemSeed;
    std::shared_ptr<std::optional<MlKemKeyPair>> _kem;
};

} // namespace stelvane::crypto
