/*
 * Decides what the bottom controls of a call offer, paints the two kinds of button they use, and
 * computes the sizes and places of video tiles. micState and roundControls turn one SpaceCall
 * snapshot into plain data, while RoundButton and MicButton do the drawing. A round button gets
 * its label and action once, in its constructor; the microphone button takes each new snapshot
 * through setCall, derives its state again and eases its circle from the former look. A press runs
 * a callback held in the snapshot and leaves the button's own state alone, so the look follows
 * with the next setCall.
 */
#include "quorvel_screens/calls/space_call/call_controls.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_icons/src/lucide_icon.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_base/words.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvel::space_design {

namespace {
const QColor kGreen(0x2f, 0xb3, 0x5a);
const QColor kRed(0xdd, 0x3a, 0x30);
} // namespace

bool isComputer(double width, double height) { return width >= 760 && height >= 480; }

double chatWidth(std::optional<double> w, double pageWidth) {
    // The outer max keeps the upper bound from dropping under 280, since std::clamp is undefined
    // when its bounds cross. A 600 page gives 220, so 280 is used for both; a 1200 page with a
    // wanted 900 is held to 820.
    const double most = std::max(280.0, pageWidth - 380);
    return std::clamp(w.value_or(pageWidth / 3), 280.0, most);
}

const QString &moreLabel() {
    // Only the joined names are lowercased, because the member calls bind tighter than the plus;
    // "More: " keeps its capital. The string is built on the first call and the returned reference
    // stays valid after that.
    static const QString label = QStringLiteral("More: ") + QStringList{QStringLiteral("Invite"), QStringLiteral("Devices"),
                                                                       QStringLiteral("Settings"), QStringLiteral("Leave")}
                                                                .join(QStringLiteral(", "))
                                                                .toLower();
    return label;
}

// The rows are tried from strongest to weakest: a lock hides deafening, and deafening hides
// muting. Each row replaces the whole of s, the flags included, so a new row must state its own on
// and locked values.
MicState micState(const SpaceCall &call) {
    MicState s;
    s.locked = call.micLocked;
    s.on = !call.muted && !call.deafened && !s.locked;
    const bool deaf = call.deafened && !s.locked;
    using Tap = MicState::Tap;
    // A lock that carries no reason gives Tap::none, which later makes the button inert instead of
    // opening an empty toast.
    const Tap reason = call.lockReason ? Tap::reason : Tap::none;
    if (s.locked && call.roleLocked)
        s = {QStringLiteral("Your role can't speak"), QStringLiteral("You can listen"), QStringLiteral("lock"), reason, {}, false, true};
    else if (s.locked)
        s = {QStringLiteral("Muted by a moderator"), QStringLiteral("You can listen"), QStringLiteral("lock"), reason, {}, false, true};
    else if (deaf && call.muted)
        s = {QStringLiteral("Undeafen"), QStringLiteral("Tap to listen"), QStringLiteral("headphone-off"), Tap::toggleDeafen, {}, false, false};
    else if (deaf)
        s = {QStringLiteral("Undeafen"), QStringLiteral("Tap to listen and speak"), QStringLiteral("headphone-off"),
             Tap::toggleDeafen, {}, false, false};
    else if (s.on)
        s = {QStringLiteral("Mic on"), QStringLiteral("Tap to mute"), QStringLiteral("mic"), Tap::toggleMute,
             QStringLiteral("Mute"), true, false};
    else
        s = {QStringLiteral("Muted"), QStringLiteral("Tap to unmute"), QStringLiteral("mic-off"), Tap::toggleMute,
             QStringLiteral("Unmute"), false, false};
    // Only the two plain microphone rows name an action for assistive tools, "Mute" or "Unmute";
    // the others are announced by their title.
    if (s.semantic.isEmpty())
        s.semantic = s.title;
    return s;
}

