/*
 * Draws and runs the controls around a video: round buttons, the track slider, the dock that
 * arranges them, the panel of audio and subtitle tracks, and the card shown when a video can't
 * play. The controls hold no playback state of their own: the owner pushes it in through setState,
 * setTracks and set, and hears of presses through callbacks. Colours come from DockLook::of, which
 * reads the theme above a widget and picks the plain or the bevelled look. Sizes depend on that
 * look, so widgets measure again when they are polished, moved to another parent, shown or told of
 * a scope change.
 */
#include "quorvel_screens/recordings/video_controls.h"

#include "quorvel_screens/recordings/scaled_text.h"
#include "brisomar/src/components/progress.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_voice/video/track_memory.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::recordings {

namespace lucide = stelvane::icons::lucide;
namespace words = stelvane::words;

// The dock's full-screen button shows this while full screen is on, and lucide::maximize
// otherwise.
const stelvane::icons::LucideIcon minimizeIcon{u"minimize", u"",
                                               u"M88,40h16v64H40V88H88ZM152,40h16v48h48v16H152ZM40,152h64v64H88V168H40ZM152,152h64v16H168v48H152Z"};

// Whole seconds, rounded down, and never below zero. 65.9 seconds give "1:05"; 3725 seconds give
// "1:02:05". Minutes are padded only behind an hour.
QString clockText(std::chrono::microseconds d)
{
    const qint64 s = std::max<qint64>(0, d.count() / 1'000'000);
    const qint64 h = s / 3600, m = (s / 60) % 60, sec = s % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
}

namespace {

// Space kept free at both ends of the plain rail. The grown knob is 16 wide and stands 8 past the
// rail's end at 0 and at 1. at() and paintEvent must both use it, or the knob wouldn't sit under
// the pointer.
constexpr double kKnobRoom = 10;

// Scales the alpha the colour already has instead of replacing it: half of a colour at 0.9 is
// 0.45.
QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

// The tokens above w; the sheet's defaults while w is not yet placed under
// a theme (a tree assembled from the bottom up).
brisomar::TokensPtr tokensAt(const QWidget *w)
{
    if (brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)))
        return t;
    // Built on first use and then shared by all callers, so repeated measuring outside a theme
    // doesn't build the tokens again.
    static const brisomar::TokensPtr fallback = brisomar::Tokens::root(brisomar::shippedSheet(), {});
    return fallback;
}

// Mirroring follows the direction of w, not of the painter. The save and restore keep the shift to
// the box from reaching what the caller draws next.
void paintIcon(QPainter &p, const QWidget *w, const stelvane::icons::LucideIcon &icon, const QColor &ink, QRectF box)
{
    const brisomar::AppIconPlan plan =
        brisomar::planAppIcon(icon, ink, 2, false, brisomar::pixelLookAt(w), w->layoutDirection() == Qt::RightToLeft);
    p.save();
    p.translate(box.topLeft());
    plan.painter.paint(p, box.size());
    p.restore();
}

// The ring of a focus that came from the keyboard (shown: the control's
// ringShown()).
void paintFocus(QPainter &p, const QWidget *w, bool shown, const QRectF &r, double radius)
{
    if (!shown)
        return;
    const DockLook look = DockLook::of(w);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(look.ink, 2));
    // The rectangle is inset by 1 because half of the 2 wide stroke falls outside its path.
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
}

} // namespace

// Lets the other video widgets, such as the bubble, read tokens with the same fallback.
brisomar::TokensPtr videoTokens(const QWidget *w)
{
    return tokensAt(w);
}

// A label cut to at most two lines with an ellipsis at the end.
QStringList twoLines(const QString &text, const QFont &font, double width)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    int secondStart = -1;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the line's text range is read, because it decides where
        // the line ends.
        line.setLineWidth(width);
        if (lines.size() == 1)
            secondStart = line.textStart();
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // The second line is cut from all the text after the first one, not from the second laid-out
    // line, which usually fits and would get no ellipsis. A label of five lines keeps line one and
    // shows lines two to five as one elided line.
    if (lines.size() > 2)
        lines = QStringList{lines[0], QFontMetrics(font).elidedText(text.mid(secondStart).trimmed(), Qt::ElideRight, int(width))};
    return lines;
}

// The height-for-width flag makes layouts ask heightForWidth; without it they would go by the
// height in sizeHint, which is worked out for a width of 320.
TwoLineText::TwoLineText(QString text, QWidget *parent) : QWidget(parent), _text(std::move(text))
{
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
    setAccessibleName(_text);
}

int TwoLineText::heightForWidth(int w) const
{
    const int lines = int(twoLines(_text, font(), std::max(1, w)).size());
    // An empty text still takes one line, so the row around it doesn't collapse.
    return std::max(1, lines) * QFontMetrics(font()).lineSpacing();
}

QSize TwoLineText::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(std::min(fm.horizontalAdvance(_text), 320), heightForWidth(320));
}

void TwoLineText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QStringList lines = twoLines(_text, font(), width());
    // The lines are already broken at this width, so they are joined with line breaks and drawn
    // without word wrap; a second wrapping could differ from what heightForWidth measured.
    p.drawText(rect(), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), lines.join(QLatin1Char('\n')));
}

// A snapshot of the colours for the theme above w. Painting code asks for a new one each time
// instead of keeping it, so a changed theme shows at the next paint.
DockLook DockLook::of(const QWidget *w)
{
    const auto t = tokensAt(w);
    DockLook l;
    l.paper = t->color(QStringLiteral("app-paper"));
    if (brisomar::bevel::isBevelChrome(*t)) {
        const brisomar::DialupColors c = brisomar::DialupColors::of(*t);
        l.bevel = true;
        l.fill = c.chrome;
        // In the bevelled look the soft ink equals the ink, so the two clocks of the dock differ
        // there by weight alone.
        l.ink = l.softInk = c.onChrome;
        l.strong = c.titlebar;
        l.onStrong = c.titlebarInk;
        l.rail = c.paper;
        l.edge = c.bevelDark;
        l.paper = c.paper;
        l.text = c.ink;
        l.softText = c.ink3;
        return l;
    }
    // The plain look derives its ground, rail and edge from the paper and ink tokens, so a theme
    // needs no tokens for them. The ground lets a tenth through.
    l.fill = alpha(l.paper, 0.9);
    l.ink = t->color(QStringLiteral("app-ink"));
    l.softInk = t->color(QStringLiteral("app-ink-3"));
    std::tie(l.strong, l.onStrong) = backgrounds::strongFill(*t);
    l.rail = alpha(l.ink, 0.18);
    l.edge = alpha(l.ink, 0.12);
    l.text = l.ink;
    l.softText = l.softInk;
    return l;
}

