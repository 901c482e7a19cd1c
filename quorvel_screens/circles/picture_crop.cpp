/*
 * Lets the user choose a part of a picture with a fixed shape. showPictureCrop decodes the bytes,
 * pushes a page on the root navigator and waits for that route's result. The page holds a canvas,
 * which turns pointer, wheel and key input into moves of a frame kept in picture pixels. Nothing
 * is cut here: the answer is four shares of the picture's sides, carried through the route as a
 * QRectF, so it fits the full-size original as well as the reduced copy on show.
 */
#include "quorvel_screens/circles/picture_crop.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quorvel::picture_crop {

namespace {
// The largest side a picture is shown at while cropping.
constexpr int kShownSide = 1600;
constexpr double kStepShare = 0.02; // of the picture's shorter side, per arrow key
} // namespace

// The shape is width over height. Zero, a negative number or NaN fails the test and falls back to
// a square, so rect() never divides by a bad shape.
CropFrame::CropFrame(QSizeF picture, double shape)
    : _picture(picture), _shape(shape > 0 ? shape : 1), _centre(picture.width() / 2, picture.height() / 2) {}

// At zoom 1 the tighter side limits the frame. A 1600 by 900 picture gives 900 by 900 for shape 1,
// and 1600 by 800 for shape 2, where min(1600, 1800) picks the width. Zoom 2 halves both sides.
QRectF CropFrame::rect() const {
    const double w0 = std::min(_picture.width(), _picture.height() * _shape);
    const double w = w0 / _zoom, h = w / _shape;
    return QRectF(_centre.x() - w / 2, _centre.y() - h / 2, w, h);
}

PictureCrop CropFrame::crop() const {
    const QRectF r = rect();
    // An empty picture would make the shares below divide by zero. Otherwise, a centred 900 square
    // on 1600 by 900 gives left 350/1600 = 0.21875, right 0.78125, top 0 and bottom 1.
    if (_picture.isEmpty())
        return {};
    return PictureCrop{r.left() / _picture.width(), r.top() / _picture.height(), r.right() / _picture.width(),
                       r.bottom() / _picture.height()};
}

// The offset is in picture pixels, so a caller with widget pixels must scale them first, as the
// canvas does while dragging.
void CropFrame::moveBy(QPointF pixels) {
    _centre += pixels;
    keepInside();
}

void CropFrame::zoomBy(double factor) {
    // Written as a negation so that NaN is refused along with zero and negative factors.
    if (!(factor > 0))
        return;
    // Zooming out makes the frame grow around its centre and may push it over an edge, which is
    // why the centre is put right afterwards.
    _zoom = std::clamp(_zoom * factor, 1.0, kMostZoom);
    keepInside();
}

// The centre stays at least half a frame from each edge. For a 900 square on 1600 by 900 both
// vertical limits are 450, so it slides only sideways until it is zoomed.
void CropFrame::keepInside() {
    const QRectF r = rect();
    _centre.setX(std::clamp(_centre.x(), r.width() / 2, _picture.width() - r.width() / 2));
    _centre.setY(std::clamp(_centre.y(), r.height() / 2, _picture.height() - r.height() / 2));
}

// The frame takes its size from the member _picture, which is declared first and already holds the
// image. The parameter has been moved from by then.
CropCanvas::CropCanvas(QImage picture, double shape, std::function<void()> onUse, QWidget *parent)
    : QWidget(parent), _picture(std::move(picture)), _shape(shape), _frame(_picture.size(), shape),
      _onUse(std::move(onUse)) {
    setObjectName(QStringLiteral("picture-crop-canvas"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Picture to crop: arrow keys move the frame, plus and minus size it"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumHeight(160);
}

QSize CropCanvas::sizeHint() const {
    return {360, heightForWidth(360)};
}

// The 24 is the two margins of 12 that shown() takes off. At width 360, a 1600 by 900 picture
// needs 336 * 900 / 1600 + 24 = 213, while a 400 by 1600 one would need 1368 and is held to 640.
int CropCanvas::heightForWidth(int width) const {
    if (_picture.isNull() || _picture.width() < 1)
        return 160;
    // The picture fitted to the width, with its margin; tall ones are held
    // to a screenful.
    const int fitted = int(std::ceil((width - 24) * double(_picture.height()) / _picture.width())) + 24;
    return std::clamp(fitted, 160, 640);
}

// Painting and dragging both map through this rectangle, so a change to the margin or the fit
// reaches both at once.
QRectF CropCanvas::shown() const {
    if (_picture.isNull())
        return {};
    const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
    const QSizeF s = QSizeF(_picture.size()).scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center().x() - s.width() / 2, area.center().y() - s.height() / 2, s.width(), s.height());
}

void CropCanvas::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF at = shown();
    if (at.isEmpty())
        return;
    p.drawImage(at, _picture);
    // One scale serves both axes because the fit keeps the picture's proportions.
    const double scale = at.width() / _picture.width();
    const QRectF f = _frame.rect();
    const QRectF box(at.left() + f.left() * scale, at.top() + f.top() * scale, f.width() * scale, f.height() * scale);
    QPainterPath hole;
    // A square frame is drawn as a circle, but only on screen: the crop answered is still the
    // whole square around it.
    if (std::abs(_shape - 1) < 1e-9)
        hole.addEllipse(box);
    else
        hole.addRoundedRect(box, 8, 8);
    QPainterPath outside;
    outside.addRect(at);
    p.fillPath(outside.subtracted(hole), QColor(0, 0, 0, 0x99));
    p.setPen(QPen(QColor(255, 255, 255, 0xE6), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hole);
    if (hasFocus()) {
        // The frame itself is what the keys move: ringed while focused.
        brisomar::paintFocusRing(p, box, std::abs(_shape - 1) < 1e-9 ? std::optional<double>(box.width() / 2) : 8.0,
                                 3, 2, brisomar::focusRingColorAt(this));
    }
}

void CropCanvas::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    _grab = e->position();
    e->accept();
}

