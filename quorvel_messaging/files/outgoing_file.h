#pragma once

#include "quorvel_messaging/files/space_file.h"

#include <QString>

#include <memory>
#include <optional>

namespace quorvel {

class Transfer;

// A file on its way into a chat message; the files store keeps its progress.
struct OutgoingFile {
    QString path;
    bool owned = false; // path is a temporary copy that belongs to the app
    QString name;
    qint64 size = 0;
    QString mime;
    double progress = 0;
    std::optional<QString> waitNote;
    std::optional<QString> error;
    bool retryable = false;
    std::optional<SpaceFile> stored;
    std::shared_ptr<Transfer> transfer;
};

} // namespace quorvel
