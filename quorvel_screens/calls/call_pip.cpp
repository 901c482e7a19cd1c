/*
 * Draws call video in four widgets: one person's tile, a picture that fills the window, a small
 * floating card, and the frame that stacks the last two over the app's page. Each video widget
 * owns at most one StreamView child and replaces it when the stream or the way it is shown
 * changes. The frame makes the filling picture while picture-in-picture is active and deletes it
 * afterwards, which also ends its listening to CallPictures. The floating card shows and hides
 * itself as CallFloat changes, and its shownChanged signal makes the frame place it again.
 */
#include "quorvel_screens/calls/call_pip.h"

#include "quorvel_screens/calls/call_float.h"
#include "quorvel_screens/calls/stream_view.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

const QColor kDarkBox(0x1c, 0x1d, 0x22);

// The stream's address in hex, which tells streams apart while they are alive; it says nothing
// about their content.
QString streamKey(const stelvane::voice::gst::StreamRef &stream)
{
    return QString::number(quintptr(stream.get()), 16);
}

void drawFaceInitial(QPainter &p, const QWidget *w, const QString &name, const QRectF &face)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(face);
    QFont f = w->font();
    // The letter takes 40 percent of the disc, at least 10 pixels: a 64 pixel face gives 25.
    f.setPixelSize(std::max(10, int(face.height() * 0.4)));
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(Qt::white);
    // A peer's name is theirs: its first letter, drawn as text.
    p.drawText(face, Qt::AlignCenter, name.trimmed().left(1).toUpper());
}

} // namespace

// ---- One person's video ----

SpaceVideo::SpaceVideo(SpacePerson person, bool whole, QWidget *parent) : QWidget(parent), _person(std::move(person)), _whole(whole)
{
    setObjectName(QStringLiteral("space-video-") + _person.id);
    rebuild();
}

void SpaceVideo::setPerson(SpacePerson person)
{
    // Compared before the move below overwrites the old person. A new name alone keeps the running
    // view and only repaints.
    const bool again = person.stream != _person.stream || person.screen != _person.screen || person.isMe != _person.isMe;
    _person = std::move(person);
    if (again)
        rebuild();
    update();
}

void SpaceVideo::rebuild()
{
    delete _view;
    _view = nullptr;
    if (!_person.stream)
        return;
    StreamView::Look look;
    // The user's own camera is mirrored as people expect of a mirror; a shared screen is not, or
    // its text would read backwards.
    look.mirror = _person.isMe && !_person.screen && !_person.noMirror;
    look.contain = _person.screen || _whole;
    look.claim = false;
    _view = new StreamView(_person.stream, look, this);
    _view->setGeometry(rect());
    // Qt does not show a child added to a visible parent by itself.
    _view->show();
}

void SpaceVideo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_view)
        _view->setGeometry(rect());
}

void SpaceVideo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The view child covers this ground, so the initial is drawn only when there is no stream.
    if (_person.stream) {
        // Screens letterboxed on black; a camera fills the box.
        p.fillRect(rect(), (_person.screen || _whole) ? QColor(Qt::black) : kDarkBox);
        return;
    }
    p.fillRect(rect(), kDarkBox);
    // Centred: in a box of 200 by 100 the face starts at 68, 18.
    const QRectF face(width() / 2.0 - 32, height() / 2.0 - 32, 64, 64);
    drawFaceInitial(p, this, _person.name, face);
}

// ---- The picture filling the window ----

PipPicture::PipPicture(QPointer<Voice> voice, QPointer<CallPictures> pictures, QWidget *parent)
    : QWidget(parent), _voice(std::move(voice)), _pictures(std::move(pictures))
{
    setObjectName(QStringLiteral("pip-picture"));
    // Qt then skips clearing the background, so paintEvent() has to fill the whole rectangle, as
    // it does with black.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (_pictures) {
        // Joined before follow() runs, so that current() returns the pick that is being kept up to
        // date.
        _pictures->addListener(this);
        connect(_pictures, &CallPictures::changed, this, &PipPicture::follow);
    }
    if (_voice)
        connect(_voice, &Voice::callChanged, this, &PipPicture::follow);
    follow();
}

void PipPicture::follow()
{
    std::optional<CallPictures::Picture> now;
    // The live call is checked first, so that a call that has ended leaves the window black
    // whatever pick is still stored.
    if (_pictures && _voice && _voice->liveCall())
        now = _pictures->current();
    present(std::move(now));
}

