#pragma once

#include <QString>

typedef struct _GstElement GstElement;

namespace stelvane::voice::record {

// Plays one raw 16-bit mono PCM file (48 kHz) through the system's output,
// at a gain, from any position. Made paused at the start.
class TrackPlayer {
public:
    // Throws RecordingError when the file cannot be played.
    explicit TrackPlayer(const QString &pcmPath);
    ~TrackPlayer();
    TrackPlayer(const TrackPlayer &) = delete;
    TrackPlayer &operator=(const TrackPlayer &) = delete;

    void play();
    void pause();
    void seek(qint64 sample);
    qint64 position() const; // in samples
    void setGain(double gain);
    double gain() const { return _gain; }

    // Where the sound goes (a pipeline description of a sink); tests keep
    // it from the speakers.
    static void setSink(const QString &sink);

private:
    GstElement *_pipeline = nullptr;
    GstElement *_volume = nullptr;
    double _gain = 1;
};

} // namespace stelvane::voice::record
