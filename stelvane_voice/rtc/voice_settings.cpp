#include "stelvane_voice/rtc/voice_settings.h"

#include <algorithm>

namespace stelvane::voice {

QSize VoiceSettings::capture() const
{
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
    if (peers <= 1)
        return {height > 1080 ? cap() : std::min(fallback.bitrate, cap()), 1.0};
    return {std::min(fallback.bitrate, cap()), fallback.scale * (height > 1080 ? height / 1080.0 : 1.0)};
}

} // namespace stelvane::voice
