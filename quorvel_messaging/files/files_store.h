#pragma once

// The files store as chat messages use it: uploading a file into a space's
// file store for a message, and cancelling a transfer.

#include "quorvel_messaging/files/outgoing_file.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_messaging/files/files_error.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace quorvel {

class VoiceChannel;

// One upload or download of the files store.
class Transfer {
public:
    virtual ~Transfer() = default;
};

class FilesStore {
public:
    virtual ~FilesStore() = default;

    // Uploads the file into the space's store and gives the stored record;
    // keeps the file's progress, wait note and retry flag current, calling
    // changed on each change. Throws FilesError when the upload fails.
    virtual QCoro::Task<SpaceFile> uploadForChat(VoiceChannel space, std::shared_ptr<OutgoingFile> file,
                                                 QString uploader, std::function<void()> changed,
                                                 int thumbBudget) = 0;
    virtual void cancel(const std::shared_ptr<Transfer> &transfer) = 0;
};

} // namespace quorvel
