#pragma once

// Work on whole local files: the SHA-256 of a file, read in 4 MiB blocks on
// a worker thread with progress at most every 250 ms, and a small PNG
// thumbnail of a picture made as large as a byte budget allows.

#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

// A file that could not be read.
class FileReadError : public stelvane::UserError {
public:
    FileReadError(QString path, QString text) : UserError(std::move(text)), _path(std::move(path)) {}
    const QString &path() const { return _path; }

private:
    QString _path;
};

using ToldFn = std::function<void(qint64 bytesRead)>;

// Lower-case hex; told after each block. Throws FileReadError.
QString shaOfFile(const QString &path, const ToldFn &told = {});
// On a worker thread; told runs on the caller's thread, at most every 250 ms.
QCoro::Task<QString> shaOfFileAside(QString path, ToldFn told = {});

struct Thumbnail {
    int height = 0; // of the full picture
    QByteArray png;
    int width = 0; // of the full picture
};

namespace file_thumbs {
// The largest of 160, 120, 88, 64 (then 48, 32 under a budget below 18432)
// whose PNG fits in most bytes; none when none fits or the bytes are no picture.
std::optional<Thumbnail> thumbnailOf(const QByteArray &bytes, int most = 18432);
// One frame of a video, for a video's thumbnail.
using VideoFrameFn = std::function<QCoro::Task<std::optional<QByteArray>>(QString path)>;
QCoro::Task<std::optional<Thumbnail>> thumbnailOfFile(QString path, bool video, int most = 18432,
                                                      VideoFrameFn videoFrame = {});
} // namespace file_thumbs

} // namespace quorvel
