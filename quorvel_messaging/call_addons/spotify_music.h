#pragma once

// The shared call music of the followed call. One member, the DJ (whoever
// pressed Start), plays the shared queue from the desktop music app; the
// DJ's device holds the queue, drives the app and says what plays in "mu"
// call messages; every other device shows what the DJ last said and sends
// its commands to the DJ. One per client, handed down from start-up; every
// outside part is a function given at construction.

#include "quorvel_messaging/call_addons/music_app.h"
#include "quorvel_messaging/call_addons/music_lossless.h"
#include "quorvel_messaging/call_addons/music_songs.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace stelvane {
class Timer;
}

namespace quorvel {

class VoiceSession;

// The capture of the music app's sound on the DJ's device.
class MusicSource {
public:
    virtual ~MusicSource() = default;
    // Refuses "sound" when the sound can't be taken.
    virtual QCoro::Task<void> begin() = 0;
    virtual void end() = 0;
    // The current level, 0..1.
    virtual QCoro::Task<double> level() = 0;
    // A candidate of the link to a listener, and a link's state ("failed", "closed"...).
    std::function<void(const QString &listener, const QString &link, const QVariantMap &candidate)> onIce;
    std::function<void(const QString &listener, const QString &state)> onLinkState;
    // The connection to a listener: a new offer (replacing any earlier
    // connection; with the "music" data channel when lossless), the
    // listener's answer and candidates, and closing it.
    virtual QCoro::Task<std::optional<QString>> offer(QString to, bool lossless, bool relayOnly, QVariantList servers)
    {
        Q_UNUSED(to);
        Q_UNUSED(lossless);
        Q_UNUSED(relayOnly);
        Q_UNUSED(servers);
        co_return std::nullopt;
    }
    virtual QCoro::Task<bool> answer(QString to, QString sdp)
    {
        Q_UNUSED(to);
        Q_UNUSED(sdp);
        co_return false;
    }
    virtual QCoro::Task<void> candidate(QString to, QVariantMap candidate)
    {
        Q_UNUSED(to);
        Q_UNUSED(candidate);
        co_return;
    }
    virtual QCoro::Task<void> close(QString to)
    {
        Q_UNUSED(to);
        co_return;
    }
    // The lossless side: the capture's sample rate (0 unknown), what each
    // listener's way looks like, and opening or closing one listener's way.
    virtual QCoro::Task<int> rate() { co_return 0; }
    virtual QCoro::Task<std::map<QString, LosslessSeen>> losslessState() { co_return std::map<QString, LosslessSeen>{}; }
    virtual QCoro::Task<void> lossless(QString listener, bool on)
    {
        Q_UNUSED(listener);
        Q_UNUSED(on);
        co_return;
    }
};

// What the music link does with the messages and turns that reach it.
struct MusicLinkPorts {
    // DJ side: a listener's "ask", "ans", "ice" and "ll" messages.
    std::function<void(const QString &from, const QVariantMap &message)> asked, answered, candidate, lossless;
    // Listener side: the DJ's "offer".
    std::function<void(const QString &from, const QVariantMap &message)> offered;
    // Listener side: asks the DJ for a link; drops the receiving side.
    std::function<void(const QString &dj)> askDj;
    std::function<void()> dropEar;
    // The DJ was forgotten: the next DJ's asks count from the first again.
    std::function<void()> forgotDj;
    // Another call is followed: offers to its members start afresh.
    std::function<void()> followed;
    // The loudness for this device, 0..100.
    std::function<void(int volume)> loudness;
    // Whether the receiving side's connection is up.
    std::function<bool()> earUp;
    // Whether it is up on an offer with no data channel: the DJ's version sends none.
    std::function<bool()> earOld;
    // Where music would play on the call's speaker (the sink's answer).
    std::function<QCoro::Task<MusicWay>()> way;
    // How loud the receiving side plays, 0..1.
    std::function<QCoro::Task<double>()> level;
};

struct MusicParts {
    // The spaces service's live call.
    std::function<VoiceSession *()> liveCall;
    // Whether the music plug-in is on in the call's circle.
    std::function<bool(VoiceSession *call)> pluginOn;
    // Whether the call's space lets the member be heard; none: everyone is.
    std::function<bool(VoiceSession *call, const QString &id)> roomSays;
    // The desktop app and the capture for the current voice settings.
    std::function<std::shared_ptr<SpotifyApp>()> app;
    std::function<std::shared_ptr<MusicSource>()> source;
    // A song's name and cover; never fails.
    std::function<QCoro::Task<Song>(QString track)> lookup;
    // The settings ("spotify_volume").
    std::function<QString(const QString &key, const QString &fallback)> setting;
    std::function<void(const QString &key, const QString &value)> keep;
    // A member's shown name, for the screens.
    std::function<QString(const QString &id)> nameOf;
    // Whether the app is seen now; none: always.
    std::function<bool()> seen;
    MusicHosts hosts = {};
    MusicLinkPorts link = {};
};

// The wording of a trouble code.
struct MusicTrouble {
    // As the listeners read it; none for no wording.
    static std::optional<QString> theirs(const QString &code);
    // As the DJ reads it.
    static QString mine(const QString &code);
};

class SpotifyMusic : public QObject {
    Q_OBJECT
public:
    explicit SpotifyMusic(MusicParts parts, QObject *parent = nullptr);
    ~SpotifyMusic() override;

