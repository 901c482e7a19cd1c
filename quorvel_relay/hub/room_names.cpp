/*
 * Hashes a distinct prefix, then the base, then the owner, and keeps 16 digest bytes, so one base
 * and owner give two different names.
 */
#include "quorvel_relay/hub/room_names.h"

#include "quorvel_relay/sha256.h"

namespace quorvel::relay::room_names {

QString anchored(const QByteArray &base, const QByteArray &owner)
{
    return sha256::hexOf(sha256::sha256(QByteArrayLiteral("quorvel-ro|") + base + owner).left(16));
}

QString adminsOnly(const QByteArray &base, const QByteArray &owner)
{
    return sha256::hexOf(sha256::sha256(QByteArrayLiteral("quorvel-adm|") + base + owner).left(16));
}

} // namespace quorvel::relay::room_names
