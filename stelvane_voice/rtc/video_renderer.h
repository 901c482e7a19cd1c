#pragma once

#include "stelvane_voice/gst/media_track.h"

#include <QCoro/QCoroTask>

#include <QImage>
#include <QObject>

#include <memory>

namespace stelvane::voice {

namespace gst {
class FrameHub;
}

// The shape of what a renderer draws: 0 × 0 until its first picture.
struct VideoValue {
    int width = 0;
    int height = 0;
    int rotation = 0; // degrees: 0, 90, 180, 270
    bool operator==(const VideoValue &) const = default;
};

// Draws one stream's video: started and disposed of asynchronously, its
// source settable, its shape a change-notifying value.
class VideoRenderer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<void> initialize() = 0;
    virtual void setSource(gst::StreamRef stream) = 0;
    virtual QCoro::Task<void> dispose() = 0;
    // The newest picture; null before the first.
    virtual QImage frame() const = 0;
    // The size it is drawn at, in device pixels; a renderer may hand smaller
    // pictures that still cover it. Empty: pictures as they come.
    virtual void setDrawnSize(QSize devicePixels) { Q_UNUSED(devicePixels); }

    VideoValue value() const { return _value; }

Q_SIGNALS:
    void valueChanged();
    void frameReady();

protected:
    void setValue(VideoValue value);

private:
    VideoValue _value;
};

// The renderer on a stream's own pictures: it holds the frame hub of the
// stream's video track while it has a source.
class HubRenderer : public VideoRenderer {
    Q_OBJECT
public:
    using VideoRenderer::VideoRenderer;
    ~HubRenderer() override;

    QCoro::Task<void> initialize() override;
    void setSource(gst::StreamRef stream) override;
    QCoro::Task<void> dispose() override;
    QImage frame() const override;
    void setDrawnSize(QSize devicePixels) override;

    bool initialized() const { return _initialized; }
    bool disposed() const { return _disposed; }

private:
    void took();
    void release();

    gst::StreamRef _stream;
    std::shared_ptr<gst::FrameHub> _hub;
    QImage _frame;
    QSize _drawn;
    bool _initialized = false;
    bool _disposed = false;
};

} // namespace stelvane::voice
