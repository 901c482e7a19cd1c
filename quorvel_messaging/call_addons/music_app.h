#pragma once

// The desktop music app as the DJ's device sees it: the channel to the
// program's desktop host that asks it, what it reports it plays, and the
// deck that turns those readings, taken once a second, into the next press
// so the queue plays through although the app is only seen from outside.

#include "quorvel_messaging/call_addons/music_songs.h"
#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace quorvel {

// Every refusal of the app or its host: a trouble code.
class SpotifyRefused : public std::runtime_error {
public:
    explicit SpotifyRefused(QString code);
    const QString code;
};

// The nine trouble codes.
bool isMusicTrouble(const QString &code);

// The desktop host's side of the music app: one method asked with its
// arguments, its answer (none for no answer). A host that isn't there
// refuses "failed"; a platform refusal carries its code.
class MusicHost {
public:
    virtual ~MusicHost() = default;
    virtual QCoro::Task<std::optional<stelvane::Json>> ask(QString method, stelvane::Json arguments) = 0;
    // Called when the host says that the app quit.
    std::function<void()> onQuit;
};

// A host reached over loopback HTTP: POST <address>/<method> with the
// arguments as JSON; a 200 answers {"answer": value}, a 409 {"error": code}.
// No address: no host.
class HttpMusicHost : public MusicHost {
public:
    explicit HttpMusicHost(QString address);
    QCoro::Task<std::optional<stelvane::Json>> ask(QString method, stelvane::Json arguments) override;
    static constexpr qint64 waitMs = 5000;
    static constexpr qint64 mostBytes = 1048576;

private:
    QString _address;
};

struct MusicAble {
    bool system = false, installed = false, running = false;
};

// The channel's calls: a known trouble code refuses as itself, anything
// else the host refuses with as "failed".
class SpotifyChannel {
public:
    explicit SpotifyChannel(std::shared_ptr<MusicHost> host) : _host(std::move(host)) {}
    QCoro::Task<std::optional<stelvane::Json>> ask(QString method, stelvane::Json arguments = stelvane::Json::object());
    // Never fails: any trouble reads all false.
    QCoro::Task<MusicAble> able();
    MusicHost *host() const { return _host.get(); }

private:
    std::shared_ptr<MusicHost> _host;
};

// One reading of what the app plays.
struct SpotifyNow {
    QString state = QStringLiteral("stopped"); // "playing", "paused" or "stopped"
    QString id;
    QString name, artist, cover;
    MusicMs length{0}, position{0};

    static SpotifyNow from(const stelvane::Json &map);
    bool playing() const { return state == u"playing"; }
    std::optional<QString> track() const;
    QString key() const;
    bool ad() const;
    bool isSong() const;
    Song song(const QString &track) const;
};

// Whether two song titles name the same song, suffixes and letter case aside.
bool sameTitle(const QString &a, const QString &b);

// The app as the controller drives it.
class SpotifyApp {
public:
    virtual ~SpotifyApp() = default;
    virtual QCoro::Task<MusicAble> able() = 0;
    virtual QCoro::Task<SpotifyNow> now() = 0;
    virtual QCoro::Task<void> play(QString track) = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> resume() = 0;
    // Called when the app quit; set by the controller while it plays.
    std::function<void()> onQuit;
};

// The app on this desktop, through its host's channel.
class DesktopSpotify : public SpotifyApp {
public:
    explicit DesktopSpotify(std::shared_ptr<MusicHost> host);
    ~DesktopSpotify() override;
    QCoro::Task<MusicAble> able() override;
    QCoro::Task<SpotifyNow> now() override;
    QCoro::Task<void> play(QString track) override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> resume() override;
    // The first reading of the app in a list of the system's media sources.
    static std::optional<stelvane::Json> ours(const stelvane::Json &list);

private:
    SpotifyChannel _channel;
};

struct DeckPlay {
    QString track;
    bool operator==(const DeckPlay &) const = default;
};
struct DeckPause {
    bool operator==(const DeckPause &) const = default;
};
struct DeckResume {
    bool operator==(const DeckResume &) const = default;
};
using DeckDo = std::variant<DeckPlay, DeckPause, DeckResume>;

// The DJ's queue and current song, following the app's readings.
class SpotifyDeck {
public:
    explicit SpotifyDeck(QString me) : me(std::move(me)) {}

    std::optional<DeckDo> heard(const SpotifyNow &reading, qint64 timeMs);
    MusicState state(qint64 timeMs, const QString &trouble) const;
    std::optional<DeckDo> added(qint64 timeMs);
    std::optional<DeckDo> advance(qint64 timeMs);
    std::optional<DeckDo> resume(qint64 timeMs);
    std::optional<DeckDo> pause();
    std::optional<DeckDo> skip(qint64 timeMs);

    const QString me;
    SongQueue queue;
    std::optional<QueuedSong> now;
    bool takenByHand = false;
    MusicMs position{0};
    bool playing = false;
    bool unstarted() const { return _unstarted; }

    static constexpr qint64 nudgeMs = 3000, unstartedMs = 9000, takeMs = 15000;
    static constexpr qint64 askedFarMs = 12000, nearEndMs = 3000, lengthlessMs = 30000;
    static constexpr qint64 emptyMs = 6000;
    static constexpr int emptyPausesMost = 2;

private:
    std::optional<DeckDo> _ended(const SpotifyNow &reading, qint64 timeMs);
    std::optional<DeckDo> _opened(const SpotifyNow &reading, qint64 timeMs, qint64 waitMs);
    void _began(const SpotifyNow &reading, qint64 timeMs);
    bool _isAsked(const SpotifyNow &reading, const QueuedSong &entry) const;
    void _take(const SpotifyNow &reading, qint64 timeMs);

    std::optional<qint64> _askedAt;
    QString _lastKey;
    MusicMs _prevPosition{0};
    bool _nudged = false, _unstarted = false, _pausedOnce = false;
    std::optional<QString> _key;
    MusicMs _read{0};
    std::optional<qint64> _beganAt;
    std::optional<qint64> _emptiedAt;
    int _emptyPauses = 0;
};

} // namespace quorvel
