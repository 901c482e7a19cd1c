/*
 * Holds what engines share: the test for address sources, an empty default picture and the step
 * that publishes their state.
 */
#include "stelvane_voice/video/video_engine.h"

#include "stelvane_voice/video/media_player_engine.h"

namespace stelvane::voice::video {

bool VideoEngine::isAddress(const QString &source)
{
    return source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"))
        || source.startsWith(QLatin1String("blob:"));
}

QImage VideoEngine::render(QSize)
{
    return {};
}

void VideoEngine::publish(VideoNow now)
{
    if (_disposed || now == _now)
        return;
    // Stored before the signal, so that a slot calling now() reads the new record.
    _now = std::move(now);
    Q_EMIT changed();
}

VideoEngines VideoEngines::mediaPlayer()
{
    return VideoEngines{[] { return std::unique_ptr<VideoEngine>(std::make_unique<MediaPlayerEngine>()); }};
}

} // namespace stelvane::voice::video
