/*
 * Brings the pictures of a stream's first video track to whoever draws them. Setting a source
 * registers the renderer with that track's frame hub; took() then runs at the hub's signal, copies
 * the newest picture and emits the renderer's own signals. release() is the single way a source is
 * let go, on a change of source, on disposal and on destruction.
 */
#include "stelvane_voice/rtc/video_renderer.h"

#include "stelvane_voice/gst/frame_hub.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace stelvane::voice {

void VideoRenderer::setValue(VideoValue value)
{
    if (value == _value)
        return;
    _value = value;
    Q_EMIT valueChanged();
}

HubRenderer::~HubRenderer() { release(); }

QCoro::Task<void> HubRenderer::initialize()
{
    // Ready on a later turn, as a native renderer would be.
    QPointer<HubRenderer> self(this);
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    // The renderer may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    if (_disposed)
        throw std::runtime_error("The renderer was disposed of.");
    _initialized = true;
}

void HubRenderer::setSource(gst::StreamRef stream)
{
    if (stream == _stream || _disposed)
        return;
    // The old hub goes first, so its signal no longer reaches took(). _frame is kept, so the last
    // picture stays until the new source gives one.
    release();
    _stream = std::move(stream);
    gst::TrackRef video = _stream ? _stream->first(QStringLiteral("video")) : nullptr;
    if (!video)
        return;
    _hub = video->frameHub();
    _hub->want(this, _drawn);
    connect(_hub.get(), &gst::FrameHub::frameReady, this, &HubRenderer::took);
    // A picture already in the hub is taken at once, without waiting for the next signal.
    if (!_hub->frame().isNull())
        took();
}

void HubRenderer::took()
{
    if (!_hub)
        return;
    _frame = _hub->frame();
    // The stream's own shape, whatever size its pictures come at.
    const QSize source = _hub->sourceSize();
    setValue({source.width(), source.height(), 0});
    Q_EMIT frameReady();
}

void HubRenderer::setDrawnSize(QSize devicePixels)
{
    if (devicePixels == _drawn)
        return;
    _drawn = devicePixels;
    if (_hub)
        _hub->want(this, _drawn);
}

void HubRenderer::release()
{
    if (_hub) {
        disconnect(_hub.get(), nullptr, this, nullptr);
        _hub->unwant(this);
    }
    _hub.reset();
    _stream.reset();
}

QCoro::Task<void> HubRenderer::dispose()
{
    // Set before the wait, so a setSource() during it is refused.
    _disposed = true;
    release();
    _frame = {};
    // The hub lets go of its pictures on a later turn.
    QPointer<HubRenderer> self(this);
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    Q_UNUSED(self);
}

QImage HubRenderer::frame() const { return _frame; }

} // namespace stelvane::voice
