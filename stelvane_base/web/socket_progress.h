#pragma once

#include <QtGlobal>

namespace stelvane::web {

// Bytes sent on a connected TCP socket that its peer's system has
// acknowledged since the connection began; -1 when the system cannot tell.
// It grows as fast as the peer's reader takes bytes (once its window is
// full), so a slow reader and one that takes nothing can be told apart.
qint64 socketBytesAcked(int fd);

} // namespace stelvane::web
