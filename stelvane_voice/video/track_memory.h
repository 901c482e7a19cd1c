#pragma once

// Which sound and subtitle language the user last chose, across files and
// runs, and the plan that applies it to a newly opened file; language tags
// and the labels of the track panel.

#include "stelvane_voice/video/video_now.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace stelvane::voice::video {

// A language tag reduced to its code ("EN-us " -> "en", "ger" -> "de");
// none for no tag or a tag that means no language ("und", "auto", ...).
std::optional<QString> normalLanguage(const std::optional<QString> &tag);
// The English name of a code of the language table, or none.
std::optional<QString> languageName(const QString &code);

// The first track whose tag normalises to the wanted language's code.
std::optional<MediaTrack> trackIn(const QList<MediaTrack> &tracks, const std::optional<QString> &wanted);

// One label per track ("English · Commentary", "Japanese 2", "Track 3").
QStringList trackLabels(const QList<MediaTrack> &tracks);

struct TrackPlan {
    std::optional<QString> audio;    // none: leave the sound
    std::optional<QString> subtitle; // none: see off
    bool off = false;

    bool operator==(const TrackPlan &) const = default;
    bool asksNothing() const { return !audio && !subtitle && !off; }
    QString toString() const;
};

class TrackMemory {
public:
    static constexpr const char *audioKey = "video_audio_language";
    static constexpr const char *subtitleKey = "video_subtitle_language";

    using Reader = std::function<QString(const QString &key)>; // "" when unset
    using Writer = std::function<void(const QString &key, const QString &value)>;

    TrackMemory(Reader read, Writer write) : _read(std::move(read)), _write(std::move(write)) {}

    TrackPlan plan(const VideoTracks &tracks) const;
    void choseAudio(const MediaTrack &track) const;
    // None: the user switched subtitles off.
    void choseSubtitle(const std::optional<MediaTrack> &track) const;

private:
    Reader _read;
    Writer _write;
};

} // namespace stelvane::voice::video
