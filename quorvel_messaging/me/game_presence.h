#pragma once

// What a person plays, as the profile would show it. Nothing is shared in
// this build: the record stays off and its maps are never read.

#include <QDateTime>
#include <QHash>
#include <QString>

namespace quorvel {

class GamePresence {
public:
    struct Seen {
        bool game = false;
        QString name;
    };

    bool shared() const { return false; }
    QHash<QString, Seen> seen;
    QHash<QString, QDateTime> heard;
};

} // namespace quorvel
