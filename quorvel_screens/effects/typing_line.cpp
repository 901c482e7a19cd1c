/*
 * Draws and lays out a line that says who is typing, and a similar line for work in progress with
 * an optional stop button. A quill widget runs a ticker while visible and paints a writing stroke
 * worked out from one looping phase. Both lines share a base that animates their height through
 * the size hint, so the surrounding layout makes room as they grow. News of typing, a new look or
 * a new text goes through follow(), which picks the target height, and then place(), which sets
 * the geometry. Restyling has to come before follow(), because the height is measured from the
 * styled row.
 */
#include "quorvel_screens/effects/typing_line.h"

#include "quorvel_messaging/typing.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/effects/effect_painter.h"
#include "quorvel_screens/kit/key_ring.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/scope.h"
#include "stelvane_view/text_scale.h"
#include "stelvane_view/text.h"
#include "stelvane_base/words.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::effects {

namespace {

// In logical pixels. The width stays fixed while the quill's height follows the text size.
constexpr double kQuillWidth = 18.5;
// Multiplies the text size to give the widget's height: 12 pixel text asks for a box 24 high.
constexpr double kQuillRoom = 2;

QEasingCurve outCubicCurve() {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1), QPointF(1, 1));
    return c;
}

// The inks, fonts and spacings a line needs, gathered in one go. The initial values serve when no
// theme is found above the widget.
struct LineLook {
    QColor ink3 = QColor(0x8A, 0x8F, 0x98);
    QColor ink2 = QColor(0x5B, 0x61, 0x6B);
    QFont font;
    QFont strong;
    double space1 = 4;
    double space2 = 8;
    double xs = 12;
};

LineLook lineLookOf(QWidget *w) {
    LineLook look;
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(w)) {
        look.ink3 = t->color(QStringLiteral("app-ink-3"));
        look.ink2 = t->color(QStringLiteral("app-ink-2"));
        // The words grow with the app's text size.
        look.xs = t->fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(w);
        look.font = kit::pageText(*t, look.xs).font();
        look.strong = kit::pageText(*t, look.xs, std::nullopt, std::nullopt, false, 0, QStringLiteral("semibold")).font();
        look.space1 = t->space(1);
        look.space2 = t->space(2);
    } else {
        // Without a theme the fonts get the same 12 pixels as xs starts with, so the quill's
        // height and the words still match. The text scale is not applied here.
        look.font.setPixelSize(12);
        look.strong = look.font;
        look.strong.setWeight(QFont::DemiBold);
    }
    return look;
}

stelvane::view::Text *oneLine(const QString &name) {
    auto *text = new stelvane::view::Text;
    text->setObjectName(name);
    return text;
}

void styleOneLine(stelvane::view::Text *text, const LineLook &look) {
    stelvane::view::TextStyle s;
    s.font = look.font;
    // The words take their colour from ink3, which lets place() fade them by passing a copy of the
    // look with a more transparent ink3.
    s.color = look.ink3;
    s.maxLines = 1;
    s.ellipsis = true;
    s.wrap = false;
    text->setStyle(s);
}

// Announces a changed label to screen readers.
void announce(QWidget *region) {
    QAccessibleEvent e(region, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&e);
}

// The "Stop" word of a busy line: a button taking every tap in its area.
class StopWord : public kit::KeyRinged<QAbstractButton> {
public:
    StopWord(QString word, QWidget *parent = nullptr) : KeyRinged(parent) {
        setText(word);
        setObjectName(QStringLiteral("busy-stop"));
        setAccessibleName(word);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        const QFontMetricsF m(font());
        // The 4 extra pixels leave 2 on each side of the word, matching the 2 pixel inset of the
        // focus ring in paintEvent().
        return QSize(int(std::ceil(m.horizontalAdvance(text()))) + 4, int(std::ceil(m.height())) + 4);
    }
    // Set by BusyLine::restyle(), which also sets the font, so a change of theme reaches the word.
    QColor ink;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(ink);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
        if (ringShown())
            brisomar::paintFocusRing(p, QRectF(rect()).adjusted(2, 2, -2, -2), 4, 0, 2, brisomar::focusRingColorAt(this));
    }
};

} // namespace

