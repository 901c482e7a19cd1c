/*
 * Turns numbered chunks of music into a steady run of writes to a MusicSink. take() puts chunks in
 * order and holds them in _pending until _begin() has enough to start; after that they go through
 * _even() and _give(). The answer to a write comes back through _said(), which keeps the backlog
 * count that steers drift, hearing and the low timer. Trouble mutes the music, often sends it back
 * to priming, and closes the receiver when it piles up. Coroutines can outlive the object, so they
 * test _alive after a wait before touching a member.
 */
#include "quorvel_messaging/call_addons/music_receiver.h"

#include "stelvane_base/clock.h"
#include "stelvane_voice/flac.h"

#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace quorvel {

namespace {

int driftStep(const std::vector<qint16> &s, size_t i, size_t j)
{
    return std::abs(int(s[2 * i]) - int(s[2 * j])) + std::abs(int(s[2 * i + 1]) - int(s[2 * j + 1]));
}

std::optional<std::vector<qint16>> chunkSamples(const MusicChunk &chunk)
{
    if (chunk.flac)
        return stelvane::voice::Flac::read(chunk.payload, chunk.frames);
    std::vector<qint16> samples(size_t(chunk.frames) * 2);
    const auto *b = reinterpret_cast<const uchar *>(chunk.payload.constData());
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(b + 2 * i);
    return samples;
}

} // namespace

// ---- Drift ----

std::vector<qint16> Drift::more(const std::vector<qint16> &samples)
{
    const size_t n = samples.size() / 2;
    if (n < 4)
        return samples;
    size_t at = 0;
    int least = driftStep(samples, 0, 1);
    // The strict comparison keeps the first of equal steps. With both channels at 0, 10, 11, 30
    // the steps are 20, 2 and 38, so at is 1 and the new frame, 21 / 2 = 10, goes between 10 and
    // 11.
    for (size_t i = 1; i + 1 < n; ++i) {
        const int step = driftStep(samples, i, i + 1);
        if (step < least) {
            least = step;
            at = i;
        }
    }
    std::vector<qint16> out;
    out.reserve(samples.size() + 2);
    out.insert(out.end(), samples.begin(), samples.begin() + std::ptrdiff_t(2 * (at + 1)));
    // Halved toward zero, as integer division does.
    out.push_back(qint16((int(samples[2 * at]) + int(samples[2 * at + 2])) / 2));
    out.push_back(qint16((int(samples[2 * at + 1]) + int(samples[2 * at + 3])) / 2));
    out.insert(out.end(), samples.begin() + std::ptrdiff_t(2 * (at + 1)), samples.end());
    return out;
}

std::vector<qint16> Drift::fewer(const std::vector<qint16> &samples)
{
    const size_t n = samples.size() / 2;
    if (n < 4)
        return samples;
    // The first and last frames are not candidates. An inner frame is judged by the step that its
    // removal would leave between its neighbours.
    size_t at = 1;
    int least = driftStep(samples, 0, 2);
    for (size_t i = 2; i + 1 < n; ++i) {
        const int step = driftStep(samples, i - 1, i + 1);
        if (step < least) {
            least = step;
            at = i;
        }
    }
    std::vector<qint16> out;
    out.reserve(samples.size() - 2);
    out.insert(out.end(), samples.begin(), samples.begin() + std::ptrdiff_t(2 * at));
    out.insert(out.end(), samples.begin() + std::ptrdiff_t(2 * (at + 1)), samples.end());
    return out;
}

// ---- The receiver ----

LosslessEar::LosslessEar(std::shared_ptr<MusicSink> sink, std::function<void(bool)> onHearing,
                         std::function<void(LosslessWhy)> onGiveUp)
    : _sink(std::move(sink)), _onHearing(std::move(onHearing)), _onGiveUp(std::move(onGiveUp))
{
}

LosslessEar::~LosslessEar()
{
    // The callbacks go first, since close() calls _hear(false) and would otherwise report from an
    // object being destroyed.
    _onHearing = nullptr;
    _onGiveUp = nullptr;
    close();
    *_alive = false;
    if (_lowTimer)
        _lowTimer->deleteLater();
}

void LosslessEar::_quietly(QCoro::Task<void> call)
{
    // The task is a parameter, not a capture, so it lives in the coroutine's frame even after
    // _quietly() has returned.
    auto body = [](QCoro::Task<void> held) -> QCoro::Task<void> {
        try {
            co_await std::move(held);
        } catch (const std::exception &) {
            // The player's trouble here changes nothing.
            co_return;
        }
    };
    auto running = body(std::move(call));
    Q_UNUSED(running);
}