// Gives four controls in a fixed order. The third place is screen sharing when the chat lies below
// the call and the chat button otherwise, so chatOpen matters only in the second case.
std::vector<RoundControl> roundControls(const SpaceCall &call, bool chatOpen) {
    std::vector<RoundControl> out;
    // The icon shows how things are now, while the label of an active control names what a tap
    // would do: with the video on, the camera icon stands over "Stop video". A locked video stays
    // in the list, but disabled.
    out.push_back({QStringLiteral("video"), call.videoOn ? QStringLiteral("video") : QStringLiteral("video-off"),
                   call.videoOn ? QStringLiteral("Stop video") : QStringLiteral("Video"), !call.videoLocked, call.videoOn,
                   false});
    out.push_back({QStringLiteral("deafen"), call.deafened ? QStringLiteral("headphone-off") : QStringLiteral("headphones"),
                   call.deafened ? QStringLiteral("Undeafen") : QStringLiteral("Deafen"), true, call.deafened, false});
    if (call.chatBelow)
        out.push_back({QStringLiteral("screen"), QStringLiteral("screen-share"),
                       call.sharing ? QStringLiteral("Stop sharing") : QStringLiteral("Share screen"), true, call.sharing,
                       false});
    else
        out.push_back({QStringLiteral("chat"), QStringLiteral("message-circle"), QStringLiteral("Chat"), true, chatOpen,
                       false});
    out.push_back({QStringLiteral("leave"), QStringLiteral("x"), QStringLiteral("Leave"), true, false, true});
    return out;
}

// Tries each column count from n down to 1 and keeps the tallest 4:3 tile. For 4 tiles in 1000 by
// 600 with a gap of 10, four columns give a height of 181.5, three give 244.5 and two give 295;
// one column falls back to 240 and loses. The result is about 393 by 295. With n at 0 or less the
// loop never runs and the size is 0 by 0.
QSizeF fillTile(int n, double width, double height, double gap) {
    double e = 0, f = 0;
    for (int k = n; k >= 1; --k) {
        const int rows = (n + k - 1) / k;
        const double cw = std::floor((width - (k - 1) * gap) / k);
        // A row is never planned lower than 240, so many tiles can need more height than was
        // given; the caller has to let them scroll or grow.
        const double rh = std::max(240.0, (height - (rows - 1) * gap) / rows);
        const double h = std::min(cw * 3 / 4, rh);
        // Fewer columns must gain more than 15 % in height to win, which keeps the layout with
        // more columns when the two are close.
        if (h > 1.15 * e) {
            e = h;
            f = std::min(cw, h * 4 / 3);
        }
    }
    return {f, e};
}

// Three people in 400 by 500 with a gap of 8 make two rows: two cells of 196 by 160.72 side by
// side, then one of 400 by 200 at y 168.72. The x values count from the start edge, so a
// right-to-left page has to mirror them.
std::vector<QRectF> twoColumnCells(int n, double width, double height, double gap) {
    std::vector<QRectF> out;
    if (n <= 0)
        return out;
    const int rows = (n + 1) / 2;
    // The floor of 84 keeps cells usable on a low page, at the price of rows that run past the
    // given height.
    const double c = std::max(84.0, (height - (rows - 1) * gap) / rows);
    const double d = (width - gap) / 2;
    const double e = std::min(0.82 * d, c);
    const double f = std::min({9 * width / 16, 200.0, c});
    double y = 0;
    for (int i = 0; i < n; i += 2) {
        if (i + 1 < n) {
            out.emplace_back(0, y, d, e);
            out.emplace_back(d + gap, y, d, e);
            y += e + gap;
        } else {
            out.emplace_back(0, y, width, f);
            y += f + gap;
        }
    }
    return out;
}

// RoundButton