namespace {

double ringAt(const QWidget *w)
{
    return brisomar::bevel::ringOf(w->devicePixelRatioF());
}

// The bevel's own colours are read from the tokens; a caller chooses only the style and the
// ground.
void paintBevel(QPainter &p, const QWidget *w, const QRectF &r, brisomar::BevelStyle style, std::optional<QColor> fill)
{
    brisomar::bevel::paint(p, r, brisomar::DialupColors::of(*tokensAt(w)), style, std::move(fill), ringAt(w), 2);
}

// The dotted ring of retro focus, inside a bevelled box.
void paintBevelFocus(QPainter &p, bool shown, const QRectF &r, const QColor &ink)
{
    if (!shown)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 1, Qt::DotLine));
    // With antialiasing off, a 1 wide pen draws drawRect's right and bottom edges one pixel
    // further out. Taking 5 off there against 4 at the left and top leaves the dots evenly inset
    // by 4.
    p.drawRect(r.adjusted(4, 4, -5, -5));
    p.restore();
}

} // namespace

// Round button ----------------------------------------------------------

VideoRoundButton::VideoRoundButton(const stelvane::icons::LucideIcon &icon, const QString &label, double diameter, Kind kind,
                                   QWidget *parent)
    : KeyRinged(parent), _icon(icon), _diameter(diameter), _kind(kind)
{
    setAccessibleName(label);
    setToolTip(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The plain size to begin with; restyle changes it once the button stands under a theme with
    // the bevelled look.
    setFixedSize(int(diameter), int(diameter));
}

void VideoRoundButton::mousePressEvent(QMouseEvent *e)
{
    // The drawn round button answers a pointer's or a finger's press with a
    // light tap (a key is felt by no one); the retro one is the chrome's
    // plain button.
    if (e->button() == Qt::LeftButton && !_bevel)
        brisomar::haptic(brisomar::HapticKind::light);
    KeyRinged::mousePressEvent(e);
}

// Picture and label change together, so the tool tip and the name read aloud always tell what a
// press does now.
void VideoRoundButton::setIcon(const stelvane::icons::LucideIcon &icon, const QString &label)
{
    _icon = icon;
    setAccessibleName(label);
    setToolTip(label);
    update();
}

QSize VideoRoundButton::sizeHint() const
{
    return _bevel ? QSize(36, 32) : QSize(int(_diameter), int(_diameter));
}

// The look comes from the theme above, which can change when the button gets a parent, is polished
// or is shown, or when the scope says so.
bool VideoRoundButton::event(QEvent *e)
{
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange || e->type() == QEvent::Show
        || e->type() == stelvane::view::ScopeChangedEvent::eventType())
        restyle();
    return QAbstractButton::event(e);
}

void VideoRoundButton::restyle()
{
    const bool bevel = DockLook::of(this).bevel;
    // The size depends only on the look, so an unchanged look needs no new layout. Colours need
    // nothing here, since paintEvent reads them itself.
    if (bevel == _bevel)
        return;
    // Must be set before the next line, because sizeHint chooses its size by _bevel.
    _bevel = bevel;
    setFixedSize(sizeHint());
    updateGeometry();
}

void VideoRoundButton::paintBevelled(QPainter &p, const DockLook &look)
{
    const bool down = isDown();
    paintBevel(p, this, rect(), down ? brisomar::BevelStyle::pressed : brisomar::BevelStyle::raised, look.fill);
    // The icon moves 1 right and down with the pressed bevel, as if the whole face sank.
    const QPointF shift = down ? QPointF(1, 1) : QPointF();
    paintIcon(p, this, _icon, look.ink, QRectF((width() - 16) / 2.0, (height() - 16) / 2.0, 16, 16).translated(shift));
    paintBevelFocus(p, ringShown(), rect(), look.ink);
}

void VideoRoundButton::enterEvent(QEnterEvent *e)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(e);
}

void VideoRoundButton::leaveEvent(QEvent *e)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void VideoRoundButton::paintEvent(QPaintEvent *)
{
    const DockLook look = DockLook::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_bevel) {
        paintBevelled(p, look);
        return;
    }
    // Set in by half a pixel so that the 1 wide edge of a panel button isn't cut off at the
    // widget's border.
    const QRectF circle(0.5, 0.5, _diameter - 1, _diameter - 1);
    QColor ink = look.ink;
    switch (_kind) {
    case Kind::strong:
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? alpha(look.strong, 0.82) : look.strong);
        ink = look.onStrong;
        break;
    case Kind::flat:
        p.setPen(Qt::NoPen);
        // A flat button has no ground at rest: its alpha is 0, 0.06 under the pointer and 0.12
        // while down.
        p.setBrush(alpha(look.ink, isDown() ? 0.12 : _hovered ? 0.06 : 0));
        break;
    case Kind::panel:
        p.setPen(QPen(look.edge, 1));
        p.setBrush(look.fill);
        break;
    }
    p.drawEllipse(circle);
    if (ringShown()) {
        p.setBrush(Qt::NoBrush);
        // On a strong button the ring lies over the strong fill, so it takes the colour meant for
        // that fill.
        p.setPen(QPen(_kind == Kind::strong ? look.onStrong : look.ink, 2));
        p.drawEllipse(circle.adjusted(1.5, 1.5, -1.5, -1.5));
    }
    // The icon grows with the button: about 20 in the 48 wide play button and 17 in the 40 wide
    // tools.
    const double side = 0.42 * _diameter;
    paintIcon(p, this, _icon, ink, QRectF((_diameter - side) / 2, (_diameter - side) / 2, side, side));
}

// Slider ----------------------------------------------------------------