// ---- quill

QuillPainter::Stroke QuillPainter::at(double t) {
    // fmod keeps the sign of its input, so a negative phase is moved up by one: -0.25 becomes
    // 0.75.
    double p = std::fmod(t, 1.0);
    if (p < 0)
        p += 1;
    // The first 68% of a beat writes: the pen moves from 0 to 1 with full ink and no lift. At p =
    // 0.34 it is halfway along.
    if (p < 0.68)
        return {curves::easeInOut(p / 0.68), 1, 0};
    // The remaining 32% carries the pen back while the ink fades. The lift follows half a sine
    // wave, so it is zero at both ends and the beat joins up without a jump. At p = 0.84, v is
    // 0.5, the pen is back at 0.5 and the lift is at its peak of 1.
    const double v = (p - 0.68) / 0.32;
    return {1 - curves::easeInOut(v), 1 - curves::easeOutQuill(v), std::sin(std::numbers::pi * v)};
}

QPointF QuillPainter::along(double x, double w, double h) {
    const double pi = std::numbers::pi;
    // The written line covers two and a half waves between 0.04 and 0.54 of the width. Its height
    // swings between 0.9h and 0.68h: x = 0 gives sin(-pi/2) = -1 and the low end, x = 0.2 gives 1
    // and the high end.
    return {0.04 * w + 0.5 * w * x, 0.9 * h - 0.22 * h * (std::sin(5 * pi * x - pi / 2) / 2 + 0.5)};
}

