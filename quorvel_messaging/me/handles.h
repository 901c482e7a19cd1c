#pragma once

// Usernames, outside handles and phone numbers: how they are tidied, judged
// and keyed for the relay directory, and the did:key name of an identity.

#include "quorvel_messaging/net/name_keys.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace quorvel::me {

// tidyHandle, handleKey and nameKeyOf: net/name_keys.h.
// 3 to 20 of a-z, 0-9, "." and "_", starting with a letter or digit, no "..".
bool goodUsername(const QString &text);
// Whether a tidied handle has the network's shape.
bool handleFits(const QString &network, const QString &handle);

// "+" and digits; 10 bare digits count as a North American number.
QString tidyNumber(const QString &text);
bool numberFits(const QString &text);

// One network where an identity can be proved.
struct Network {
    QString id;
    QString name;
    QString hue;
    QString letter;
    bool signIn = false;
    QString hint;
    QString where;
    bool soon = false;

    // The public profile address of a handle there, or none.
    std::optional<QString> profile(const QString &handle) const;
};

const std::vector<Network> &networks();
// The row with that id, or the first row.
const Network &networkOf(const QString &id);

} // namespace quorvel::me

namespace quorvel::names {
// Trimmed, leading "@" run removed, trimmed again; the case is kept.
QString bareName(const QString &text);
} // namespace quorvel::names

namespace quorvel {

class Base58 {
public:
    // Bitcoin alphabet; each leading zero byte becomes "1".
    static QString encode(const QByteArray &bytes);
    // None-like empty result with ok false on a character outside the alphabet.
    static QByteArray decode(const QString &text, bool *ok = nullptr);
};

class Did {
public:
    // "did:key:z" + base58 of 0x80 0x24 + the 33-byte compressed P-256 key;
    // throws std::invalid_argument for any other key.
    static QString ofKey(const QByteArray &publicKey);
    // The key a did:key names; empty when it names no P-256 key.
    static QByteArray keyOf(const QString &did);
};

} // namespace quorvel