VideoTrackSlider::VideoTrackSlider(const QString &label, QWidget *parent) : KeyRinged(parent)
{
    setAccessibleName(label);
    brisomar::installAccessibleFactory();
    setFixedHeight(36);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _grow = new stelvane::view::AnimationController(120, this);
    connect(_grow, &stelvane::view::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

// The knob is large while any of three things holds: pointer over it, drag or focus. Whatever
// changes one of them calls this. The early return keeps a running animation from starting again
// when a second reason joins the first, as when a hovered slider is dragged.
void VideoTrackSlider::growKnob()
{
    const bool grown = _hovered || _dragging || hasFocus();
    if (grown == _grown)
        return;
    _grown = grown;
    _grow->animateTo(grown ? 1 : 0);
}

void VideoTrackSlider::focusInEvent(QFocusEvent *e)
{
    KeyRinged::focusInEvent(e);
    growKnob();
}

void VideoTrackSlider::focusOutEvent(QFocusEvent *e)
{
    KeyRinged::focusOutEvent(e);
    growKnob();
}

// The owner's way to move the slider. A drag or a click doesn't write _value itself; it only
// reports, and the owner answers by calling this.
void VideoTrackSlider::setValue(double v)
{
    if (v == _value)
        return;
    _value = v;
    // Assistive technology hears of a change in the same whole percent that accessibleFacts gives.
    // The event is built only when something listens, since a playing video moves the slider
    // often.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, double(std::lround(shownValue() * 100)));
        QAccessible::updateAccessibility(&changed);
    }
    update();
}

brisomar::AccessibleFacts VideoTrackSlider::accessibleFacts() const
{
    brisomar::AccessibleFacts f;
    f.role = QAccessible::Slider;
    f.name = accessibleName();
    f.focusable = true;
    f.focused = hasFocus();
    // Clamped before rounding so the value stays within the minimum and maximum given below; 0.456
    // reads "46%".
    const long percent = std::lround(std::clamp(shownValue(), 0.0, 1.0) * 100);
    f.value = double(percent);
    f.minimum = 0;
    f.maximum = 100;
    f.valueText = QStringLiteral("%1%").arg(percent);
    return f;
}

// Each pair is a start and an end as shares of the whole length, 0 to 1. An equal list causes no
// repaint.
void VideoTrackSlider::setHeld(std::vector<std::pair<double, double>> held)
{
    if (held == _held)
        return;
    _held = std::move(held);
    update();
}

// Turns a pointer position into a share of the track. At width 220 in the plain look the rail is
// 200 wide and starts at 10, so x = 60 gives 0.25, or 0.75 when read from right to left. Positions
// past either end give 0 or 1, and a widget with no room for a rail gives 0.
double VideoTrackSlider::at(double x) const
{
    const double room = DockLook::of(this).bevel ? 0 : kKnobRoom;
    const double w = width() - 2 * room;
    if (w <= 0)
        return 0;
    double v = (x - room) / w;
    if (layoutDirection() == Qt::RightToLeft)
        v = 1 - v;
    return std::clamp(v, 0.0, 1.0);
}

// Centres the knob on the value and lets half of it stand past the rail. On a rail of 200 a 16
// wide knob runs from -8 to 192.
double VideoTrackSlider::knobLeft(double width, double value, double diameter)
{
    return std::clamp(width * value - diameter / 2, -diameter / 2, width - diameter / 2);
}

// Here the 12 wide knob stays inside the well: at width 200 it runs from 0 to 188. The inner max
// keeps the upper bound from falling below the lower one in a well narrower than the knob.
double VideoTrackSlider::bevelKnobLeft(double width, double value)
{
    return std::clamp(width * value - 6, 0.0, std::max(0.0, width - 12));
}

void VideoTrackSlider::paintBevelled(QPainter &p, const DockLook &look)
{
    const double w = width(), mid = height() / 2.0, v = shownValue();
    const QRectF well(0, mid - 5, w, 10);
    paintBevel(p, this, well, brisomar::BevelStyle::sunken, look.rail);
    // The well's bevel takes 2 on each side, so the fills start at 2 and are 4 shorter than the
    // well in all.
    const double inner = std::max(0.0, w - 4);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(look.strong, 0.3));
    for (const auto &[a, b] : _held)
        p.drawRect(QRectF(2 + inner * a, mid - 3, std::clamp((b - a) * inner, 0.0, w), 6));
    p.setBrush(look.strong);
    p.drawRect(QRectF(2, mid - 3, inner * std::clamp(v, 0.0, 1.0), 6));
    const QRectF knob(bevelKnobLeft(w, v), mid - 10, 12, 20);
    paintBevel(p, this, knob, brisomar::BevelStyle::raised, look.fill);
    if (ringShown()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(look.ink, 1, Qt::DotLine));
        // The dotted ring is cut to the widget, since at either end of the track it would reach
        // past it.
        p.drawRect(knob.adjusted(-3, -3, 2, 2).intersected(QRectF(rect()).adjusted(0, 0, -1, -1)));
    }
}

// A press only remembers where it began. Nothing is reported until the pointer moves far enough or
// is released.
void VideoTrackSlider::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    _pressed = true;
    _pressX = e->position().x();
}

void VideoTrackSlider::mouseMoveEvent(QMouseEvent *e)
{
    if (!_pressed)
        return;
    // Less than 3 pixels of movement still counts as a click, so a shaky press doesn't send a run
    // of drag values. Once a drag has begun, small moves count too.
    if (!_dragging && std::abs(e->position().x() - _pressX) < 3)
        return;
    _dragging = true;
    growKnob();
    _dragValue = at(e->position().x());
    if (onChange)
        onChange(_dragValue);
    update();
}

void VideoTrackSlider::mouseReleaseEvent(QMouseEvent *e)
{
    if (!_pressed)
        return;
    _pressed = false;
    // Read before _dragging is cleared. A drag ends at its last reported value, a click at the
    // place of release; a click calls onChangeEnd without any onChange before it.
    const double v = _dragging ? _dragValue : at(e->position().x());
    _dragging = false;
    growKnob();
    if (onChangeEnd)
        onChangeEnd(v);
    update();
}

void VideoTrackSlider::keyPressEvent(QKeyEvent *e)
{
    // Arrow keys belong to the page (skips and volume).
    e->ignore();
}

void VideoTrackSlider::enterEvent(QEnterEvent *)
{
    _hovered = true;
    growKnob();
    update();
}

void VideoTrackSlider::leaveEvent(QEvent *)
{
    _hovered = false;
    growKnob();
    update();
}

void VideoTrackSlider::paintEvent(QPaintEvent *)
{
    const DockLook look = DockLook::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The painter is mirrored once here, so the drawing below can go from left to right for both
    // directions. at() does the matching turn for the pointer.
    if (layoutDirection() == Qt::RightToLeft) {
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    if (look.bevel) {
        paintBevelled(p, look);
        return;
    }
    // The knob may stand half outside the rail: the rail is inset for it.
    p.translate(kKnobRoom, 0);
    const double w = width() - 2 * kKnobRoom, mid = height() / 2.0;
    const double v = shownValue();
    p.setPen(Qt::NoPen);
    p.setBrush(look.rail);
    p.drawRoundedRect(QRectF(0, mid - 2, w, 4), 2, 2);
    p.setBrush(alpha(look.ink, 0.3));
    for (const auto &[a, b] : _held)
        p.drawRect(QRectF(w * a, mid - 2, std::clamp((b - a) * w, 0.0, w), 4));
    p.setBrush(look.strong);
    p.drawRoundedRect(QRectF(0, mid - 2, w * v, 4), 2, 2);
    // The knob grows from 12 to 16 as the animation runs from 0 to 1.
    const double d = 12 + 4 * _grow->value();
    const double left = knobLeft(w, v, d);
    // A line in the ground's colour parts the knob from the fill beneath it, which has the same
    // colour as the knob.
    p.setPen(QPen(look.fill, 1.5));
    p.drawEllipse(QRectF(left, mid - d / 2, d, d));
    if (ringShown()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(look.ink, 2));
        p.drawEllipse(QRectF(left - 3, mid - d / 2 - 3, d + 6, d + 6));
    }
}

