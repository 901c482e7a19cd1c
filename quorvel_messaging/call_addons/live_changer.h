#pragma once

// The live voice in calls: an on-device effect on the microphone, or the
// microphone's phrases changed by ElevenLabs and fed back into the call.
// What is wanted comes from the voice changer and the call; this keeps the
// native side in line with it. One per client, handed down from start-up.

#include "stelvane_voice/phrase_cutter.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace stelvane {
class Timer;
}

namespace quorvel {

class VoiceChanger;
class VoiceSession;

// The replaceable operations; empty ones take the real ones.
struct LiveChangerParts {
    std::function<QCoro::Task<QByteArray>(int most)> take;
    std::function<QCoro::Task<int>(QByteArray pcm, int rate)> feed;
    std::function<QCoro::Task<bool>(bool on)> live;
    std::function<QCoro::Task<bool>(QString name)> effect;
    // The live call, for the default wish and mute.
    std::function<VoiceSession *()> liveCall;
    std::function<bool()> wanted;
    std::function<bool()> muted;
};

class LiveChanger : public QObject {
    Q_OBJECT
public:
    LiveChanger(QPointer<VoiceChanger> changer, LiveChangerParts parts, QObject *parent = nullptr);
    ~LiveChanger() override;

    QCoro::Task<void> follow();
    QCoro::Task<void> stop();

    bool on() const { return _on; }
    bool sending() const { return _sending; }
    bool feeding() const;
    std::optional<QString> effectInForce() const { return _effect; }
    const std::optional<QString> &problem() const { return _problem; }
    qint64 behindMs() const { return _behindMs; }
    int queued() const { return int(_queue.size()); }

    // The 44-byte header of 16 kHz mono 16-bit PCM, then the bytes.
    static QByteArray wav(const QByteArray &pcm);

    static constexpr int mostQueued = 3;

    QCoro::Task<void> _read();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> _send();
    void _timer(qint64 everyMs, std::function<void()> tick);

    QPointer<VoiceChanger> _changer;
    LiveChangerParts _parts;
    bool _on = false;
    bool _sending = false;
    bool _elevenlabs = false;
    std::optional<QString> _effect;
    std::optional<QString> _problem;
    qint64 _behindMs = 0;
    stelvane::voice::PhraseCutter _cutter;
    QList<QByteArray> _queue;
    QPointer<stelvane::Timer> _tick;
    bool _following = false;
};

} // namespace quorvel
