#pragma once

#include "quorvel_messaging/kinds/file_kind.h"

#include <QString>

#include <functional>

namespace quorvel::file_kinds {

// A byte count in words, decimal units: "999 B", "2 KB", "1.0 MB", "12 MB",
// "1.5 GB".
QString fileSize(qint64 bytes);

} // namespace quorvel::file_kinds