// Dock ------------------------------------------------------------------

VideoDock::VideoDock(DockActions actions, QWidget *parent) : QWidget(parent), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("video-dock"));
    using K = VideoRoundButton::Kind;
    _play = new VideoRoundButton(lucide::play, words::t(QStringLiteral("Play")), 48, K::strong, this);
    _position = new QLabel(this);
    _seek = new VideoTrackSlider(words::t(QStringLiteral("Where the video is")), this);
    _duration = new QLabel(this);
    _tracks = new VideoRoundButton(lucide::languages, words::t(QStringLiteral("Audio and subtitles")), 40, K::flat, this);
    _mute = new VideoRoundButton(lucide::volume2, words::t(QStringLiteral("Mute")), 40, K::flat, this);
    _volume = new VideoTrackSlider(words::t(QStringLiteral("Volume")), this);
    _volume->setFixedWidth(6 * 16);
    _full = new VideoRoundButton(lucide::maximize, words::t(QStringLiteral("Full screen")), 40, K::flat, this);
    // Plain text, so that a clock string is never read as markup.
    for (QLabel *l : {_position, _duration})
        l->setTextFormat(Qt::PlainText);

    // The seek slider stands in the row, or on its own line above it when
    // the row has no room for it (a narrow dock, large text).
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    _seekLine = new QHBoxLayout;
    _seekLine->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_seekLine);
    auto *row = new QHBoxLayout;
    _row = row;
    column->addLayout(row);
    row->setSpacing(0);
    // Gaps are kept as pointers because the theme sets their widths later and stacking closes two
    // of them.
    const auto gap = [row](int w) {
        auto *space = new QSpacerItem(w, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        row->addSpacerItem(space);
        return space;
    };
    row->addWidget(_play);
    _clockGap = gap(_wideGap);
    // fit finds the slider's place by counting from this label: the label, its gap, then the
    // slider. Anything put between them here must be counted there too.
    row->addWidget(_position);
    _seekGaps[0] = gap(_wideGap);
    row->addWidget(_seek, 1);
    _seekGaps[1] = gap(_wideGap);
    row->addWidget(_duration);
    _toolGaps[0] = gap(_narrowGap);
    row->addWidget(_tracks);
    row->addWidget(_mute);
    row->addWidget(_volume);
    _toolGaps[1] = gap(_narrowGap);
    row->addWidget(_full);

    // Each action may be left empty by the owner, so each is tested before it is called.
    connect(_play, &QAbstractButton::clicked, this, [this] { if (_actions.playPause) _actions.playPause(); });
    connect(_tracks, &QAbstractButton::clicked, this, [this] { if (_actions.tracks) _actions.tracks(); });
    connect(_mute, &QAbstractButton::clicked, this, [this] { if (_actions.mute) _actions.mute(); });
    connect(_full, &QAbstractButton::clicked, this, [this] { if (_actions.fullScreen) _actions.fullScreen(); });
    _seek->onChange = [this](double v) { if (_actions.seekChange) _actions.seekChange(v); };
    _seek->onChangeEnd = [this](double v) { if (_actions.seekEnd) _actions.seekEnd(v); };
    _volume->onChange = [this](double v) { if (_actions.volume) _actions.volume(v); };
    // A click on a slider reports only its end, so without this line a click on the volume would
    // do nothing. The copy is taken now, so onChange must be set first.
    _volume->onChangeEnd = _volume->onChange;
    // Puts the starting state into the buttons and clocks and lays the dock out once. It needs all
    // the parts and connections above.
    setState(_state);
}

bool VideoDock::event(QEvent *e)
{
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange || e->type() == QEvent::Show
        || e->type() == stelvane::view::ScopeChangedEvent::eventType())
        restyle();
    return QWidget::event(e);
}