void LosslessEar::take(const QByteArray &message)
{
    if (_closed)
        return;
    const auto chunk = MusicChunk::read(message);
    if (!chunk) {
        // An empty message or one that starts with 1 counts as a damaged chunk and can be
        // survived; another first byte ends the stream at once.
        if (message.isEmpty() || uchar(message[0]) == 1)
            _bad();
        else
            _giveUp(LosslessWhy::version);
        return;
    }
    if (_playing)
        _quiet = false;
    if (_expected && chunk->position < *_expected) {
        ++_lates;
        return;
    }
    // The backlog is the player's queue, the unanswered writes and the blocks held for priming.
    // Past 96000 frames, two seconds, all of it is dropped with this chunk, and the next chunk
    // sets a new position.
    if (_queued + _inFlight + _pendingFrames + chunk->frames > mostFrames) {
        _reset();
        _trouble();
        return;
    }
    const auto samples = chunkSamples(*chunk);
    if (!samples) {
        _bad();
        return;
    }
    if (_expected && chunk->position > *_expected) {
        const qint64 gap = chunk->position - *_expected;
        ++_gaps;
        _trouble();
        // _trouble() may have given up and closed the receiver.
        if (_closed)
            return;
        // Up to 48000 missing frames become silence, which keeps the timing; a longer gap starts
        // over. While priming, short gaps stay unfilled.
        if (gap > bigGap)
            _reset();
        else if (!_priming)
            _give(std::vector<qint16>(size_t(gap) * 2, 0));
    }
    _expected = chunk->position + chunk->frames;
    if (_priming) {
        _pending.push_back(*samples);
        _pendingFrames += chunk->frames;
        auto starting = _begin();
        Q_UNUSED(starting);
    } else {
        _even(*samples);
    }
}

QCoro::Task<void> LosslessEar::_begin()
{
    // Runs for each chunk taken while priming, so it stops here until 28800 frames, 0.6 s, are
    // held, or while an earlier call is still opening the player.
    if (_pendingFrames < primeFrames || _opening)
        co_return;
    const std::weak_ptr<bool> alive = _alive;
    if (!_opened) {
        _opening = true;
        const std::shared_ptr<MusicSink> sink = _sink;
        bool ok = false;
        try {
            auto opening = sink->open(_device);
            ok = co_await std::move(opening);
        } catch (const std::exception &) {
            ok = false;
        }
        // close() only closes a player marked _opened, so one that finishes opening after the
        // receiver is gone or closed has to be closed here.
        if (alive.expired()) {
            if (ok)
                _quietly(sink->close());
            co_return;
        }
        _opening = false;
        if (_closed) {
            if (ok)
                _quietly(sink->close());
            co_return;
        }
        if (!ok) {
            _giveUp(LosslessWhy::sink);
            co_return;
        }
        _opened = true;
        try {
            auto setting = sink->set(true, _volume);
            co_await std::move(setting);
        } catch (const std::exception &) {
            // Heard or not, the samples still go.
        }
        // During the wait another _begin() may have started the music, or a reset may have emptied
        // _pending. Either way too few frames are left, and this call must not start again.
        if (alive.expired() || _closed || _pendingFrames < primeFrames)
            co_return;
    }
    _priming = false;
    _sinceStart = 0;
    _fill.reset();
    // -1 means no baseline: the first answer after a start sets it, so dry runs during priming
    // don't count.
    _underruns = -1;
    _quiet = !_playing;
    std::deque<std::vector<qint16>> blocks;
    blocks.swap(_pending);
    _pendingFrames = 0;
    for (const auto &block : blocks)
        _give(block);
}

void LosslessEar::_give(const std::vector<qint16> &samples)
{
    const qint64 frames = qint64(samples.size() / 2);
    _given += frames;
    _sinceStart += frames;
    _inFlight += frames;
    int peak = 0;
    for (const qint16 s : samples)
        peak = std::max(peak, std::abs(int(s)));
    _peaks.emplace_back(peak / 32768.0, _given);
    while (_peaks.size() > size_t(mostPeaks))
        _peaks.pop_front();
    QByteArray pcm(qsizetype(samples.size() * 2), Qt::Uninitialized);
    auto *b = reinterpret_cast<uchar *>(pcm.data());
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(samples[i], b + 2 * i);
    auto writing = _write(std::move(pcm), frames);
    Q_UNUSED(writing);
}

QCoro::Task<void> LosslessEar::_write(QByteArray pcm, qint64 frames)
{
    const std::weak_ptr<bool> alive = _alive;
    const std::shared_ptr<MusicSink> sink = _sink;
    std::optional<SinkNow> now;
    try {
        auto writing = sink->write(std::move(pcm));
        now = co_await std::move(writing);
    } catch (const std::exception &) {
        now.reset();
    }
    if (!alive.expired())
        _said(frames, now);
}

void LosslessEar::_said(qint64 frames, const std::optional<SinkNow> &now)
{
    _inFlight = std::max<qint64>(0, _inFlight - frames);
    if (_closed)
        return;
    if (!now) {
        _giveUp(LosslessWhy::sink);
        return;
    }
    const bool dry = _underruns >= 0 && now->underruns > _underruns;
    // Answers to writes from before a restart end here, as their numbers must not become the new
    // baseline.
    if (_priming)
        return;
    _underruns = now->underruns;
    _queued = now->queued;
    if (dry) {
        _restart();
        _trouble(_quiet);
        return;
    }
    const double level = double(_inFlight + _queued);
    // A slow average, so a single odd answer barely moves it: from 28800, a level of 33800 gives
    // 28900.
    _fill = _fill ? *_fill + 0.02 * (level - *_fill) : level;
    _watchLow();
    // Heard only once a full second has left the queue: 76800 frames sent with 28800 still waiting
    // makes exactly 48000.
    if (!_hearing && _sinceStart - _queued - _inFlight >= hearFrames)
        _hear(true);
}

