#pragma once

// How names and outside handles are tidied and keyed for the relay
// directory; the username rules and the networks themselves are the
// profile's (me/handles.h).

#include <QString>

namespace quorvel::me {

// Trimmed, lower-cased, every leading "@" removed.
QString tidyHandle(const QString &text);
// "quorvel-handle v1|" + network + "|" + tidied handle, SHA-256, hex.
QString handleKey(const QString &network, const QString &handle);
// "quorvel-name v1|" + tidied name, SHA-256, hex.
QString nameKeyOf(const QString &name);

} // namespace quorvel::me
