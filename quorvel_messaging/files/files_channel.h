#pragma once

// A space as the files layer knows it: what its seed, owner and circle are,
// and the two derivations of its seed that pings need (its text room and
// the key its room messages are sealed with).

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvel {

struct FilesChannel {
    QString seed; // 64 lower-case hex digits
    QString name;
    QString ownerKey; // empty or 66 hex digits
    std::optional<QString> circle; // the circle seed
    bool blended = false;
    bool filesKind = true;
    bool grouped = false;
    QString textRoom;    // the space's text room id; empty: never pinged
    QByteArray voiceKey; // seals the room's messages
};

} // namespace quorvel
