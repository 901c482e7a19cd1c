#pragma once

#include "stelvane_voice/gst/media_track.h"
#include "stelvane_voice/rtc/screen_sources.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace stelvane::voice {

namespace gst {
class VoiceFxNative;
}

// One media device as the browser lists it.
struct DeviceInfo {
    QString deviceId;
    QString kind;  // "audioinput", "audiooutput", "videoinput"
    QString label;
    bool operator==(const DeviceInfo &) const = default;
};
using DeviceList = std::vector<DeviceInfo>;

// A stored device choice found among the present devices: id "" is the
// system's default; missing says a stored choice matched nothing.
struct DeviceChoice {
    QString id;
    bool missing = false;
    bool operator==(const DeviceChoice &) const = default;

    static DeviceChoice resolve(const QString &id, const QString &name, const DeviceList &devices);
};

// Access to the machine's capture devices, handed to each call's media;
// tests hand their own sources.
class SoundDevices {
public:
    virtual ~SoundDevices() = default;

    // The one-time warm-up; every call waits for the same one.
    virtual QCoro::Task<void> ready();
    virtual QCoro::Task<DeviceList> list();
    // Constraints as a browser takes them: {"audio": bool or {"deviceId",
    // "echoCancellation", "noiseSuppression", "autoGainControl"}, "video":
    // false or {"width", "height", "frameRate", "facingMode" or "optional":
    // [{"sourceId"}]}}. Throws MediaError when nothing opens. With echo
    // cancelling the microphone goes through webrtcdsp, whose far end is a
    // probe on playbackMonitor().
    virtual QCoro::Task<gst::StreamRef> open(QVariantMap constraints);
    // A shared screen or window (displaySource), with the screen's sound
    // (screenSoundSource) as a second track when asked.
    virtual QCoro::Task<gst::StreamRef> openDisplay(QString sourceId, bool withSound);

    // Whether constraints ask for sound at all.
    static bool wantsAudio(const QVariantMap &constraints);

    // The capture descriptions; tests put test sources here.
    // The microphone: the monitored device's source, else autoaudiosrc.
    virtual QString microphoneSource(const QString &deviceId);
    // ximagesrc on X11 (the source id a window id, anything else the whole
    // screen), pipewiresrc on Wayland (the id a node the portal's picker
    // gave).
    virtual QString displaySource(const QString &sourceId);
    // What the machine plays: the default output's monitor through
    // PulseAudio (PipeWire's pulse server answers the same name). Both the
    // screen's sound and the echo canceller's far end come from it.
    virtual QString playbackMonitor();
    virtual QString screenSoundSource() { return playbackMonitor(); }

    // What can be shared, made on first use: the X11 windows, or on
    // Wayland the one entry that hands over to the portal's own picker.
    virtual std::shared_ptr<ScreenCapture> screens();

    // The native voice side that works on each microphone a call opens
    // (on-device effects, the live path); none by default.
    std::shared_ptr<gst::VoiceFxNative> voiceFx;

protected:
    bool _warm = false;
    std::shared_ptr<ScreenCapture> _screens;
};

// GStreamer's device monitor, with ids that stay the same across runs: the
// device's node or path where it has one, else its class and name.
DeviceList monitoredDevices();
QString stableDeviceId(const QString &kind, const QVariantMap &properties, const QString &label);

} // namespace stelvane::voice
