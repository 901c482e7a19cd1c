#pragma once

// The files a chat message takes along, read from the paths the user chose:
// phone content is kept on this device first, other paths are read where
// they are.

#include "quorvel_messaging/files/outgoing_file.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QList>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace quorvel {

struct OutgoingPaths {
    int most = 5; // the paths after these are left out
    // Keeps a "content:" path on this device; none: such paths are refused.
    std::function<QCoro::Task<KeptFile>(QString uri)> keep = {};
    // Throws the caller's own error with these words.
    std::function<void(const QString &words)> refuse = {};
    QString noKeeping = {}; // the words when a "content:" path cannot be kept
    // A name with nothing usable in it reads "File" rather than the cleaning's "file".
    bool capitalUnusable = false;
};

// At least one file, or the refusal "there was nothing to send"; a path that
// cannot be read refuses with "<name> could not be read".
QCoro::Task<QList<std::shared_ptr<OutgoingFile>>> outgoingFiles(QStringList paths, OutgoingPaths how);

} // namespace quorvel
