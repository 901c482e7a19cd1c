#pragma once

// Shared by the file service's own sources only.

#include "quorvel_relay/files/files.h"
#include "stelvane_base/json.h"

#include <QString>

namespace quorvel::relay {

// The record written to meta.json, keys in their stored order.
stelvane::Json filesSpaceJson(const FilesSpace &space);
// Throws std::runtime_error for a record that cannot be a space.
FilesSpacePtr filesSpaceFromJson(const QString &id, const stelvane::Json &json);

// Cuts a log back to its last line feed (a torn append); the length kept,
// or -1 when the file cannot be read or cut.
qint64 filesCutTornLine(const QString &logFile);

struct Files::Answer {
    int status = 200;
    stelvane::Json map;
};

} // namespace quorvel::relay
