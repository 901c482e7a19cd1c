/*
 * Draws and runs a three-way switch between deny, inherit and allow. The widget paints the frame,
 * and three pressables on top of it paint their own grounds and marks, easing between colours. A
 * tap or an arrow key only reports the wanted value through _onChanged; neither changes _value, so
 * the marked segment stays put until the owner acts on the report. An accessibility factory,
 * installed with the first toggle, presents the whole as one named group with a value.
 */
#include "quorvel_screens/circles/settings/perm_toggle.h"

#include "brisomar/src/components/color_tween.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

// The order along the row. The segment array, indexOf and step all count by it, and the fallback
// in indexOf relies on inherit standing at 1.
constexpr PermOverride kOrder[3] = {PermOverride::deny, PermOverride::inherit, PermOverride::allow};

double toggleRadius(const brisomar::Tokens &t) { return kit::settings_kit::bevel(t) ? 0 : t.radius(QStringLiteral("md")); }

// A segment's ground (transparent when none) and ink, chosen or not, under
// the pointer or not.
std::pair<QColor, QColor> segmentColours(const brisomar::Tokens &t, PermOverride v, bool chosen, bool hovered) {
    // A chosen segment ignores the pointer: its ground is the same hovered or not. White ink goes
    // on the danger and online grounds, the normal ink on the paper one.
    if (chosen) {
        const QColor ground = v == PermOverride::deny    ? kit::app_colors::danger(t)
                              : v == PermOverride::allow ? kit::app_colors::online(t)
                                                         : t.color(QStringLiteral("app-paper"));
        return {ground, v == PermOverride::inherit ? t.color(QStringLiteral("app-ink")) : QColor(Qt::white)};
    }
    return {hovered ? t.color(QStringLiteral("app-paper-2")) : QColor(Qt::transparent), t.color(QStringLiteral("app-ink-3"))};
}

// The control as assistive technology sees it: one group named by what it
// sets, whose value is the chosen state.
class TriToggleAccessible : public QAccessibleWidget {
public:
    explicit TriToggleAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Grouping) {}
    QString text(QAccessible::Text t) const override {
        // The cast holds because the factory below makes this object only for the PermTriToggle
        // class name.
        auto *toggle = static_cast<PermTriToggle *>(widget());
        if (t == QAccessible::Name)
            return toggle->label();
        if (t == QAccessible::Value)
            return stelvane::words::t(PermTriToggle::labelOf(toggle->value()));
        return QAccessibleWidget::text(t);
    }
};

