#pragma once

#include "stelvane_voice/gst/media_track.h"
#include "stelvane_voice/platform_channel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace stelvane::voice::gst {

// How one on-device voice effect treats the microphone: a pitch factor,
// a low-pass and a high-pass corner, an echo, a gain and a waver (the
// loudness dipping by depth at a few times a second). The neutral values
// leave the sound as it is.
struct VoiceEffectSound {
    double pitch = 1.0;
    double lowPassHz = 20000; // the highest sound kept
    double highPassHz = 20;   // the lowest sound kept
    int echoMs = 1;
    double echoIntensity = 0;
    double echoFeedback = 0;
    double gain = 1.0;
    double waverHz = 0;
    double waverDepth = 0;

    // The effect of that name, the neutral one for "none", none for any
    // other name.
    static std::optional<VoiceEffectSound> named(const QString &name);
};

struct VoiceFxCore;

// The desktop's native side of "quorvel/voicefx": on-device effects and the
// live path on the call's microphone. It stands between the microphone
// capture and its senders (LocalTrack::setStage):
// - "effect" runs the microphone through pitch, two Chebyshev filters, an
//   echo and a gain whose properties are set live; with "none" the senders
//   get the capture untouched (once effects were used they run on beside
//   it, so that switching never leaves a gap);
// - "live" on sends only what is fed: the microphone goes to a 16 kHz mono
//   tap kept for "take" (at most kTakeKeptBytes), and every captured buffer
//   is replaced by as much fed sound ("feed", resampled to 48 kHz stereo),
//   silence where none waits.
// The state holds across microphones: the call media attaches each one it
// opens. Other methods of the channel are not offered here.
class VoiceFxNative : public PlatformChannel {
public:
    VoiceFxNative();
    ~VoiceFxNative() override;
    // Made and installed on the channel; the caller keeps it.
    static std::shared_ptr<VoiceFxNative> install();

    static constexpr qsizetype kTakeKeptBytes = 320000;   // 10 s at 16 kHz mono
    static constexpr qsizetype kFedKeptBytes = 11520000;  // 60 s at 48 kHz stereo

    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override;

    void attach(const std::shared_ptr<LocalTrack> &microphone);
    void detach(const std::shared_ptr<LocalTrack> &microphone);

    // The capability words: "effects" when the effect elements are present,
    // and "live".
    QStringList modes() const;
    bool setEffect(const QString &name);
    bool setLive(bool on);
    QByteArray take(qsizetype most);
    qsizetype feed(const QByteArray &pcm, int rate);

private:
    void restage();
    bool effectsPresent() const;

    std::shared_ptr<VoiceFxCore> _core;
    std::weak_ptr<LocalTrack> _microphone;
    mutable std::optional<bool> _effects;
};

} // namespace stelvane::voice::gst
