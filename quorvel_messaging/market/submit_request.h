#pragma once

// What a developer sends for review: the pack, its screenshots (new bytes
// or ones the service holds already), the notes and the listing choice.

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel::market {

struct ShotUpload {
    QByteArray png;              // a new picture
    std::optional<QString> keep; // or the SHA-256 of one an earlier submission holds

    // {"mime","data"} for new bytes, {"keep"} for a kept one.
    stelvane::Json toJson() const;
};

struct SubmissionRequest {
    QByteArray package; // the canonical pack bytes
    QList<ShotUpload> shots;
    QString notes;
    bool listNow = true;

    // package, shots, notes (line ends made plain, trimmed, at most 1000
    // characters), list, agree.
    stelvane::Json toJson() const;
};

} // namespace quorvel::market
