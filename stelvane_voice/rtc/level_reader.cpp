/*
 * Gathers the sound levels of the user ("me") and the peers from several sources, then smooths and
 * publishes them. A timer runs read, which lets one readOnce through at a time; that fills a raw
 * map source by source, lets readPeers add the peers and ends in publish. The same pass opens or
 * closes the loopback meter and rates links by round-trip time. Nearly all of it is coroutines on
 * one object that may be destroyed while they wait, so a QPointer is checked after a wait before
 * members are used again. syncTaps separately moves the native taps towards the wanted tracks.
 */
#include "stelvane_voice/rtc/level_reader.h"

#include "stelvane_voice/variant_number.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_voice/gst/level_sources.h"

#include <QCoro/QCoroTask>

#include <QSet>

#include <algorithm>

namespace stelvane::voice {

namespace {

bool isAudio(const StatsReport &r)
{
    return r.values.value(QStringLiteral("kind")).toString() == QLatin1String("audio");
}

void logSkipped(const char *what, const std::exception &e)
{
    devLog(u"rtc", QStringLiteral("levels: %1 skipped: %2").arg(QLatin1String(what), errorText(e)));
}

// The microphone's level from the meter's sending end: the energy of its
// own (not remote) sound source.
void takeSentLevel(const StatsReports &reports, MicEnergy &energy, LevelMap &raw)
{
    for (const StatsReport &r : reports) {
        // A report without remoteSource gives false here and so counts as the user's own.
        if ((r.type == QLatin1String("media-source") || r.type == QLatin1String("track")) && isAudio(r)
            && r.values.value(QStringLiteral("remoteSource")).toBool() != true)
            if (const auto level = energy.level(r.values))
                raw.set(QStringLiteral("me"), *level);
    }
}

// The microphone's level as the meter's receiving end heard it.
void takeLoopedLevel(const StatsReports &reports, LevelMap &raw)
{
    // Without the number check a report lacking audioLevel would convert to 0 and pass for
    // measured silence.
    for (const StatsReport &r : reports)
        if (r.type == QLatin1String("inbound-rtp") && isAudio(r) && isNumber(r.values.value(QStringLiteral("audioLevel"))))
            raw.set(QStringLiteral("me"), r.values.value(QStringLiteral("audioLevel")).toDouble());
}

// A peer's level from its connection's reports, and ours from what we send
// when nothing else gave it.
void takePeerLevels(const StatsReports &reports, const QString &person, bool needLevel, LevelMap &raw)
{
    for (const StatsReport &r : reports) {
        const QVariant level = r.values.value(QStringLiteral("audioLevel"));
        if (!isAudio(r) || !isNumber(level))
            continue;
        // For a tapped person needLevel is false, so the level already read from the tap stays.
        // The "me" branch only fills a gap: a level from an earlier source, or the 0 of a muted
        // microphone, is not replaced.
        if (needLevel && r.type == QLatin1String("inbound-rtp"))
            raw.set(person, level.toDouble());
        else if (r.type == QLatin1String("media-source") && !raw.contains(QStringLiteral("me")))
            raw.set(QStringLiteral("me"), level.toDouble());
    }
}

} // namespace

LevelReader::LevelReader(LevelSources &sources, NativeVoiceLevels &native, QObject *parent)
    : QObject(parent)
    , _sources(sources)
    , _native(native)
{
}

LevelReader::~LevelReader() = default;

void LevelReader::setFollowing(bool on)
{
    if (on == _following)
        return;
    _following = on;
    if (on) {
        _micHeard = false; // heard again once per start
        Q_EMIT micHeardChanged();
        return;
    }
    // Makes the round-trip check due at the first reading after following starts again.
    _lastRttCheck.reset();
    if (_timer)
        _timer->stop();
    if (!_levels.value().empty())
        _levels.set({});
}

void LevelReader::setSeen(bool seen)
{
    if (seen == _seen)
        return;
    _seen = seen;
    // The pointer is a parameter, not a capture, because parameters are copied into the
    // coroutine's frame while captures would die with this temporary lambda. Nobody awaits the
    // task, so a failure has to be logged inside it.
    [](QPointer<LevelReader> self) -> QCoro::Task<void> {
        try {
            co_await self->seenChanged();
        } catch (const std::exception &e) {
            if (self)
                logSkipped("visibility step", e);
        }
    }(this);
}

QCoro::Task<void> LevelReader::seenChanged()
{
    // While not following, a change of visibility is only remembered in _seen; no timer, meter or
    // tap is touched.
    if (!_following)
        co_return;
    QPointer<LevelReader> self(this);
    if (_seen) {
        if (!_timer) {
            _timer = Clock::instance().createTimer(this);
            connect(_timer, &Timer::timeout, this, [this] {
                [](QPointer<LevelReader> me) -> QCoro::Task<void> {
                    try {
                        co_await me->read();
                    } catch (const std::exception &e) {
                        logSkipped("reading", e);
                    }
                }(this);
            });
        }
        // The timer is made once and reused. An active one is not restarted, which would push back
        // its next tick.
        if (!_timer->isActive())
            _timer->start(levels::kTickMs);
        // Reads at once instead of waiting for the first tick. A failure is only logged, so that
        // the taps are still brought in line below.
        try {
            co_await read();
        } catch (const std::exception &e) {
            if (!self)
                co_return;
            logSkipped("reading", e);
        }
    } else {
        if (_timer)
            _timer->stop();
        // A reading still waiting at this point can't fill the levels again, because publish
        // checks _seen.
        _levels.set({});
        _sources.closeMeter();
    }
    if (self)
        co_await self->syncTaps();
}

QCoro::Task<void> LevelReader::read()
{
    // A reading may outlast the 150 ms tick; ticks that come meanwhile are dropped, not queued. A
    // caller turned away here finishes at once without a new reading.
    if (_reading)
        co_return;
    _reading = true;
    QPointer<LevelReader> self(this);
    try {
        co_await readOnce();
    } catch (...) {
        // The flag must be cleared on failure too, or no later reading would ever start.
        if (self)
            self->_reading = false;
        throw;
    }
    if (self)
        _reading = false;
}

// Order decides whose value for "me" counts: the native levels come first, the meter's sending end
// or the native own level may overwrite them, the receiving end only fills a gap, and muting
// overrides them all. A meter statistics request that fails is logged and the reading goes on with
// what it has.
QCoro::Task<void> LevelReader::readOnce()
{
    QPointer<LevelReader> self(this);
    LevelMap raw;
    QSet<QString> tapped;

    if (_native.offersLevels() && !_sources.peers().isEmpty()) {
        const std::optional<LevelMap> native = co_await _native.levels();
        if (!self)
            co_return;
        // Native levels are used only when they include "me"; otherwise tapped stays empty and the
        // peers' levels come from their connections.
        if (native && native->contains(QStringLiteral("me"))) {
            raw.set(QStringLiteral("me"), *native->get(QStringLiteral("me")));
            // Asked for again after the wait, since somebody may have left meanwhile.
            const QStringList peers = _sources.peers();
            for (auto it = _tapsInForce.cbegin(); it != _tapsInForce.cend(); ++it)
                if (const auto level = native->get(it.key()); level && peers.contains(it.key())) {
                    raw.set(it.key(), *level);
                    // Marks the person as done, so readPeers leaves their connection alone until a
                    // round-trip check is due.
                    tapped.insert(it.key());
                }
        }
    }

    if (_sources.meterOut()) {
        try {
            const StatsReports reports = co_await _sources.meterOutStats();
            if (!self)
                co_return;
            takeSentLevel(reports, _energy, raw);
        } catch (const std::exception &e) {
            if (!self)
                co_return;
            logSkipped("meter statistics", e);
        }
    }

    if (_nativeLevel && !_sources.meterOut()) {
        const double own = co_await _native.ownLevel();
        if (!self)
            co_return;
        raw.set(QStringLiteral("me"), own);
    }

    // Comes after the sending end was read, so a meter closed in this step has still given its
    // level for this reading.
    upkeepMeter();
    try {
        co_await _sources.silenceSink();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        logSkipped("loopback silencing", e);
    }
    if (!self)
        co_return;

    if (_sources.meterIn() && !raw.contains(QStringLiteral("me"))) {
        try {
            const StatsReports reports = co_await _sources.meterInStats();
            if (!self)
                co_return;
            takeLoopedLevel(reports, raw);
        } catch (const std::exception &e) {
            if (!self)
                co_return;
            logSkipped("meter statistics", e);
        }
    }

    // Being present in the map, this 0 also keeps readPeers from taking "me" out of what is sent
    // to the peers.
    if (_sources.micMuted())
        raw.set(QStringLiteral("me"), 0.0);

    // Asked once per reading, because a true answer restarts the period: asked per peer, only the
    // first one would be checked.
    const bool rttDue = rttCheckDue();
    auto peering = readPeers(rttDue, tapped, raw);
    // readPeers works on its own copy of raw, so the result has to be assigned back.
    raw = co_await std::move(peering);
    if (!self)
        co_return;
    publish(raw);
}

// Each peer's level, from its tracks at every reading and from its
// connection's statistics when the round-trip check is due.
QCoro::Task<LevelMap> LevelReader::readPeers(bool rttDue, QSet<QString> tapped, LevelMap raw)
{
    QPointer<LevelReader> self(this);
    for (const QString &person : _sources.peers()) {
        if (!_sources.hasConnection(person))
            continue;
        const bool needLevel = !tapped.contains(person);
        // With ticks of 150 ms and checks every 3,000 ms, a tapped peer's statistics are gathered
        // in roughly one reading out of 20.
        if (!needLevel && !rttDue)
            continue;
        // Between round-trip checks the levels are all a reading needs: the
        // tracks give them without the connection gathering the rest.
        if (!rttDue) {
            try {
                takePeerLevels(_sources.peerLevels(person), person, needLevel, raw);
            } catch (const std::exception &e) {
                logSkipped("peer levels", e);
            }
            // Applies the last known time again, so a link that was set back to connected since
            // the check becomes poor again if that time was above the limit.
            if (const auto known = _roundTrips.constFind(person); known != _roundTrips.cend())
                rate(person, *known);
            continue;
        }
        StatsReports reports;
        try {
            reports = co_await _sources.peerStats(person);
        } catch (const std::exception &e) {
            if (!self)
                co_return raw;
            logSkipped("peer statistics", e);
            // One peer's failure doesn't stop the others; the round trip from the earlier check is
            // kept.
            continue;
        }
        if (!self)
            co_return raw;
        takePeerLevels(reports, person, needLevel, raw);
        const std::optional<double> rtt = levels::roundTrip(reports);
        if (rtt)
            _roundTrips.insert(person, *rtt);
        else
            _roundTrips.remove(person);
        rate(person, rtt);
    }
    const QStringList present = _sources.peers();
    // Somebody who leaves and comes back is not rated by the time of the earlier connection.
    _roundTrips.removeIf([&](const auto &it) { return !present.contains(it.key()); });
    co_return raw;
}

void LevelReader::rate(const QString &person, std::optional<double> roundTrip)
{
    if (!roundTrip)
        return;
    const auto link = _sources.link(person);
    if (link && (*link == PeerLink::connected || *link == PeerLink::poor))
        _sources.setLink(person, levels::rated(*link, *roundTrip));
}

void LevelReader::upkeepMeter()
{
    const bool hasPeer = !_sources.peers().isEmpty();
    // An open meter ends the row of failures, so a later failure starts again from the shortest
    // pause.
    if (_sources.meterOut() && _meterFailures > 0) {
        devLog(u"rtc", QStringLiteral("levels: the meter opened after %1 failed tries").arg(_meterFailures));
        _meterFailures = 0;
    }
    // The values are given by position and must follow the order of MeterState's fields.
    switch (levels::meterUpkeep({hasPeer, _sources.meterOut(), _sources.meterOpening(), _nativeLevel, _hearSelf, _seen})) {
    case levels::MeterStep::open:
        // During a pause the step stays "open" at each reading, and this check holds it back until
        // _meterRetryAt.
        if (_meterFailures == 0 || Clock::instance().monotonicMs() >= _meterRetryAt)
            _sources.openMeter();
        break;
    case levels::MeterStep::close: _sources.closeMeter(); break;
    case levels::MeterStep::keep: break;
    }
}

void LevelReader::meterFailed(const QString &why)
{
    // What failed once with the same microphone mostly fails again: each
    // failure in a row doubles the pause, so a meter that never opens costs
    // a connection pair every 30 s rather than at every reading.
    ++_meterFailures;
    // Failure 1 gives 1,000 ms, failure 4 gives 8,000, and failure 6 gives 32,000, cut to 30,000.
    // The shift stops at 5, so a long row of failures can't overflow it.
    const qint64 pause = std::min<qint64>(qint64(1000) << std::min(_meterFailures - 1, 5), 30000);
    _meterRetryAt = Clock::instance().monotonicMs() + pause;
    if (_meterFailures == 1)
        devLog(u"rtc", QStringLiteral("levels: the meter was not opened: %1; it is tried again less and less often "
                                      "(at once for a new microphone)").arg(why));
}

void LevelReader::meterSourceChanged()
{
    // With no failures counted, upkeepMeter ignores _meterRetryAt, and the next failure is logged
    // again.
    _meterFailures = 0;
}

bool LevelReader::rttCheckDue()
{
    const qint64 now = Clock::instance().monotonicMs();
    const bool due = !_lastRttCheck || now - *_lastRttCheck >= levels::kRttCheckMs;
    if (due)
        _lastRttCheck = now;
    return due;
}

void LevelReader::publish(const LevelMap &raw)
{
    // Any entry for "me" counts as heard, even 0, and whether or not the call is seen. The signal
    // is sent once per start of following.
    if (_following && raw.contains(QStringLiteral("me")) && !_micHeard) {
        _micHeard = true;
        Q_EMIT micHeardChanged();
    }
    // Both flags may have changed while the reading waited; without this check a late result would
    // refill levels that were just emptied.
    if (_seen && _following) {
        LevelMap next = levels::smoothed(_levels.value(), raw);
        // A step too small to publish is thrown away, and the next one starts from the published
        // levels again.
        if (levels::moved(_levels.value(), next))
            _levels.set(std::move(next));
    }
}

QCoro::Task<void> LevelReader::syncTaps()
{
    // A second call returns at once. Its change isn't lost: the running loop compares with the
    // current tracks again before it ends.
    if (!_native.offersLevels() || _syncingTaps)
        co_return;
    _syncingTaps = true;
    QPointer<LevelReader> self(this);
    try {
        for (;;) {
            // Worked out anew in each pass, because the tracks and flags may change during the
            // waits. Unseen or not following means nothing is wanted, so all taps are dropped.
            const VoiceTracks wanted = _following && _seen ? _voiceTracks : VoiceTracks{};
            // A refusal holds only for the same link and track. Remembering it is what lets the
            // loop end, as the track would otherwise be added in each pass; hiding the call clears
            // it, so showing it again asks once more.
            for (auto it = _tapsRefused.begin(); it != _tapsRefused.end();) {
                if (!wanted.contains(it.key()) || wanted.value(it.key()) != it.value())
                    it = _tapsRefused.erase(it);
                else
                    ++it;
            }
            QStringList drop, add;
            for (auto it = _tapsInForce.cbegin(); it != _tapsInForce.cend(); ++it)
                if (!wanted.contains(it.key()))
                    drop.append(it.key());
            for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
                // A person whose link or track changed is not in drop; hear is called for the new
                // track without unhear before it.
                const bool inForce = _tapsInForce.contains(it.key()) && _tapsInForce.value(it.key()) == it.value();
                const bool refused = _tapsRefused.contains(it.key()) && _tapsRefused.value(it.key()) == it.value();
                if (!inForce && !refused)
                    add.append(it.key());
            }
            if (drop.isEmpty() && add.isEmpty())
                break;
            for (const QString &person : drop) {
                // Taken out before the wait, so that a reading meanwhile no longer counts this
                // person as tapped.
                _tapsInForce.remove(person);
                co_await _native.unhear(person);
                if (!self)
                    co_return;
            }
            for (const QString &person : add) {
                const VoiceTrack track = wanted.value(person);
                const bool agreed = co_await _native.hear(person, track.track);
                if (!self)
                    co_return;
                if (agreed) {
                    _tapsInForce.insert(person, track);
                } else {
                    // The tap on an earlier track no longer counts either, so the level comes from
                    // the connection instead.
                    _tapsInForce.remove(person);
                    _tapsRefused.insert(person, track);
                }
            }
        }
    } catch (...) {
        if (self)
            self->_syncingTaps = false;
        throw;
    }
    _syncingTaps = false;
}

} // namespace stelvane::voice