    // Read by the screens.
    VoiceSession *session() const;
    const std::optional<QString> &dj() const { return _dj; }
    const std::optional<MusicState> &state() const { return _state; }
    const SpotifyDeck *deck() const { return _deck.get(); }
    bool starting() const { return _starting; }
    std::optional<QString> me() const;
    bool mayChoose() const;
    bool canDj() const { return true; }
    int listeners() const;
    int volume() const;
    std::optional<QString> troubleWords() const;
    std::optional<QString> startWords() const;
    bool mayRemove(const QueuedSong &entry) const;
    bool pluginOn() const;
    // Who plays, for the space's room: the current song's title ("Song"
    // without one) while this device is the DJ, else empty.
    QString line() const;
    QString nameOf(const QString &id) const;
    const MusicHosts &hosts() const { return _parts.hosts; }
    // Whether this device asked for, or has, a receiving side.
    bool hearing() const { return _ear; }
    // Whether the receiving side plays the lossless stream.
    bool hearingLossless() const { return _ear && _hearingLossless; }
    // Lossless: this device's setting, the output the user said is
    // headphones, why lossless isn't heard; on the DJ how many get it.
    bool lossless() const;
    void setLossless(bool on);
    bool headphones() const;
    bool asksHeadphones() const;
    void setHeadphones(bool yes);
    std::optional<QString> losslessWords() const;
    const std::optional<LosslessWhy> &bar() const { return _bar; }
    QCoro::Task<void> lookWay();
    int sentLossless() const { return _deck && _desk ? _desk->having() : 0; }
    double losslessBits() const { return sentLossless() >= 1 ? _desk->bits : 0.0; }
    bool capturedLow() const { return _deck && _capturedRate > 0 && _capturedRate < 44100; }
    // The DJ's lossless desk, made on first use; the music link fills it.
    LosslessDesk &desk() { return _deskNow(); }
    QCoro::Task<void> lookLossless();
    // Whether the receiving side is connected.
    bool earUp() const { return _ear && _parts.link.earUp && _parts.link.earUp(); }

    // Commands.
    void follow();
    void followSession(VoiceSession *call);
    QCoro::Task<bool> start();
    QCoro::Task<void> stop();
    // A refusal, or none when added.
    QCoro::Task<std::optional<QString>> add(QString link);
    void skip();
    void play();
    void pause();
    void toggle();
    void remove(qint64 entry);
    void move(qint64 entry, qint64 place);
    void setVolume(int value);

    // The music as one more voice of the call: {"music": shown level}, read
    // five times a second while watched, the app is seen, the music plays
    // and this device is the DJ or hears it; empty otherwise.
    const QMap<QString, double> &levels() const { return _levels; }
    void watchLevels(bool watching);
    // The app was shown or hidden; whether it is seen now, as the levels read it.
    void seenChanged() { _tuneLevels(); }
    bool seen() const { return !_parts.seen || _parts.seen(); }
    bool readingLevels() const;
    static constexpr qint64 levelMs = 200;