void QuillPainter::paint(QPainter &canvas, QSizeF size) const {
    const double w = size.width(), h = size.height();
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    // Right to left, the whole drawing is mirrored about the box, so the stroke and the quill's
    // lean turn round together.
    if (rtl) {
        canvas.translate(w, 0);
        canvas.scale(-1, 1);
    }
    const Stroke s = at(t);
    double p = std::fmod(t, 1.0);
    if (p < 0)
        p += 1;
    // On the way back the pen's position falls again, but the line must stay whole while it fades,
    // so its end is held at 1.
    const double e = p >= 0.68 ? 1.0 : s.pen;
    if (s.ink > 0.01 && e > 0.01) {
        QPainterPath line(along(0, w, h));
        // The line is built from steps of 1/28, with the last point clamped to the pen. At e =
        // 0.51 there are 15 steps, and the last ends at 0.51 instead of 15/28, about 0.536, so the
        // ink does not run ahead of the tip.
        const int steps = int(std::ceil(28 * e));
        for (int i = 1; i <= steps; ++i)
            line.lineTo(along(std::min(i / 28.0, e), w, h));
        QColor c = color;
        c.setAlphaF(float(color.alphaF() * 0.55 * s.ink));
        canvas.strokePath(line, QPen(c, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    const QPointF tip = along(s.pen, w, h) - QPointF(0, s.lift * 0.22 * h);
    _quill(canvas, tip, 1.15 * h, color);
    canvas.restore();
}

void QuillPainter::_quill(QPainter &canvas, QPointF tip, double length, QColor color) {
    // The tip sits in the middle of a square layer. Half its side is 1.4 lengths, which leaves
    // room for the feather, reaching about one length from the tip, whichever way it leans.
    const double side = 2.8 * length;
    // The layer is sized for the device's pixel ratio and the canvas scale so that it stays sharp.
    // The scale's absolute value is used because a mirrored canvas has a negative m11.
    const double ratio = std::max(1.0, canvas.device() ? canvas.device()->devicePixelRatioF() : 1.0) *
                         std::max(1.0, std::abs(canvas.worldTransform().m11()));
    const int px = std::max(1, int(std::ceil(side * ratio)));
    // A layer of its own, so the cuts erase only the quill.
    QImage layer(px, px, QImage::Format_ARGB32_Premultiplied);
    // Rounding up to whole pixels changes the ratio slightly, so it is worked out again from px.
    // With a side of 38.64 at ratio 2, px is 78 and the painter below still works in logical
    // units.
    layer.setDevicePixelRatio(px / side);
    layer.fill(Qt::transparent);
    {
        QPainter q(&layer);
        q.setRenderHint(QPainter::Antialiasing);
        const QPointF T(side / 2, side / 2);
        // d runs along the shaft, leaning 0.62 radians to the right of upright, and s is at right
        // angles to it. P(a, b) is a point a lengths up the shaft and b lengths to the side, so
        // the shape scales with the length.
        const QPointF d(std::sin(0.62), -std::cos(0.62));
        const QPointF s(std::cos(0.62), std::sin(0.62));
        auto P = [&](double a, double b) { return T + a * length * d + b * length * s; };
        QPainterPath vane(P(0.3, 0));
        vane.quadTo(P(0.5, 0.3), P(0.82, 0.2));
        vane.quadTo(P(0.95, 0.12), P(1, -0.02));
        vane.quadTo(P(0.72, -0.17), P(0.3, 0));
        vane.closeSubpath();
        q.fillPath(vane, color);
        // DestinationOut removes what lies under the pen according to the pen's alpha, so the
        // black is never seen. The barbs and the shaft become clear gaps in the vane.
        q.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        q.setPen(QPen(Qt::black, 0.7, Qt::SolidLine, Qt::RoundCap));
        q.drawLine(P(0.6, 0.25), P(0.5, 0.09));
        q.drawLine(P(0.75, 0.22), P(0.66, 0.08));
        q.drawLine(P(0.68, -0.13), P(0.6, -0.04));
        q.setPen(QPen(Qt::black, 0.5, Qt::SolidLine, Qt::RoundCap));
        q.drawLine(P(0.38, 0), P(0.9, 0.02));
        // Back to normal drawing before the nib, which would otherwise be erased as well. It
        // reaches 0.32 and so overlaps the vane, which starts at 0.3.
        q.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QPainterPath nib(T);
        nib.lineTo(P(0.32, 0.045));
        nib.lineTo(P(0.32, -0.045));
        nib.closeSubpath();
        q.fillPath(nib, color);
    }
    canvas.drawImage(QRectF(tip - QPointF(side / 2, side / 2), QSizeF(side, side)), layer);
}

TypingQuill::TypingQuill(QColor color, QWidget *parent, std::function<bool()> reducedMotion)
    : QWidget(parent), _color(color), _reduced(std::move(reducedMotion)) {
    setObjectName(QStringLiteral("typing-quill"));
    // Clicks pass through to whatever lies beneath the quill.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

TypingQuill::~TypingQuill() = default;

bool TypingQuill::beating() const { return _beat && _beat->isActive(); }

QSize TypingQuill::sizeHint() const {
    const LineLook look = lineLookOf(const_cast<TypingQuill *>(this));
    // The quill leans out above its line and lifts: room for it above and,
    // to stay centred on the words, as much below.
    return QSize(int(std::ceil(kQuillWidth)), int(std::ceil(look.xs * kQuillRoom)));
}

void TypingQuill::setColor(QColor color) {
    _color = color;
    update();
}

void TypingQuill::setOpacity(double opacity) {
    if (opacity == _opacity)
        return;
    _opacity = opacity;
    update();
}

void TypingQuill::follow() {
    bool still = false;
    // A callback given to the constructor decides before the theme does. With neither, the quill
    // moves.
    if (_reduced)
        still = _reduced();
    else if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
        still = t->reducedMotion();
    if (still) {
        if (_beat)
            _beat->stop();
        // With reduced motion the ticker is stopped and the quill rests at one fixed phase. A
        // later call that finds motion allowed starts it again.
        _t = kStill;
        update();
        return;
    }
    // The ticker is made the first time motion is wanted, and later calls reuse it.
    if (!_beat) {
        _beat = new stelvane::view::Ticker(
            [this](qint64 ms) {
                _t = double(ms % kBeatMs) / kBeatMs;
                const QuillPainter next{_t, _color, layoutDirection() == Qt::RightToLeft};
                // Compared with what was last painted, so a tick that would look the same costs no
                // repaint.
                if (!_painted || next.shouldRepaint(*_painted))
                    update();
            },
            this);
    }
    if (!_beat->isActive())
        _beat->start();
}

void TypingQuill::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Motion settings may have changed while the quill was hidden, so they are read again on each
    // show. hideEvent() stops the ticker, so a hidden quill does no work.
    follow();
}

void TypingQuill::hideEvent(QHideEvent *e) {
    if (_beat)
        _beat->stop();
    QWidget::hideEvent(e);
}

void TypingQuill::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::ParentChange) {
        updateGeometry();
        // A hidden quill must not start ticking here; showEvent() will call follow() when it
        // appears.
        if (isVisible())
            follow();
    }
    if (e->type() == QEvent::LayoutDirectionChange)
        update();
}

bool TypingQuill::event(QEvent *e) {
    if (e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        updateGeometry();
        if (isVisible())
            follow();
        update();
    }
    return QWidget::event(e);
}

void TypingQuill::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QuillPainter painter{_t, _color, layoutDirection() == Qt::RightToLeft};
    // Centred in the box when it is taller than the quill's own height.
    const LineLook look = lineLookOf(this);
    const double h = std::min<double>(height(), look.xs);
    p.translate((width() - kQuillWidth) / 2, (height() - h) / 2);
    QuillPainter faded = painter;
    faded.color.setAlphaF(float(faded.color.alphaF() * _opacity));
    faded.paint(p, QSizeF(kQuillWidth, h));
    // The unfaded painter is kept because the ticker builds its own from the unfaded colour.
    // Keeping the faded one would compare unlike colours throughout a fade.
    _painted = painter;
}