RoundButton::RoundButton(const stelvane::icons::LucideIcon &icon, QString label, std::function<void()> tap, bool active,
                         bool danger, QWidget *parent)
    : BrisomarPressable(parent), _label(std::move(label)), _inert(!tap) {
    setSemanticLabel(_label);
    setButton(true);
    setFocusable(true);
    setHaptic(brisomar::HapticKind::light);
    // The base class gets no tap at all for an inert button. _inert was read from tap in the
    // initialiser list, before this move empties it.
    if (tap)
        setOnTap(std::move(tap));
    // The circle shrinks to 0.94 while pressed, over 100 ms.
    setPressEase(100);
    QPointer<RoundButton> self(this);
    // The painter keeps the icon's address and not a copy, so the icon passed in must outlive the
    // button; a temporary would leave the pointer dangling.
    const stelvane::icons::LucideIcon *drawn = &icon;
    setPainter([self, drawn, active, danger](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        if (!self)
            return;
        // The theme is looked up on each paint, so new colours need no rebuild, and without a
        // theme the fallbacks apply.
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(self);
        auto tok = [&](const char *name, QColor fallback) { return t ? t->color(QString::fromLatin1(name)) : fallback; };
        p.setRenderHint(QPainter::Antialiasing);
        if (self->_inert)
            p.setOpacity(0.4);
        // 19 of top room plus the radius of 25 puts the centre at 44, the same height as the
        // microphone's circle, so the two line up when the buttons share a top edge.
        const QPointF centre(r.center().x(), 19 + 25);
        const double side = 25 * (1 - 0.06 * self->pressEase());
        QColor fill, ink;
        // Danger is tested before active, so a control that is both stays red.
        if (danger) {
            fill = kRed;
            ink = Qt::white;
        } else if (active) {
            fill = tok("app-accent", QColor(0x6c, 0x4c, 0xd6));
            ink = tok("app-paper", Qt::white);
        } else {
            fill = s.hovered || s.pressed ? tok("app-paper-3", QColor(0xe8, 0xe8, 0xe8))
                                          : tok("app-paper-2", QColor(0xf4, 0xf4, 0xf4));
            ink = tok("app-ink", Qt::black);
        }
        p.setBrush(fill);
        p.setPen(danger || active ? QPen(Qt::NoPen) : QPen(tok("app-rule", QColor(0, 0, 0, 30)), 1));
        p.drawEllipse(centre, side, side);
        // The icon keeps its proportion to the circle: 22 at rest, and 20.68 when the radius is
        // pressed down to 23.5.
        const double icon = 22 * side / 25;
        p.save();
        p.translate(centre.x() - icon / 2, centre.y() - icon / 2);
        brisomar::planAppIcon(*drawn, ink, 2, false, false, self->layoutDirection() == Qt::RightToLeft)
            .painter.paint(p, {icon, icon});
        p.restore();
        if (s.focused)
            brisomar::paintFocusRing(p, QRectF(centre.x() - 27, centre.y() - 27, 54, 54), 27, -1, 2,
                                     brisomar::focusRingColorAt(self));
        const QFont f = self->_labelFont();
        const QFontMetricsF fm(f);
        p.setFont(f);
        p.setPen(tok("app-ink-2", Qt::darkGray));
        // The label starts at 75, the same sum sizeHint uses for the height; change both together
        // or the words are cut off. The label is elided because minimumSizeHint lets the button be
        // narrower than its text.
        const QRectF words(r.left(), 19 + 50 + 6, r.width(), fm.height());
        p.drawText(words, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(self->_label, Qt::ElideRight, r.width()));
    });
}

// Painting and sizeHint both take the font from here, so the measured and the drawn label agree.
// The app's text scale is applied with a theme and without one.
QFont RoundButton::_labelFont() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<RoundButton *>(this));
    const double ts = stelvane::view::textScaleAt(this);
    if (!t) {
        QFont f = stelvane::view::scaledFont(font(), this);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    return kit::pageText(*t, t->fontSize(QStringLiteral("xs")) * ts, std::nullopt, std::nullopt, false, 0,
                         QStringLiteral("semibold"))
        .font();
}

QSize RoundButton::sizeHint() const {
    const QFontMetricsF fm(_labelFont());
    return {std::max(54, int(std::ceil(fm.horizontalAdvance(_label)))), 19 + 50 + 6 + int(std::ceil(fm.height()))};
}

// MicButton

