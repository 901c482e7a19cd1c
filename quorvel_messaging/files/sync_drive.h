#pragma once

// What a folder sync needs of a space: its listing, a local copy of one of
// its files, an upload, a removal, and the room left. The two exceptions of
// a sync: a skip leaves one file out, a stop ends the whole pass.

#include "stelvane_base/user_error.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace quorvel {

struct DriveFile {
    QString id;
    QString path; // folder + "/" + name, or the bare name at the top
    QString hash; // lower-case hex SHA-256; may be empty
    qint64 size = 0;
    qint64 at = 0; // added time; larger is newer
};

class SyncSkip : public stelvane::UserError {
public:
    using UserError::UserError;
};

class SyncStop : public stelvane::UserError {
public:
    using UserError::UserError;
};

class SyncDrive {
public:
    virtual ~SyncDrive() = default;
    virtual QString id() const = 0;
    virtual QString name() const = 0;
    // None when the space can't be reached.
    virtual QCoro::Task<std::optional<std::vector<DriveFile>>> list() = 0;
    // The path of a local copy of the file.
    virtual QCoro::Task<QString> fetch(DriveFile file) = 0;
    virtual QCoro::Task<std::optional<DriveFile>> upload(QString localPath, std::optional<QString> folder,
                                                         QString name) = 0;
    // True when the file is gone or was removed; false when the user may not.
    virtual QCoro::Task<bool> remove(DriveFile file) = 0;
    // Bytes that may still be added; none when unknown or unlimited.
    virtual QCoro::Task<std::optional<qint64>> free() = 0;
    // The largest file that may be added; 0 when no limit is known.
    virtual qint64 maxFile() const = 0;
};

} // namespace quorvel