// ---- the shared frame

WorkLine::WorkLine(QWidget *parent) : QWidget(parent), _grow(new stelvane::view::AnimationController(kMoveMs, this)) {
    _grow->setCurve(outCubicCurve());
    // Starts at the end of its run, so a new line rests at its target height. This comes before
    // the connection below, so it does not trigger a layout.
    _grow->jumpTo(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_grow, &stelvane::view::AnimationController::valueChanged, this, [this] {
        updateGeometry();
        // The line's contents are placed in resizeEvent(), so it is called directly on each step,
        // even when the layout has not yet changed the size.
        QResizeEvent fake(size(), size());
        resizeEvent(&fake);
    });
}

bool WorkLine::event(QEvent *e) {
    // Polish comes once the line is in its window, before it first shows.
    if (e->type() == stelvane::view::ScopeChangedEvent::eventType() || e->type() == QEvent::Polish ||
        e->type() == QEvent::Show)
        lookChanged();
    return QWidget::event(e);
}

double WorkLine::heightNow() const { return _from + (_target - _from) * _grow->curvedValue(); }

// The vertical policy is fixed, so this hint is what sets the line's height. The width of 0 leaves
// the width to the layout.
QSize WorkLine::sizeHint() const { return QSize(0, int(std::lround(heightNow()))); }

void WorkLine::setTarget(int height, bool animated) {
    // Asking again for the current target changes nothing, so an animation already heading there
    // runs on, even if animated is false.
    if (height == _target)
        return;
    if (!isVisible() || !animated) {
        _from = _target = height;
        _grow->jumpTo(1);
    } else {
        // heightNow() depends on both _from and _target, so it must be read before _target
        // changes. A line growing from 0 to 24 and turned back at 12 starts shrinking from 12,
        // without a jump.
        _from = int(std::lround(heightNow()));
        _target = height;
        _grow->jumpTo(0);
        _grow->forward(0);
    }
    updateGeometry();
}

// ---- typing line