    // The music link's side.
    void useLink(MusicLinkPorts ports);
    MusicSource *source() const { return _source.get(); }
    std::shared_ptr<MusicSource> sharedSource() const { return _source; }
    // This device, as a listener, wants to hear the music.
    bool wants() const;
    void tellLossless(const QString &to, std::optional<LosslessWhy> why) { _tellLossless(to, why); }
    // The listener's receiving side: lossless heard or ended for a reason,
    // what the DJ said about it, the receiving side gone, its state changed.
    void earHeard(bool hearing, std::optional<LosslessWhy> why);
    void djSaid(std::optional<LosslessWhy> why);
    void earLost();
    void linkChanged() { _notify(); }
    void linked(const QString &listener, const QString &link);
    // The listener's offer went out: its link's candidates go after it.
    void offerSaid(const QString &listener);
    void dropLink(const QString &listener);
    const std::map<QString, QString> &links() const { return _links; }

    // A received "mu" and a change of the call or the circles.
    void _heard(const QString &from, const QVariantMap &message);
    void callChanged();
    // One look at the app (each second on the DJ).
    QCoro::Task<void> look();

    static constexpr int rateMessages = 12;
    static constexpr qint64 rateWindowMs = 10000;
    static constexpr qint64 takeOverMs = 10000;
    static constexpr qint64 lookMs = 1000, stateMs = 5000;
    static constexpr qint64 driftMs = 3000;
    static constexpr int quietLooks = 10;
    static constexpr double quietLevel = 0.0005;

Q_SIGNALS:
    void changed();
    void levelsChanged();

private:
    bool _roomSays(const QString &id) const;
    bool _may(const QString &from);
    void _heardState(const QString &from, const stelvane::Json &message);
    void _begin(std::shared_ptr<SpotifyApp> app, std::shared_ptr<MusicSource> source, const SpotifyNow &reading);
    void _stopDj();
    void _forgetDj();
    void _said(bool force = false);
    void _sayState(std::optional<QString> to = std::nullopt);
    void _send(const stelvane::Json &message);
    void _ask(stelvane::Json fields);
    void _press(const std::function<std::optional<DeckDo>(SpotifyDeck &)> &operation);
    QCoro::Task<void> _do(DeckDo action);
    void _run(std::optional<DeckDo> action);
    void _setTrouble(const QString &code, bool stopped);
    void _doAsked(const QString &from, const stelvane::Json &message);
    std::optional<QString> _add(const Song &song, const QString &by);
    QCoro::Task<void> _lookAgain(Song song, qint64 entry);
    void _remove(qint64 entry, const QString &by);
    void _move(qint64 entry, qint64 place);
    void _tuneEar();
    QCoro::Task<void> _askAfterWay();
    void _notify();
    QString _fingerprint(const MusicState &state) const;
    void _stopTimers();
    qint64 _now() const;

    MusicParts _parts;
    QPointer<VoiceSession> _call;
    std::optional<QString> _dj;
    std::optional<MusicState> _state;
    std::shared_ptr<SpotifyDeck> _deck;
    bool _starting = false;
    std::optional<qint64> _djSince;
    QSet<QString> _members;
    std::map<QString, std::deque<qint64>> _asks;
    std::shared_ptr<MusicSource> _source;
    std::shared_ptr<SpotifyApp> _app;
    QPointer<stelvane::Timer> _lookTimer, _stateTimer;
    std::optional<QString> _startTrouble;
    QString _trouble;
    int _quiet = 0;
    qint64 _presses = 0;
    bool _looking = false;
    double _peak = 0;
    QString _saidKey;
    std::optional<qint64> _saidAt;
    qint64 _saidPosition = 0;
    std::map<QString, QString> _links;
    // Candidates of links whose offer is not out yet, at most mostEarlyIce each.
    std::map<QString, std::vector<QVariantMap>> _unoffered;
    static constexpr size_t mostEarlyIce = 64;
    bool _ear = false;
    QMetaObject::Connection _callHook;
    std::unique_ptr<LosslessDesk> _desk;
    bool _lookingLossless = false;
    int _capturedRate = 0;
    std::optional<MusicWay> _way;
    std::optional<LosslessWhy> _bar = LosslessWhy::device;
    std::optional<LosslessWhy> _djSays, _earSays;
    bool _hearingLossless = false;
    bool _lookingWay = false, _lookWayAgain = false;
    void _tellLossless(const QString &to, std::optional<LosslessWhy> why);
    void _sayIce(const QString &listener, const QVariantMap &candidate);
    LosslessDesk &_deskNow();
    void _tuneLevels();
    QCoro::Task<void> _readLevel();
    QMap<QString, double> _levels;
    int _levelWatchers = 0;
    bool _readingLevel = false;
    QPointer<stelvane::Timer> _levelTimer;
};

} // namespace quorvel
