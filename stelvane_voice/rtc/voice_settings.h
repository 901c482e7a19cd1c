#pragma once

#include "stelvane_voice/media/highest_opus.h"

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace stelvane::voice {

// The call's media settings, read from the "voice_" settings by the caller.
struct VoiceSettings {
    int kbps = 510;          // voice_kbps
    bool stereo = true;      // voice_stereo
    bool music = false;      // voice_music: 510 kbps stereo whatever the two above say
    int outVolume = 100;     // voice_out_volume, percent 0..200
    int video = 1080;        // voice_video, the capture height
    QString camera;          // voice_camera
    QString cameraName;      // voice_camera_name
    QString input, inputName, output, outputName;
    bool echo = true;        // voice_echo: echo cancelling on the microphone
    QString noiseMode = QStringLiteral("deepfilter"); // voice_noise_mode
    bool gain = false;       // voice_gain: automatic microphone gain
    int inVolume = 100;      // voice_in_volume, percent 0..200

    // The settings from the "voice_" keys; lookup(key, fallback) gives the
    // stored text or the fallback.
    static VoiceSettings read(const std::function<QString(const QString &key, const QString &fallback)> &lookup);

    int audioKbps() const { return music ? 510 : kbps; }
    bool audioStereo() const { return music ? true : stereo; }

    // Capture size and bitrate cap for the video height setting.
    QSize capture() const;
    qint64 cap() const;
    // The limits used with n peers, from the default for n.
    SendLimits sendTo(int peers, const VideoLimits &fallback) const;
};

// A noise suppression mode: its stored name, a short label and a line.
struct NoiseMode {
    QString name; // "off", "webrtc", "rnnoise", "deepfilter"
    QString label;
    QString description;
};
const std::vector<NoiseMode> &noiseModes();
// The mode of that name; the last one for an unknown name.
const NoiseMode &noiseModeNamed(const QString &name);
// The mode a call really uses, given which native modes are offered.
QString noiseOn(const VoiceSettings &s, const std::function<bool(const QString &mode)> &offered);
// "4K" for 2160, else the height and "p".
QString videoLabel(int height);

} // namespace stelvane::voice