// Qt offers class names here, and null tells it to look elsewhere. The key is the full class name
// with its namespace, so renaming or moving the class means changing this string too.
QAccessibleInterface *triToggleFactory(const QString &key, QObject *object) {
    if (key == u"quorvel::PermTriToggle" && object && object->isWidgetType())
        return new TriToggleAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

// Gives the source wording; callers translate it before it is shown or spoken.
QString PermTriToggle::labelOf(PermOverride value) {
    switch (value) {
    case PermOverride::deny: return QStringLiteral("Deny");
    case PermOverride::inherit: return QStringLiteral("As the circle says");
    case PermOverride::allow: return QStringLiteral("Allow");
    }
    return {};
}

// Fixed names for building object names such as "perm-deny"; these are not translated.
QString PermTriToggle::nameOf(PermOverride value) {
    switch (value) {
    case PermOverride::deny: return QStringLiteral("deny");
    case PermOverride::inherit: return QStringLiteral("inherit");
    case PermOverride::allow: return QStringLiteral("allow");
    }
    return {};
}

int PermTriToggle::indexOf(PermOverride value) {
    for (int i = 0; i < 3; ++i)
        if (kOrder[i] == value)
            return i;
    // A value outside the three counts as inherit, which also keeps segment() within the array.
    return 1;
}

PermTriToggle::PermTriToggle(PermOverride value, std::function<void(PermOverride)> onChanged, QString label,
                             bool disabled, QWidget *parent)
    : QWidget(parent), _value(value), _onChanged(std::move(onChanged)), _label(std::move(label)), _disabled(disabled) {
    // A function-local static runs its initialiser once, so the factory is installed a single time
    // however many toggles are built.
    static const bool installed = [] {
        QAccessible::installFactory(triToggleFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("perm-toggle"));
    setFocusPolicy(Qt::NoFocus); // the segments take the focus
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        const PermOverride v = kOrder[i];
        auto *seg = new brisomar::BrisomarPressable;
        seg->setObjectName(QStringLiteral("perm-") + nameOf(v));
        seg->setSemanticLabel(stelvane::words::t(labelOf(v)) + QStringLiteral(", ") + _label);
        seg->setAccessibleRole(QAccessible::RadioButton);
        seg->setSelected(v == _value);
        seg->setToggled(v == _value);
        seg->setHaptic(brisomar::HapticKind::light);
        seg->setPreferredSize(QSize(34, 26));
        seg->setFixedSize(34, 26);
        // A disabled toggle gets no tap handler at all; step makes the same check for the keys.
        if (!_disabled)
            seg->setOnTap([this, v] {
                if (_onChanged)
                    _onChanged(v);
            });
        // Its colours ease to each new state over 140 ms.
        auto *groundTween = new brisomar::ColorTween(seg);
        groundTween->setObjectName(QStringLiteral("perm-ground"));
        auto *inkTween = new brisomar::ColorTween(seg);
        inkTween->setObjectName(QStringLiteral("perm-ink"));
        connect(groundTween, &brisomar::ColorTween::changed, seg, qOverload<>(&QWidget::update));
        connect(inkTween, &brisomar::ColorTween::changed, seg, qOverload<>(&QWidget::update));
        seg->setPainter([this, v, seg, groundTween, inkTween](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            brisomar::tokenGuard([&] {
                const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(seg);
                if (!t)
                    return;
                p.setRenderHint(QPainter::Antialiasing);
                if (_disabled)
                    p.setOpacity(0.5);
                const double radius = toggleRadius(*t);
                // The first paint stands where the toggle shown before stood.
                if (!groundTween->target().isValid()) {
                    // An invalid target marks the first paint. The tweens jump to the colours for
                    // _before, and the targets set further down then ease to the present state.
                    // With _before at inherit and _value at allow, the allow segment starts
                    // transparent and eases to the online colour; without _before it starts where
                    // it ends.
                    const auto [g0, i0] = segmentColours(*t, v, v == _before.value_or(_value), false);
                    groundTween->setTarget(g0, 0, {});
                    inkTween->setTarget(i0, 0, {});
                }
                // Under reduced motion the duration is 0, so colours change without easing.
                const qint64 ms = t->reducedMotion() ? 0 : 140;
                const QEasingCurve curve = t->curve(QStringLiteral("brisomar-ease-out"));
                // Hover is dropped when disabled, so a segment that does nothing does not light
                // up.
                const auto [groundTo, inkTo] = segmentColours(*t, v, v == _value, s.hovered && !_disabled);
                groundTween->setTarget(groundTo, ms, curve);
                inkTween->setTarget(inkTo, ms, curve);
                const QColor ground = groundTween->value();
                const QColor ink = inkTween->value();
                if (ground.alpha() > 0) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(ground);
                    p.drawRoundedRect(r, radius, radius);
                }
                if (v == PermOverride::inherit) {
                    // The inherit mark is a slash drawn by hand in a 14 by 14 box around the
                    // centre, running from (10.08, 1.96) down to (3.92, 12.04).
                    const QRectF box(r.center().x() - 7, r.center().y() - 7, 14, 14);
                    QPen pen(ink, 2.2);
                    pen.setCapStyle(Qt::RoundCap);
                    p.setPen(pen);
                    p.drawLine(QPointF(box.left() + 0.72 * 14, box.top() + 0.14 * 14),
                               QPointF(box.left() + 0.28 * 14, box.top() + 0.86 * 14));
                } else {
                    const auto plan = brisomar::planAppIcon(v == PermOverride::deny ? lucide::x : lucide::check, ink,
                                                            2.6, false, false, false);
                    p.save();
                    // Half of the 15 pixel icon, so that it sits centred in the segment.
                    p.translate(r.center() - QPointF(7.5, 7.5));
                    plan.painter.paint(p, QSizeF(15, 15));
                    p.restore();
                }
                if (s.focused)
                    brisomar::paintFocusRing(p, r, radius, -1, 2, t->color(QStringLiteral("brisomar-focus-ring")));
            });
        });
        // The segments hold the focus, so arrow keys reach them and not the toggle; the filter
        // lets the toggle see them first.
        seg->installEventFilter(this);
        row->addWidget(seg);
        _segments[i] = seg;
    }
    // The layout comes to 3 × 34 + 2 × 2 = 106 wide and 26 + 2 × 2 = 30 high, and does not grow
    // with the room around it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

brisomar::BrisomarPressable *PermTriToggle::segment(PermOverride value) const { return _segments[indexOf(value)]; }

void PermTriToggle::step(int delta) {
    if (_disabled)
        return;
    const int now = indexOf(_value);
    // Stops at the ends without wrapping. From inherit (1) a step of 1 reports allow (2); from
    // allow it is clamped back to 2, equals now, and nothing is reported.
    const int to = std::clamp(now + delta, 0, 2);
    if (to != now && _onChanged)
        _onChanged(kOrder[to]);
}

bool PermTriToggle::eventFilter(QObject *watched, QEvent *e) {
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Right || k->key() == Qt::Key_Left) {
            // In a right-to-left layout the row is mirrored and deny stands at the right, so the
            // right arrow must step by -1 to move the way it points.
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            const int forward = k->key() == Qt::Key_Right ? 1 : -1;
            step(rtl ? -forward : forward);
            // Consumed even when the step changes nothing, at an end or when disabled, so the
            // arrow keys do not go on to the segment.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Paints only the frame and its ground; the segments are child widgets and so come out on top.
void PermTriToggle::paintEvent(QPaintEvent *) {
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_disabled)
            p.setOpacity(0.5);
        const double hair = std::max(1.0, t->len(QStringLiteral("brisomar-hairline")));
        // The segments lie 2 pixels inside the frame, so a radius 2 larger keeps the curves
        // parallel: 6 within, 8 without.
        const double radius = toggleRadius(*t) + 2;
        p.setPen(QPen(t->color(QStringLiteral("brisomar-border-subtle")), hair));
        p.setBrush(t->color(QStringLiteral("app-paper-3")));
        // A pen straddles its path, so the box is drawn in by half the line width; with a hairline
        // of 1 it runs from 0.5 to 105.5 across and the outer half is not clipped.
        const QRectF box = QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2);
        p.drawRoundedRect(box, radius, radius);
    });
}

} // namespace quorvel