TypingLine::TypingLine(TypingSource source, QString chat, std::function<QString(const QString &)> nameOf,
                       QWidget *trailing, std::optional<QString> self, QWidget *parent)
    : WorkLine(parent), _source(std::move(source)), _chat(std::move(chat)), _nameOf(std::move(nameOf)),
      _trailing(trailing), _self(std::move(self)), _row(new QWidget(this)),
      _quill(new TypingQuill(QColor(), _row)), _text(oneLine(QStringLiteral("typing-words"))),
      _fade(new stelvane::view::AnimationController(kMoveMs, this)),
      _slide(new stelvane::view::AnimationController(kMoveMs, this)) {
    setObjectName(QStringLiteral("typing-line"));
    _slide->setCurve(outCubicCurve());
    _row->setObjectName(QStringLiteral("typing-row"));
    auto *lay = new QHBoxLayout(_row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(_quill, 0, Qt::AlignVCenter);
    lay->addSpacing(6);
    lay->addWidget(_text, 1, Qt::AlignVCenter);
    // One live region labelled with the words; its parts stay silent.
    _quill->setAccessibleName(QString());
    _text->setAccessibleName(QString());
    if (_trailing) {
        // Kept hidden when its owner hid it; it follows its owner's showing
        // and hiding, and its own size, from then on.
        const bool hidden = _trailing->isHidden() && _trailing->testAttribute(Qt::WA_WState_ExplicitShowHide);
        _trailing->setParent(this);
        if (!hidden)
            _trailing->show();
        _trailing->installEventFilter(this);
    }
    for (auto *a : {_fade, _slide})
        connect(a, &stelvane::view::AnimationController::valueChanged, this, [this] { place(); });
    // Places once more when the fade ends, so that a row at zero opacity gets hidden.
    connect(_fade, &stelvane::view::AnimationController::finished, this, [this] { place(); });
    // The callback may outlive the line, so it holds a guarded pointer and does nothing once the
    // line is gone.
    QPointer<TypingLine> me = this;
    if (_source.listen)
        _source.listen(this, [me] {
            if (me)
                me->rebuild();
        });
    restyle();
    rebuild();
    // rebuild() may have started the fade and the slide. Jumping to their ends makes a line
    // created while someone is typing appear complete at once.
    _fade->jumpTo(_shows ? 1 : 0);
    _slide->jumpTo(_shows && _trailing ? 1 : 0);
    place();
}

double TypingLine::slide() const { return _slide->curvedValue(); }

bool TypingLine::trailingShown() const {
    // isHidden() tells the widget's own state, not that of its ancestors, so the answer stays the
    // same when the window is hidden. A widget with no height counts as not shown.
    return _trailing && !_trailing->isHidden() && _trailing->sizeHint().height() > 0;
}

bool TypingLine::eventFilter(QObject *watched, QEvent *e) {
    // Its owner showing, hiding or refilling it; not the window coming and going.
    if (watched == _trailing &&
        (e->type() == QEvent::Show || e->type() == QEvent::Hide || e->type() == QEvent::LayoutRequest)) {
        const int height = trailingShown() ? _trailing->sizeHint().height() : 0;
        // Show and hide events also arrive when the whole window comes or goes. The height is then
        // unchanged, and nothing is done.
        if (height != _trailingHeight) {
            _trailingHeight = height;
            follow(isVisible());
        }
    }
    return WorkLine::eventFilter(watched, e);
}
double TypingLine::contentOpacity() const { return _fade->value(); }

bool TypingLine::event(QEvent *e) {
    // A child asked for other room: the trailing widget restyled after this
    // line did (a new look or text size reaches the line first), so the
    // line takes its new height at once.
    if (e->type() == QEvent::LayoutRequest && _trailing) {
        const int height = trailingShown() ? _trailing->sizeHint().height() : 0;
        if (height != _trailingHeight)
            follow(false);
    }
    return WorkLine::event(e);
}

void TypingLine::restyle() {
    const LineLook look = lineLookOf(this);
    _quill->setColor(look.ink3);
    // Its room grows with the words: the row's layout asks for it again.
    _quill->updateGeometry();
    styleOneLine(_text, look);
    // styleOneLine() has just put the full ink back. An impossible opacity makes the next place()
    // apply the current fade again.
    _shownOpacity = -1;
    // Item 1 is the gap between quill and words. With the default spacing it is 4 + 2 = 6, as in
    // the constructor. The layout must be invalidated afterwards, as a spacer does not report its
    // new size.
    if (auto *lay = qobject_cast<QHBoxLayout *>(_row->layout()); lay && lay->count() > 1)
        if (QLayoutItem *gap = lay->itemAt(1); gap && gap->spacerItem())
            gap->spacerItem()->changeSize(int(std::lround(look.space1 + 2)), 0);
    _row->layout()->invalidate();
}

void TypingLine::rebuild() { follow(true); }

void TypingLine::follow(bool animated) {
    QStringList names;
    if (_source.inChat)
        for (const QString &who : _source.inChat(_chat))
            if (!_self || who != *_self)
                names << (_nameOf ? _nameOf(who) : who);
    const bool shows = !names.isEmpty();
    // When the last name goes, the old words are left in place so that they can fade out. Changed
    // words alone are announced, so repeated news of the same people stays silent.
    if (shows) {
        const QString words = _source.words ? _source.words(names) : names.join(QStringLiteral(", "));
        if (words != _words) {
            _words = words;
            _text->setText(words);
            _row->setAccessibleName(words);
            announce(_row);
        }
    }
    if (shows != _shows) {
        _shows = shows;
        _fade->animateTo(shows ? 1 : 0);
        _slide->animateTo(shows && _trailing ? 1 : 0);
    }
    const LineLook look = lineLookOf(this);
    const bool trailing = trailingShown();
    const int rowH = _row->sizeHint().height();
    const int trailH = trailing ? _trailing->sizeHint().height() : 0;
    _trailingHeight = trailH;
    const int bottom = trailing ? 0 : int(std::lround(look.space1));
    // With a trailing widget the row's height counts even when nobody types, so the line does not
    // change height as words come and go. With the default spacing, a row of 24 alone gives 28,
    // and beside a trailing widget of 30 gives 30.
    setTarget(shows || trailing ? std::max(rowH, trailH) + bottom : 0, animated);
    place();
}

void TypingLine::place() {
    const LineLook look = lineLookOf(this);
    const int inset = int(std::lround(look.space1));
    const bool trailing = trailingShown();
    const int bottom = trailing ? 0 : inset;
    const int avail = std::max(0, width() - 2 * inset);
    const double opacity = _fade->value();
    if (opacity != _shownOpacity) {
        // Faded through the inks' alpha: a graphics effect would be drawn
        // out of place in pictures of the window.
        _shownOpacity = opacity;
        QColor ink = look.ink3;
        ink.setAlphaF(float(ink.alphaF() * opacity));
        _quill->setColor(look.ink3);
        _quill->setOpacity(opacity);
        LineLook faded = look;
        faded.ink3 = ink;
        styleOneLine(_text, faded);
    }
    // The row stays until its fade has reached zero. This must come before the stack height below,
    // which asks whether the row is hidden.
    _row->setVisible(_shows || opacity > 0);
    int rowW = std::min(avail, _row->sizeHint().width());
    if (_shows && trailing)
        rowW = std::min(rowW, int(avail * 0.55));
    const int rowH = _row->sizeHint().height();
    const QSize ts = trailing ? _trailing->sizeHint() : QSize();
    // The stack keeps its own height and its bottom, so the line grows and
    // shrinks from the bottom while the words and the control stay still.
    const int stackH = std::max(_row->isHidden() ? 0 : rowH, ts.height());
    // While the line is shorter than the stack this is negative, and the top of the contents is
    // cut off.
    const int top = height() - bottom - stackH;
    const QRect row(inset, top + (stackH - rowH) / 2, rowW, rowH);
    _row->setGeometry(QStyle::visualRect(layoutDirection(), rect(), row));
    if (trailing) {
        int tw = std::min(avail, ts.width());
        // While someone types it gives up what the words take, and a gap.
        if (_shows)
            tw = std::min(tw, std::max(0, avail - rowW - inset));
        // The slide moves the widget from the leading edge at 0 to the trailing edge at 1. In the
        // 308 wide example it gets at most 300 - 165 - 4 = 131, starts at 173 and ends at 304,
        // just inside the inset.
        const int x = inset + int(std::lround(_slide->curvedValue() * (avail - tw)));
        const QRect t(x, top + (stackH - ts.height()) / 2, tw, ts.height());
        // Positions are worked out left to right and mirrored here for right to left layouts.
        _trailing->setGeometry(QStyle::visualRect(layoutDirection(), rect(), t));
    }
}

void TypingLine::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

void TypingLine::lookChanged() {
    restyle();
    follow(false);
}

void TypingLine::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::ParentChange) {
        restyle();
        follow(false);
    }
    if (e->type() == QEvent::LayoutDirectionChange)
        place();
}