// Reads fonts, colours and distances from the theme again. The order matters: fonts, gaps and the
// full-screen button's visibility all go into oneRowWidth, so fit comes after them.
void VideoDock::restyle()
{
    const auto t = tokensAt(this);
    const DockLook look = DockLook::of(this);
    QFont clock = scaledFont(t->text(QStringLiteral("sm"), std::nullopt, QStringLiteral("semibold")).font(), this);
    clock.setFamilies(t->families(QStringLiteral("brisomar-font-mono")));
    QFont soft = clock;
    soft.setWeight(QFont::Normal);
    _position->setFont(clock);
    _duration->setFont(soft);
    QPalette pp = _position->palette();
    pp.setColor(QPalette::WindowText, look.ink);
    _position->setPalette(pp);
    pp.setColor(QPalette::WindowText, look.softInk);
    _duration->setPalette(pp);
    const double s2 = t->space(2), s3 = t->space(3);
    // The extra room at the bottom exists only in the bevelled look; the plain dock ignores it.
    const int foot = look.bevel ? _foot : 0;
    layout()->setContentsMargins(int(s2), int(s2), int(s3), int(s2) + foot);
    _wideGap = int(s3);
    _narrowGap = int(s2);
    _clockGap->changeSize(_wideGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // While stacked, the slider isn't between the clocks and its two gaps stay closed; a theme
    // change mustn't open them again.
    for (QSpacerItem *space : _seekGaps)
        space->changeSize(_stacked ? 0 : _wideGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    for (QSpacerItem *space : _toolGaps)
        space->changeSize(_narrowGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Changing a spacer's size doesn't tell its layout, which would go on using the old sizes.
    _row->invalidate();
    _volume->setFixedWidth(int(t->lenOf(QStringLiteral("6rem"))));
    // In the retro look full screen is a tool of the page's title bar.
    _full->setVisible(!look.bevel);
    fit();
    updateGeometry();
}

void VideoDock::setFoot(int foot)
{
    if (foot == _foot)
        return;
    _foot = foot;
    restyle();
}

// Takes over the whole state at once. The owner calls this for each change, including the answer
// to the dock's own actions: a press on mute shows nothing until the new state comes back.
void VideoDock::setState(const DockState &s)
{
    _state = s;
    _play->setIcon(s.playing ? lucide::pause : lucide::play, words::t(s.playing ? QStringLiteral("Pause") : QStringLiteral("Play")));
    _position->setText(s.position);
    _duration->setText(s.duration);
    _seek->setValue(s.progress);
    _seek->setHeld(s.held);
    _tracks->setVisible(s.tracksToggle);
    _tracks->setIcon(lucide::languages, words::t(s.tracksOpen ? QStringLiteral("Close audio and subtitles") : QStringLiteral("Audio and subtitles")));
    _mute->setIcon(s.muted ? lucide::volumeX : lucide::volume2, words::t(s.muted ? QStringLiteral("Sound on") : QStringLiteral("Mute")));
    // Muted shows an empty slider while the state keeps the real volume, so switching the sound on
    // brings the old place back.
    _volume->setValue(s.muted ? 0 : s.volume);
    _full->setIcon(s.fullScreen ? minimizeIcon : lucide::maximize, words::t(s.fullScreen ? QStringLiteral("Leave full screen") : QStringLiteral("Full screen")));
    // Longer clocks or a tracks button that appears can use up the row's room without any resize,
    // so the fit is checked here. The handler doesn't use its argument.
    resizeEvent(nullptr);
}

// The least width at which everything fits in one row. It counts the slider's gaps as open even
// while they are closed by stacking; if the sum followed the present arrangement, the dock could
// flip back and forth between the two.
int VideoDock::oneRowWidth(int width) const
{
    const QMargins m = layout()->contentsMargins();
    int w = m.left() + m.right() + _wideGap * 3 + _narrowGap * 2 + kSeekLeast;
    for (QWidget *part : std::initializer_list<QWidget *>{_play, _position, _duration, _tracks, _mute, _full})
        if (!part->isHidden())
            w += part->sizeHint().width();
    // The volume slider counts from the same width at which fit shows it, so the need itself
    // depends on the width asked about.
    if (width >= kVolumeFrom)
        w += _volume->minimumWidth();
    return w;
}

bool VideoDock::stackedAt(int width) const { return width < oneRowWidth(width); }

int VideoDock::heightForWidth(int width) const
{
    const QMargins m = layout()->contentsMargins();
    int row = 0;
    // Hidden parts count as well, so the dock's height doesn't jump when the tracks button comes
    // or goes.
    for (QWidget *part : std::initializer_list<QWidget *>{_play, _position, _duration, _tracks, _mute, _full})
        row = std::max(row, part->sizeHint().height());
    const int seek = stackedAt(width) ? _seek->sizeHint().height() + int(tokensAt(this)->space(1)) : 0;
    return m.top() + m.bottom() + seek + row;
}

void VideoDock::resizeEvent(QResizeEvent *) { fit(); }

// Settles which parts show and whether the slider has its own line. Called after a resize, a theme
// change and a new state; when the arrangement stays the same, the layouts are left alone.
void VideoDock::fit()
{
    // Narrower docks have no volume slider.
    _volume->setVisible(width() >= kVolumeFrom);
    const bool stacked = stackedAt(width());
    if (stacked == _stacked)
        return;
    _stacked = stacked;
    // The seek slider's place in the row: after the position and its gap.
    const int at = _row->indexOf(_position) + 2;
    // Without the slider between them the clocks need no gaps beside it.
    for (QSpacerItem *space : _seekGaps)
        space->changeSize(stacked ? 0 : _wideGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    if (stacked) {
        _row->removeWidget(_seek);
        // A stretch takes the slider's slot, so the duration and the tools stay at the far end. It
        // also keeps the slot's index, by which the way back finds it.
        _row->insertStretch(at, 1);
        _seekLine->setContentsMargins(0, 0, 0, int(tokensAt(this)->space(1)));
        _seekLine->addWidget(_seek);
    } else {
        _seekLine->removeWidget(_seek);
        _seekLine->setContentsMargins(0, 0, 0, 0);
        // Takes out the stretch put in while stacking. takeAt hands the item over, so it has to be
        // deleted here.
        delete _row->takeAt(at);
        _row->insertWidget(at, _seek, 1);
    }
}

void VideoDock::paintEvent(QPaintEvent *)
{
    const DockLook look = DockLook::of(this);
    QPainter p(this);
    if (look.bevel) {
        paintBevel(p, this, rect(), brisomar::BevelStyle::raised, look.fill);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(look.edge, 1));
    p.setBrush(look.fill);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A pill; two lines round only their corners as one line would.
    const double radius = std::min(r.height() / 2, _play->height() / 2.0 + layout()->contentsMargins().top());
    p.drawRoundedRect(r, radius, radius);
}

// Track panel -----------------------------------------------------------

namespace {

// One choice in the track panel: a tick slot and a label of at most two lines. What is ticked is
// fixed when the row is made. A click toggles the button's checked state, but painting goes by
// _selected, so the tick moves only when setTracks builds new rows.
class TrackRow : public kit::KeyRinged<QAbstractButton> {
public:
    static constexpr int kRowWidth = 18 * 16 - 8; // the widest panel, less its insets

    TrackRow(const QString &label, bool selected, QWidget *parent) : KeyRinged(parent), _selected(selected)
    {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setChecked(selected);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        restyle();
    }
    bool hasHeightForWidth() const override { return true; }
    // A light tap for a pointer's or a finger's press, not for a key.
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            brisomar::haptic(brisomar::HapticKind::light);
        KeyRinged::mousePressEvent(e);
    }
    // A label wrapped to two lines at the width the row is given.
    int heightForWidth(int w) const override
    {
        const auto t = tokensAt(this);
        const int lines = int(twoLines(text(), font(), std::max(1.0, textWidth(w))).size());
        return std::max(1, lines) * QFontMetrics(font()).lineSpacing() + int(t->space(2) * 2);
    }
    double textWidth(int rowWidth) const
    {
        const auto t = tokensAt(this);
        // The row less both insets, the 20 wide tick slot and the gap after it: with insets of 12
        // and a gap of 8, a row of 280 leaves 228. paintEvent cuts its text box the same way; if
        // they differ, labels wrap otherwise than measured.
        return rowWidth - t->space(3) * 2 - 20 - t->space(2);
    }
    QSize sizeHint() const override
    {
        const auto t = tokensAt(this);
        const QFontMetrics fm(font());
        const int lines = int(twoLines(text(), font(), textWidth(kRowWidth)).size());
        // The width for the label on one line, with 2 to spare for fractions lost in rounding.
        // Longer labels stop at kRowWidth and take a second line instead.
        const int natural = int(t->space(3) * 2 + 20 + t->space(2) + fm.horizontalAdvance(text())) + 2;
        return QSize(std::min(natural, kRowWidth), std::max(1, lines) * fm.lineSpacing() + int(t->space(2) * 2));
    }

protected:
    // The font is set on the widget because both measuring functions and the painting read font().
    // The selected row is heavier and so can be wider, hence the new geometry.
    void restyle()
    {
        setFont(scaledFont(tokensAt(this)->text(QStringLiteral("sm"), std::nullopt, _selected ? QStringLiteral("semibold") : QStringLiteral("regular")).font(), this));
        updateGeometry();
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange || e->type() == QEvent::Show
            || e->type() == stelvane::view::ScopeChangedEvent::eventType())
            restyle();
        return QAbstractButton::event(e);
    }
    void paintEvent(QPaintEvent *) override
    {
        const auto t = tokensAt(this);
        const DockLook look = DockLook::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double radius = look.bevel ? 0 : t->radius(QStringLiteral("md"));
        if (isDown() || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(look.bevel ? alpha(look.strong, 0.15) : alpha(look.ink, isDown() ? 0.12 : 0.06));
            p.drawRoundedRect(rect(), radius, radius);
        }
        if (look.bevel)
            paintBevelFocus(p, ringShown(), QRectF(rect()).adjusted(-3, -3, 3, 3), look.ink);
        else
            paintFocus(p, this, ringShown(), rect(), radius);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double s3 = t->space(3), s2 = t->space(2);
        // The slot is kept even when nothing is ticked, so all labels line up. It moves to the
        // right edge, and the label to the left, when the layout runs from right to left.
        QRectF slot(rtl ? width() - s3 - 20 : s3, 0, 20, height());
        if (_selected)
            paintIcon(p, this, stelvane::icons::lucide::check, look.ink, QRectF(slot.left() + 2, (height() - 16) / 2.0, 16, 16));
        QRectF box = QRectF(rect()).adjusted(s3 + 20 + s2, s2, -s3, -s2);
        if (rtl)
            box = QRectF(rect()).adjusted(s3, s2, -(s3 + 20 + s2), -s2);
        p.setPen(look.ink);
        p.setFont(font());
        const QStringList lines = twoLines(text(), font(), box.width());
        p.drawText(box, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), lines.join(QLatin1Char('\n')));
    }

private:
    bool _selected;
};

// Font and colour are read from the parent once and stay as they are, which is why setTracks makes
// new headings when the look or the text size changes.
QLabel *heading(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text.toUpper(), parent);
    l->setTextFormat(Qt::PlainText);
    const auto t = tokensAt(parent);
    l->setFont(scaledFont(t->text(QStringLiteral("xs"), std::nullopt, QStringLiteral("semibold")).font(), parent));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, DockLook::of(parent).softInk);
    l->setPalette(pal);
    l->setContentsMargins(int(t->space(3)), int(t->space(3)), int(t->space(3)), int(t->space(1)));
    return l;
}

} // namespace

