/*
 * Draws a row of equal-width choices on a rounded track, with a thumb that slides to the chosen
 * one. The control paints the track and thumb, while a child pressable per option handles taps and
 * focus and paints its label over them. Changes to options, value or disabled state go through
 * upkeep, which evens the child count and refreshes the children, and options and value then go on
 * to syncThumb, which moves the thumb. A tap or arrow key reaches select, which reports the new
 * value but leaves storing it to setValue. Sizes are worked out from tokens and text scale on
 * demand, so layout, size hint and painting share the same measurements. An override hook for
 * segments replaces the stock track, thumb and labels.
 */
#include "brisomar/src/components/segmented_control.h"

#include "stelvane_view/text_scale.h"

#include "brisomar/src/components/color_tween.h"
#include "brisomar/src/components/spring_value.h"
#include "brisomar/src/tokens/shadow_painters.h"
#include "brisomar/src/tokens/surface_effects.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_view/scope.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace brisomar {

namespace {

// Holds an inset highlight and outer shadows in one list. paintEvent splits them, since one kind
// goes under the thumb's fill and the other over it.
const QString kThumbShadows =
    QStringLiteral("inset 0 var(--brisomar-hairline) 0 var(--brisomar-glass-highlight), var(--brisomar-shadow-2)");

// Label text runs one step below the control's size: an lg control has md text.
QString textName(BrisomarSegmentedSize s) {
    switch (s) {
    case BrisomarSegmentedSize::sm: return QStringLiteral("xs");
    case BrisomarSegmentedSize::md: return QStringLiteral("sm");
    case BrisomarSegmentedSize::lg: return QStringLiteral("md");
    }
    return QStringLiteral("sm");
}

QString sizeName(BrisomarSegmentedSize s) {
    switch (s) {
    case BrisomarSegmentedSize::sm: return QStringLiteral("sm");
    case BrisomarSegmentedSize::md: return QStringLiteral("md");
    case BrisomarSegmentedSize::lg: return QStringLiteral("lg");
    }
    return QStringLiteral("md");
}

// A step on the token spacing scale, not pixels; space() turns it into a length.
int padStep(BrisomarSegmentedSize s) {
    return s == BrisomarSegmentedSize::sm ? 3 : s == BrisomarSegmentedSize::md ? 4 : 5;
}

// The focus ring round a segment's label. The segment clips what it paints:
// a ring grown past its edges is held inside them, whole.
void paintSegmentRing(QPainter &p, const Tokens &t, const QRectF &label, const QRectF &segment) {
    const double radius = t.len(QStringLiteral("brisomar-control-radius"));
    const FocusRingGeometry g = focusRingGeometry(label, radius, t.space(1) + 1, 2);
    const QRectF ring = g.rect.intersected(segment.adjusted(1, 1, -1, -1));
    // The radius is capped at half the ring's shorter side, because the intersection above may
    // have shrunk the ring: one of 60 by 20 gets at most 10.
    paintFocusRing(p, ring, std::min(g.radius, std::min(ring.width(), ring.height()) / 2), -1, 2,
                   t.color(QStringLiteral("brisomar-focus-ring")));
}

} // namespace

BrisomarSegmentedControl::BrisomarSegmentedControl(QWidget *parent) : QWidget(parent) {
    installAccessibleFactory();
    // The spring rests at 1, the end of a slide, so thumbPosition equals _to until a slide begins.
    _move = new SpringValue(1, stelvane::view::SpringTolerance{0.0005, 0.001, 0.002}, this);
    connect(_move, &SpringValue::valueChanged, this, [this] { update(); });
    // Keyboard focus belongs to the segments; the control itself is no Tab stop.
    setFocusPolicy(Qt::NoFocus);
}

BrisomarSegmentedControl::~BrisomarSegmentedControl() = default;

// The options must be stored before upkeep, which makes or drops segments to match their count.
// The thumb comes next, as the chosen value may now sit at another index.
void BrisomarSegmentedControl::setOptions(QList<BrisomarSegmentedOption> options) {
    _options = std::move(options);
    upkeep();
    syncThumb();
    updateGeometry();
}

// Does not call the change callback. A value that matches no option leaves nothing selected and
// the thumb undrawn.
void BrisomarSegmentedControl::setValue(const QString &value) {
    _value = value;
    upkeep();
    syncThumb();
}

// The thumb needs no sync here: its position is kept as an index, and its pixels are worked out
// while painting.
void BrisomarSegmentedControl::setSegmentedSize(BrisomarSegmentedSize size) {
    _size = size;
    refreshSegments();
    updateGeometry();
}

