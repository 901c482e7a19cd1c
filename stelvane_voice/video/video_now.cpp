/*
 * Gives the state record its text forms, partial copies and hashes, and resolves selected ids
 * against the track lists. An id that is not listed is settled differently for each kind:
 * audioShown() falls back to the first track, subtitleShown() to none.
 */
#include "stelvane_voice/video/video_now.h"

#include <QHash>
#include <QHashFunctions>

namespace stelvane::voice::video {

QString toString(TrackKind kind)
{
    return kind == TrackKind::audio ? QStringLiteral("TrackKind.audio") : QStringLiteral("TrackKind.subtitle");
}

QString MediaTrack::toString() const
{
    const QString k = kind == TrackKind::audio ? QStringLiteral("audio") : QStringLiteral("subtitle");
    return QStringLiteral("MediaTrack(%1 %2 %3 %4)").arg(k, id, language.value_or(QStringLiteral("-")), title.value_or(QString()));
}

VideoTracks VideoTracks::copyWith(const Change &change) const
{
    VideoTracks out = *this;
    if (change.audio)
        out.audio = *change.audio;
    if (change.subtitles)
        out.subtitles = *change.subtitles;
    // The outer optional says whether to change, the inner one what to: an inner none clears
    // audioOn.
    if (change.audioOn)
        out.audioOn = *change.audioOn;
    // An unset function keeps the selection; one that returns none clears it.
    if (change.subtitleOn)
        out.subtitleOn = change.subtitleOn();
    return out;
}

std::optional<QString> VideoTracks::audioShown() const
{
    if (audio.isEmpty())
        return std::nullopt;
    if (audioOn)
        for (const MediaTrack &t : audio)
            if (t.id == *audioOn)
                return t.id;
    return audio.first().id;
}

std::optional<QString> VideoTracks::subtitleShown() const
{
    if (subtitleOn)
        for (const MediaTrack &t : subtitles)
            if (t.id == *subtitleOn)
                return t.id;
    return std::nullopt;
}

namespace {
size_t hashText(const std::optional<QString> &t, size_t seed)
{
    // Absent text still alters the seed, as operator== tells none from an empty string.
    return t ? ::qHash(*t, seed) : seed ^ 0x9e3779b9u;
}
} // namespace

size_t qHash(const MediaTrack &t, size_t seed)
{
    seed = qHashMulti(seed, t.id, int(t.kind));
    seed = hashText(t.language, seed);
    return hashText(t.title, seed);
}

size_t qHash(const VideoTracks &t, size_t seed)
{
    for (const MediaTrack &m : t.audio)
        seed = qHash(m, seed);
    // The count marks where the audio list ends and the subtitles begin.
    seed = qHashMulti(seed, t.subtitles.size());
    for (const MediaTrack &m : t.subtitles)
        seed = qHash(m, seed);
    seed = hashText(t.audioOn, seed);
    return hashText(t.subtitleOn, seed);
}

size_t qHash(const VideoNow &n, size_t seed)
{
    // Equal records must hash equal, so hash only what operator== compares.
    seed = qHashMulti(seed, n.ready, n.playing, qint64(n.position.count()), qint64(n.duration.count()), n.aspect,
                      qint64(n.buffered.count()), n.buffering);
    seed = hashText(n.error, seed);
    return qHash(n.tracks, seed);
}

} // namespace stelvane::voice::video
