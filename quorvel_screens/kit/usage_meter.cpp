#include "quorvel_screens/kit/usage_meter.h"

#include "brisomar/src/components/progress.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_view/root_overlay.h"
#include "stelvane_view/semantics.h"

#include <QAccessible>
#include <QPainter>

#include <cmath>

namespace quorvel::kit {

namespace usage_meter {

QString meterBytes(qint64 n) {
    if (n < 1'000'000)
        return QString::number((n + 999) / 1000) + QStringLiteral(" KB");
    const bool giga = n >= 1'000'000'000;
    const double v = double(n) / (giga ? 1e9 : 1e6);
    const QString unit = giga ? QStringLiteral(" GB") : QStringLiteral(" MB");
    if (v < 100 && v != std::floor(v))
        return QString::number(v, 'f', 1) + unit;
    return QString::number(std::llround(v)) + unit;
}

Shares sharesOf(qint64 used, qint64 free, qint64 extra) {
    Shares s;
    const qint64 total = free + extra;
    s.empty = total < 1;
    if (s.empty)
        return s;
    s.over = used >= total;
    s.used = double(std::min(used, free)) / double(total);
    s.extra = double(std::max<qint64>(0, std::min(used - free, extra))) / double(total);
    if (extra >= 1)
        s.mark = double(free) / double(total);
    return s;
}

} // namespace usage_meter

UsageMeter::UsageMeter(qint64 used, qint64 free, qint64 extra, double size, QWidget *words, const QString &label,
                       QWidget *parent)
    : QWidget(parent), _used(used), _free(free), _extra(extra), _size(size), _words(words) {
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    // With a label the meter is read as one node; without one its words are.
    // Set before the name: naming a widget makes its reader's node at once.
    if (!label.isEmpty()) {
        stelvane::view::installSemanticsFactory();
        stelvane::view::setSemantics(*this, {label, QAccessible::Grouping, {}, false, true});
    }
    setAccessibleName(label);
    if (_words)
        _words->setParent(this);
}

void UsageMeter::setAmounts(qint64 used, qint64 free, qint64 extra) {
    _used = used;
    _free = free;
    _extra = extra;
    update();
}

QSize UsageMeter::sizeHint() const { return size(); }

void UsageMeter::resizeEvent(QResizeEvent *) {
    if (_words) {
        const int inset = int(std::round(0.16 * _size));
        _words->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
    }
}

void UsageMeter::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const usage_meter::Shares s = usage_meter::sharesOf(_used, _free, _extra);
    brisomar::UsageRingPainter ring;
    ring.used = s.used;
    ring.extra = s.extra;
    ring.mark = s.mark;
    ring.stroke = 0.09 * _size;
    ring.track = t->color(QStringLiteral("app-paper-3"));
    ring.usedColor = s.over ? app_colors::danger(*t) : settings_kit::settingsHue(*t);
    ring.extraColor = s.over ? app_colors::danger(*t) : app_colors::info(*t);
    ring.markColor = t->color(QStringLiteral("app-ink-3"));
    ring.reversed = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ring.paint(p, QSizeF(_size, _size));
}

MenuRoom MenuRoom::between(const QRectF &room, const QRectF &anchor) {
    const double a = room.bottom() - 8 - (anchor.bottom() + 8);
    const double b = anchor.top() - 8 - (room.top() + 8) - 1;
    MenuRoom m;
    m.below = a >= b;
    m.height = std::max(0.0, std::max(a, b));
    m.width = std::max(0.0, room.width() - 16);
    return m;
}

std::optional<MenuRoom> MenuRoom::of(const QWidget *control) {
    if (!control || !control->isVisible() || control->size().isEmpty())
        return std::nullopt;
    const QWidget *win = control->window();
    QRectF room(QPointF(0, 0), QSizeF(win->size()));
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(control))) {
        // The theme carries the safe-area insets; a desktop window has no
        // on-screen keyboard, so the bottom inset is the safe one alone.
        const auto inset = [&](const char *side) {
            QString v = t->env().value(QStringLiteral("safe-area-inset-") + QLatin1String(side));
            bool ok = false;
            const double n = v.remove(QStringLiteral("px")).toDouble(&ok);
            return ok ? n : 0.0;
        };
        room.adjust(inset("left"), inset("top"), -inset("right"), -inset("bottom"));
    }
    // Menus open in the root overlay: no room outside it.
    if (const stelvane::view::RootOverlay *overlay = stelvane::view::RootOverlay::find(control);
        overlay && !overlay->size().isEmpty())
        room &= QRectF(QPointF(overlay->mapTo(win, QPoint(0, 0))), QSizeF(overlay->size()));
    const QRectF anchor(control->mapTo(win, QPoint(0, 0)), QSizeF(control->size()));
    return between(room, anchor);
}

} // namespace quorvel::kit
