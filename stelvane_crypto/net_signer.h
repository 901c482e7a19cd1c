#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

namespace stelvane::crypto {

// Signs for the network identity. KeysSigner signs over held keys; the
// phone link has a signer of its own that waits for the phone.
class NetSigner {
public:
    virtual ~NetSigner() = default;

    // 32 hex digits: NetCrypto::idOf(publicKey()).
    virtual QString id() const = 0;
    // 33-byte compressed P-256 key.
    virtual QByteArray publicKey() const = 0;
    // 64-byte signature, r then s.
    virtual QCoro::Task<QByteArray> sign(QByteArray bytes) = 0;
};

} // namespace stelvane::crypto