void CropCanvas::mouseMoveEvent(QMouseEvent *e) {
    if (!_grab)
        return QWidget::mouseMoveEvent(e);
    const QRectF at = shown();
    if (at.isEmpty())
        return;
    // With 1600 pixels shown across 336, one widget pixel moves the frame about 4.8 picture
    // pixels. The grab point is renewed on each move, so travel past an edge is dropped and not
    // stored up.
    const double toPicture = _picture.width() / at.width();
    _frame.moveBy((e->position() - *_grab) * toPicture);
    _grab = e->position();
    update();
}

void CropCanvas::mouseReleaseEvent(QMouseEvent *e) {
    _grab.reset();
    QWidget::mouseReleaseEvent(e);
}

void CropCanvas::wheelEvent(QWheelEvent *e) {
    // Qt reports 120 for one notch of a common wheel. Finer devices send fractions, and the power
    // keeps ten small steps equal to one whole notch.
    const double steps = e->angleDelta().y() / 120.0;
    if (steps != 0) {
        _frame.zoomBy(std::pow(1.1, steps));
        update();
    }
    e->accept();
}

void CropCanvas::keyPressEvent(QKeyEvent *e) {
    // On a 1000 by 600 picture a press moves the frame 12 pixels, or 60 with Shift.
    const double step = std::min(_picture.width(), _picture.height()) *
                        (e->modifiers() & Qt::ShiftModifier ? 5 * kStepShare : kStepShare);
    switch (e->key()) {
    case Qt::Key_Left: _frame.moveBy({-step, 0}); break;
    case Qt::Key_Right: _frame.moveBy({step, 0}); break;
    case Qt::Key_Up: _frame.moveBy({0, -step}); break;
    case Qt::Key_Down: _frame.moveBy({0, step}); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: _frame.zoomBy(1.1); break;
    case Qt::Key_Minus: _frame.zoomBy(1 / 1.1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (_onUse)
            _onUse();
        // Leaves without touching the canvas again, since the callback closes the page it sits in.
        return;
    // Escape takes this way: the base class ignores it, and it travels up to the page, which
    // cancels.
    default: return QWidget::keyPressEvent(e);
    }
    update();
    e->accept();
}

PictureCropPage::PictureCropPage(QImage picture, double shape, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("picture-crop"));
    setProperty("usagePage", QString::fromLatin1(usage));
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(16, 8, 16, 24);
    list->setSpacing(16);
    _canvas = new CropCanvas(std::move(picture), shape, [this] { use(); });
    list->addWidget(_canvas);
    kit::SettingRowFields f;
    f.icon = stelvane::icons::lucide::check;
    f.title = QStringLiteral("Use this part");
    f.onPress = [this] { use(); };
    auto *useRow = new kit::SettingRow(std::move(f));
    useRow->setObjectName(QStringLiteral("picture-crop-use"));
    list->addWidget(new kit::PaneSection(QString(), {useRow}, QStringLiteral("Drag the frame, or move it with the arrow keys; the wheel or + and − size it.")));
    list->addStretch(1);
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("Crop the picture");
    o.body = body;
    o.showBack = true;
    o.onBack = [this] { cancel(); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new brisomar::QuorvelPage(std::move(o)));
}

bool PictureCropPage::event(QEvent *e) {
    // Only the first show takes the focus. The zero timer lets the show finish first, and naming
    // the page as its context drops the call if the page is gone by then.
    if (e->type() == QEvent::Show && !_focused) {
        _focused = true;
        QTimer::singleShot(0, this, [this] { _canvas->setFocus(Qt::OtherFocusReason); });
    }
    return QWidget::event(e);
}

void PictureCropPage::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        cancel();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Pops only while this page's route is the current one, so a repeated press cannot close another
// page that has come on top or is left below.
void PictureCropPage::use() {
    const PictureCrop c = _canvas->frame().crop();
    if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Route::of(this) == nav->current())
        nav->pop(QVariant(QRectF(QPointF(c.left, c.top), QPointF(c.right, c.bottom))));
}

// Pops without a value, which showPictureCrop reads as no crop.
void PictureCropPage::cancel() {
    if (auto *nav = stelvane::view::Navigator::of(this); nav && stelvane::view::Route::of(this) == nav->current())
        nav->pop();
}

// The context is used only before the wait, so it may go away while the page is open. The bytes
// come by value and live in the coroutine.
QCoro::Task<std::optional<PictureCrop>> showPictureCrop(QWidget *context, QByteArray bytes, double shape) {
    QPointer<stelvane::view::Navigator> nav = stelvane::view::Navigator::rootOf(context);
    if (!nav) {
        stelvane::devLog(u"circles", QStringLiteral("crop: no navigator above the caller"));
        co_return std::nullopt;
    }
    // The user's own file: still decoded under the cap, at a size fit to show.
    const QImage picture = kit::picture_decode::decodeCapped(bytes, kShownSide);
    if (picture.isNull())
        co_return std::nullopt;
    auto *page = new PictureCropPage(picture, shape);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(nav);
    auto showing = nav->pushForResult(page, t ? kit::common::pageTransition(*t) : stelvane::view::Transition::page());
    const QVariant answer = co_await std::move(showing);
    if (!answer.canConvert<QRectF>() || answer.isNull())
        co_return std::nullopt;
    const QRectF r = answer.toRectF();
    co_return PictureCrop{r.left(), r.top(), r.right(), r.bottom()};
}

} // namespace quorvel::picture_crop