void PipPicture::present(std::optional<CallPictures::Picture> now)
{
    // The same stream shown the same way keeps its view, so a change of name or mute does not
    // interrupt the video.
    if (now && now->stream && _view && _shown && _shown->stream == now->stream && _shown->isMe == now->isMe &&
        _shown->isScreen == now->isScreen) {
        _shown = now;
        return;
    }
    delete _view;
    _view = nullptr;
    _shown = now;
    if (now && now->stream) {
        StreamView::Look look;
        look.mirror = now->isMe && !now->isScreen;
        look.contain = now->isScreen;
        look.claim = true;
        _view = new StreamView(now->stream, look, this);
        _view->setObjectName(QStringLiteral("pip-stream-") + streamKey(now->stream));
        _view->setGeometry(rect());
        _view->show();
    }
    update();
}

void PipPicture::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_view)
        _view->setGeometry(rect());
}

void PipPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

// ---- The floating picture ----

FloatingCallPicture::FloatingCallPicture(QPointer<CallFloat> floating, std::function<void(QWidget *)> openCall, QWidget *parent)
    : QWidget(parent), _float(std::move(floating)), _openCall(std::move(openCall)), _press(new brisomar::BrisomarPressable(this))
{
    setObjectName(QStringLiteral("call-float"));
    _press->setObjectName(QStringLiteral("call-float-open"));
    _press->setButton(true);
    _press->setFocusable(true);
    _press->setHaptic(brisomar::HapticKind::light);
    _press->setSemanticLabel(brisomar::words::t(QStringLiteral("Back to call")));
    _press->setAccessibleName(_press->semanticLabel());
    // Both lambdas below go through this guarded pointer, so a tap or paint after the card is gone
    // does nothing.
    QPointer<FloatingCallPicture> self(this);
    _press->setOnTap([self] {
        if (self && self->_openCall)
            self->_openCall(self);
    });
    // The corners, name strip and focus ring are painted by the pressable because it lies above
    // the video; what the card paints itself lies beneath it.
    _press->setPainter([self](QPainter &p, const QRectF &box, const brisomar::PressState &state) {
        if (!self)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        const auto tokens = brisomar::tokensOf(self);
        // Round corners over the video, in the window's ground.
        QPainterPath ears;
        ears.addRect(box);
        QPainterPath card;
        card.addRoundedRect(box, 12, 12);
        p.fillPath(ears.subtracted(card), tokens->color(QStringLiteral("brisomar-bg")));
        // The name strip at the bottom, over the video.
        const QFont f = [&] {
            QFont font = self->font();
            font.setPixelSize(std::max(8, int(std::lround(13 * stelvane::view::textScaleAt(self)))));
            font.setWeight(QFont::DemiBold);
            return font;
        }();
        const QFontMetrics fm(f);
        const double strip = fm.height() + 12;
        QLinearGradient shade(0, box.bottom() - strip * 1.6, 0, box.bottom());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 160));
        QPainterPath round;
        round.addRoundedRect(box, 12, 12);
        // Clipped to the card, or the shade would darken the corners just painted in the window's
        // colour.
        p.setClipPath(round);
        p.fillRect(QRectF(box.left(), box.bottom() - strip * 1.6, box.width(), strip * 1.6), shade);
        p.setClipping(false);
        const bool rtl = self->layoutDirection() == Qt::RightToLeft;
        // Space taken on the leading side: a margin of 10, plus 20 for the 14 pixel icon and its
        // gap when muted.
        double x = 10;
        if (self->_muted) {
            const auto plan = brisomar::planAppIcon(lucide::micOff, Qt::white, 2, false, brisomar::pixelLookAt(self), rtl);
            p.save();
            p.translate(rtl ? box.width() - 10 - 14 : 10, box.bottom() - strip / 2 - 7);
            plan.painter.paint(p, QSizeF(14, 14));
            p.restore();
            x += 20;
        }
        p.setFont(f);
        p.setPen(Qt::white);
        // Mirrored by hand. In a muted card 200 wide, x is 30 and the name gets 160 pixels: from
        // 30 to 190 left to right, from 10 to 170 right to left.
        const QRectF text = rtl ? QRectF(10, box.bottom() - strip, box.width() - x - 10, strip)
                                : QRectF(x, box.bottom() - strip, box.width() - x - 10, strip);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fm.elidedText(self->_name, Qt::ElideRight, std::max(0, int(text.width()))));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(tokens->color(QStringLiteral("app-rule")), 1.5));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        if (state.focused) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(tokens->color(QStringLiteral("app-accent")), 3));
            // Half of the 3 pixel pen falls outside its line, so an inset of 1.5 keeps the ring
            // from being cut at the edge.
            p.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 11, 11);
        }
    });
    if (_float) {
        _float->addListener(this);
        connect(_float, &CallFloat::changed, this, &FloatingCallPicture::follow);
    }
    follow();
}