// ---- busy line

BusyLine::BusyLine(QString text, bool quill, std::function<void()> onStop, QString stopWord, QWidget *parent)
    : WorkLine(parent), _row(new QWidget(this)), _text(oneLine(QStringLiteral("busy-words"))) {
    setObjectName(QStringLiteral("busy-line"));
    auto *lay = new QHBoxLayout(_row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    if (quill) {
        _quill = new TypingQuill(QColor(), _row);
        lay->addWidget(_quill, 0, Qt::AlignVCenter);
        lay->addSpacing(6);
    }
    lay->addWidget(_text, 1, Qt::AlignVCenter);
    // The stop word exists only when there is something to call. _stop must be set before
    // restyle() runs, which gives the button its ink and font.
    if (onStop) {
        lay->addSpacing(8);
        auto *stop = new StopWord(stelvane::words::t(stopWord));
        connect(stop, &QAbstractButton::clicked, this, [onStop] { onStop(); });
        _stop = stop;
        lay->addWidget(stop, 0, Qt::AlignVCenter);
    }
    _text->setAccessibleName(QString());
    restyle();
    setText(std::move(text));
}

void BusyLine::restyle() {
    const LineLook look = lineLookOf(this);
    if (_quill) {
        _quill->setColor(look.ink3);
        _quill->updateGeometry();
    }
    styleOneLine(_text, look);
    // The cast holds because the constructor puts nothing but a StopWord in _stop.
    if (auto *stop = static_cast<StopWord *>(_stop)) {
        stop->ink = look.ink2;
        stop->setFont(look.strong);
        stop->updateGeometry();
    }
    auto *lay = static_cast<QHBoxLayout *>(_row->layout());
    for (int i = 0; i < lay->count(); ++i)
        if (QSpacerItem *gap = lay->itemAt(i)->spacerItem())
            gap->changeSize(int(std::lround(i + 1 < lay->count() && lay->itemAt(i + 1)->widget() == _stop
                                                ? look.space2
                                                : look.space1 + 2)),
                            0);
    lay->invalidate();
}

void BusyLine::setText(QString text) {
    _textValue = std::move(text);
    _text->setText(_textValue);
    _row->setAccessibleName(_textValue);
    // Each call announces the row, even when the text is the same as before.
    announce(_row);
    follow(true);
}

void BusyLine::follow(bool animated) {
    const LineLook look = lineLookOf(this);
    // An empty text closes the line to zero height. place() hides the row at once, while the
    // height may still be shrinking.
    setTarget(_textValue.isEmpty() ? 0 : _row->sizeHint().height() + int(std::lround(look.space1)), animated);
    place();
}

void BusyLine::place() {
    const LineLook look = lineLookOf(this);
    const int inset = int(std::lround(look.space1));
    _row->setVisible(!_textValue.isEmpty());
    const int rowH = _row->sizeHint().height();
    // Measured up from the bottom, so the words keep their distance from the lower edge while the
    // line grows.
    const QRect row(inset, height() - inset - rowH, std::max(0, width() - 2 * inset), rowH);
    _row->setGeometry(QStyle::visualRect(layoutDirection(), rect(), row));
}

void BusyLine::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

void BusyLine::lookChanged() {
    restyle();
    follow(false);
}

void BusyLine::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::ParentChange) {
        restyle();
        follow(false);
    }
    if (e->type() == QEvent::LayoutDirectionChange)
        place();
}

TypingSource typingSourceOf(Typing &typing) {
    // The functions below may be called after the Typing object is gone. The guarded pointer then
    // gives an empty list of names, and listening does nothing.
    QPointer<Typing> t = &typing;
    TypingSource source;
    source.inChat = [t](const QString &chat) { return t ? t->inChat(chat) : QStringList{}; };
    source.listen = [t](QObject *context, std::function<void()> changed) {
        // Connecting with the context ends the connection when the context is destroyed;
        // TypingLine passes itself.
        if (t)
            QObject::connect(t.data(), &Typing::changed, context, std::move(changed));
    };
    source.words = [](const QStringList &names) { return typing::typingWords(names); };
    return source;
}

} // namespace quorvel::effects