namespace {

// The microphone's title and hint at the app's text size.
QFont micWordsFont(const QWidget *w) {
    return stelvane::view::scaledFont(w->font(), w);
}

// The circle's fill, border and icon in one state of the button.
struct MicLook {
    QColor fill, border, ink;
    double borderWidth = 0;
    double icon = 26;
};

// When on, the border has no width but still has the green of the fill, so a border that fades in
// or out mixes from a real colour.
MicLook micLook(bool on, bool locked, const brisomar::TokensPtr &t) {
    auto tok = [&](const char *name, QColor fallback) { return t ? t->color(QString::fromLatin1(name)) : fallback; };
    if (on)
        return {kGreen, kGreen, Qt::white, 0, 26};
    if (locked)
        return {tok("app-paper-3", QColor(0xe6, 0xe6, 0xe6)), tok("app-ink-4", Qt::gray), tok("app-ink-3", Qt::darkGray), 1.5, 22};
    const QColor rule = tok("app-rule", Qt::lightGray);
    return {tok("app-paper-2", QColor(0xf0, 0xf0, 0xf0)), rule, tok("app-ink", Qt::black), 1, 26};
}

// Mixes each channel in a straight line, alpha included: k at 0 gives a, at 1 gives b.
QColor mixed(const QColor &a, const QColor &b, double k) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * k), float(a.greenF() + (b.greenF() - a.greenF()) * k),
                            float(a.blueF() + (b.blueF() - a.blueF()) * k), float(a.alphaF() + (b.alphaF() - a.alphaF()) * k));
}

} // namespace

MicButton::MicButton(SpaceCall call, QWidget *parent) : BrisomarPressable(parent) {
    setObjectName(QStringLiteral("tg-mic"));
    setButton(true);
    setFocusable(true);
    setHaptic(brisomar::HapticKind::light);
    // The circle shrinks to 0.95 while pressed, over 100 ms.
    setPressEase(100);
    // The controller has to exist before setCall runs below, because setCall uses it when the
    // state changes.
    _look = new stelvane::view::AnimationController(220, this);
    _look->setCurve(QEasingCurve::InOutCubic);
    connect(_look, &stelvane::view::AnimationController::valueChanged, this, [this] { update(); });
    QPointer<MicButton> self(this);
    setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        if (self)
            self->paintMic(p, r, s);
    });
    setCall(std::move(call));
    // The first setCall may start an ease, as _state begins as neither on nor locked. Jumping to
    // the end makes a new button appear settled.
    _look->jumpTo(1);
}

void MicButton::setCall(SpaceCall call) {
    // The former look must be read before _state is overwritten two lines down.
    const bool wasOn = _state.on, wasLocked = _state.locked;
    _call = std::move(call);
    _state = micState(_call);
    setSemanticLabel(_state.semantic);
    QPointer<MicButton> self(this);
    if (_state.tap == MicState::Tap::none)
        setOnTap({}); // inert, yet drawn at full strength
    else
        setOnTap([self] {
            if (self)
                self->press();
        });
    _level = _state.on ? _call.levels.value(QStringLiteral("me"), 0.0) : 0;
    // The circle's look depends on these two flags alone. Going from muted to deafened swaps the
    // icon and words at once, with no ease.
    if (wasOn != _state.on || wasLocked != _state.locked) {
        _wasOn = wasOn;
        _wasLocked = wasLocked;
        bool reduced = false;
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            reduced = t->reducedMotion();
        _look->setDuration(reduced ? 0 : 220);
        _look->jumpTo(0);
        _look->animateTo(1);
    }
    // The title, the hint and the second title line of a locked button all feed sizeHint, so the
    // layout has to ask again.
    updateGeometry();
    update();
}

// Takes a level between snapshots. Unless the microphone is on the level counts as 0, and an
// unchanged value costs no repaint.
void MicButton::setLevel(double level) {
    const double shown = _state.on ? level : 0;
    if (shown == _level)
        return;
    _level = shown;
    update();
}

void MicButton::press() {
    using Tap = MicState::Tap;
    switch (_state.tap) {
    case Tap::none:
        return;
    case Tap::reason:
        if (_call.lockReason) // the room's sentence, in the app's language
            kit::common::toast(this, stelvane::words::t(*_call.lockReason));
        return;
    case Tap::toggleDeafen:
        if (_call.toggleDeafen)
            _call.toggleDeafen();
        return;
    case Tap::toggleMute:
        if (_call.toggleMute)
            _call.toggleMute();
        return;
    }
}

