#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace stelvane::voice::record {

// The index record of one saved recording.
struct Recording {
    QString id;
    QString path;             // the MP4 file; always ends in ".mp4"
    QString space;            // the space's name, may be empty
    QString at;               // when the take started: local time, ISO 8601 with its offset
    qint64 seconds = 0;
    QStringList people;       // shown names, in the order of their tracks after "Everyone"
    QString by;
    QString seed;             // the space's seed
    std::vector<double> markers;
    std::optional<QString> from; // the recording it was mixed again from
    bool video = false;

    bool operator==(const Recording &) const = default;
};

// The index file ("recordings.json"): a list, newest first. Reading leaves
// out entries whose file does not exist; an unreadable index is set aside
// and reads as empty. Writing replaces the file atomically (false when it
// could not).
std::vector<Recording> readRecordingIndex(const QString &indexPath);
bool writeRecordingIndex(const QString &indexPath, const std::vector<Recording> &recordings);

// "5 Mar, 3:07 pm": the day unpadded, the month's short English name, a
// 12-hour clock with "am" or "pm".
QString recordingDate(const QDateTime &time);
// When the take began, in the time it was made in (its own offset).
QDateTime recordingTime(const Recording &recording);
// "Lounge · 5 Mar, 3:07 pm · mixed again · with video": how the library
// names a recording, and the title of its file.
QString recordingTitle(const Recording &recording);

} // namespace stelvane::voice::record
