#pragma once

// One playing source behind a small replaceable interface. An engine opens
// one source in its life: listen, open, steer, release, dispose. Everything
// it does is published as one VideoNow record; changed() fires only when the
// record really changes, and never after dispose().

#include "stelvane_base/display_awake.h"
#include "stelvane_voice/video/video_now.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace stelvane::voice::video {

class VideoEngine : public QObject {
    Q_OBJECT
public:
    explicit VideoEngine(QObject *parent = nullptr) : QObject(parent) {}

    const VideoNow &now() const { return _now; }
    bool disposed() const { return _disposed; }

    // Completes when the source started or failed; never throws. Callers
    // read now().ready and now().error afterwards.
    virtual QCoro::Task<void> open(QString source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(Micros position) = 0;
    // 0..1; the player counts 0..100. Not clamped here.
    virtual void setVolume(double volume) = 0;
    virtual void chooseAudio(const QString &id) = 0;
    // None turns subtitles off.
    virtual void chooseSubtitle(const std::optional<QString> &id) = 0;
    virtual QCoro::Task<void> release() = 0;
    // The latest picture drawn into an image of that size (device pixels),
    // fitted and centred on black; a null image without a picture.
    virtual QImage render(QSize size);
    // Device pixels to a logical pixel of the view that asks for pictures;
    // what the view draws over them (subtitles) is sized in logical pixels.
    void setPictureRatio(qreal ratio) { _pictureRatio = ratio > 0 ? ratio : 1; }
    qreal pictureRatio() const { return _pictureRatio; }
    // Whether some view shows the pictures now (a hidden page, sound alone:
    // no); without one, nobody does. Views set it when they are made.
    void setShown(std::function<bool()> shown) { _shown = std::move(shown); }
    bool shown() const { return _shown && _shown(); }
    // Marks the engine disposed: it publishes nothing more.
    void dispose() { _disposed = true; }

    // True for "http://", "https://" and "blob:" sources.
    static bool isAddress(const QString &source);

Q_SIGNALS:
    void changed();
    // A new picture is ready for render().
    void frameReady();

protected:
    // The one way state is published.
    void publish(VideoNow now);

private:
    VideoNow _now;
    bool _disposed = false;
    std::function<bool()> _shown;
    qreal _pictureRatio = 1;
};

// How a client makes engines; one per client, handed down through the view
// kit's scope. Tests put in a fake.
struct VideoEngines {
    std::function<std::unique_ptr<VideoEngine>()> make;
    // What keeps the display on while a video plays; none: nothing does.
    std::shared_ptr<stelvane::platform::DisplayAwake> awake = {};

    // Engines over the media player.
    static VideoEngines mediaPlayer();
};

} // namespace stelvane::voice::video
