#pragma once

// Safety numbers: 60 digits both friends compute from their two identity
// keys and ids, compared in person, on a call or by scanning a code; and the
// marks of friends the user verified that way.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

class AppState;

enum class SafetyScan { same, other, notOne };

class SafetyNumber {
public:
    static const QString kCodePrefix; // "stelvane-safety:1:"
    static const QString kVerifiedKey; // "safety_verified"

    // 33 bytes of a compressed key from 66 hex digits or base64; none else.
    static std::optional<QByteArray> keyBytes(const QString &key);
    // 30 digits; throws std::invalid_argument "not an identity key".
    static QString half(const QString &id, const QString &key);
    static std::optional<QString> of(const QString &myId, const QString &myKey, const QString &theirId,
                                     const QString &theirKey);
    static QStringList groups(const QString &number);
    static QString code(const QString &number) { return kCodePrefix + number; }
    static SafetyScan compare(const QString &scanned, const QString &number);

    static bool verified(const AppState &state, const QString &id, const QString &key);
    static void setVerified(AppState &state, const QString &id, const QString &key, bool on);
};

} // namespace quorvel