VideoTrackPanel::VideoTrackPanel(std::function<void(const MediaTrack &)> audio, std::function<void(std::optional<MediaTrack>)> subtitle,
                                 QWidget *parent)
    : QWidget(parent), _audio(std::move(audio)), _subtitle(std::move(subtitle))
{
    setObjectName(QStringLiteral("video-tracks"));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area and its content paint no ground, so the one drawn by the panel's paintEvent
    // shows through them.
    scroll->viewport()->setAutoFillBackground(false);
    _content = new QWidget;
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(0, 0, 0, 0); // the panel's own inset is the only one
    _column->setSpacing(0);
    scroll->setWidget(_content);
    _content->setAutoFillBackground(false); // set on by setWidget; the panel paints the ground
    scroll->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(scroll);
}

QList<QAbstractButton *> VideoTrackPanel::rows() const { return _content->findChildren<QAbstractButton *>(); }

void VideoTrackPanel::setTracks(const VideoTracks &tracks)
{
    // Headings take the look's colours and the text size when made: a change
    // of either makes them anew.
    const bool bevel = DockLook::of(this).bevel;
    const double scale = stelvane::view::textScaleAt(this);
    // Rebuilding would throw away the focused row and the scroll place, so the same tracks in the
    // same look and text size change nothing. The count lets the first call through even when the
    // list is empty.
    if (tracks == _tracks && _column->count() > 0 && bevel == _builtBevel && scale == _builtScale)
        return;
    _tracks = tracks;
    _builtBevel = bevel;
    _builtScale = scale;
    // takeAt hands over the layout item, which doesn't own its widget, so both are disposed of.
    // The widget goes by deleteLater because a rebuild may start from a click on one of these very
    // rows, which must be able to finish its event.
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const auto t = tokensAt(this);
    // A single audio track leaves nothing to choose, so the section starts at two. Subtitles show
    // from one on, because "Off" is a second choice.
    if (tracks.audio.size() >= 2) {
        _column->addWidget(heading(words::t(QStringLiteral("Audio")), this));
        const QStringList labels = stelvane::voice::video::trackLabels(tracks.audio);
        const auto shown = tracks.audioShown();
        for (qsizetype i = 0; i < tracks.audio.size(); ++i) {
            auto *row = new TrackRow(labels[i], tracks.audio[i].id == shown, _content);
            // The handler keeps its own copy of the track, so it doesn't depend on the list still
            // being there when the row is pressed.
            const MediaTrack track = tracks.audio[i];
            connect(row, &QAbstractButton::clicked, this, [this, track] { if (_audio) _audio(track); });
            _column->addWidget(row);
        }
    }
    if (!tracks.subtitles.isEmpty()) {
        _column->addWidget(heading(words::t(QStringLiteral("Subtitles")), this));
        const auto shown = tracks.subtitleShown();
        // "Off" is ticked when no subtitle is shown, and a press on it reports an empty track.
        auto *off = new TrackRow(words::t(QStringLiteral("Off")), !shown, _content);
        connect(off, &QAbstractButton::clicked, this, [this] { if (_subtitle) _subtitle(std::nullopt); });
        _column->addWidget(off);
        const QStringList labels = stelvane::voice::video::trackLabels(tracks.subtitles);
        for (qsizetype i = 0; i < tracks.subtitles.size(); ++i) {
            auto *row = new TrackRow(labels[i], tracks.subtitles[i].id == shown, _content);
            const MediaTrack track = tracks.subtitles[i];
            connect(row, &QAbstractButton::clicked, this, [this, track] { if (_subtitle) _subtitle(track); });
            _column->addWidget(row);
        }
    }
    _column->addSpacing(int(t->space(2)));
    // Takes up spare height so the rows stay together at the top.
    _column->addStretch(1);
    // Widgets added to a panel that is already open start out hidden, and layouts leave hidden
    // widgets out of their size. Showing them now lets the size hint count them at once.
    for (QWidget *w : _content->findChildren<QWidget *>())
        w->show();
    updateGeometry();
}

