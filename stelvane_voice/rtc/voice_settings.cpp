/*
 * Turns stored text into a call's media settings and derives from them the capture size, the
 * bitrate cap, the limits for a number of peers and the noise mode in use. Text that does not
 * parse falls back to a default, so read() gives usable numbers whatever was stored. noiseModes()
 * is the one table of mode names, and read() keeps a stored mode only when it is in there.
 */
#include "stelvane_voice/rtc/voice_settings.h"

#include <algorithm>
#include <cmath>

namespace stelvane::voice {

VoiceSettings VoiceSettings::read(const std::function<QString(const QString &, const QString &)> &lookup)
{
    VoiceSettings s;
    if (!lookup)
        return s;
    const auto text = [&](const char *key, const QString &fallback = {}) { return lookup(QString::fromLatin1(key), fallback); };
    // Only the exact text "on" is true; a stored "true" or "1" reads as false, even where the
    // fallback is true.
    const auto flag = [&](const char *key, bool fallback) {
        return text(key, fallback ? QStringLiteral("on") : QStringLiteral("off")) == u"on";
    };
    const auto percent = [&](const char *key) {
        bool ok = false;
        // Whole percent; "64.8" reads as 64.
        const double v = text(key).toDouble(&ok);
        // "250" is clamped to 200 and "-5" to 0, while text that is no finite number gives 100.
        // The finite check comes before the cast, as NaN has no int value.
        return ok && std::isfinite(v) ? int(std::clamp(v, 0.0, 200.0)) : 100;
    };
    s.input = text("voice_input");
    s.output = text("voice_output");
    s.inputName = text("voice_input_name");
    s.outputName = text("voice_output_name");
    s.camera = text("voice_camera");
    s.cameraName = text("voice_camera_name");
    bool ok = false;
    const int kbps = text("voice_kbps", QStringLiteral("510")).toInt(&ok);
    s.kbps = ok && kbps > 0 ? kbps : 510;
    s.stereo = flag("voice_stereo", true);
    s.echo = flag("voice_echo", true);
    const QString noise = text("voice_noise_mode");
    const bool known = std::any_of(noiseModes().begin(), noiseModes().end(), [&](const NoiseMode &m) { return m.name == noise; });
    // An unknown or empty mode name leaves the choice to voice_noise: "on" gives webrtc, anything
    // else deepfilter.
    s.noiseMode = known ? noise : flag("voice_noise", false) ? QStringLiteral("webrtc") : QStringLiteral("deepfilter");
    s.gain = flag("voice_gain", false);
    s.music = flag("voice_music", false);
    s.inVolume = percent("voice_in_volume");
    s.outVolume = percent("voice_out_volume");
    const int video = text("voice_video", QStringLiteral("1080")).toInt(&ok);
    s.video = ok && video > 0 ? video : 1080;
    return s;
}

QSize VoiceSettings::capture() const
{
    // A height between two steps takes the larger one: 600 captures at 1280 × 720, and anything
    // above 1080 at 3840 × 2160.
    if (video <= 480)
        return {854, 480};
    if (video <= 720)
        return {1280, 720};
    if (video <= 1080)
        return {1920, 1080};
    return {3840, 2160};
}

qint64 VoiceSettings::cap() const
{
    // The steps are those of capture(), so the two have to change together.
    if (video <= 480)
        return 1'500'000;
    if (video <= 720)
        return 4'000'000;
    if (video <= 1080)
        return 12'000'000;
    return 25'000'000;
}

SendLimits VoiceSettings::sendTo(int peers, const VideoLimits &fallback) const
{
    const int height = capture().height();
    // With one peer or none, a 2160 capture gets the full cap even above the fallback's bitrate.
    // With more peers the fallback's bitrate holds up to the cap, and its scale is multiplied by
    // 2160 / 1080.0, so 1.5 becomes 3.
    if (peers <= 1)
        return {height > 1080 ? cap() : std::min(fallback.bitrate, cap()), 1.0};
    return {std::min(fallback.bitrate, cap()), fallback.scale * (height > 1080 ? height / 1080.0 : 1.0)};
}

} // namespace stelvane::voice

namespace stelvane::voice {

const std::vector<NoiseMode> &noiseModes()
{
    static const std::vector<NoiseMode> modes = {
        {QStringLiteral("off"), QStringLiteral("Off"), QStringLiteral("The microphone as it picks up")},
        {QStringLiteral("webrtc"), QStringLiteral("Standard"), QStringLiteral("Light suppression in the call itself")},
        {QStringLiteral("rnnoise"), QStringLiteral("Strong"), QStringLiteral("Takes out steady hum and fans")},
        {QStringLiteral("deepfilter"), QStringLiteral("Deep"), QStringLiteral("Takes out most background noise")},
    };
    return modes;
}

const NoiseMode &noiseModeNamed(const QString &name)
{
    for (const NoiseMode &m : noiseModes())
        if (m.name == name)
            return m;
    // The order of the table matters here: its last entry answers for unknown names.
    return noiseModes().back();
}

QString noiseOn(const VoiceSettings &s, const std::function<bool(const QString &mode)> &offered)
{
    // Music is checked first and wins over any stored mode. An empty offered function counts as no
    // native mode offered.
    if (s.music)
        return QStringLiteral("off");
    // The native modes fall back to the call's own suppression where the
    // native side does not offer them.
    if ((s.noiseMode == u"rnnoise" || s.noiseMode == u"deepfilter") && !(offered && offered(s.noiseMode)))
        return QStringLiteral("webrtc");
    return s.noiseMode;
}

QString videoLabel(int height) { return height >= 2160 ? QStringLiteral("4K") : QString::number(height) + u'p'; }

} // namespace stelvane::voice