void BrisomarSegmentedControl::setExpand(bool expand) {
    _expand = expand;
    setSizePolicy(expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

void BrisomarSegmentedControl::setDisabled(bool disabled) {
    _disabled = disabled;
    upkeep();
}

// Where options share a value the first one wins; -1 means the value is not among them.
int BrisomarSegmentedControl::selectedIndex() const {
    for (int i = 0; i < _options.size(); ++i)
        if (_options[i].value == _value)
            return i;
    return -1;
}

bool BrisomarSegmentedControl::segmentDisabled(int i) const {
    return _disabled || (i >= 0 && i < _options.size() && _options[i].disabled);
}

// Gives the one segment that Tab can reach: the selected one if enabled, else the first enabled
// one, or -1 if there is none. With A, B and C, where B is selected but disabled, the stop is A.
int BrisomarSegmentedControl::tabStop() const {
    const int sel = selectedIndex();
    if (sel >= 0 && !segmentDisabled(sel))
        return sel;
    for (int i = 0; i < _options.size(); ++i)
        if (!segmentDisabled(i))
            return i;
    return -1;
}

BrisomarPressable *BrisomarSegmentedControl::segment(int i) const {
    return i >= 0 && i < int(_segments.size()) ? _segments[size_t(i)] : nullptr;
}

// True only if the overrides supply a segment builder; overrides with other hooks alone keep the
// stock look.
bool BrisomarSegmentedControl::hooked() const {
    const auto *h = BrisomarOverrides::maybeOf(const_cast<BrisomarSegmentedControl *>(this));
    return h && h->segment;
}

// Measured in option indices, not pixels: a slide from 0 to 2 with the spring at 0.25 stands at
// 0.5. Nothing here clamps a spring value outside 0 to 1.
double BrisomarSegmentedControl::thumbPosition() const { return _from + (_to - _from) * _move->value(); }
bool BrisomarSegmentedControl::thumbMoving() const { return _move->isAnimating(); }

// Adds and removes segments at the end, so those that remain keep their index, object name and
// colour tween.
void BrisomarSegmentedControl::upkeep() {
    while (_segments.size() > size_t(_options.size())) {
        BrisomarPressable *last = _segments.back();
        _segments.pop_back();
        // Deletion waits for the event loop, because this can run inside a tap on the very segment
        // being dropped. Until then it must be out of sight and no longer send its keys here.
        last->removeEventFilter(this);
        last->hide();
        last->deleteLater();
    }
    while (_segments.size() < size_t(_options.size())) {
        auto *seg = new BrisomarPressable(this);
        const int index = int(_segments.size());
        seg->setObjectName(QStringLiteral("brisomar-segment-%1").arg(index));
        seg->setHaptic(HapticKind::selection);
        seg->setExternalSemantics(true);
        seg->setAccessibleRole(QAccessible::RadioButton);
        seg->installEventFilter(this);
        // Qt does not show a child added to an already visible parent, so segments made later need
        // this call.
        seg->show();
        _segments.push_back(seg);
    }
    refreshSegments();
}

// Disabled outranks selected for the ink, while the semibold weight follows selection alone.
// Without a theme the style comes back empty, so callers supply their own fallbacks.
TextStyle BrisomarSegmentedControl::labelStyle(bool selected, bool disabled) const {
    TextStyle style;
    tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(const_cast<BrisomarSegmentedControl *>(this));
        if (!t)
            return;
        QColor ink = t->color(disabled   ? QStringLiteral("brisomar-text-disabled")
                              : selected ? QStringLiteral("brisomar-text")
                                         : QStringLiteral("brisomar-text-muted"));
        const auto *hooks = BrisomarOverrides::maybeOf(const_cast<BrisomarSegmentedControl *>(this));
        if (selected && !disabled && hooks && hooks->onAccent)
            ink = hooks->onAccent(*t);
        style = t->text(textName(_size), ink, selected ? QStringLiteral("semibold") : QStringLiteral("medium"));
        style.height = 1;
        // The labels grow with the app's text size.
        if (style.fontSize)
            style.fontSize = *style.fontSize * stelvane::view::textScaleAt(this);
    });
    return style;
}

