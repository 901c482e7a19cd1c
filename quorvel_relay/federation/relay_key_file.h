#pragma once

// The relay's key file, relay-key.json in its folder:
// {"v":1,"id":…,"key":…,"scalar":"<64 lower-case hex digits>"}. The relay
// reads it when it starts, and the console's manage desk signs with it.

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

namespace quorvel::relay::fed {

// The scalar of the file's text: 64 lower-case digits of a number in
// 1..n-1, read without a branch on a digit or on the number; none for any
// other text.
std::optional<QByteArray> relayScalarOfText(std::string_view text);

// The scalar the file holds; none when it is missing, unreadable or holds
// no usable key. The file's bytes and parsed text are wiped once read.
std::optional<QByteArray> readRelayScalar(const QString &file);

} // namespace quorvel::relay::fed
