#pragma once

// One still frame of a local video file, drawn by the media framework off
// screen, for a file's thumbnail.

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace stelvane::voice {

// Where the frame is taken in a video of that length (microseconds): a
// tenth in, at least 1 s (half of a video shorter than 2 s), at most 60 s;
// 1 s when the length is not known.
qint64 frameAt(qint64 durationUs);

// The frame as PNG; none when the file has no video, a step takes over
// 8 s, or anything fails. Blocks: call it on a worker.
std::optional<QByteArray> playerFrame(const QString &path);

// playerFrame on a worker, given up after 25 s.
QCoro::Task<std::optional<QByteArray>> videoFrame(QString path);

} // namespace stelvane::voice