// The handlers set below capture the option, selection and disabled state by value, so this must
// run again whenever one of those changes. It reads _options by segment index, so there must not
// be more segments than options; upkeep sees to that first.
void BrisomarSegmentedControl::refreshSegments() {
    const int stop = tabStop();
    const int sel = selectedIndex();
    const bool hook = hooked();
    const BrisomarOverrideHooks *hooks = BrisomarOverrides::maybeOf(this);
    qint64 ms = 0;
    QEasingCurve curve;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this)) {
            // Off screen nothing plays: the inks stand at their end at once.
            ms = t->reducedMotion() || !isVisible() ? 0
                                                    : t->duration(QStringLiteral("brisomar-duration-fast")).count() / 1000;
            curve = t->curve(QStringLiteral("brisomar-ease-out"));
        }
    });
    for (int i = 0; i < int(_segments.size()); ++i) {
        BrisomarPressable *seg = _segments[size_t(i)];
        const BrisomarSegmentedOption opt = _options[i];
        const bool disabled = segmentDisabled(i);
        const bool selected = i == sel;
        // The tween lives as a child of its segment and is reused on later refreshes, so a refresh
        // retargets it instead of starting over with a new one.
        auto *ink = seg->findChild<ColorTween *>(QString(), Qt::FindDirectChildrenOnly);
        if (!ink) {
            ink = new ColorTween(seg);
            connect(ink, &ColorTween::changed, seg, qOverload<>(&QWidget::update));
        }
        if (const auto c = labelStyle(selected, disabled).color)
            ink->setTarget(*c, ms, curve);
        // Just the tab stop takes Tab focus; the arrow keys reach the others.
        seg->setFocusable(i == stop);
        seg->setSelected(selected);
        // An icon option shows no text, so its separate label names it to assistive technology.
        seg->setSemanticLabel(opt.icon ? opt.iconLabel : opt.text);
        seg->setPressScale(hook ? std::nullopt : std::optional<PressScale>(PressScale::chip));
        if (disabled)
            seg->setOnTap({});
        else
            seg->setOnTap([this, i] { select(i); });
        if (hook && hooks) {
            // The hook is copied into the builder, so later builds do not go through the hooks
            // pointer.
            auto make = hooks->segment;
            seg->setPainter({});
            seg->setBuilder([this, make, opt, selected, disabled](const PressState &s) {
                SegmentLook look;
                look.text = opt.text;
                look.icon = opt.icon;
                look.style = labelStyle(selected, disabled);
                tokenGuard([&] {
                    if (const TokensPtr t = BrisomarTheme::maybeOf(this))
                        look.padding = t->space(padStep(_size));
                });
                look.selected = selected;
                look.pressed = s.pressed;
                look.focused = s.focused;
                look.disabled = disabled;
                // One digit per flag, in the order selected, pressed, focused, disabled: a
                // selected and focused segment ends in "1010".
                const QString key = QStringLiteral("brisomar-segment-look-%1%2%3%4")
                                        .arg(int(selected)).arg(int(s.pressed)).arg(int(s.focused)).arg(int(disabled));
                return stelvane::view::widgetFrom<QWidget>(key, [make, look] { return make(nullptr, look); });
            });
        } else {
            // Clearing the builder lets a segment return to the stock look after the hook goes
            // away, just as the other branch clears the painter.
            seg->setBuilder({});
            seg->setPainter([this, opt, selected, disabled, tween = QPointer<ColorTween>(ink)](
                                QPainter &p, const QRectF &r, const PressState &s) {
                const TokensPtr t = BrisomarTheme::maybeOf(this);
                if (!t)
                    return;
                const TextStyle style = labelStyle(selected, disabled);
                // Uses the tween's present colour so an ink change fades; before the tween has a
                // target, the style's colour stands in.
                const QColor ink = tween && tween->target().isValid() ? tween->value() : style.color.value_or(Qt::black);
                QSizeF content;
                QString shown = opt.text;
                if (opt.icon) {
                    // Icons are square and 2 larger than the font size, so the fallback size of 14
                    // gives 16. segmentWidth and sizeHint use the same sum and must change with
                    // it.
                    const double side = style.fontSize.value_or(14) + 2;
                    content = QSizeF(side, side);
                } else {
                    // One line, cut with an ellipsis where the segment is too narrow.
                    const QFontMetricsF fm(style.font());
                    // The max keeps the room from going negative in a very narrow segment. With a
                    // spacing step of 4, a segment 100 wide leaves 92 for the text.
                    shown = fm.elidedText(opt.text, Qt::ElideRight, std::max(0.0, r.width() - 2 * t->space(1)));
                    content = fm.size(Qt::TextSingleLine, shown);
                }
                const QRectF box(r.center().x() - content.width() / 2, r.center().y() - content.height() / 2,
                                 content.width(), content.height());
                if (opt.icon) {
                    const AppIconPlan plan = planAppIcon(*opt.icon, ink, 2, true, false, false);
                    p.save();
                    p.translate(box.topLeft());
                    plan.painter.paint(p, box.size());
                    p.restore();
                } else {
                    p.setFont(style.font());
                    p.setPen(ink);
                    p.drawText(box, Qt::AlignCenter | Qt::TextDontClip, shown);
                }
                // The ring goes round the label's box and is held inside the segment's rectangle.
                if (s.focused)
                    paintSegmentRing(p, *t, box, r);
            });
        }
        seg->update();
    }
    // Size, text scale or hook may have changed the metrics, so the segments are placed again.
    layoutSegments();
    update();
}

