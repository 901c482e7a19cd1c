#pragma once

// The shared call music's values: a song, a queue entry, what the DJ says
// of the music, and the DJ's queue; the music service's ids and pasted
// links; the cleaning of song texts; and the wire forms of the music
// messages' songs and states.

#include "stelvane_base/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace quorvel {

using MusicMs = std::chrono::milliseconds;

// The music service's hosts: settings, with the service's public ones.
struct MusicHosts {
    QString share = QStringLiteral("open.spotify.com");
    QString image = QStringLiteral("i.scdn.co");
    QString imageDomain = QStringLiteral("spotifycdn.com");
};

struct Song {
    QString track; // 22 letters and digits, or "" when started by hand
    QString name;  // at most 70
    QString artist; // at most 50
    QString cover; // 40 lower-case hex digits, or ""
    MusicMs length{0};

    bool operator==(const Song &) const = default;
    Song copyWith(MusicMs newLength) const;
    std::optional<QString> coverUrl(const MusicHosts &hosts = {}) const;

    stelvane::Json toWire() const;
    // None unless the value is a song; a song without a track id only when allowed.
    static std::optional<Song> fromWire(const stelvane::Json &value, bool trackless = false);
};

struct QueuedSong {
    qint64 id = 0;
    Song song;
    QString by;

    bool operator==(const QueuedSong &) const = default;
    QueuedSong withSong(Song next) const { return {id, std::move(next), by}; }
};
size_t qHash(const QueuedSong &entry, size_t seed = 0);

struct MusicState {
    std::optional<QueuedSong> now;
    MusicMs position{0};
    bool playing = false;
    qint64 atMs = 0; // local steady time it was made or came
    std::vector<QueuedSong> queue;
    QString trouble;

    MusicMs where(qint64 timeMs) const;

    // The state fields of a "state" message; the bare form past 57,344 bytes.
    stelvane::Json toWire() const;
    static std::optional<MusicState> fromWire(const stelvane::Json &value, qint64 atMs);

    static const QStringList &troubles();
    static constexpr int mostQueued = 100;
    static constexpr int mostPeople = 101;
    static constexpr qint64 fullFormMost = 57344;
    // Caps of whole milliseconds: on the wire, and from the desktop app.
    static constexpr qint64 wireMsCap = 43200000;
    static constexpr qint64 appMsCap = 86400000;
};

class SongQueue {
public:
    // A refusal, or none when appended.
    std::optional<QString> add(const Song &song, const QString &by);
    const std::vector<QueuedSong> &songs() const { return _entries; }
    bool isEmpty() const { return _entries.empty(); }
    std::optional<QueuedSong> find(qint64 id) const;
    bool move(qint64 id, qint64 place);
    bool remove(qint64 id, const QString &by, bool force);
    std::optional<QueuedSong> take();
    bool say(qint64 id, const Song &song);
    QueuedSong byHand(const Song &song, const QString &by);

    static constexpr int most = 100;
    static constexpr int mostEach = 20;

private:
    std::vector<QueuedSong> _entries;
    qint64 _next = 1;
};

bool isTrackId(const QString &text);
bool isCoverId(const QString &text);
// A cleaned song text of at most `most` UTF-16 units; "" for no text.
QString songWords(const stelvane::Json &value, int most);
QString songWords(const QString &text, int most);
// The track id in a pasted text, or the refusal.
struct PastedSong {
    std::optional<QString> track;
    QString refusal;
};
PastedSong songIn(const QString &text, const MusicHosts &hosts = {});
// The cover id in a cover picture's address, or "".
QString coverOf(const stelvane::Json &value, const MusicHosts &hosts = {});
// Whole milliseconds of a wire or native value, capped.
MusicMs wholeMs(const stelvane::Json &value, qint64 cap);

} // namespace quorvel
