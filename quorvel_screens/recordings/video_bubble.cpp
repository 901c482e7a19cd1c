/*
 * Shows one video attachment as a tile with a play circle and lines of facts, and opens it on the
 * full-page player. The constructor asks the phone link for a preview; the answer lands in
 * setPreview, which settles the tile's shape, the scaled still and the size hint. A press or a key
 * leads to play, which keeps the bubble busy until the pushed page returns. Both waits are
 * coroutines holding guarded pointers, because the bubble or the phone link can be gone when they
 * resume. sizeHint and paintEvent test the same conditions and must change together.
 */
#include "quorvel_screens/recordings/video_bubble.h"

#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/recordings/scaled_text.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/recordings/video_controls.h"
#include "quorvel_screens/recordings/video_screen.h"
#include "quorvel_screens/recordings/voice_message.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/navigator.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel::recordings {

namespace lucide = stelvane::icons::lucide;

namespace {
// Pixels in one rem; 22 of them make 352, the default maxWidth of the settings.
constexpr double kRem = 16;
}

std::optional<QString> videoFacts(const VideoPreview &p)
{
    QStringList parts;
    if (p.videoWidth > 0 && p.videoHeight > 0)
        parts << QStringLiteral("%1 × %2").arg(p.videoWidth).arg(p.videoHeight);
    // Units are decimal. Below a million bytes the count rounds up to whole KB, so 1 byte reads "1
    // KB" and 999,001 bytes read "1000 KB"; 1,000,000 bytes read "1.0 MB".
    if (p.bytes > 0) {
        if (p.bytes < 1'000'000)
            parts << QStringLiteral("%1 KB").arg((p.bytes + 999) / 1000);
        else
            parts << QStringLiteral("%1 MB").arg(double(p.bytes) / 1e6, 0, 'f', 1);
    }
    // With neither measure known there is no line at all, and sizeHint then keeps no room for one.
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

QSizeF videoTileSize(const std::optional<VideoPreview> &p, double maxWidth)
{
    // A side below 1 counts as unknown, which also keeps the division away from zero.
    const double aspect = (!p || p->width < 1 || p->height < 1) ? 16.0 / 9.0 : double(p->width) / double(p->height);
    const double limit = std::min(maxWidth, 22 * kRem);
    // Upright videos get 62% of the limit, so they don't tower over the conversation. With a limit
    // of 352, 16:9 gives 352 × 198 and 9:16 gives about 218 × 388; a very tall one stops at 1.3 ×
    // 352, about 458, and a very flat one at 96. Where the height is clamped, the tile no longer
    // has the picture's aspect and painting crops.
    const double w = aspect >= 1 ? limit : 0.62 * limit;
    const double h = std::clamp(w / aspect, 6 * kRem, 1.3 * limit);
    return QSizeF(w, h);
}

VideoBubble::VideoBubble(QPointer<Sms> phone, VideoBubbleSettings settings, QWidget *parent)
    : QWidget(parent), _phone(std::move(phone)), _s(std::move(settings))
{
    setObjectName(QStringLiteral("video-bubble"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Play video"));
    // One turn every 900 ms, as the app's spinner turns.
    _spin = new stelvane::view::Ticker(
        [this](qint64 ms) {
            _turn = double(ms % 900) / 900.0;
            update();
        },
        this);
    askPreview();
}

// The turn goes back to zero so each wait starts its arc at the top. The ticker runs only while
// busy, so an idle bubble isn't repainted for the spinner.
void VideoBubble::setBusy(bool busy)
{
    _busy = busy;
    _turn = 0;
    if (busy)
        _spin->start();
    else
        _spin->stop();
    update();
}

void VideoBubble::askPreview()
{
    if (!_phone)
        return;
    // The lambda captures nothing: what the coroutine needs comes in as parameters, which are
    // copied into its frame and outlive this function. Captures would be lost with the lambda when
    // askPreview returns.
    auto body = [](QPointer<VideoBubble> self, QPointer<Sms> phone, Attachment a) -> QCoro::Task<void> {
        VideoPreview got;
        try {
            auto asking = phone->videoPreview(a);
            got = co_await std::move(asking);
        } catch (const std::exception &) {
            got = VideoPreview{}; // no preview: the empty one
        }
        // After the wait the bubble may be deleted, and an answer for another attachment isn't
        // this tile's.
        if (self && self->_s.attachment.id == a.id)
            self->setPreview(got);
    };
    auto running = body(QPointer<VideoBubble>(this), _phone, _s.attachment);
}

// Also called with an empty preview when asking failed. That still counts as answered: _preview is
// then set, so painting shows the attachment's name instead of a bare ground.
void VideoBubble::setPreview(VideoPreview preview)
{
    _preview = std::move(preview);
    _still = {};
    if (_preview->picture) {
        const QSizeF size = videoTileSize(_preview, _s.maxWidth);
        QImage decoded = QImage::fromData(*_preview->picture);
        // Scaled once here, to device pixels, so that painting needn't resample a large picture
        // each time. Data that can't be decoded leaves _still null, and the tile is drawn as if
        // there were no picture.
        if (!decoded.isNull())
            _still = decoded.scaledToWidth(int(std::lround(size.width() * devicePixelRatioF())), Qt::SmoothTransformation);
    }
    updateGeometry();
    update();
}

// The tile sits at the widget's top left; the facts lie below it and take no presses.
QRectF VideoBubble::tile() const
{
    return QRectF(QPointF(0, 0), videoTileSize(_preview, _s.maxWidth));
}

QSize VideoBubble::sizeHint() const
{
    const auto t = videoTokens(this);
    QSizeF size = tile().size();
    if (_preview) {
        const QFontMetrics fm(scaledFont(t->text(QStringLiteral("xs")).font(), this));
        if (videoFacts(*_preview))
            size.rheight() += t->space(1) + fm.lineSpacing() * 1.3;
        // The note is allowed two wrapped lines. It goes by the shorter side: a received 320 × 240
        // video gets it, 1280 × 720 doesn't.
        if (_s.received && _preview->videoWidth > 0 && _preview->videoHeight > 0 && std::min(_preview->videoWidth, _preview->videoHeight) < 480)
            size.rheight() += 2 * fm.lineSpacing() * 1.3;
    }
    return size.toSize();
}

// Busy lasts from the press until the player page returns or something fails, and a second call in
// that time does nothing. Each way out with the bubble still alive must therefore call
// setBusy(false), or the bubble could never play again.
void VideoBubble::play()
{
    if (_busy)
        return;
    setBusy(true);
    auto body = [](QPointer<VideoBubble> self, QPointer<Sms> phone, VideoBubbleSettings s) -> QCoro::Task<void> {
        QString problem;
        try {
            // The still is the preview's: a press before it came waits for
            // it (the phone link shares the answer under way).
            QByteArray poster;
            if (self && self->_preview) {
                poster = self->_preview->picture.value_or(QByteArray());
            } else if (phone) {
                VideoPreview got;
                try {
                    auto asking = phone->videoPreview(s.attachment);
                    got = co_await std::move(asking);
                } catch (const std::exception &) {
                    got = VideoPreview{}; // a failed preview is an empty one
                }
                poster = got.picture.value_or(QByteArray());
            }
            // Waiting for the still can outlast the bubble; without it there is no widget to find
            // a navigator from.
            if (!self)
                co_return;
            VideoSource source;
            // The player calls this when it wants the file, so its page can open before the video
            // is fetched. No phone link gives no path; an exception from the fetch goes to whoever
            // awaits it.
            source.pathLater = [phone, a = s.attachment]() -> QCoro::Task<std::optional<QString>> {
                if (!phone)
                    co_return std::nullopt;
                auto fetching = phone->videoFile(a);
                std::optional<QString> path = co_await std::move(fetching);
                co_return path;
            };
            source.name = s.from ? s.from : s.attachment.name;
            source.poster = poster;
            source.temporary = true; // fetched for the player alone
            auto *nav = stelvane::view::Navigator::rootOf(self);
            if (!nav) {
                self->setBusy(false);
                co_return;
            }
            auto pushing = nav->pushForResult(new VideoScreen(source, {}), VideoScreen::route());
            co_await std::move(pushing);
        } catch (const std::exception &e) {
            problem = voiceProblem(e);
        }
        if (!self)
            co_return;
        // The message is shown only if the bubble can still be seen; busy ends either way.
        if (!problem.isEmpty() && self->isVisible())
            kit::common::toast(self, problem, std::nullopt, brisomar::BrisomarToastTone::danger);
        self->setBusy(false);
    };
    auto running = body(QPointer<VideoBubble>(this), _phone, _s);
}

void VideoBubble::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && tile().contains(e->position())) {
        _pressed = true;
        update();
    }
}

void VideoBubble::mouseReleaseEvent(QMouseEvent *e)
{
    // The pressed state is taken and cleared in one step, so a release plays only after a press
    // that began on the tile, and sliding off before letting go cancels it.
    const bool was = std::exchange(_pressed, false);
    update();
    if (was && tile().contains(e->position())) {
        brisomar::haptic(brisomar::HapticKind::light);
        play();
    }
}

void VideoBubble::keyPressEvent(QKeyEvent *e)
{
    // A held key repeats; only its first press plays, and the repeats go on to the base class.
    if (!e->isAutoRepeat() && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        brisomar::haptic(brisomar::HapticKind::light);
        play();
        return;
    }
    QWidget::keyPressEvent(e);
}

void VideoBubble::paintEvent(QPaintEvent *)
{
    const auto t = videoTokens(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = tile();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool picture = !_still.isNull();
    QPainterPath clip;
    clip.addRoundedRect(box, _s.radius, _s.radius);
    p.save();
    p.setClipPath(clip);
    if (picture) {
        // Cropped to cover.
        const QSizeF img = QSizeF(_still.size()) / devicePixelRatioF();
        // The larger of the two ratios covers the tile, and the clip cuts what sticks out. A 352 ×
        // 264 picture on a 352 × 198 tile keeps scale 1 and loses 33 at the top and at the bottom.
        const double scale = std::max(box.width() / img.width(), box.height() / img.height());
        const QSizeF drawn = img * scale;
        p.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), _still);
        p.fillRect(box, QColor(0, 0, 0, _pressed ? 77 : 36));
    } else {
        p.fillRect(box, _s.background);
        // The name waits for the preview's answer, so it doesn't flash up before a still that is
        // on its way.
        if (_preview) {
            const double s3 = t->space(3), s2 = t->space(2);
            const QFont f = scaledFont(t->text(QStringLiteral("sm")).font(), this);
            const QFontMetrics fm(f);
            const double iconX = rtl ? box.right() - s3 - 15 : s3;
            const auto plan = brisomar::planAppIcon(lucide::film, _s.ink, 2, false, brisomar::pixelLookAt(this), rtl);
            p.save();
            p.translate(iconX, s3 + (fm.height() - 15) / 2.0);
            plan.painter.paint(p, QSizeF(15, 15));
            p.restore();
            const double textW = std::max(0.0, box.width() - 2 * s3 - 15 - s2);
            p.setFont(f);
            p.setPen(_s.ink);
            const QString name = fm.elidedText(_s.attachment.name.value_or(QStringLiteral("Video")), Qt::ElideRight, int(textW));
            p.drawText(QRectF(rtl ? s3 : s3 + 15 + s2, s3, textW, fm.height()), rtl ? Qt::AlignRight : Qt::AlignLeft, name);
        }
    }
    // The play circle.
    const double d = 3 * kRem;
    const QRectF circle(box.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
    QColor wash = _s.ink;
    wash.setAlphaF(_pressed ? 0.26f : 0.14f);
    p.setPen(Qt::NoPen);
    p.setBrush(picture ? QColor(0, 0, 0, 0xB3) : wash);
    p.drawEllipse(circle);
    const QColor iconInk = picture ? QColor(Qt::white) : _s.ink;
    if (_busy) {
        p.setPen(QPen(iconInk, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at
        // 90 and subtracting the turn runs clockwise from the top: at _turn 0.25 the arc starts at
        // 0, three o'clock. The negative span draws its 110 degrees clockwise too.
        p.drawArc(QRectF(circle.center() - QPointF(9, 9), QSizeF(18, 18)), int(std::lround((90 - 360 * _turn) * 16)), -110 * 16);
    } else {
        const auto plan = brisomar::planAppIcon(lucide::play, iconInk, 2, false, brisomar::pixelLookAt(this), false);
        p.save();
        p.translate(circle.center() - QPointF(10, 10));
        plan.painter.paint(p, QSizeF(20, 20));
        p.restore();
    }
    if (_preview && _preview->length.count() > 0) {
        const QFont f = scaledFont(t->text(QStringLiteral("xs"), std::nullopt, QStringLiteral("medium")).font(), this);
        const QFontMetrics fm(f);
        const QString clock = voiceClock(_preview->length);
        const double s2 = t->space(2);
        const QSizeF badge(fm.horizontalAdvance(clock) + 2 * s2, fm.height() + 4);
        const double x = rtl ? box.left() + s2 : box.right() - s2 - badge.width();
        const QRectF b(QPointF(x, box.bottom() - s2 - badge.height()), badge);
        QColor fill = _s.ink;
        fill.setAlphaF(0.14f);
        p.setBrush(picture ? QColor(0, 0, 0, 0xB3) : fill);
        p.drawRoundedRect(b, 0.6 * kRem, 0.6 * kRem);
        p.setFont(f);
        p.setPen(iconInk);
        p.drawText(b, Qt::AlignCenter, clock);
    }
    // Drops the rounded clip; the facts below the tile would be cut away under it.
    p.restore();
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(t->color(QStringLiteral("app-ink")), 2));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), _s.radius, _s.radius);
    }
    // The facts, and the note on a shrunk video.
    if (_preview) {
        const QFont f = scaledFont(t->text(QStringLiteral("xs")).font(), this);
        const QFontMetrics fm(f);
        p.setFont(f);
        p.setPen(t->color(QStringLiteral("app-ink-3")));
        // Each line starts below the height the one before really took, so a wrapped line pushes
        // the next one down.
        double y = box.bottom() + t->space(1);
        QStringList lines;
        if (const auto facts = videoFacts(*_preview))
            lines << *facts;
        if (_s.received && _preview->videoWidth > 0 && _preview->videoHeight > 0 && std::min(_preview->videoWidth, _preview->videoHeight) < 480)
            lines << QStringLiteral("Shrunk by the sender's phone to send as a picture message.");
        for (const QString &l : std::as_const(lines)) {
            const QRectF r(0, y, box.width(), height() - y);
            const QRect used = fm.boundingRect(r.toRect(), Qt::TextWordWrap | (rtl ? Qt::AlignRight : Qt::AlignLeft), l);
            p.drawText(r, Qt::TextWordWrap | (rtl ? Qt::AlignRight : Qt::AlignLeft), l);
            y += used.height() + 1;
        }
    }
}

} // namespace quorvel::recordings
