#pragma once

// The password stretched with Argon2id, as the account keeps and sends it.

#include "stelvane_base/json.h"
#include "stelvane_crypto/account_crypto.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace quorvel {

struct PasswordKey : stelvane::crypto::PasswordKey {
    static constexpr int leastMemoryKiB = 65536;
    static constexpr int mostMemoryKiB = 262144;
    static constexpr int leastPasses = 3;
    static constexpr int mostPasses = 10;
    static constexpr int mostLanes = 4;
    static constexpr int leastSalt = 16;

    // 16 fresh salt bytes, 64 MiB, 3 passes, 1 lane.
    static QCoro::Task<PasswordKey> make(QString password);
    // The key for a KDF header; none when the header is outside the bounds.
    static QCoro::Task<std::optional<PasswordKey>> forKdf(stelvane::Json header, QString password);
    // The key for the header of a password-sealed text.
    static QCoro::Task<std::optional<PasswordKey>> forBlob(QString sealed, QString password);
    // The source the backup opener asks (forBlob).
    static stelvane::crypto::PasswordKeySource source();

    static std::optional<PasswordKey> fromJson(const std::optional<QString> &kept);
    QString toJson() const;

    // HKDF of the key under "password auth v1": proves the password.
    QByteArray auth() const;
    // Hex SHA-256 of auth: put on the directory with each backup.
    QString verifier() const;
};

} // namespace quorvel
