#pragma once

#include "stelvane_voice/record/recording_file.h"
#include "stelvane_voice/record/recording_mix.h"

#include <QString>

#include <optional>
#include <vector>

namespace stelvane::voice::record {

// The file of a take while it runs: a fragmented MP4 whose first track,
// "Everyone", sums the voices and whose further tracks are the voices'
// parts (raw 16-bit sound, named), each append adding one fragment of what
// the parts gained. A file cut at any point, the process killed, plays up
// to its last whole fragment. The take's end writes the finished recording
// over it. Not thread-safe: one owner calls it.
class LiveRecordingFile {
public:
    LiveRecordingFile(QString path, QString title);

    const QString &path() const { return _path; }
    // Writes the file afresh (beside it, then moved into place) for these
    // voices with their parts as they stand; for a new voice or name.
    // Throws RecordingError.
    void restart(const std::vector<TrackSource> &voices, const std::vector<std::optional<GainCurve>> &curves);
    // Appends what the parts gained since, the mix scaled by each voice's
    // curve (one a voice, none for as it is). Throws RecordingError.
    void append(const std::vector<std::optional<GainCurve>> &curves);

    // Samples in one fragment's sample of every track.
    static constexpr qint64 kFrame = 960;

private:
    // Notes where the file's length is written, in _lengthAt.
    QByteArray header();
    // The longest track written, in the movie's milliseconds.
    qint64 lengthMs() const;
    // The next fragment, at most `most` frames a track; empty when no track
    // gained a whole frame.
    QByteArray fragment(const std::vector<std::optional<GainCurve>> &curves, qint64 most);

    QString _path;
    QString _title;
    std::vector<TrackSource> _voices;
    std::vector<qint64> _frames; // written a track, "Everyone" first
    quint32 _sequence = 0;
    qint64 _lengthAt = 0; // of the 64-bit length in the header
};

} // namespace stelvane::voice::record