// Compares indices, so a call that leaves the choice in place returns early and a slide under way
// runs on undisturbed.
void BrisomarSegmentedControl::syncThumb() {
    const int sel = selectedIndex();
    const std::optional<int> p = sel >= 0 ? std::optional<int>(sel) : std::nullopt;
    if (p == _shown)
        return;
    const std::optional<int> before = _shown;
    // Read before the ends and the spring are reset below. If a slide from 0 to 2 has reached 1
    // when 0 is chosen, the new slide starts from 1 instead of jumping.
    const double now = thumbPosition();
    _shown = p;
    _move->stop();
    // With nothing chosen the thumb is not painted. The next choice then finds no earlier index
    // and places the thumb at once.
    if (!p) {
        update();
        return;
    }
    bool reduced = false;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this))
            reduced = t->reducedMotion();
    });
    // A choice made off screen (before the control is shown) stands at once:
    // the first picture shows the chosen side, not the start of a slide.
    if (before && !reduced && isVisible()) {
        // The new start is where the thumb stands now, so putting the spring back to 0 does not
        // move it on screen.
        _from = now;
        _to = *p;
        _move->jumpTo(0);
        _move->animateTo(1, 0.0);
    } else {
        // With both ends equal the position is the chosen index whatever the spring's value.
        _from = _to = *p;
        _move->jumpTo(1);
    }
    update();
}

// Never writes _value itself: the callback's owner accepts the choice by calling setValue. If it
// does not, the selection and thumb stay where they were. Choosing the current value again does
// not call back.
void BrisomarSegmentedControl::select(int j) {
    if (j < 0 || j >= _options.size())
        return;
    // The callback may delete this control, so no member is touched afterwards until the pointer
    // has been checked.
    QPointer<BrisomarSegmentedControl> self(this);
    const QString v = _options[j].value;
    if (v != _value && _onChanged) {
        // Calls a copy, so the callback may replace _onChanged while it runs.
        auto fn = _onChanged;
        fn(v);
    }
    if (!self)
        return;
    upkeep();
    syncThumb();
}

// Moves the choice from segment i to the next enabled one, wrapping at the ends. Returns true for
// an arrow press even when there is nowhere to go, and false for key releases and other keys.
bool BrisomarSegmentedControl::arrow(int i, const QKeyEvent &e) {
    if (e.type() != QEvent::KeyPress || i >= _options.size())
        return false;
    // Left and Right follow the reading direction; Up and Down mean the same in both.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int forward = rtl ? Qt::Key_Left : Qt::Key_Right;
    const int backward = rtl ? Qt::Key_Right : Qt::Key_Left;
    int step = 0;
    if (e.key() == Qt::Key_Down || e.key() == forward)
        step = 1;
    else if (e.key() == Qt::Key_Up || e.key() == backward)
        step = -1;
    else
        return false;
    const int n = int(_options.size());
    int found = -1;
    for (int k = 1; k < n; ++k) {
        // The added n keeps the index from going negative: with three options, one step back from
        // 0 is (-1 + 3) % 3 = 2. k stops short of n, so the search never comes back to i.
        const int j = ((i + step * k) % n + n) % n;
        if (!segmentDisabled(j)) {
            found = j;
            break;
        }
    }
    if (found < 0)
        return true;
    select(found);
    // Keys moved the focus: the segment it lands on shows its ring.
    if (BrisomarPressable *seg = segment(found))
        seg->setFocus(Qt::TabFocusReason);
    return true;
}

