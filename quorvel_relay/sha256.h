#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace quorvel::relay::sha256 {

// SHA-256 of a message held whole in memory.
QByteArray sha256(const QByteArray &message);
// The same over a sequence of values, each taken modulo 256.
QByteArray sha256(const std::vector<int> &values);

// Lower-case hex, two digits per byte.
QString hexOf(const QByteArray &bytes);

} // namespace quorvel::relay::sha256
