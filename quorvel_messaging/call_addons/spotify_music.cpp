/*
 * Plays one member's Spotify app into a live call and lets the others follow, steer and hear it.
 * This device is the DJ while it holds a deck, an app and a source; otherwise it may follow
 * another DJ, keeping the last state heard. A DJ's button or a listener's "do" message changes the
 * deck, then the state is said to the call and the app is told to act. A repeated look reads the
 * app back and corrects the deck. Waiting coroutines hold the service in a QPointer, since it may
 * be gone on return, and those working on a deck check that it is still the same one.
 */
#include "quorvel_messaging/call_addons/spotify_music.h"

#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvel {

using stelvane::Json;

namespace {

// Goes through JSON text to turn Qt's map into the Json type the other helpers read. Text that
// doesn't parse, or isn't an object, becomes an empty object, so callers can look up keys without
// checking first.
Json musicJsonOf(const QVariantMap &map)
{
    const auto parsed = stelvane::parseJson(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
    return parsed && parsed->is_object() ? *parsed : Json::object();
}

// None for a missing key as well as for a value of another type: 7 gives 7, while 2.5 and the text
// "7" give none. Callers can thus treat an ill-formed field as an absent one.
std::optional<qint64> musicInt(const Json &message, const char *key)
{
    const auto it = message.find(key);
    if (it == message.end() || !it->is_number_integer())
        return std::nullopt;
    return stelvane::jsonInteger(*it);
}

} // namespace

// ---- Wording ----

std::optional<QString> MusicTrouble::theirs(const QString &code)
{
    // The code arrives in another member's state, so an unknown one gives none and is never shown
    // as it came. mine() differs: there an unknown code still yields a general sentence.
    static const std::map<QString, QString> words = {
        {QStringLiteral("closed"), QStringLiteral("Spotify was closed on their computer.")},
        {QStringLiteral("denied"), QStringLiteral("Their computer isn't letting Stelvane press Spotify's buttons.")},
        {QStringLiteral("silent"), QStringLiteral("No sound is coming from Spotify on their computer.")},
        {QStringLiteral("failed"), QStringLiteral("Spotify isn't answering on their computer.")},
        {QStringLiteral("song"), QStringLiteral("That song couldn't be played.")},
        {QStringLiteral("sound"), QStringLiteral("Spotify's sound couldn't be taken on their computer.")},
        {QStringLiteral("unstarted"), QStringLiteral("Spotify didn't start the song on their computer.")},
        {QStringLiteral("system"), QStringLiteral("Their computer's system is too old to play Spotify here.")},
        {QStringLiteral("absent"), QStringLiteral("Spotify isn't on their computer.")},
    };
    const auto it = words.find(code);
    return it == words.end() ? std::nullopt : std::optional<QString>(it->second);
}

QString MusicTrouble::mine(const QString &code)
{
    static const std::map<QString, QString> words = {
        {QStringLiteral("closed"), QStringLiteral("Spotify isn't open. Open Spotify and sign in, then press Start.")},
        {QStringLiteral("denied"), QStringLiteral("Windows isn't letting Stelvane press Spotify's buttons.")},
        {QStringLiteral("silent"),
         QStringLiteral("No sound is coming from Spotify. Check that it plays on this PC and not on another device, and "
                        "that it isn't muted in the Windows volume mixer.")},
        {QStringLiteral("failed"), QStringLiteral("Spotify isn't answering. Look at the Spotify app, then press Start again.")},
        {QStringLiteral("song"), QStringLiteral("Spotify couldn't play that song here, so the next one plays.")},
        {QStringLiteral("sound"), QStringLiteral("Spotify's sound couldn't be taken on this PC.")},
        {QStringLiteral("unstarted"), QStringLiteral("Spotify opened but didn't start the song. Press play on it there.")},
        {QStringLiteral("system"), QStringLiteral("Playing Spotify to a call needs Windows 10 version 2004 or later.")},
        {QStringLiteral("absent"),
         QStringLiteral("The Spotify app isn't on this PC. Install it and sign in, then press Start.")},
    };
    const auto it = words.find(code);
    return it == words.end() ? QStringLiteral("The music isn't playing.") : it->second;
}

// ---- The service ----

SpotifyMusic::SpotifyMusic(MusicParts parts, QObject *parent) : QObject(parent), _parts(std::move(parts))
{
    // With no pluginOn part the plug-in counts as off, which stops start(), add() and the handling
    // of received messages. With no lookup part a song carries only its track, so its name stays
    // empty.
    if (!_parts.pluginOn)
        _parts.pluginOn = [](VoiceSession *) { return false; };
    if (!_parts.lookup)
        _parts.lookup = [](QString track) -> QCoro::Task<Song> { co_return Song{track, {}, {}, {}, MusicMs(0)}; };
}

// Ends the capture without the work of _stopDj(): no signal is emitted and the app isn't paused.
SpotifyMusic::~SpotifyMusic()
{
    _stopTimers();
    if (_call)
        _call->onMusic = nullptr;
    if (_app)
        _app->onQuit = nullptr;
    // The callbacks go before end(). A QPointer is cleared only in QObject's own destructor, which
    // runs after this body, so a callback fired by end() would still find this half-destroyed
    // object.
    if (_source) {
        _source->onIce = nullptr;
        _source->onLinkState = nullptr;
        _source->end();
    }
}

qint64 SpotifyMusic::_now() const
{
    return stelvane::Clock::instance().monotonicMs();
}

VoiceSession *SpotifyMusic::session() const
{
    return _call;
}

// None without a call, and also while the call has no id for this device yet. Callers that use
// value_or(QString()) therefore compare or ask with an empty id in that state.
std::optional<QString> SpotifyMusic::me() const
{
    if (!_call || !_call->me)
        return std::nullopt;
    const QString id = _call->me();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

bool SpotifyMusic::pluginOn() const
{
    return _call && _parts.pluginOn(_call);
}

// Whether the room lets this member take part. Without a roomSays part, or without a call, the
// answer is yes, so callers that need a call must check it themselves, as mayChoose() does.
bool SpotifyMusic::_roomSays(const QString &id) const
{
    if (!_parts.roomSays || !_call)
        return true;
    return _parts.roomSays(_call, id);
}

bool SpotifyMusic::mayChoose() const
{
    const auto mine = me();
    return _call && mine && _roomSays(*mine);
}

// Counts the links this device serves as DJ; a follower always gets 0.
int SpotifyMusic::listeners() const
{
    return _deck ? int(_links.size()) : 0;
}

// The setting is text, so it is checked on each read: "85" gives 85, "250" gives 100, "-5" gives
// 0, and a text that isn't a number gives 60.
int SpotifyMusic::volume() const
{
    const QString text = _parts.setting ? _parts.setting(QStringLiteral("spotify_volume"), QStringLiteral("60"))
                                        : QStringLiteral("60");
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return std::clamp(ok ? n : 60, 0, 100);
}

// The same code needs different sentences on the two sides: the DJ is told what to do on this
// computer, a follower what happened on the DJ's.
std::optional<QString> SpotifyMusic::troubleWords() const
{
    if (!_state || _state->trouble.isEmpty())
        return std::nullopt;
    if (_deck)
        return MusicTrouble::mine(_state->trouble);
    return MusicTrouble::theirs(_state->trouble);
}

// Separate from troubleWords(), because a start that failed leaves no deck and no state to carry
// its code. The next start() clears it.
std::optional<QString> SpotifyMusic::startWords() const
{
    if (!_startTrouble)
        return std::nullopt;
    return MusicTrouble::mine(*_startTrouble);
}

// The same rule _remove() applies on the DJ's device: the DJ may take out any song, others only
// their own.
bool SpotifyMusic::mayRemove(const QueuedSong &entry) const
{
    if (_deck)
        return true;
    return mayChoose() && entry.by == me().value_or(QString());
}

// Empty unless this device is the DJ with a current song. "Song" stands in while the lookup hasn't
// given a name.
QString SpotifyMusic::line() const
{
    if (!_deck || !_deck->now)
        return QString();
    return _deck->now->song.name.isEmpty() ? QStringLiteral("Song") : _deck->now->song.name;
}

QString SpotifyMusic::nameOf(const QString &id) const
{
    if (id == me().value_or(QString()))
        return QStringLiteral("You");
    if (_parts.nameOf) {
        const QString shown = _parts.nameOf(id);
        if (!shown.isEmpty())
            return shown;
    }
    return id;
}

// The level timer is tuned before the signal, so a receiver of changed() already sees whether
// levels are being read. This runs on every change, so _tuneLevels() must do nothing when its
// conditions are as before.
void SpotifyMusic::_notify()
{
    _tuneLevels();
    Q_EMIT changed();
}

// ---- Levels ----

bool SpotifyMusic::readingLevels() const
{
    return !_levelTimer.isNull();
}

// A count, not a switch: each true needs its false, and reading goes on until the last watcher
// leaves. A surplus false stops at 0, so it can't cancel a later watcher.
void SpotifyMusic::watchLevels(bool watching)
{
    _levelWatchers = std::max(0, _levelWatchers + (watching ? 1 : -1));
    _tuneLevels();
}

void SpotifyMusic::_tuneLevels()
{
    const bool shown = seen();
    const bool plays = _state && _state->playing;
    // The timer runs only while someone watches, the view is seen, music plays and this device has
    // a source of sound, its own deck or its ear. If one of these falls away, the timer goes and
    // the shown levels are emptied.
    if (_levelWatchers > 0 && shown && plays && (_deck || _ear)) {
        if (!_levelTimer) {
            _levelTimer = stelvane::Clock::instance().createTimer(this);
            connect(_levelTimer, &stelvane::Timer::timeout, this, [this] {
                auto reading = _readLevel();
                Q_UNUSED(reading);
            });
            _levelTimer->start(levelMs);
        }
        return;
    }
    if (_levelTimer) {
        // deleteLater() and not delete, because this can run inside the timer's own timeout:
        // _readLevel() calls _tuneLevels() when the view is no longer seen.
        _levelTimer->stop();
        _levelTimer->deleteLater();
    }
    _levelTimer = nullptr;
    if (!_levels.isEmpty()) {
        _levels.clear();
        Q_EMIT levelsChanged();
    }
}

QCoro::Task<void> SpotifyMusic::_readLevel()
{
    // The timer may fire again while a reading still waits; the flag drops that tick so that
    // readings don't pile up.
    if (_readingLevel)
        co_return;
    if (!seen()) {
        _tuneLevels();
        co_return;
    }
    QPointer<SpotifyMusic> self = this;
    _readingLevel = true;
    double level = 0.0;
    // Noted before the wait, since the deck may be gone afterwards. It decides whether the answer
    // belongs in _peak, which look() uses to judge silence and which must not take a level heard
    // as a follower.
    const bool dj = _deck != nullptr;
    try {
        if (dj && _source) {
            const std::shared_ptr<MusicSource> source = _source;
            auto reading = source->level();
            level = co_await std::move(reading);
        } else if (!dj && _ear && _parts.link.level) {
            auto reading = _parts.link.level();
            level = co_await std::move(reading);
        }
    } catch (const std::exception &) {
        level = 0.0;
    }
    if (!self)
        co_return;
    _readingLevel = false;
    if (dj)
        _peak = std::max(_peak, level);
    // Watching may have ended during the wait. Writing the level now would bring back the bars
    // _tuneLevels() has just emptied.
    if (!_levelTimer)
        co_return;
    const QMap<QString, double> now{{QStringLiteral("music"), musicLevelShown(level)}};
    if (now != _levels) {
        _levels = now;
        Q_EMIT levelsChanged();
    }
}

// ---- Following ----

void SpotifyMusic::follow()
{
    followSession(_parts.liveCall ? _parts.liveCall() : nullptr);
}

void SpotifyMusic::followSession(VoiceSession *call)
{
    // The same call needs no work. No call twice needs none either, unless a deck or DJ is still
    // held: _call empties by itself when the session is destroyed, and what belonged to it must
    // still be let go.
    if (call == _call.data() && (call || (!_deck && !_dj)))
        return;
    if (_call)
        _call->onMusic = nullptr;
    disconnect(_callHook);
    // The old call still hears the "stop".
    if (_deck)
        _stopDj();
    // Comes after _stopDj() and before _call changes, so the link to the old DJ is dropped while
    // the old call is still the followed one.
    _forgetDj();
    _call = call;
    _asks.clear();
    if (_parts.link.followed)
        _parts.link.followed();
    _members.clear();
    if (call) {
        // The hook carries the call it was made for and compares it on arrival, so a message from
        // a call no longer followed is ignored even if its hook still fires.
        call->onMusic = [self = QPointer<SpotifyMusic>(this), call = QPointer<VoiceSession>(call)](
                            const QString &from, const QVariantMap &message) {
            if (self && call && self->_call == call)
                self->_heard(from, message);
        };
        _callHook = connect(call, &VoiceSession::changed, this, &SpotifyMusic::callChanged);
        // Asks whoever is DJ for the state. The DJ's "hi" branch answers this device alone, so
        // someone who joins in mid-song needn't wait for the next change.
        if (pluginOn())
            call->sayMusic({{QStringLiteral("k"), QStringLiteral("hi")}});
    }
    _notify();
}

// A sliding window for each sender, shared by "hi", "do" and "ll". Times that are rateWindowMs old
// or older leave first, then the message passes if fewer than rateMessages remain. A refused
// message isn't recorded, so a flood doesn't lengthen its own wait.
bool SpotifyMusic::_may(const QString &from)
{
    const qint64 now = _now();
    auto &times = _asks[from];
    while (!times.empty() && now - times.front() >= rateWindowMs)
        times.pop_front();
    if (times.size() >= size_t(rateMessages))
        return false;
    times.push_back(now);
    return true;
}

// Sorts a received message by its kind. Whoever isn't a member of the call is ignored, and each
// kind also checks the role: commands and asks count only on the DJ's device, offers only from the
// followed DJ. _may() stands last in its conditions, so a message refused for another reason uses
// up none of the sender's rate.
void SpotifyMusic::_heard(const QString &from, const QVariantMap &raw)
{
    if (!_call || !pluginOn() || !_call->member(from))
        return;
    const Json message = musicJsonOf(raw);
    const QString kind = stelvane::jsonString(message, "k");
    const std::optional<QString> mine = me();
    // The check of mine comes first because two empty optionals compare equal: without it, a
    // message with no "to" would count as addressed to a device that has no id yet.
    const bool toMe = mine && stelvane::jsonText(message, "to") == mine;
    const bool amDj = _deck != nullptr;
    if (kind == u"state") {
        _heardState(from, message);
    } else if (kind == u"stop") {
        if (_dj == from && !amDj) {
            _forgetDj();
            _notify();
        }
    } else if (kind == u"hi") {
        if (amDj && _may(from))
            _sayState(from);
    } else if (kind == u"do") {
        if (amDj && toMe && _roomSays(from) && _may(from))
            _doAsked(from, message);
    } else if (kind == u"ask") {
        if (amDj && toMe && _parts.link.asked)
            _parts.link.asked(from, raw);
    } else if (kind == u"ans") {
        if (amDj && toMe && _parts.link.answered)
            _parts.link.answered(from, raw);
    } else if (kind == u"offer") {
        if (!amDj && _dj == from && toMe && _parts.link.offered)
            _parts.link.offered(from, raw);
    } else if (kind == u"ice") {
        if (toMe && _parts.link.candidate)
            _parts.link.candidate(from, raw);
    } else if (kind == u"ll") {
        // The DJ counts them with "hi" and "do".
        if (!toMe)
            return;
        if (amDj) {
            // Only a message naming the listener's present link counts. One sent for a link since
            // replaced would otherwise change what the desk believes about the new one. A missing
            // "s" or "w" reads as false.
            const auto link = stelvane::jsonText(message, "l");
            const auto it = _links.find(from);
            if (link && it != _links.end() && it->second == *link && _may(from))
                _deskNow().said(from, musicInt(message, "s") == 1, musicInt(message, "w") == 1);
        } else if (_parts.link.lossless) {
            _parts.link.lossless(from, raw);
        }
    }
}

// Settles who is DJ when two start at nearly the same time. Within takeOverMs the lower id wins on
// every device: with "a" and "b" both saying states, followers of "b" change to "a", and "b" stops
// on hearing "a". After that time the DJ they have stays, whatever the newcomer's id.
void SpotifyMusic::_heardState(const QString &from, const Json &message)
{
    if (!_roomSays(from)) {
        if (_dj == from && !_deck) {
            _forgetDj();
            _notify();
        }
        return;
    }
    const qint64 now = _now();
    if (!_deck) {
        if (_dj && *_dj != from) {
            if ((_djSince && now - *_djSince >= takeOverMs) || from > *_dj)
                return;
            _forgetDj();
        }
        auto read = MusicState::fromWire(message, now);
        if (!read)
            return;
        // The time is set only when the DJ is new. Renewing it with each state would keep the
        // take-over window open for good.
        if (!_dj) {
            _dj = from;
            _djSince = now;
        }
        _state = std::move(read);
        _tuneEar();
        _notify();
        return;
    }
    const auto mine = me();
    // This device is a DJ itself: it gives way to a lower id within the window and ignores the
    // state otherwise. stop() has no wait in it, so it has finished by the time it returns.
    if (_djSince && now - *_djSince < takeOverMs && mine && from < *mine) {
        auto stopping = stop();
        Q_UNUSED(stopping);
    }
}

// Runs on each change of the call and brings the roles in line with it: a plug-in turned off or a
// lost right to speak ends the DJ's part, a DJ who left is forgotten, newcomers get the state and
// those who left lose their link.
void SpotifyMusic::callChanged()
{
    if (!_call)
        return;
    if (!pluginOn()) {
        if (_deck) {
            auto stopping = stop();
            Q_UNUSED(stopping);
        }
        if (_dj) {
            _forgetDj();
            _notify();
        }
        return;
    }
    QSet<QString> members;
    for (const auto &m : _call->members)
        members.insert(m.first);
    if (!_deck && _dj) {
        if (!members.contains(*_dj) || !_roomSays(*_dj)) {
            _forgetDj();
            _notify();
        }
    }
    if (_deck) {
        if (!_roomSays(me().value_or(QString()))) {
            auto stopping = stop();
            Q_UNUSED(stopping);
            return;
        }
        for (const QString &id : std::as_const(members))
            if (!_members.contains(id))
                _sayState(id);
        // Collected first, because dropLink() erases from _links and would break the loop over it.
        std::vector<QString> gone;
        for (const auto &[listener, link] : _links)
            if (!members.contains(listener))
                gone.push_back(listener);
        for (const QString &listener : gone)
            dropLink(listener);
    }
    _members = members;
    _tuneEar();
}

// ---- Start and stop ----

QCoro::Task<bool> SpotifyMusic::start()
{
    // Answers whether the music began. It refuses at once when another DJ is known or a start is
    // already under way. Otherwise each step that fails throws a code, which is kept for
    // startWords(); false with no code means the circumstances changed, not that Spotify failed.
    QPointer<SpotifyMusic> self = this;
    QPointer<VoiceSession> call = _call;
    if (!call || !pluginOn() || _deck || _starting || _dj || !_roomSays(me().value_or(QString())))
        co_return false;
    std::shared_ptr<SpotifyApp> app = _parts.app ? _parts.app() : nullptr;
    std::shared_ptr<MusicSource> source = _parts.source ? _parts.source() : nullptr;
    _starting = true;
    _startTrouble.reset();
    _notify();
    QString result;
    bool began = false;
    bool begun = false;
    try {
        if (!app)
            throw SpotifyRefused(QStringLiteral("absent"));
        auto asking = app->able();
        const MusicAble able = co_await std::move(asking);
        if (!able.system)
            throw SpotifyRefused(QStringLiteral("system"));
        if (!able.installed && !able.running)
            throw SpotifyRefused(QStringLiteral("absent"));
        if (!able.running)
            throw SpotifyRefused(QStringLiteral("closed"));
        auto reading = app->now();
        const SpotifyNow now = co_await std::move(reading);
        if (!source)
            throw SpotifyRefused(QStringLiteral("sound"));
        // Set before the wait, so that a begin() that fails halfway is ended as well.
        begun = true;
        auto capturing = source->begin();
        co_await std::move(capturing);
        // During the waits the user may have changed calls or another DJ may have spoken up. Then
        // the capture is ended again and no deck is made.
        if (self && call && self->_call == call && self->pluginOn() && !self->_dj) {
            self->_begin(app, source, now);
            began = true;
        } else {
            source->end();
        }
    } catch (const SpotifyRefused &refused) {
        result = refused.code;
    } catch (const std::exception &error) {
        qWarning().noquote() << "spotify: not started:" << error.what();
        result = QStringLiteral("failed");
    }
    // Only for a failure after begin() was called. The branch above that gives up has already
    // ended the source and leaves result empty, so end() isn't called twice. This stands before
    // the check of self, because the source must be ended even when the service is gone.
    if (!began && begun && !result.isEmpty())
        source->end();
    if (!self)
        co_return began;
    self->_starting = false;
    self->_startTrouble = result.isEmpty() ? std::nullopt : std::optional<QString>(result);
    self->_notify();
    co_return began;
}

void SpotifyMusic::_begin(std::shared_ptr<SpotifyApp> app, std::shared_ptr<MusicSource> source, const SpotifyNow &reading)
{
    const QString mine = me().value_or(QString());
    _deck = std::make_shared<SpotifyDeck>(mine);
    _app = std::move(app);
    _source = std::move(source);
    _dj = mine;
    _djSince = _now();
    _trouble.clear();
    _quiet = 0;
    _members.clear();
    for (const auto &m : _call->members)
        _members.insert(m.first);
    QPointer<SpotifyMusic> self = this;
    _source->onIce = [self](const QString &listener, const QString &, const QVariantMap &candidate) {
        // Candidates are passed on only for a listener who still has a link; one that comes after
        // dropLink() is discarded.
        if (!self || !self->_links.count(listener) || !self->_call)
            return;
        // A candidate before its offer would find no link on the listener.
        if (const auto held = self->_unoffered.find(listener); held != self->_unoffered.end()) {
            // Beyond mostEarlyIce further candidates are dropped, which bounds the memory used if
            // the offer is never said.
            if (held->second.size() < mostEarlyIce)
                held->second.push_back(candidate);
            return;
        }
        self->_sayIce(listener, candidate);
    };
    _source->onLinkState = [self](const QString &listener, const QString &state) {
        if (self && (state == u"failed" || state == u"closed"))
            self->dropLink(listener);
    };
    // Ties the quit callback to this deck. If the music was stopped and started again, a late quit
    // from the earlier round finds another deck and does nothing.
    const std::weak_ptr<SpotifyDeck> deck = _deck;
    _app->onQuit = [self, deck] {
        if (!self || !self->_deck || self->_deck != deck.lock())
            return;
        self->_deck->playing = false;
        self->_setTrouble(QStringLiteral("closed"), true);
    };
    // The reading taken in start() enters the deck before the first state is said, so the
    // followers learn at once what the app is playing. What the deck wants done is run last.
    const auto action = _deck->heard(reading, _now());
    _lookTimer = stelvane::Clock::instance().createTimer(this);
    connect(_lookTimer, &stelvane::Timer::timeout, this, [this] {
        auto looking = look();
        Q_UNUSED(looking);
    });
    _lookTimer->start(lookMs);
    _stateTimer = stelvane::Clock::instance().createTimer(this);
    // Repeats the state while music plays, even when nothing changed, so followers can correct
    // their position.
    connect(_stateTimer, &stelvane::Timer::timeout, this, [this] {
        if (_deck && _deck->playing)
            _sayState();
    });
    _stateTimer->start(stateMs);
    // Forced, because the key and position last said may remain from an earlier deck and could
    // match this one, which would leave the new DJ unannounced.
    _said(true);
    _run(action);
}

// The timers are released with deleteLater(), since a look started by _lookTimer can itself lead
// to stop() and so to this method.
void SpotifyMusic::_stopTimers()
{
    for (QPointer<stelvane::Timer> *timer : {&_lookTimer, &_stateTimer}) {
        if (*timer) {
            (*timer)->stop();
            (*timer)->deleteLater();
        }
        *timer = nullptr;
    }
}

QCoro::Task<void> SpotifyMusic::stop()
{
    if (_deck) {
        _stopDj();
        _notify();
    }
    co_return;
}

// Everything is moved into locals and the members are emptied first. Receivers of changed(), and
// coroutines that compare their deck on return, thus find the music already stopped, while the
// locals keep the app and source alive for the last calls. _call must still be the call the music
// played in, or the "stop" goes to the wrong place.
void SpotifyMusic::_stopDj()
{
    const std::shared_ptr<SpotifyDeck> deck = std::move(_deck);
    const std::shared_ptr<MusicSource> source = std::move(_source);
    const std::shared_ptr<SpotifyApp> app = std::move(_app);
    _deck.reset();
    _source.reset();
    _app.reset();
    _stopTimers();
    _links.clear();
    _unoffered.clear();
    if (_desk)
        _desk->clear();
    _capturedRate = 0;
    _trouble.clear();
    if (app)
        app->onQuit = nullptr;
    if (source) {
        source->onIce = nullptr;
        source->onLinkState = nullptr;
    }
    _dj.reset();
    _djSince.reset();
    _state.reset();
    if (_call)
        _call->sayMusic({{QStringLiteral("k"), QStringLiteral("stop")}});
    _notify();
    // A song started by hand in the app keeps playing.
    if (deck && deck->now && deck->playing && !deck->takenByHand && app) {
        // The app is passed as a parameter and not captured: a coroutine keeps its parameters in
        // its frame, while a lambda's captures would go with the lambda at the end of this block.
        auto pausing = [](std::shared_ptr<SpotifyApp> held) -> QCoro::Task<void> {
            try {
                auto p = held->pause();
                co_await std::move(p);
            } catch (const std::exception &) {
                // The app may be gone; the music is stopped either way.
                co_return;
            }
        };
        auto paused = pausing(app);
        Q_UNUSED(paused);
    }
    if (source)
        source->end();
}

// Clears what is known of a DJ and drops the ear. It emits nothing itself, so the caller notifies
// once its own changes are done.
void SpotifyMusic::_forgetDj()
{
    _dj.reset();
    _djSince.reset();
    _state.reset();
    if (_parts.link.forgotDj)
        _parts.link.forgotDj();
    if (_ear && _parts.link.dropEar)
        _parts.link.dropEar();
    _ear = false;
}

// ---- The look ----

QCoro::Task<void> SpotifyMusic::look()
{
    // One round of reading the app and the sound level. _looking keeps rounds from overlapping, so
    // each way out after it is set must clear it, or no later look would run.
    QPointer<SpotifyMusic> self = this;
    if (!_deck || !_app || !_source || _looking)
        co_return;
    if (!pluginOn() || !_roomSays(me().value_or(QString()))) {
        auto stopping = stop();
        Q_UNUSED(stopping);
        co_return;
    }
    _looking = true;
    // Together with the two increments in _do() this spots a reading that crossed a command. If it
    // starts at 4 and a pause begins meanwhile, the count is 5 on return. If it starts during the
    // pause, the second increment shows it. Either way the reading may be out of date and is
    // dropped, so it can't undo the press in the deck.
    const qint64 presses = _presses;
    const std::shared_ptr<SpotifyDeck> deck = _deck;
    const std::shared_ptr<SpotifyApp> app = _app;
    const std::shared_ptr<MusicSource> source = _source;
    std::optional<SpotifyNow> reading;
    try {
        auto asking = app->now();
        reading = co_await std::move(asking);
    } catch (const SpotifyRefused &refused) {
        if (self) {
            self->_looking = false;
            if (self->_deck == deck)
                self->_setTrouble(refused.code, true);
        }
        co_return;
    } catch (const std::exception &) {
        if (self) {
            self->_looking = false;
            if (self->_deck == deck)
                self->_setTrouble(QStringLiteral("failed"), true);
        }
        co_return;
    }
    if (!self)
        co_return;
    if (_deck != deck || _presses != presses) {
        _looking = false;
        co_return;
    }
    // The app has just answered, so the troubles that say it doesn't are over. Others, such as
    // "silent", have their own way out below.
    if (_trouble == u"closed" || _trouble == u"denied" || _trouble == u"failed")
        _trouble.clear();
    const auto action = deck->heard(*reading, _now());
    double level = 1.0;
    try {
        auto reading_level = source->level();
        level = co_await std::move(reading_level);
    } catch (const std::exception &) {
        // An unreadable level counts as full sound, so a failed reading never adds to the case for
        // "silent".
        level = 1.0;
    }
    if (!self)
        co_return;
    // Takes the loudest level the level timer saw since the last look, so a look that falls on a
    // short pause in the song doesn't count as quiet.
    level = std::max(level, _peak);
    _peak = 0;
    if (_deck != deck) {
        _looking = false;
        co_return;
    }
    // Counts looks in a row that are quiet while both the deck and the app say music plays. One
    // look with sound, or a pause, sets the count back to 0, which also clears a "silent" shown
    // earlier.
    if (deck->playing && reading->playing() && level < quietLevel)
        ++_quiet;
    else
        _quiet = 0;
    if (_quiet >= quietLooks)
        _trouble = QStringLiteral("silent");
    else if (_trouble == u"silent" && _quiet == 0)
        _trouble.clear();
    _run(action);
    _said();
    _looking = false;
    // Started after _looking is cleared and guarded by a flag of its own, so a slow capture
    // doesn't hold up the next look.
    auto lossless = lookLossless();
    Q_UNUSED(lossless);
}

// ---- Saying the state ----

QString SpotifyMusic::_fingerprint(const MusicState &s) const
{
    // Holds what should be said at once when it changes: the current song, playing or not, the
    // trouble and the queue in order. The position is left out because it moves all the time;
    // _said() judges it separately.
    Json key = Json::array();
    key.push_back(s.now ? s.now->id : 0);
    key.push_back(s.now ? s.now->song.toWire() : Json());
    key.push_back(s.playing);
    key.push_back(stelvane::toStd(s.trouble));
    for (const QueuedSong &e : s.queue) {
        key.push_back(e.id);
        key.push_back(e.song.toWire());
    }
    return QString::fromUtf8(stelvane::dumpJson(key));
}

// Says the state only when followers couldn't work it out themselves. If 30000 ms was said at
// clock 10000 and the song plays on, they expect 32000 at 12000. A position of 32100 differs by
// 100; a jump to 45000 differs by 13000. Above driftMs the state goes out. While paused the
// expected position stands still.
void SpotifyMusic::_said(bool force)
{
    if (!_deck)
        return;
    const qint64 now = _now();
    _state = _deck->state(now, _trouble);
    const QString key = _fingerprint(*_state);
    qint64 expected = 0;
    if (_saidAt)
        expected = _saidPosition + (_state->playing ? now - *_saidAt : 0);
    if (force || key != _saidKey || std::llabs(_state->position.count() - expected) > driftMs)
        _sayState();
    _saidKey = key;
    _notify();
}

void SpotifyMusic::_sayState(std::optional<QString> to)
{
    if (!_deck || !_call)
        return;
    const qint64 now = _now();
    const MusicState s = _deck->state(now, _trouble);
    // A state for one member leaves the base for drift alone. The others haven't heard it and
    // still count from the last one said to all.
    if (!to) {
        _saidAt = now;
        _saidPosition = s.position.count();
    }
    Json message = Json::object();
    message["k"] = "state";
    if (to)
        message["to"] = stelvane::toStd(*to);
    const Json fields = s.toWire();
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it)
            message[it.key()] = it.value();
    _send(message);
}

void SpotifyMusic::_send(const Json &message)
{
    if (_call)
        _call->sayMusicInOrder(message);
}

// ---- Commands ----

void SpotifyMusic::_ask(Json fields)
{
    // A follower's command goes to the DJ alone, who checks the sender's right again in _heard().
    // Nothing changes here until the DJ's next state arrives.
    if (!_call || !_dj || !pluginOn() || !_roomSays(me().value_or(QString())))
        return;
    fields["k"] = "do";
    fields["to"] = stelvane::toStd(*_dj);
    _send(fields);
}

// The path for the DJ's buttons and for accepted commands. The operation changes the deck and
// answers what the app must do. The state is said before the app is told, so followers see the
// press without waiting for Spotify; a refusal later corrects it through _setTrouble().
void SpotifyMusic::_press(const std::function<std::optional<DeckDo>(SpotifyDeck &)> &operation)
{
    if (!_deck)
        return;
    const auto action = operation(*_deck);
    _said();
    _run(action);
}

void SpotifyMusic::_run(std::optional<DeckDo> action)
{
    if (!action)
        return;
    auto doing = _do(*action);
    Q_UNUSED(doing);
}

// Carries out one action on the app. The outcome touches only the deck it was meant for: after a
// stop, or a new start, it is ignored.
QCoro::Task<void> SpotifyMusic::_do(DeckDo action)
{
    QPointer<SpotifyMusic> self = this;
    if (!_app)
        co_return;
    const std::shared_ptr<SpotifyApp> app = _app;
    const std::shared_ptr<SpotifyDeck> deck = _deck;
    ++_presses;
    std::optional<QString> refused;
    try {
        if (const auto *p = std::get_if<DeckPlay>(&action)) {
            auto playing = app->play(p->track);
            co_await std::move(playing);
        } else if (std::holds_alternative<DeckPause>(action)) {
            auto pausing = app->pause();
            co_await std::move(pausing);
        } else {
            auto resuming = app->resume();
            co_await std::move(resuming);
        }
    } catch (const SpotifyRefused &r) {
        refused = r.code;
    } catch (const std::exception &) {
        refused = QStringLiteral("failed");
    }
    if (!self)
        co_return;
    // The second half matters when there is no deck: two empty pointers are equal, and the music
    // would wrongly count as still running.
    const bool same = _deck == deck && deck;
    if (!refused && same && (_trouble == u"closed" || _trouble == u"denied" || _trouble == u"failed"))
        _trouble.clear();
    // Counted again after the app has answered, so that a look whose reading began while the
    // command ran is also dropped.
    ++_presses;
    if (refused && same)
        _setTrouble(*refused, true);
    else if (same)
        _said();
}

// With stopped set, the deck is paused too, so the state said next doesn't claim music while the
// app can't be reached.
void SpotifyMusic::_setTrouble(const QString &code, bool stopped)
{
    if (!_deck)
        return;
    if (stopped)
        _deck->playing = false;
    _trouble = code;
    _said();
}

void SpotifyMusic::skip()
{
    if (_deck)
        _press([this](SpotifyDeck &d) { return d.skip(_now()); });
    else
        _ask({{"w", "skip"}});
}

void SpotifyMusic::play()
{
    if (_deck)
        _press([this](SpotifyDeck &d) { return d.resume(_now()); });
    else
        _ask({{"w", "play"}});
}

void SpotifyMusic::pause()
{
    if (_deck)
        _press([](SpotifyDeck &d) { return d.pause(); });
    else
        _ask({{"w", "pause"}});
}

// Goes by the last state known, the DJ's own or the one heard. A follower who presses twice before
// the DJ answers sends the same command twice.
void SpotifyMusic::toggle()
{
    if (_state && _state->playing)
        pause();
    else
        play();
}

void SpotifyMusic::remove(qint64 entry)
{
    if (_deck)
        _remove(entry, me().value_or(QString()));
    else
        _ask({{"w", "rm"}, {"e", entry}});
}

void SpotifyMusic::move(qint64 entry, qint64 place)
{
    if (_deck)
        _move(entry, place);
    else
        _ask({{"w", "mv"}, {"e", entry}, {"i", place}});
}

// Runs only on the DJ's device, so skip(), pause() and play() below take the deck's branch and
// don't send the command on. A command with missing or ill-typed fields does nothing. Songs are
// added and removed in the sender's name, which the queue uses for its rules.
void SpotifyMusic::_doAsked(const QString &from, const Json &message)
{
    const QString w = stelvane::jsonString(message, "w");
    if (w == u"add") {
        const auto it = message.find("x");
        if (it == message.end())
            return;
        if (const auto song = Song::fromWire(*it))
            _add(*song, from);
    } else if (w == u"rm") {
        if (const auto e = musicInt(message, "e"))
            _remove(*e, from);
    } else if (w == u"mv") {
        const auto e = musicInt(message, "e");
        const auto i = musicInt(message, "i");
        if (e && i)
            _move(*e, *i);
    } else if (w == u"skip") {
        skip();
    } else if (w == u"pause") {
        pause();
    } else if (w == u"play") {
        play();
    }
}

void SpotifyMusic::_remove(qint64 entry, const QString &by)
{
    if (!_deck)
        return;
    // The last argument is true when the DJ asks, which lets the DJ remove songs others added.
    if (_deck->queue.remove(entry, by, by == _deck->me))
        _said();
}

void SpotifyMusic::_move(qint64 entry, qint64 place)
{
    if (_deck && _deck->queue.move(entry, place))
        _said();
}

// Answers none when the song was added or sent to the DJ, else the sentence to show. For a
// follower none means only that the wish was sent; the DJ's queue decides.
QCoro::Task<std::optional<QString>> SpotifyMusic::add(QString link)
{
    QPointer<SpotifyMusic> self = this;
    if (!_call || !pluginOn() || !_dj)
        co_return QStringLiteral("Nobody is playing music here yet.");
    const QString mine = me().value_or(QString());
    if (!_roomSays(mine))
        co_return QStringLiteral("Your role in this space can't speak, so it can't choose songs.");
    const PastedSong pasted = songIn(link, _parts.hosts);
    if (!pasted.track)
        co_return pasted.refusal;
    // Spares a lookup when the last state already shows a full queue or share. That state may be a
    // little old, so on the DJ's device the queue checks again in _add().
    if (_state) {
        if (_state->queue.size() >= size_t(SongQueue::most))
            co_return QStringLiteral("The queue is full: 100 songs.");
        const auto own = std::count_if(_state->queue.begin(), _state->queue.end(),
                                       [&](const QueuedSong &e) { return e.by == mine; });
        if (own >= SongQueue::mostEach)
            co_return QStringLiteral("That is 20 songs from you in the queue. One more when one of them has played.");
    }
    QPointer<VoiceSession> call = _call;
    auto looking = _parts.lookup(*pasted.track);
    const Song song = co_await std::move(looking);
    // The lookup may take a while. The song goes to whoever is DJ now, and if this device became
    // or ceased to be the DJ meanwhile, the branch below follows the present role.
    if (!self || !call || self->_call != call || !self->_dj)
        co_return QStringLiteral("The music stopped.");
    if (self->_deck)
        co_return self->_add(song, mine);
    Json message = Json::object();
    message["k"] = "do";
    message["to"] = stelvane::toStd(*self->_dj);
    message["w"] = "add";
    message["x"] = song.toWire();
    self->_send(message);
    co_return std::nullopt;
}

std::optional<QString> SpotifyMusic::_add(const Song &song, const QString &by)
{
    if (!_deck)
        return QStringLiteral("Nobody is playing music here yet.");
    if (auto refused = _deck->queue.add(song, by))
        return refused;
    // The new song stands last in the queue, so its id is read now. The press that follows may
    // already make it the current song.
    const qint64 entry = _deck->queue.songs().back().id;
    _press([this](SpotifyDeck &d) { return d.added(_now()); });
    if (song.name.isEmpty()) {
        auto again = _lookAgain(song, entry);
        Q_UNUSED(again);
    }
    return std::nullopt;
}

// A second try at the details of a song added without a name, so it doesn't stay nameless for all.
// A failure leaves the song as it is.
QCoro::Task<void> SpotifyMusic::_lookAgain(Song song, qint64 entry)
{
    QPointer<SpotifyMusic> self = this;
    const std::shared_ptr<SpotifyDeck> deck = _deck;
    Song found;
    try {
        auto looking = _parts.lookup(song.track);
        found = co_await std::move(looking);
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || !deck || self->_deck != deck || found.name.isEmpty())
        co_return;
    // The song may have moved from the queue to the deck during the lookup, so both places are
    // tried by entry id. For the current song the length the deck holds is passed along with the
    // found details.
    if (deck->now && deck->now->id == entry && deck->now->song.name.isEmpty())
        deck->now = deck->now->withSong(found.copyWith(deck->now->song.length));
    deck->queue.say(entry, found);
    self->_said();
}

// ---- The receiving side ----

void SpotifyMusic::_tuneEar()
{
    // Two conditions, so that the ear survives a gap between songs. keep says a link is still of
    // use; wanted adds a current song. With a DJ but no song, an open ear stays and none is
    // opened. With the volume at 0, keep fails and the ear is dropped; raising it during a song
    // asks the DJ anew.
    const bool keep = _call && !_deck && _dj && volume() > 0 && pluginOn();
    const bool wanted = keep && _state && _state->now;
    if (!wanted) {
        if (!keep && _ear) {
            if (_parts.link.dropEar)
                _parts.link.dropEar();
            _ear = false;
        }
    } else if (!_ear) {
        // Set before the ask starts, so that states arriving while the way is read don't start a
        // second one.
        _ear = true;
        // The way is read before the first ask, so that the ask tells the lossless wish.
        auto asking = _askAfterWay();
        Q_UNUSED(asking);
    }
    if (_parts.link.loudness)
        _parts.link.loudness(volume());
}

QCoro::Task<void> SpotifyMusic::_askAfterWay()
{
    QPointer<SpotifyMusic> self = this;
    if (!_way) {
        auto looking = lookWay();
        co_await std::move(looking);
    }
    // Checked afresh after the wait: the ear may have been dropped or the DJ may have changed, and
    // the ask must go to the present one.
    if (!self || !self->_ear || !self->_dj || self->_deck || !self->_parts.link.askDj)
        co_return;
    self->_parts.link.askDj(*self->_dj);
}

void SpotifyMusic::setVolume(int value)
{
    // Kept before _tuneEar(), which reads the volume back from the settings to open or drop the
    // ear. Without a keep part the value is lost and volume() stays as it was.
    if (_parts.keep)
        _parts.keep(QStringLiteral("spotify_volume"), QString::number(std::clamp(value, 0, 100)));
    _tuneEar();
    _notify();
}

// ---- The music link ----

void SpotifyMusic::useLink(MusicLinkPorts ports)
{
    // The way to the sink stays whatever start-up gave.
    if (!ports.way)
        ports.way = std::move(_parts.link.way);
    _parts.link = std::move(ports);
}

// The full condition for hearing the DJ, read fresh at each call.
bool SpotifyMusic::wants() const
{
    return _call && !_deck && _dj && _state && _state->now && volume() > 0 && pluginOn();
}

void SpotifyMusic::earHeard(bool hearing, std::optional<LosslessWhy> why)
{
    // Hearing lossless clears the old reason first. A reason given in the same call is stored
    // after that and so remains.
    _hearingLossless = hearing;
    if (hearing)
        _earSays.reset();
    if (why)
        _earSays = why;
    _notify();
}

void SpotifyMusic::djSaid(std::optional<LosslessWhy> why)
{
    _djSays = why;
    // No reason from the DJ: the way is open again, so an old reason of this side goes too.
    if (!why)
        _earSays.reset();
    _notify();
}

void SpotifyMusic::earLost()
{
    const bool was = _hearingLossless || _earSays || _djSays;
    _hearingLossless = false;
    _earSays.reset();
    _djSays.reset();
    if (was)
        _notify();
}

void SpotifyMusic::linked(const QString &listener, const QString &link)
{
    if (!_deck)
        return;
    // A new link replaces the listener's former one, and the entry made in _unoffered starts
    // holding back candidates until offerSaid(). Any left from the former link are discarded,
    // since they would be sent under the new link's name.
    _links[listener] = link;
    _unoffered[listener].clear();
    _notify();
}

void SpotifyMusic::offerSaid(const QString &listener)
{
    const auto held = _unoffered.find(listener);
    if (held == _unoffered.end())
        return;
    // Taken out and erased before sending, so that a candidate found from now on goes straight out
    // and isn't put into a list being emptied.
    const std::vector<QVariantMap> candidates = std::move(held->second);
    _unoffered.erase(held);
    for (const QVariantMap &candidate : candidates)
        _sayIce(listener, candidate);
}

void SpotifyMusic::_sayIce(const QString &listener, const QVariantMap &candidate)
{
    const auto link = _links.find(listener);
    if (link == _links.end() || !_call)
        return;
    _call->sayMusic({{QStringLiteral("k"), QStringLiteral("ice")},
                     {QStringLiteral("to"), listener},
                     {QStringLiteral("l"), link->second},
                     {QStringLiteral("c"), candidate}});
}

// May be called again for the same listener: the desk and the held candidates are cleared each
// time, but the connection is closed and the change told only if there was a link. The entry goes
// before the close is awaited, so a "closed" reported by the source ends here.
void SpotifyMusic::dropLink(const QString &listener)
{
    if (_desk)
        _desk->remove(listener);
    _unoffered.erase(listener);
    if (!_links.erase(listener))
        return;
    // The connection goes with its link.
    if (const std::shared_ptr<MusicSource> source = _source) {
        auto closing = [](std::shared_ptr<MusicSource> held, QString id) -> QCoro::Task<void> {
            try {
                auto c = held->close(id);
                co_await std::move(c);
            } catch (const std::exception &error) {
                qWarning().noquote() << "spotify: the link to" << id << "not closed:" << error.what();
            }
        };
        auto running = closing(source, listener);
        Q_UNUSED(running);
    }
    _notify();
}

// ---- Lossless ----

namespace {

// The capture's answer, or a failure when none comes within four seconds.
// The capture is held until its call ends, however late that is.
template <typename Ask>
auto answeredWithin(std::shared_ptr<MusicSource> source, Ask ask) -> decltype(ask(*source))
{
    using Answer = typename decltype(ask(*source))::value_type;
    // Wrapped so that the coroutine's frame owns the source while the answer is awaited. If
    // within() gives up first, the call goes on in that frame and its late answer is discarded.
    auto held = [](std::shared_ptr<MusicSource> capture, Ask asked) -> QCoro::Task<Answer> {
        auto asking = asked(*capture);
        Answer answer = co_await std::move(asking);
        co_return answer;
    };
    auto asking = held(std::move(source), std::move(ask));
    auto bounded = stelvane::within(4000, std::move(asking));
    std::optional<Answer> answer = co_await std::move(bounded);
    // The failure ends up in the catch of lookLossless(), which lets go of its flag. A capture
    // that hangs thus costs one round and not all later ones.
    if (!answer)
        throw std::runtime_error("the capture did not answer within 4 seconds");
    Answer value = std::move(*answer);
    co_return value;
}

} // namespace

// Made on first use, so other methods must allow for no desk. _stopDj() empties it but keeps the
// object for the next round.
LosslessDesk &SpotifyMusic::_deskNow()
{
    if (!_desk)
        _desk = std::make_unique<LosslessDesk>([] { return stelvane::Clock::instance().monotonicMs(); });
    return *_desk;
}

// An empty word tells the listener that lossless is open; otherwise the word is the reason it
// isn't. The link is named so the listener can tell which connection is meant.
void SpotifyMusic::_tellLossless(const QString &to, std::optional<LosslessWhy> why)
{
    const auto it = _links.find(to);
    if (it == _links.end() || !_call)
        return;
    _call->sayMusic({{QStringLiteral("k"), QStringLiteral("ll")},
                     {QStringLiteral("to"), to},
                     {QStringLiteral("l"), it->second},
                     {QStringLiteral("w"), why ? losslessWord(*why) : QString()}});
}

// Reads the capture's rate, then lets the desk decide per listener whether lossless begins, ends
// or is only explained. The deck is compared after each wait, since a stop empties the desk.
QCoro::Task<void> SpotifyMusic::lookLossless()
{
    if (_lookingLossless || !_deck || !_source)
        co_return;
    QPointer<SpotifyMusic> self = this;
    const std::shared_ptr<SpotifyDeck> deck = _deck;
    const std::shared_ptr<MusicSource> source = _source;
    _lookingLossless = true;
    try {
        auto reading = answeredWithin(source, [](MusicSource &s) { return s.rate(); });
        const int rate = co_await std::move(reading);
        if (!self || self->_deck != deck) {
            if (self)
                self->_lookingLossless = false;
            co_return;
        }
        const bool wasLow = capturedLow();
        _capturedRate = rate;
        if (wasLow != capturedLow())
            _notify();
        if (_desk && !_desk->empty()) {
            const int before = _desk->having();
            auto looking = answeredWithin(source, [](MusicSource &s) { return s.losslessState(); });
            const auto state = co_await std::move(looking);
            if (!self || self->_deck != deck) {
                if (self)
                    self->_lookingLossless = false;
                co_return;
            }
            for (const LosslessDo &decision : _desk->look(state)) {
                if (const auto *begin = std::get_if<LosslessBegin>(&decision)) {
                    // The listener is told only after the source has opened the way. If opening
                    // fails, the exception skips the message, so nothing is promised that doesn't
                    // run.
                    auto opening = source->lossless(begin->who, true);
                    co_await std::move(opening);
                    if (self && self->_deck == deck)
                        self->_tellLossless(begin->who, std::nullopt);
                } else if (const auto *end = std::get_if<LosslessEnd>(&decision)) {
                    auto closing = source->lossless(end->who, false);
                    co_await std::move(closing);
                    if (self && self->_deck == deck && end->why != LosslessWhy::off)
                        self->_tellLossless(end->who, end->why);
                } else if (const auto *tell = std::get_if<LosslessTell>(&decision)) {
                    _tellLossless(tell->who, tell->why);
                }
                if (!self || self->_deck != deck)
                    break;
            }
            if (self && self->_desk && self->_desk->having() != before)
                self->_notify();
        }
    } catch (const std::exception &error) {
        qWarning().noquote() << "spotify: lossless not looked at:" << error.what();
    }
    if (self)
        self->_lookingLossless = false;
}

// On unless the setting is "0", and also on when there are no settings to ask.
bool SpotifyMusic::lossless() const
{
    return !_parts.setting || _parts.setting(QStringLiteral("spotify_lossless"), QStringLiteral("1")) != u"0";
}

void SpotifyMusic::setLossless(bool on)
{
    // Stored before lookWay(), which reads the setting back when it works out what bars lossless.
    if (_parts.keep)
        _parts.keep(QStringLiteral("spotify_lossless"), on ? QStringLiteral("1") : QStringLiteral("0"));
    auto looking = lookWay();
    Q_UNUSED(looking);
    _notify();
}

bool SpotifyMusic::headphones() const
{
    // The answer is kept as the output's id, so it holds for that output alone: a yes for "A" no
    // longer counts when the way leads to "B". An output without an id can't be remembered and
    // counts as not answered.
    return _way && !_way->id.isEmpty() && _parts.setting &&
           _parts.setting(QStringLiteral("spotify_headphones"), QString()) == _way->id;
}

bool SpotifyMusic::asksHeadphones() const
{
    return lossless() && _way && _way->to == MusicTo::unknown && !_way->id.isEmpty();
}

void SpotifyMusic::setHeadphones(bool yes)
{
    if (_parts.keep)
        _parts.keep(QStringLiteral("spotify_headphones"), yes && _way ? _way->id : QString());
    auto looking = lookWay();
    Q_UNUSED(looking);
    _notify();
}

// One reason at a time, the nearest first: what bars it on this device, then what the ear
// reported, then what the DJ said, then a link too old for it. While lossless is heard there is
// nothing to explain.
std::optional<QString> SpotifyMusic::losslessWords() const
{
    if (_ear && _hearingLossless)
        return std::nullopt;
    std::optional<LosslessWhy> why = _bar;
    if (!why)
        why = _earSays;
    if (!why)
        why = _djSays;
    if (!why && _ear && _parts.link.earOld && _parts.link.earOld())
        why = LosslessWhy::old;
    if (!why)
        return std::nullopt;
    return quorvel::losslessWords(*why);
}

QCoro::Task<void> SpotifyMusic::lookWay()
{
    // A call during a look only asks for one more round, so three quick setting changes cause one
    // further look and not three. The settings are read after the wait, and the last round
    // therefore sees the latest choice.
    if (_lookingWay) {
        _lookWayAgain = true;
        co_return;
    }
    QPointer<SpotifyMusic> self = this;
    _lookingWay = true;
    do {
        _lookWayAgain = false;
        MusicWay way;
        try {
            if (_parts.link.way) {
                auto asking = _parts.link.way();
                way = co_await std::move(asking);
            }
        } catch (const std::exception &) {
            way = MusicWay{};
        }
        if (!self)
            co_return;
        _way = way;
        const auto bar = losslessBar(way, lossless(), headphones());
        if (bar != _bar) {
            _bar = bar;
            // Nothing on this side bars lossless any more, so a reason the ear gave under the
            // former conditions is dropped too.
            if (!bar)
                _earSays.reset();
            _notify();
        }
    } while (_lookWayAgain);
    _lookingWay = false;
}

} // namespace quorvel
