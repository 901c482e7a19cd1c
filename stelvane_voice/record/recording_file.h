#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace stelvane::voice::record {

// The name of a recording's first track: the mix of every voice.
inline constexpr char16_t kEveryone[] = u"Everyone";

// One track of an MP4 file: its handler ("soun" for sound, "vide" for
// pictures) and its name (the track's title, else its handler's name).
struct Mp4Track {
    QString handler;
    QString name;
};

struct Mp4Layout {
    std::vector<Mp4Track> tracks;
    double seconds = 0; // from the movie header
};

// The tracks of an MP4 file, read from its movie box alone. Throws
// RecordingError when the file cannot be read or holds no movie box.
Mp4Layout readMp4Layout(const QString &path);

// A call recording holds more than one track, the first "Everyone", and
// sound tracks only.
bool isRecordingLayout(const Mp4Layout &layout);

// One sound track to write: raw 16-bit little-endian mono PCM at 48 kHz.
struct TrackSource {
    QString name;
    QString pcmPath;
};

// Encodes the tracks to Opus and muxes them, in order and named, into an
// MP4 at `output` titled `title` (written beside it and moved into place).
// Blocks until done: run it off the UI thread. Throws RecordingError, or gst::MediaError
// when an element is missing.
void writeRecordingMp4(const QString &output, const std::vector<TrackSource> &tracks, const QString &title);

// Decodes the file's sound track `index` (0 for the first) to raw 16-bit
// little-endian mono PCM at 48 kHz. Blocks: run it off the UI thread.
// Throws RecordingError, or gst::MediaError when an element is missing.
void extractSoundTrack(const QString &mp4, int index, const QString &pcmOutput);

} // namespace stelvane::voice::record
