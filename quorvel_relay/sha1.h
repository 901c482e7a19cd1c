#pragma once

#include <QByteArray>

namespace quorvel::relay::sha1 {

// SHA-1 of a message held whole in memory; used for the WebSocket accept value only.
QByteArray sha1(const QByteArray &message);

} // namespace quorvel::relay::sha1