void LosslessEar::_watchLow()
{
    if (!_lowTimer) {
        _lowTimer = stelvane::Clock::instance().createTimer(nullptr);
        _lowTimer->setSingleShot(true);
        const std::weak_ptr<bool> alive = _alive;
        QObject::connect(_lowTimer, &stelvane::Timer::timeout, _lowTimer, [this, alive] {
            // The timer goes through deleteLater() and can outlive the receiver, so alive is
            // tested before any member.
            if (alive.expired() || _closed || _priming)
                return;
            _restart();
            _trouble(_quiet || !_playing);
        });
    }
    _lowTimer->stop();
    // Fires when the backlog would be down to 5760 frames if no answer came before: 28800 gives
    // 23040 * 1000 / 48000 = 480 ms.
    _lowTimer->start(std::max<qint64>(0, (_queued + _inFlight - lowFrames) * 1000 / 48000));
}

void LosslessEar::_even(const std::vector<qint16> &samples)
{
    if (!_fill) {
        _give(samples);
        return;
    }
    const double off = *_fill - double(primeFrames);
    // Two thresholds stop the correction from flickering. At a fill of 33000, off is 4200, so
    // blocks lose one frame each until the fill is under 29760, which is 960 above the target.
    if (_drift == 0 && std::abs(off) > 4000)
        _drift = off > 0 ? 1 : -1;
    else if (_drift != 0 && off * _drift < 960)
        _drift = 0;
    if (_drift == 1) {
        ++_evened;
        _give(Drift::fewer(samples));
    } else if (_drift == -1) {
        ++_evened;
        _give(Drift::more(samples));
    } else {
        _give(samples);
    }
}

void LosslessEar::_trouble(bool quiet)
{
    _hear(false);
    _sinceStart = 0;
    if (quiet)
        return;
    const qint64 now = stelvane::Clock::instance().monotonicMs();
    // Only troubles of the last 60 s count, and the third of them gives up. Quiet ones have
    // returned above and leave no mark.
    while (!_troubles.empty() && now - _troubles.front() >= 60000)
        _troubles.pop_front();
    const size_t before = _troubles.size();
    _troubles.push_back(now);
    if (before >= 2)
        _giveUp(LosslessWhy::slow);
}

void LosslessEar::_bad()
{
    ++_bads;
    _trouble();
}

void LosslessEar::_restart()
{
    if (_lowTimer)
        _lowTimer->stop();
    // _expected is kept, so the order of chunks carries on through the new priming; _reset()
    // forgets it too.
    _priming = true;
    _sinceStart = 0;
    _fill.reset();
    _drift = 0;
    _pending.clear();
    _pendingFrames = 0;
}

void LosslessEar::_reset()
{
    _restart();
    _expected.reset();
    _queued = 0;
    _quietly(_sink->clear());
}

void LosslessEar::_giveUp(LosslessWhy why)
{
    if (_closed)
        return;
    close();
    if (_onGiveUp)
        _onGiveUp(why);
}

void LosslessEar::_hear(bool h)
{
    if (h == _hearing)
        return;
    _hearing = h;
    if (_onHearing)
        _onHearing(h);
    _tune();
}

void LosslessEar::_tune()
{
    if (!_opened || _closed)
        return;
    _quietly(_sink->set(_muted || !_hearing, _volume));
}

void LosslessEar::set(bool muted, double volume)
{
    if (muted == _muted && volume == _volume)
        return;
    _muted = muted;
    _volume = volume;
    _tune();
}

void LosslessEar::playing(bool on)
{
    _playing = on;
    // Playing again doesn't clear _quiet; take() does that with the next readable chunk. A player
    // that runs dry across a pause is therefore not counted as trouble.
    if (!on)
        _quiet = true;
}

void LosslessEar::output(const QString &device)
{
    if (device == _device)
        return;
    _device = device;
    if (_opened && !_closed)
        _quietly(_sink->output(device));
}

double LosslessEar::level()
{
    // Frames sent less frames waiting is the point being played; blocks that ended before it are
    // dropped, except the last.
    const qint64 at = _given - _queued - _inFlight;
    while (_peaks.size() >= 2 && _peaks.front().second < at)
        _peaks.pop_front();
    if (_priming || _peaks.empty())
        return 0.0;
    return _peaks.front().first;
}

void LosslessEar::close()
{
    if (_closed)
        return;
    // Has to come before _closed is set, because _tune() does nothing after that and the player
    // would not be told to be silent.
    _hear(false);
    _closed = true;
    if (_lowTimer)
        _lowTimer->stop();
    _pending.clear();
    _pendingFrames = 0;
    if (_opened)
        _quietly(_sink->close());
}

} // namespace quorvel