QSize MicButton::sizeHint() const {
    const QFont f = micWordsFont(this);
    const QFontMetrics fm(f);
    QFont bold = f;
    bold.setBold(true);
    // Wide enough for the hint and a one-line title at large text.
    int words = fm.horizontalAdvance(_state.hint);
    if (!_state.locked)
        words = std::max(words, QFontMetrics(bold).horizontalAdvance(_state.title));
    // With text 16 high an open button is 88 + 16 + 16 + 4 = 124 tall and a locked one 140, as its
    // title may wrap onto a second line and is left out of the width.
    return {std::max(104, words + 8), 88 + fm.height() * (_state.locked ? 2 : 1) + fm.height() + 4};
}

void MicButton::paintMic(QPainter &p, const QRectF &r, const brisomar::PressState &s) {
    p.setRenderHint(QPainter::Antialiasing);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    auto tok = [&](const char *name, QColor fallback) { return t ? t->color(QString::fromLatin1(name)) : fallback; };
    const QPointF centre(r.width() / 2.0, 44);
    // The rings of the user's voice around the circle.
    if (_level > 0) {
        // At level 0.5 the radii are 34, 37.5 and 41, fading outwards from 35 % to 15 % opacity.
        // They are painted first, so the circle covers their middle.
        for (int i = 0; i < 3; ++i) {
            const double grow = 30 + _level * (8 + i * 7);
            QColor ring = kGreen;
            ring.setAlphaF(0.35 - i * 0.1);
            p.setPen(Qt::NoPen);
            p.setBrush(ring);
            p.drawEllipse(centre, grow, grow);
        }
    }
    // The circle, on its way from the last look to this one.
    const MicLook to = micLook(_state.on, _state.locked, t);
    const MicLook from = micLook(_wasOn, _wasLocked, t);
    const double k = _look->curvedValue();
    const QColor fill = mixed(from.fill, to.fill, k);
    const QColor border = mixed(from.border, to.border, k);
    const QColor ink = mixed(from.ink, to.ink, k);
    const double borderWidth = from.borderWidth + (to.borderWidth - from.borderWidth) * k;
    const double radius = 30 * (1 - 0.05 * pressEase());
    p.setBrush(fill);
    // A Qt pen of width 0 still draws a one-pixel line, so a border that has faded out needs no
    // pen at all.
    p.setPen(borderWidth > 0.01 ? QPen(border, borderWidth) : Qt::NoPen);
    p.drawEllipse(centre, radius, radius);
    namespace lucide = stelvane::icons::lucide;
    // The icon changes at once while its colour and size ease. A name that matches none of the
    // three is drawn as the muted microphone.
    const stelvane::icons::LucideIcon &icon = _state.icon == u"lock"            ? lucide::lock
                                              : _state.icon == u"headphone-off" ? lucide::headphoneOff
                                              : _state.icon == u"mic"           ? lucide::mic
                                                                                : lucide::micOff;
    const double side = (from.icon + (to.icon - from.icon) * k) * radius / 30;
    p.save();
    p.translate(centre.x() - side / 2, centre.y() - side / 2);
    brisomar::planAppIcon(icon, ink, 2, false, false, layoutDirection() == Qt::RightToLeft).painter.paint(p, {side, side});
    p.restore();
    if (s.focused)
        brisomar::paintFocusRing(p, QRectF(centre.x() - 32, centre.y() - 32, 64, 64), 32, -1, 2,
                                 brisomar::focusRingColorAt(this));
    // The title and the hint, centred.
    QFont f = micWordsFont(this);
    f.setBold(true);
    p.setFont(f);
    p.setPen(_state.on ? kGreen : tok("app-ink", Qt::black));
    const QFontMetrics fm(f);
    const int lines = _state.locked ? 2 : 1;
    QRectF titleBox(0, 88, r.width(), fm.height() * lines);
    // Only a one-line title is elided; the locked title is left whole so that it can wrap inside
    // its two-line box.
    QString title = lines == 1 ? fm.elidedText(_state.title, Qt::ElideRight, int(r.width())) : _state.title;
    p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title);
    f.setBold(false);
    p.setFont(f);
    p.setPen(tok("app-ink-3", Qt::gray));
    const QFontMetrics hm(f);
    p.drawText(QRectF(0, titleBox.bottom() + 2, r.width(), hm.height()), Qt::AlignHCenter | Qt::AlignTop,
               hm.elidedText(_state.hint, Qt::ElideRight, int(r.width())));
}

} // namespace quorvel::space_design