// Sees the segments' keys before they do. Arrow presses and releases are both swallowed whatever
// arrow returns, so neither reaches the segment; other keys pass on.
bool BrisomarSegmentedControl::eventFilter(QObject *watched, QEvent *e) {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        for (int i = 0; i < int(_segments.size()); ++i)
            if (_segments[size_t(i)] == watched) {
                auto *ke = static_cast<QKeyEvent *>(e);
                const int k = ke->key();
                if (k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down) {
                    arrow(i, *ke);
                    return true;
                }
            }
    }
    return QWidget::eventFilter(watched, e);
}

// Without a theme the defaults of Metrics stand. segH is one segment's height, and pad is the gap
// between the track's edge and the segments.
BrisomarSegmentedControl::Metrics BrisomarSegmentedControl::metrics() const {
    Metrics m;
    tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(const_cast<BrisomarSegmentedControl *>(this));
        if (!t)
            return;
        const QString height = QStringLiteral("--brisomar-control-height-") + sizeName(_size);
        if (hooked()) {
            m.segH = t->len(height);
            m.pad = 0;
        } else {
            // The 0.375rem taken off the height comes back as 0.1875rem of padding on each side,
            // so the two must change together. For a height of 36, a 16-pixel rem and a hairline
            // of 1, segH is 30 and pad is 4, or 38 in all with the two hairlines.
            m.segH = t->lenOf(QStringLiteral("calc(var(%1) - 0.375rem)").arg(height));
            m.pad = t->len(QStringLiteral("brisomar-hairline")) + t->lenOf(QStringLiteral("0.1875rem"));
        }
        // Room for labels grown with the text size.
        m.segH *= stelvane::view::textScaleAt(this);
        m.padX = t->space(padStep(_size));
        m.radius = t->len(QStringLiteral("brisomar-control-radius"));
        // Widths are measured in the heavier, selected weight, so they do not shift as the
        // selection moves.
        m.style = labelStyle(true, false);
    });
    return m;
}

// An expanded control shares out its width: 300 wide with a pad of 4 and four options gives (300 -
// 8) / 4 = 73. Otherwise every segment is as wide as the widest label or icon with its padding.
// The early return for no options avoids a division by zero.
double BrisomarSegmentedControl::segmentWidth() const {
    const Metrics m = metrics();
    const int n = int(_options.size());
    if (n == 0)
        return 0;
    if (_expand)
        return (width() - 2 * m.pad) / n;
    const QFontMetricsF fm(m.style.font());
    double w = 0;
    for (const auto &o : _options)
        w = std::max(w, (o.icon ? m.style.fontSize.value_or(14) + 2 : fm.horizontalAdvance(o.text)) + 2 * m.padX);
    return w;
}

// Gives the natural width even when expanded, since the stretching comes from the size policy.
// Rounding up keeps a fraction of a pixel from cutting the last segment.
QSize BrisomarSegmentedControl::sizeHint() const {
    const Metrics m = metrics();
    const QFontMetricsF fm(m.style.font());
    double w = 0;
    for (const auto &o : _options)
        w = std::max(w, (o.icon ? m.style.fontSize.value_or(14) + 2 : fm.horizontalAdvance(o.text)) + 2 * m.padX);
    return QSize(int(std::ceil(w * _options.size() + 2 * m.pad)), int(std::ceil(m.segH + 2 * m.pad)));
}

void BrisomarSegmentedControl::layoutSegments() {
    const Metrics m = metrics();
    const double w = segmentWidth();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < int(_segments.size()); ++i) {
        // Right to left, the first option sits at the right edge.
        const double x = rtl ? width() - m.pad - (i + 1) * w : m.pad + i * w;
        // Rounds outwards to whole pixels, so neighbours may overlap by one: with x = 4 and w =
        // 48.6, the first ends at 53 and the second starts at 52.
        _segments[size_t(i)]->setGeometry(QRectF(x, m.pad, w, m.segH).toAlignedRect());
    }
}

// Turns the index position into an alignment from -1 to 1, then into a share of the free width.
// With three options 50 wide, a pad of 4 and position 1, align is 0 and x is 4 + 0.5 * (150 - 50)
// = 54, the left edge of the second segment. A lone option is pinned to the start, as n - 1 would
// divide by zero.
QRectF BrisomarSegmentedControl::thumbRect() const {
    const Metrics m = metrics();
    const double w = segmentWidth();
    const int n = int(_options.size());
    if (n == 0)
        return {};
    const double inner = _expand ? width() - 2 * m.pad : w * n;
    const double align = n > 1 ? thumbPosition() / (n - 1) * 2 - 1 : -1;
    double x = m.pad + (align + 1) / 2 * (inner - w);
    // Mirrors the finished position, which matches how layoutSegments places the segments.
    if (layoutDirection() == Qt::RightToLeft)
        x = width() - x - w;
    return QRectF(x, m.pad, w, m.segH);
}

