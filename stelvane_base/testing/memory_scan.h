#pragma once

// Looks through this process's own memory for a text, to show that a secret
// was wiped everywhere it went.

#include <QByteArray>
#include <QList>
#include <QString>

namespace stelvane::testing {

// Where this process's writable memory holds the text (as UTF-16 and as
// UTF-8), the text's own storage aside. The needles stand in the reading
// buffer's own mapping, which is skipped and unmapped after, so the scan
// leaves no copy of its own.
QList<quintptr> copiesInMemory(const QString &text);
// The same for raw bytes (a key's), the bytes' own storage aside.
QList<quintptr> bytesInMemory(const QByteArray &bytes);

} // namespace stelvane::testing
