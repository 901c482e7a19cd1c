#pragma once

// The names of rooms anchored to an owner, as the relay checks them on a
// join. Clients name their rooms with the same functions.

#include <QByteArray>
#include <QString>

namespace quorvel::relay::room_names {

// 32 hex digits from the room's base (16 bytes) and the owner's key bytes
// (the compressed public key, 33 bytes; never its hex text).
QString anchored(const QByteArray &base, const QByteArray &owner);
QString adminsOnly(const QByteArray &base, const QByteArray &owner);

} // namespace quorvel::relay::room_names