// Paints from back to front: blurred backdrop, track, then thumb. The segments are child widgets
// and so draw their labels on top.
void BrisomarSegmentedControl::paintEvent(QPaintEvent *) {
    if (hooked())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const Metrics m = metrics();
        // Unless expanded, the track covers just the segments and may be narrower than the widget;
        // right to left it is then moved to the right edge.
        const double inner = _expand ? width() : segmentWidth() * _options.size() + 2 * m.pad;
        QRectF track(0, 0, inner, m.segH + 2 * m.pad);
        if (layoutDirection() == Qt::RightToLeft)
            track.moveRight(width());
        const double hair = t->len(QStringLiteral("brisomar-hairline"));
        const QColor trackInk = t->color(QStringLiteral("brisomar-segment-track"));
        if (trackInk.alphaF() < 1) {
            // A translucent track blurs what lies behind it.
            BackdropFilter f;
            f.sigma = t->len(QStringLiteral("brisomar-blur-sm"));
            f.saturation = t->len(QStringLiteral("brisomar-glass-saturate"));
            const QImage behind = filtered(backdropBehind(this), f);
            if (!behind.isNull()) {
                p.save();
                // The blurred image is drawn from the widget's corner, so the clip is what gives
                // it the track's rounded shape.
                p.setClipPath(roundedBox(track, clampRadius(m.radius, track.size())));
                p.drawImage(QPointF(0, 0), behind);
                p.restore();
            }
        }
        p.setPen(QPen(t->color(QStringLiteral("brisomar-glass-border")), hair));
        p.setBrush(trackInk);
        // The pen straddles the outline, so moving it in by half its width keeps the whole border
        // within the track.
        p.drawRoundedRect(track.adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2), m.radius, m.radius);
        if (!_shown || selectedIndex() < 0)
            return;
        const QRectF thumb = thumbRect();
        const auto *hooks = BrisomarOverrides::maybeOf(this);
        QList<BoxShadow> outer;
        QList<CssShadow> inset;
        // Any overrides turn off the stock shadows, even when they set no thumbShadows; the thumb
        // then has none.
        if (hooks) {
            if (hooks->thumbShadows)
                outer = hooks->thumbShadows(*t);
        } else {
            const QList<CssShadow> all = cssShadowsOf(*t, kThumbShadows);
            outer = CssShadowLayers::outer(all);
            inset = CssShadowLayers::visibleInset(all);
        }
        p.save();
        // The shadow painters are given a size but no position, so the origin is moved to the
        // thumb's corner first.
        p.translate(thumb.topLeft());
        OuterPainter(outer, m.radius).paint(p, thumb.size());
        p.setPen(Qt::NoPen);
        p.setBrush(t->color(QStringLiteral("brisomar-segment-thumb")));
        p.drawRoundedRect(QRectF(QPointF(0, 0), thumb.size()), m.radius, m.radius);
        InsetPainter(inset, m.radius).paint(p, thumb.size());
        p.restore();
    });
}

// Expanded widths and right-to-left positions both depend on the control's width.
void BrisomarSegmentedControl::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    layoutSegments();
}

// Only the segments need moving here, as the track and thumb read the direction each time they are
// painted.
void BrisomarSegmentedControl::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LayoutDirectionChange)
        layoutSegments();
}

// Describes the control as a group; the choices inside it are the segments, which carry the radio
// button role.
AccessibleFacts BrisomarSegmentedControl::accessibleFacts() const {
    AccessibleFacts s;
    s.role = QAccessible::Grouping;
    s.name = _label;
    s.disabled = _disabled;
    return s;
}

// Sizes come from the tokens and text size above: measured again when they
// may differ. A show counts too: the control may have been polished before
// its sheet joined the tree that holds the text size.
bool BrisomarSegmentedControl::event(QEvent *e) {
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Polish || e->type() == QEvent::Show ||
        e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        // Restyles and places the segments before the layout is told of a new size hint. The
        // thumb's index is unaffected, so a repaint is enough for it.
        refreshSegments();
        updateGeometry();
        update();
    }
    return QWidget::event(e);
}

} // namespace brisomar
