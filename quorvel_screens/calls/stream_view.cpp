/*
 * Draws one call stream in a widget, with a renderer that is made only while the claims allow it.
 * The first show looks up the claims and shapes and starts takeRenderer(), which waits for the
 * stream to be free, starts a renderer and gives it the source. After that each change of claims
 * leads to take() or drop(). A dropped renderer is disposed of in the background, and the claims
 * count it as held until that ends. Everything runs across suspensions, so the state is tested
 * again after each one.
 */
#include "quorvel_screens/calls/stream_view.h"

#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/stream_claims.h"

#include "stelvane_voice/rtc/video_renderer.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <QPainter>

#include <cmath>

namespace quorvel {

namespace {

// Disposes of the renderer, then lets it go; a failure passes on.
QCoro::Task<void> disposeOf(QPointer<stelvane::voice::VideoRenderer> renderer)
{
    if (!renderer)
        co_return;
    // The failure is kept aside so that the renderer is deleted first, whether or not its disposal
    // succeeded. The pointer is tested again below because the renderer may go during the wait.
    std::exception_ptr failed;
    try {
        auto disposing = renderer->dispose();
        co_await std::move(disposing);
    } catch (...) {
        failed = std::current_exception();
    }
    if (renderer)
        renderer->deleteLater();
    if (failed)
        std::rethrow_exception(failed);
}

} // namespace

StreamView::StreamView(stelvane::voice::gst::StreamRef stream, Look look, QWidget *parent)
    : QWidget(parent), _stream(std::move(stream)), _look(look), _id(_stream ? _stream->id : QString())
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

StreamView::~StreamView()
{
    // Set first, so that drop() asks for no repaint of a dying widget. The disposal is handed over
    // before the claim is given up, so the next claimer finds the renderer still counted.
    _gone = true;
    if (_claims)
        disconnect(_claims, nullptr, this, nullptr);
    drop();
    if (_look.claim && _claims)
        _claims->give(_id, this);
}

QSize StreamView::sizeHint() const { return QSize(0, 0); }

void StreamView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_mounted)
        firstShown();
}

// The claim is taken at the first show and not at construction, so a view that was never shown
// keeps no other from drawing.
void StreamView::firstShown()
{
    _mounted = true;
    if (const CallObjects *objects = CallScope::peek(this)) {
        _claims = objects->claims;
        _shapes = objects->shapes;
    }
    if (_claims) {
        if (_look.claim)
            _claims->take(_id, this);
        connect(_claims, &StreamClaims::changed, this, &StreamView::claimsChanged);
    }
    take();
}

// The latest claimer alone draws. With no claimer, only views that don't claim may draw, and
// without claims at all every view may.
bool StreamView::mine() const
{
    if (!_claims)
        return true;
    if (QObject *taker = _claims->takerOf(_id))
        return taker == this;
    return !_look.claim;
}

void StreamView::take()
{
    if (_renderer || _taking || !_stream)
        return;
    auto t = takeRenderer();
    Q_UNUSED(t);
}

QCoro::Task<void> StreamView::takeRenderer()
{
    _taking = true;
    QPointer<StreamView> self(this);
    if (_claims) {
        auto waiting = _claims->free(_id, _look.claim);
        co_await std::move(waiting);
        if (!self)
            co_return;
    }
    // The wait may have been long: the claim can have passed to another view, or a renderer can
    // have been set, before this resumes.
    if (_gone || !mine() || _renderer) {
        _taking = false;
        co_return;
    }
    const CallObjects *objects = CallScope::peek(this);
    stelvane::voice::VideoRenderer *made = objects && objects->makeRenderer ? objects->makeRenderer(nullptr) : nullptr;
    if (!made)
        made = new stelvane::voice::HubRenderer;
    QPointer<stelvane::voice::VideoRenderer> renderer(made);
    // Counted before it starts, so that a claiming view waits for this renderer even while it is
    // still initializing.
    if (_claims)
        _claims->hold(_id);
    _renderer = renderer;
    made->setDrawnSize(drawnAt(_paintedRatio > 0 ? _paintedRatio : devicePixelRatioF()));
    connect(made, &stelvane::voice::VideoRenderer::valueChanged, this, &StreamView::shape);
    connect(made, &stelvane::voice::VideoRenderer::frameReady, this, qOverload<>(&QWidget::update));
    try {
        auto starting = made->initialize();
        co_await std::move(starting);
    } catch (const std::exception &e) {
        stelvane::devLog(u"call", QStringLiteral("video renderer not started: ") + stelvane::errorText(e));
        if (self) {
            if (_renderer == renderer && renderer)
                drop();
            _taking = false;
        }
        co_return;
    }
    if (!self)
        co_return;
    // Dropped or replaced while it was starting; drop() has then already seen to its disposal.
    if (!renderer || _renderer != renderer) {
        _taking = false;
        co_return;
    }
    if (!_gone && mine()) {
        renderer->setSource(_stream);
        _shown = true;
        update();
    } else {
        drop();
    }
    _taking = false;
}