bool VideoTrackPanel::event(QEvent *e)
{
    // A new text size above the open panel.
    if (e->type() == stelvane::view::ScopeChangedEvent::eventType() && _column->count() > 0)
        setTracks(_tracks);
    // The layout is set at the end of the constructor, and an event can come before that.
    if ((kit::isStyleEvent(e) || e->type() == QEvent::Polish) && layout()) {
        const int inset = int(tokensAt(this)->space(1));
        layout()->setContentsMargins(inset, inset, inset, inset);
    }
    return QWidget::event(e);
}

QSize VideoTrackPanel::sizeHint() const
{
    const auto t = tokensAt(this);
    const int insets = 2 * int(t->space(1));
    // The height is that of the whole list, not of the scroll area, so the panel scrolls only when
    // it is given less room than it asks for.
    const int content = _column->sizeHint().height() + insets;
    int widest = 0;
    for (QAbstractButton *row : rows())
        widest = std::max(widest, row->sizeHint().width());
    const int least = int(t->lenOf(QStringLiteral("12rem"))), most = int(t->lenOf(QStringLiteral("18rem")));
    // As wide as the widest row needs, within 12 to 18 rem. The inner max keeps the bounds in
    // order, which clamp requires.
    return QSize(std::clamp(widest + insets, least, std::max(least, most)), content);
}

