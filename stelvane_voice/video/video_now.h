#pragma once

// The state record of one playing source: what a video engine publishes on
// every change, immutable and compared by value.

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace stelvane::voice::video {

using Micros = std::chrono::microseconds;

enum class TrackKind { audio, subtitle };

QString toString(TrackKind kind); // "TrackKind.audio"

struct MediaTrack {
    QString id;
    TrackKind kind = TrackKind::audio;
    std::optional<QString> language; // as the file gives it
    std::optional<QString> title;

    bool operator==(const MediaTrack &) const = default;
    QString toString() const; // "MediaTrack(audio 2 eng Commentary)"
};

struct VideoTracks {
    QList<MediaTrack> audio;
    QList<MediaTrack> subtitles;
    std::optional<QString> audioOn;    // as the player reports it ("auto" too)
    std::optional<QString> subtitleOn; // none: subtitles off

    bool operator==(const VideoTracks &) const = default;

    struct Change {
        std::optional<QList<MediaTrack>> audio = {};
        std::optional<QList<MediaTrack>> subtitles = {};
        std::optional<std::optional<QString>> audioOn = {};
        // A function so that it can also clear the selection.
        std::function<std::optional<QString>()> subtitleOn = {};
    };
    VideoTracks copyWith(const Change &change) const;

    // The audio track heard: audioOn when it is one of the tracks, else the
    // first track; none without audio tracks.
    std::optional<QString> audioShown() const;
    // The subtitle shown: subtitleOn when it is one of the tracks.
    std::optional<QString> subtitleShown() const;
    // Two audio tracks or any subtitle: a single audio track is no choice.
    bool choosable() const { return audio.size() >= 2 || !subtitles.isEmpty(); }
};

struct VideoNow {
    bool ready = false;
    bool playing = false;
    Micros position{0};
    Micros duration{0};
    double aspect = 0.0; // width / height; 0 until both are known
    std::optional<QString> error = {};
    Micros buffered{0};
    bool buffering = false;
    VideoTracks tracks = {};

    bool operator==(const VideoNow &) const = default;

    bool ended() const { return ready && !playing && duration > Micros(0) && position >= duration; }
};

size_t qHash(const MediaTrack &t, size_t seed = 0);
size_t qHash(const VideoTracks &t, size_t seed = 0);
size_t qHash(const VideoNow &n, size_t seed = 0);

} // namespace stelvane::voice::video
