#pragma once

// "Save a copy" of a recording: the file name in Downloads, made from the
// space's name (which others choose) and the recording's local time.

#include <QDateTime>
#include <QString>

namespace quorvel::recordings {

// A name that is safe as one file name on every system: separators,
// control and reserved characters become "_", trailing dots and blanks go,
// reserved device names get a "_" before them, and the result is at most
// 120 characters long (its ending kept). Plain names stay as they are.
QString safeFileName(const QString &name);

// "Recording Lounge 2025-03-05T15.07.mp4" (no space name: "Recording 2025-…").
QString recordingCopyName(const QString &spaceName, const QDateTime &localTime);

// Copies the recording into Downloads under that name (a taken name gets
// " (2)" and upwards); throws FilesError when it cannot, or when the name
// would not lie inside Downloads. Gives "Saved to Downloads".
QString saveRecordingCopy(const QString &source, const QString &spaceName, const QDateTime &localTime);

} // namespace quorvel::recordings