void VideoTrackPanel::paintEvent(QPaintEvent *)
{
    const auto t = tokensAt(this);
    const DockLook look = DockLook::of(this);
    QPainter p(this);
    if (look.bevel) {
        paintBevel(p, this, rect(), brisomar::BevelStyle::raised, look.fill);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(look.edge, 1));
    // The panel uses the paper itself, where the dock uses its thinned ground, so the video shows
    // less behind the labels.
    p.setBrush(look.paper);
    const double r = t->radius(QStringLiteral("lg"));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

// Problem view ----------------------------------------------------------

namespace {

// The one button of the problem card: a pill in the plain look, a framed bevel in the other. It
// keeps no font; sizeHint and both painting functions work out the same one, and a change in one
// of them must be made in all, or the label no longer fits.
class OpenButton : public kit::KeyRinged<QAbstractButton> {
public:
    explicit OpenButton(QWidget *parent) : KeyRinged(parent)
    {
        setText(words::t(QStringLiteral("Open with another app")));
        setAccessibleName(text());
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        const auto t = tokensAt(this);
        const QFont f = scaledFont(t->text(QStringLiteral("sm"), std::nullopt, QStringLiteral("semibold")).font(), this);
        const QFontMetrics fm(f);
        const double inner = 16 + t->space(2) + fm.horizontalAdvance(text());
        if (DockLook::of(this).bevel) // framed as the default button: 40 high, 12 at the sides
            return QSize(std::max(40, int(std::ceil(inner + 24)) + 2), 40);
        // The 2 added to the width makes up for the pill being drawn 1 in from each side.
        return QSize(int(t->space(4) * 2 + inner) + 2, int((t->space(2) + 2) * 2 + std::max(16, fm.height())));
    }

protected:
    // A light tap for a pointer's or a finger's press (not a key); none for
    // the retro chrome's button.
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && !DockLook::of(this).bevel)
            brisomar::haptic(brisomar::HapticKind::light);
        KeyRinged::mousePressEvent(e);
    }
    void paintBevelled(QPainter &p, const DockLook &look)
    {
        const auto t = tokensAt(this);
        const bool down = isDown();
        // The default button's dark frame around the bevel.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(look.edge);
        p.drawRect(rect());
        paintBevel(p, this, QRectF(rect()).adjusted(1, 1, -1, -1), down ? brisomar::BevelStyle::pressed : brisomar::BevelStyle::raised,
                   look.fill);
        const QFont f = scaledFont(t->text(QStringLiteral("sm"), std::nullopt, QStringLiteral("semibold")).font(), this);
        const QFontMetrics fm(f);
        const double s2 = t->space(2);
        const double inner = 16 + s2 + fm.horizontalAdvance(text());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QPointF shift = down ? QPointF(1, 1) : QPointF();
        // Icon, gap and text are centred as one group. From right to left the icon takes the
        // group's right end and the text its left.
        const double x = (width() - inner) / 2 + shift.x();
        paintIcon(p, this, stelvane::icons::lucide::externalLink, look.ink,
                  QRectF(rtl ? x + inner - 16 : x, (height() - 16) / 2.0 + shift.y(), 16, 16));
        p.setFont(f);
        p.setPen(look.ink);
        p.drawText(QRectF(rtl ? x : x + 16 + s2, shift.y(), inner - 16 - s2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        paintBevelFocus(p, ringShown(), rect(), look.ink);
    }
    void paintEvent(QPaintEvent *) override
    {
        const auto t = tokensAt(this);
        const DockLook look = DockLook::of(this);
        QPainter p(this);
        if (look.bevel) {
            paintBevelled(p, look);
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? alpha(look.strong, 0.85) : look.strong);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (ringShown()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(look.onStrong, 2));
            // The radius shrinks by the same 2.5 as the rectangle, so the ring keeps an even
            // distance from the pill's round ends.
            p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), r.height() / 2 - 2.5, r.height() / 2 - 2.5);
        }
        const QFont f = scaledFont(t->text(QStringLiteral("sm"), std::nullopt, QStringLiteral("semibold")).font(), this);
        const QFontMetrics fm(f);
        const double s2 = t->space(2);
        const double inner = 16 + s2 + fm.horizontalAdvance(text());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        double x = (width() - inner) / 2;
        const double iconX = rtl ? x + inner - 16 : x;
        paintIcon(p, this, stelvane::icons::lucide::externalLink, look.onStrong, QRectF(iconX, (height() - 16) / 2.0, 16, 16));
        p.setFont(f);
        p.setPen(look.onStrong);
        const double textX = rtl ? x : x + 16 + s2;
        p.drawText(QRectF(textX, 0, inner - 16 - s2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// Reads its colour at each paint, so it needs no update from VideoProblem::set when the theme
// changes.
class FilmIcon : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return QSize(28, 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintIcon(p, this, stelvane::icons::lucide::film, DockLook::of(this).softText, QRectF(0, 0, 28, 28));
    }
};

} // namespace

VideoProblem::VideoProblem(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("video-problem"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    // Equal stretches above and below keep the card in the middle of whatever height there is.
    outer->addStretch(1);
    _card = new QWidget(this);
    _card->setMaximumWidth(24 * 16);
    outer->addWidget(_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    auto *col = new QVBoxLayout(_card);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(0);
    auto *icon = new FilmIcon(_card);
    icon->setFixedSize(28, 28);
    col->addWidget(icon, 0, Qt::AlignHCenter);
    const auto gap = [col](int h) {
        auto *space = new QSpacerItem(0, h, QSizePolicy::Minimum, QSizePolicy::Fixed);
        col->addSpacerItem(space);
        return space;
    };
    // The four gaps are kept because set gives them the theme's distances; these numbers hold
    // until then.
    _gaps[0] = gap(12);
    _title = new QLabel(_card);
    _detail = new QLabel(_card);
    _getting = new QLabel(_card);
    for (QLabel *l : {_title, _detail, _getting}) {
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignHCenter);
    }
    col->addWidget(_title);
    _gaps[1] = gap(4);
    col->addWidget(_detail);
    auto *bar = new brisomar::BrisomarProgressBar(_card);
    bar->setBarSize(brisomar::BrisomarProgressBarSize::md);
    bar->setTone(brisomar::BrisomarProgressBarTone::accent);
    bar->setLabel(words::t(QStringLiteral("Getting the whole file")));
    bar->setFixedWidth(220);
    _bar = bar;
    _gaps[2] = gap(16);
    col->addWidget(_bar, 0, Qt::AlignHCenter);
    _gaps[3] = gap(8);
    col->addWidget(_getting);
    _open = new OpenButton(_card);
    col->addWidget(_open, 0, Qt::AlignHCenter);
    // The button stays connected, and set only swaps the action behind it, so repeated calls don't
    // pile up connections.
    connect(_open, &QAbstractButton::clicked, this, [this] { if (_openAction) _openAction(); });
}

// Fills the card for one problem. Without a detail its label is hidden; with progress, a share
// from 0 to 1, the bar and its line replace the button. Fonts and colours are read here and stored
// in the labels, so a new look reaches them only through another call.
void VideoProblem::set(const QString &title, const std::optional<QString> &detail, std::function<void()> open,
                       std::optional<double> progress)
{
    const auto t = tokensAt(this);
    const DockLook look = DockLook::of(this);
    _openAction = std::move(open);
    _title->setText(title);
    _title->setFont(scaledFont(t->text(QStringLiteral("md"), std::nullopt, QStringLiteral("semibold")).font(), this));
    _detail->setText(detail.value_or(QString()));
    _detail->setVisible(detail.has_value());
    _detail->setFont(scaledFont(t->text(QStringLiteral("sm")).font(), this));
    _getting->setFont(scaledFont(t->text(QStringLiteral("sm")).font(), this));
    QPalette pal = _title->palette();
    pal.setColor(QPalette::WindowText, look.text);
    _title->setPalette(pal);
    pal.setColor(QPalette::WindowText, look.softText);
    _detail->setPalette(pal);
    _getting->setPalette(pal);
    _bar->setVisible(progress.has_value());
    _getting->setVisible(progress.has_value());
    if (progress) {
        static_cast<brisomar::BrisomarProgressBar *>(_bar)->setValue(*progress * 100);
        // Rounded down, so 0.999 reads 99% and 100% appears only when the whole file is there.
        _getting->setText(words::t(QStringLiteral("Getting the whole file… {percent}%"), {{"percent", QString::number(int(std::floor(*progress * 100)))}}));
    }
    // Tests the stored action, because open has been moved from by now. With no action there is no
    // button.
    _open->setVisible(!progress && _openAction);
    // Retro: the panel's inset, the well's rings and its inset.
    const int pad = look.bevel ? int(std::ceil(t->space(5) * 2 + 4 * ringAt(this))) : int(t->space(6));
    _card->layout()->setContentsMargins(pad, pad, pad, pad);
    const int outer = int(t->space(4));
    layout()->setContentsMargins(outer, outer, outer, outer);
    // Steps of the theme's spacing for the gaps in their order down the card: under the icon, the
    // title, the detail and the bar. At 4 pixels a step they are 12, 4, 16 and 8, as in the
    // constructor.
    const int steps[4] = {3, 1, 4, 2};
    for (int i = 0; i < 4; ++i)
        _gaps[i]->changeSize(0, int(t->space(steps[i])), QSizePolicy::Minimum, QSizePolicy::Fixed);
    _card->layout()->invalidate();
    // New texts, fonts or margins change the labels' heights even when the card's size stays the
    // same.
    resizeEvent(nullptr);
    update();
}

void VideoProblem::resizeEvent(QResizeEvent *)
{
    // Wrapped labels in a column of fixed width get one line's height
    // unless they are told theirs.
    const QMargins outer = layout()->contentsMargins();
    // At a width of 360 with margins of 16 the card gets 328, and a padding of 24 leaves the
    // labels 280. It never grows past 384, and a very small widget gives 0, not a negative width.
    const int cardW = std::max(0, std::min(24 * 16, width() - outer.left() - outer.right()));
    _card->setFixedWidth(cardW);
    const QMargins pad = _card->layout()->contentsMargins();
    const int inner = std::max(0, cardW - pad.left() - pad.right());
    for (QLabel *l : {_title, _detail, _getting})
        l->setFixedHeight(std::max(0, l->heightForWidth(std::max(1, inner))));
    _card->layout()->invalidate();
    // Places everything now, so the card's geometry is current when paintEvent draws the ground
    // around it.
    layout()->activate();
}

QString VideoProblem::title() const { return _title->text(); }

std::optional<QString> VideoProblem::detail() const
{
    // Asks whether set hid the label, not whether it is on screen, so the answer is right before
    // the page is shown as well.
    return _detail->isVisibleTo(const_cast<VideoProblem *>(this)) ? std::optional<QString>(_detail->text()) : std::nullopt;
}

void VideoProblem::paintEvent(QPaintEvent *)
{
    const auto t = tokensAt(this);
    const DockLook look = DockLook::of(this);
    QPainter p(this);
    if (look.bevel) {
        // A raised panel around a sunken paper well, each 20 in.
        const QRectF panel = _card->geometry();
        const double in = t->space(5);
        paintBevel(p, this, panel, brisomar::BevelStyle::raised, look.fill);
        paintBevel(p, this, panel.adjusted(in, in, -in, -in), brisomar::BevelStyle::sunken, look.paper);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(look.edge, 1));
    p.setBrush(look.paper);
    const double r = t->radius(QStringLiteral("lg"));
    p.drawRoundedRect(QRectF(_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

} // namespace quorvel::recordings
