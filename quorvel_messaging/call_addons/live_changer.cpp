/*
 * Switches the live voice on, off or between its two ways, and runs the loop that sends phrases
 * out and plays them back. follow() compares what is wanted with what is in force and sets the
 * effect, the feed and the timer. In the phrase way the timer calls _read(), which cuts microphone
 * sound into phrases and queues them, and _send() converts and feeds them one by one. The object
 * can be deleted during a wait, so the coroutines hold a QPointer to it and check that before
 * touching members again.
 */
#include "quorvel_messaging/call_addons/live_changer.h"

#include "quorvel_messaging/call_addons/voice_changer.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"
#include "stelvane_voice/voice_fx.h"

#include <QtEndian>

namespace quorvel {

using stelvane::voice::VoiceFx;

LiveChanger::LiveChanger(QPointer<VoiceChanger> changer, LiveChangerParts parts, QObject *parent)
    : QObject(parent), _changer(std::move(changer)), _parts(std::move(parts))
{
    if (!_parts.take)
        _parts.take = [](int most) { return VoiceFx::take(most); };
    if (!_parts.feed)
        _parts.feed = [](QByteArray pcm, int rate) { return VoiceFx::feed(std::move(pcm), rate); };
    if (!_parts.live)
        _parts.live = [](bool on) { return VoiceFx::live(on); };
    if (!_parts.effect)
        _parts.effect = [](QString name) { return VoiceFx::effect(std::move(name)); };
    // The default closures hold copies of the call getter and the changer pointer, not this. No
    // live call counts as muted.
    if (!_parts.muted)
        _parts.muted = [call = _parts.liveCall] {
            VoiceSession *live = call ? call() : nullptr;
            return !live || live->muted;
        };
    // Live voice is wanted only with a call on, the changer's live switch active and the platform
    // offering the chosen way.
    if (!_parts.wanted)
        _parts.wanted = [call = _parts.liveCall, changer = _changer] {
            if (!call || !call() || !changer || !changer->liveActive())
                return false;
            return VoiceFx::offers(changer->way() == CallVoiceWay::device ? QStringLiteral("effects")
                                                                           : QStringLiteral("live"));
        };
    // Every change of the voice changer's choices may change what is wanted.
    if (_changer)
        connect(_changer, &VoiceChanger::changed, this, [this] {
            // Nobody awaits this task: QCoro starts it at once and it runs on after its handle is
            // gone.
            auto t = follow();
            Q_UNUSED(t);
        });
}

LiveChanger::~LiveChanger() = default;

bool LiveChanger::feeding() const
{
    return _on && _elevenlabs;
}

QByteArray LiveChanger::wav(const QByteArray &pcm)
{
    QByteArray out;
    out.reserve(44 + pcm.size());
    const auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out += "RIFF";
    // The RIFF size leaves out its own first eight bytes, hence 44 - 8 = 36 more than the sound:
    // 3200 bytes of PCM give 3236 here and 3200 in the data chunk.
    u32(quint32(pcm.size() + 36));
    out += "WAVE";
    out += "fmt ";
    u32(16);
    // The format fields in order: PCM, one channel, 16000 samples a second, 16000 * 2 = 32000
    // bytes a second, 2 bytes a sample frame, 16 bits a sample. They must agree with each other.
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    out += "data";
    u32(quint32(pcm.size()));
    out += pcm;
    return out;
}

void LiveChanger::_timer(qint64 everyMs, std::function<void()> tick)
{
    if (_tick) {
        _tick->stop();
        // The old timer may be the one whose tick is running now, through _read() or follow(), so
        // it is deleted later and not on the spot.
        _tick->deleteLater();
        _tick = nullptr;
    }
    if (!tick)
        return;
    stelvane::Timer *timer = stelvane::Clock::instance().createTimer(this);
    connect(timer, &stelvane::Timer::timeout, this, std::move(tick));
    _tick = timer;
    timer->start(everyMs);
}

QCoro::Task<void> LiveChanger::follow()
{
    QPointer<LiveChanger> self(this);
    const bool wanted = _parts.wanted();
    const bool byVoices = _changer && _changer->way() == CallVoiceWay::elevenlabs;
    const QString effect = _changer ? _changer->effect().name : QStringLiteral("deeper");
    // Nothing to do when off stays off, or when on stays on in the same way. The effect's name
    // matters only for the on-device way, so choosing another one there switches over while the
    // phrase way ignores it.
    if (wanted == _on && (!wanted || (byVoices == _elevenlabs && (byVoices || std::optional<QString>(effect) == _effect))))
        co_return;
    // State and queue are replaced before the first wait, so another follow() or _read() that runs
    // during it already sees the new state.
    _on = wanted;
    _elevenlabs = byVoices;
    _effect = _on && !byVoices ? std::optional<QString>(effect) : std::nullopt;
    _cutter.reset();
    _queue.clear();
    _problem.reset();
    _behindMs = 0;
    const bool feed = _on && _elevenlabs;
    const QString name = _effect.value_or(QStringLiteral("none"));
    auto choosing = _parts.effect(name);
    co_await std::move(choosing);
    if (!self)
        co_return;
    auto feeding = _parts.live(feed);
    co_await std::move(feeding);
    if (!self)
        co_return;
    if (_on && feed) {
        _timer(100, [this] {
            auto t = _read();
            Q_UNUSED(t);
        });
    } else if (_on) {
        // wanted() can also depend on the call, whose end need not come as a signal from the
        // changer, so it is asked again each second.
        _timer(1000, [this] {
            if (!_parts.wanted()) {
                auto t = follow();
                Q_UNUSED(t);
            }
        });
    } else {
        _timer(0, {});
    }
    Q_EMIT changed();
}

QCoro::Task<void> LiveChanger::stop()
{
    QPointer<LiveChanger> self(this);
    if (_changer)
        _changer->setLive(false);
    // setLive can run connected code, so this object may be gone by now. If that code already ran
    // follow(), the one below finds nothing to do.
    if (!self)
        co_return;
    auto following = follow();
    co_await std::move(following);
}

QCoro::Task<void> LiveChanger::_read()
{
    QPointer<LiveChanger> self(this);
    if (!_on || !_elevenlabs)
        co_return;
    if (!_parts.wanted()) {
        auto following = follow();
        co_await std::move(following);
        co_return;
    }
    auto taking = _parts.take(32000);
    const QByteArray bytes = co_await std::move(taking);
    if (!self || bytes.isEmpty() || !_on)
        co_return;
    // The check follows the take, so sound from a muted time is taken and dropped. The reset also
    // discards a half-cut phrase from before.
    if (_parts.muted()) {
        // Nothing said while muted goes out.
        _cutter.reset();
        co_return;
    }
    for (const QByteArray &phrase : _cutter.add(bytes)) {
        _queue.append(phrase);
        // A fourth waiting phrase pushes out the oldest, so a slow conversion loses speech instead
        // of falling ever further behind.
        while (_queue.size() > mostQueued)
            _queue.removeFirst();
    }
    // Not awaited, so reading goes on while a phrase is being converted.
    auto sending = _send();
    Q_UNUSED(sending);
}

QCoro::Task<void> LiveChanger::_send()
{
    QPointer<LiveChanger> self(this);
    // One loop at a time keeps the phrases in order; a running one picks up what was queued
    // meanwhile.
    if (_sending || _queue.isEmpty())
        co_return;
    _sending = true;
    Q_EMIT changed();
    while (self && !_queue.isEmpty() && _on) {
        const QByteArray phrase = _queue.takeFirst();
        const qint64 started = stelvane::Clock::instance().monotonicMs();
        try {
            if (!_changer)
                throw VoiceChangerProblem(QStringLiteral("Choose a voice first, in Settings › Voice changer."));
            auto converting = _changer->convertPhrase(wav(phrase));
            const QByteArray pcm = co_await std::move(converting);
            if (!self)
                co_return;
            // Switched off during the conversion: the phrase is dropped, and the break still
            // reaches the reset of _sending below.
            if (!_on)
                break;
            auto feeding = _parts.feed(pcm, 24000);
            co_await std::move(feeding);
            if (!self)
                co_return;
            // Time spent plus the phrase's own length. 32000 bytes are 16000 samples, or 1000 ms;
            // with 700 ms of converting and feeding the voice is 1700 ms behind.
            _behindMs = stelvane::Clock::instance().monotonicMs() - started + phrase.size() / 2 * 1000 / 16000;
            _problem.reset();
        } catch (const std::exception &e) {
            if (!self)
                co_return;
            // A failed phrase is given up, its text kept as the problem, and the loop moves on to
            // the next one.
            _problem = stelvane::errorText(e);
        }
        Q_EMIT changed();
    }
    if (!self)
        co_return;
    _sending = false;
    Q_EMIT changed();
}

} // namespace quorvel