// The members are cleared and the signals cut before the disposal begins, so no paint or shape
// report reaches a renderer that is going.
void StreamView::drop()
{
    if (!_renderer)
        return;
    QPointer<stelvane::voice::VideoRenderer> renderer = _renderer;
    _renderer = nullptr;
    _shown = false;
    disconnect(renderer, nullptr, this, nullptr);
    auto disposal = disposeOf(renderer);
    if (_claims) {
        _claims->let(_id, std::move(disposal));
    } else {
        Q_UNUSED(disposal);
    }
    if (!_gone)
        update();
}

void StreamView::claimsChanged()
{
    if (_gone || !_mounted)
        return;
    if (mine())
        take();
    else
        drop();
}

void StreamView::shape()
{
    if (!_renderer || !_shapes || !_stream)
        return;
    const stelvane::voice::VideoValue v = _renderer->value();
    if (v.width <= 0 || v.height <= 0)
        return;
    // A quarter turn swaps the sides: 640 by 480 turned by 90 gives 480 / 640 = 0.75.
    const bool turned = v.rotation == 90 || v.rotation == 270;
    _shapes->say(_stream->id, turned ? double(v.height) / v.width : double(v.width) / v.height);
}

void StreamView::setStream(stelvane::voice::gst::StreamRef stream)
{
    if (stream == _stream)
        return;
    const QString id = stream ? stream->id : QString();
    if (id == _id && stream && _stream) {
        _stream = std::move(stream);
        if (_shown && _renderer)
            _renderer->setSource(_stream);
        return;
    }
    // The claim and the renderer are let go while _id is still the old one, since both are counted
    // under it.
    if (_look.claim && _claims)
        _claims->give(_id, this);
    drop();
    _stream = std::move(stream);
    _id = id;
    if (!_mounted)
        return;
    if (_look.claim && _claims)
        _claims->take(_id, this);
    take();
}

QSize StreamView::drawnAt(qreal dpr) const
{
    // Rounded up so the picture covers a partial last pixel: 101 wide at a ratio of 1.25 is
    // 126.25, so 127.
    return QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
}

void StreamView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_renderer)
        _renderer->setDrawnSize(drawnAt(_paintedRatio > 0 ? _paintedRatio : devicePixelRatioF()));
}

void StreamView::paintEvent(QPaintEvent *)
{
    if (!_shown || !_renderer)
        return;
    QPainter p(this);
    // The pictures come at the size they are drawn at, so drawing one is
    // close to a copy; painted at another ratio, the next ones follow it.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : devicePixelRatioF();
    if (ratio != _paintedRatio) {
        _paintedRatio = ratio;
        _renderer->setDrawnSize(drawnAt(ratio));
    }
    const QImage frame = _renderer->frame();
    if (frame.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF box = size();
    // A 640 by 480 frame in a 200 by 200 box becomes 200 by 150 when contained, 25 from the top;
    // when covering it is about 267 by 200, with some 33 cut off on each side.
    QSizeF drawn = QSizeF(frame.size()).scaled(box, _look.contain ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    QRectF target(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn);
    p.setClipRect(rect());
    if (_look.mirror) {
        p.translate(box.width(), 0);
        p.scale(-1, 1);
    }
    // A picture already at the drawn size is laid down pixel for pixel from
    // a whole device pixel; any other is scaled, by the nearest pixel: video
    // is redrawn many times a second.
    if (std::abs(drawn.width() * ratio - frame.width()) < 1 && std::abs(drawn.height() * ratio - frame.height()) < 1) {
        QImage exact = frame;
        exact.setDevicePixelRatio(ratio);
        p.drawImage(QPointF(std::round(target.left() * ratio) / ratio, std::round(target.top() * ratio) / ratio), exact);
        return;
    }
    p.drawImage(target, frame);
}

} // namespace quorvel