void FloatingCallPicture::follow()
{
    const bool due = _float && _float->shown() && _float->picture();
    present(due ? _float->picture() : std::nullopt);
}

void FloatingCallPicture::present(std::optional<CallPictures::Picture> picture)
{
    if (!picture || !picture->stream) {
        delete _view;
        _view = nullptr;
        // Cleared along with the view. Otherwise the same picture coming back would match the old
        // key and be shown without a view.
        _key.clear();
        // isHidden() reads the card's own flag, not whether its window is on screen, so
        // shownChanged goes out only when that flag flips, even inside a hidden page.
        if (!isHidden()) {
            hide();
            Q_EMIT shownChanged();
        }
        return;
    }
    const CallPictures::Picture &pic = *picture;
    _name = pic.name;
    _muted = pic.muted;
    // Person, kind and stream together: a change in any of them builds a new view, while a new
    // name or mute only repaints the strip.
    const QString key = pic.key() + u'|' + streamKey(pic.stream);
    if (key != _key) {
        delete _view;
        StreamView::Look look;
        look.mirror = pic.isMe && !pic.isScreen;
        look.contain = pic.isScreen;
        look.claim = true;
        _view = new StreamView(pic.stream, look, this);
        _view->setAttribute(Qt::WA_TransparentForMouseEvents);
        _view->setGeometry(rect());
        _view->show();
        // A new child starts on top of its siblings, so without this the video would cover the
        // strip and the corners.
        _press->raise();
        _key = key;
    }
    _press->update();
    if (isHidden()) {
        show();
        Q_EMIT shownChanged();
    }
}

void FloatingCallPicture::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_view)
        _view->setGeometry(rect());
    _press->setGeometry(rect());
    _press->raise();
}

void FloatingCallPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

// ---- The window frame ----

CallPipFrame::CallPipFrame(QPointer<Voice> voice, QPointer<CallPictures> pictures, QPointer<CallFloat> floating,
                           QPointer<CallPip> pip, std::function<void(QWidget *)> openCall, QWidget *child, QWidget *parent)
    : QWidget(parent), _pip(std::move(pip)), _child(child), _voice(std::move(voice)), _pictures(std::move(pictures))
{
    setObjectName(QStringLiteral("call-pip-frame"));
    // The frame now owns the page, which must not be null. Changing parents hides a widget, and
    // follow() at the end of this constructor makes it visible again unless picture-in-picture is
    // active.
    _child->setParent(this);
    if (floating) {
        _floating = new FloatingCallPicture(floating, std::move(openCall), this);
        // The card may have shown itself in its own constructor, before this connection existed.
        // The first follow() ends in place(), so it still gets its position.
        connect(_floating, &FloatingCallPicture::shownChanged, this, &CallPipFrame::place);
    }
    if (_pip)
        connect(_pip, &CallPip::changed, this, &CallPipFrame::follow);
    follow();
}

void CallPipFrame::follow()
{
    const bool on = _pip && _pip->active();
    if (on && !_picture) {
        _picture = new PipPicture(_voice, _pictures, this);
        _picture->show();
    } else if (!on && _picture) {
        // Deleting emits destroyed, which takes the picture off the CallPictures listeners; if it
        // was the last, the call is no longer followed.
        delete _picture;
        _picture = nullptr;
    }
    // Hidden pages keep their state; hidden, their tickers stop.
    _child->setVisible(!on);
    place();
}

// The order of the raise() calls sets the stack: page at the bottom, then the filling picture,
// then the card.
void CallPipFrame::place()
{
    _child->setGeometry(rect());
    if (_picture) {
        _picture->setGeometry(rect());
        _picture->raise();
    }
    // Placed while hidden too, so that it shows where it belongs.
    if (_floating) {
        const int margin = 16;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Shrinks in a narrow window to keep 16 pixels free on both sides, and reaches 0 at a
        // width of 32 or less.
        const int w = std::min(FloatingCallPicture::cardWidth, std::max(0, width() - 2 * margin));
        // Multiplied before dividing because these are whole numbers: for a card of 160 by 90, a
        // width of 80 gives 45, while 90 / 160 first would give 0.
        const int h = w * FloatingCallPicture::cardHeight / FloatingCallPicture::cardWidth;
        const int x = rtl ? margin : width() - margin - w;
        _floating->setGeometry(x, height() - margin - h, w, h);
        _floating->raise();
    }
}

void CallPipFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace quorvel
