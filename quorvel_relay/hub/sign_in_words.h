#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

namespace quorvel::relay {

// What the relay's sign-in names and signs, shared by the Hub, its sign-in
// gate and its records.
struct SignInWords {
    // An account id: the hex of the first 16 bytes of SHA-256 of its key.
    static QString nameOf(const QByteArray &key);
    // The texts a device signs with the relay's challenge, without and with
    // the host name it reached the relay by.
    static QByteArray signedV1(const QByteArray &challenge);
    static QByteArray signedV2(const QString &host, const QByteArray &challenge);
    // The host names the relay is reached as: lower-case, without the
    // default ports; texts that cannot be a host name are left out.
    static QSet<QString> hubNames(const QStringList &list);
    // A JSON text of exactly `length` lower-case hex digits.
    static bool _hex(const nlohmann::ordered_json &value, int length);
};

} // namespace quorvel::relay
