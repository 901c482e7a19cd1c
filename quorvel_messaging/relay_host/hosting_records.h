#pragma once

#include <QString>
#include <QStringList>

namespace quorvel::relay_host {

// One of the user's circles as hosting sees it.
struct HostCircle {
    QString room; // SHA-256 hex of the circle's control room id
    QString name;
    int members = 0;
    QString owner = {};
    QStringList rooms = {}; // every room hash of the circle on a relay, in insertion order
    bool mine = false;
};

// One drive offered for the relay's data.
struct DriveChoice {
    QString mount;
    QString path; // empty: the relay's own default folder
    qint64 total = 0;
    qint64 free = 0;
    qint64 kept = 0;
    bool own = false;
    bool operator==(const DriveChoice &) const = default;
};

} // namespace quorvel::relay_host
