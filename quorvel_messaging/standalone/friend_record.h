#pragma once

// One record of the friend list as the friends layer stores it (JSON keys
// u, i, k, n, s, p, a), read only as far as the phone-link store needs.

#include "stelvane_base/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

struct FriendRecord {
    QString username;        // u
    QString id;              // i
    QString key;             // k, base64 of the compressed public key
    QString nickname;        // n
    QString state = QStringLiteral("yes"); // s
    QString picture;         // p
    double a = 0;            // decides between records of one username

    static std::optional<FriendRecord> fromJson(const stelvane::Json &j);
    // Shown name: the nickname, else the username, without leading "@".
    QString shown() const;
    // One record per lower-cased username: the largest a (first on a tie),
    // in the order of first appearance.
    static QList<FriendRecord> onePerUsername(const QList<FriendRecord> &all);
    // A JSON array text of records; an unreadable text gives none.
    static QList<FriendRecord> listFrom(const QString &jsonText);
};

// Text trimmed, leading "@" removed, trimmed again.
QString bareName(const QString &text);

} // namespace quorvel
