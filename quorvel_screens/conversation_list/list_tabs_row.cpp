/*
 * Builds the rows of the filter menu and the texts around it, and implements two widgets. The free
 * functions are pure: they turn filter state into rows or strings, and changes leave through the
 * callbacks they are given. ListTabsRow wires its callbacks once in the constructor, then
 * present() decides from a model which parts are visible. QuickRow keeps its label, count and
 * handler from present() and paints itself from the theme tokens; mouse, key and hover events
 * change the pressed flag and the ground animation, and activation ends in press().
 */
#include "quorvel_screens/conversation_list/list_tabs_row.h"

#include "quorvel_screens/conversation_list/list_notices.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/plugins/cards/list_tabs.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/words.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::conversation_list {

namespace {

QString shownWord(bool shown) { return shown ? QStringLiteral("shown") : QStringLiteral("hidden"); }

ListChoice heldRow(int held, std::function<void()> openHeld) {
    ListChoice c{QStringLiteral("Held for a human check"), QStringLiteral("shield-check"), false, std::move(openHeld)};
    c.chevron = true;
    c.count = held;
    c.semantic = stelvane::words::t(QStringLiteral("{count} held for a human check. Show them."),
                                    {{QStringLiteral("count"), QString::number(held)}});
    c.key = QStringLiteral("humancheck-held-filter");
    return c;
}

// The press handler captures the shown state the row was built with and sends its opposite: built
// with flag "filter_other" and shown true, it sends {"filter_other", false}. The same row object
// would send that value again on a second press, so toggling back takes rows built from fresh
// facts.
ListChoice groupRow(const QString &label, const QString &icon, const QString &flag, bool shown, int count,
                    const std::function<void(QList<std::pair<QString, bool>>)> &set) {
    ListChoice c{label, icon, false, [set, flag, shown] {
                     if (set)
                         set({{flag, !shown}});
                 }};
    c.checked = shown;
    c.count = count;
    c.semantic = label + QStringLiteral(", ") + shownWord(shown);
    c.key = QStringLiteral("filter-row-") + flag;
    c.dim = !shown;
    c.staysOpen = true;
    return c;
}

} // namespace

QList<ListChoice> filterRows(const FilterFacts &facts, std::function<void(QList<std::pair<QString, bool>>)> set,
                             std::function<void()> openHeld) {
    QList<ListChoice> out;
    // Without section kinds there is nothing to switch, so the list is the held row alone, or
    // empty when nothing is held. This returns early, so openHeld is moved from at most once per
    // call.
    if (facts.kinds.isEmpty()) {
        if (facts.held > 0)
            out << heldRow(facts.held, std::move(openHeld));
        return out;
    }
    // True when the others and every kind are shown; a single hidden group makes it false.
    bool everything = facts.othersShown;
    for (const FilterGroup &k : facts.kinds)
        everything = everything && k.shown;
    // "All" writes one value to every group. With one kind hidden, everything is false and each
    // flag is sent as true, which shows them all; with all shown, each is sent as false, which
    // hides them all. The flags go out in one call of set.
    QList<std::pair<QString, bool>> flags;
    for (const FilterGroup &k : facts.kinds)
        flags << std::pair{QStringLiteral("filter_") + k.key, !everything};
    flags << std::pair{QStringLiteral("filter_other"), !everything};
    ListChoice all{QStringLiteral("All"), QStringLiteral("list-filter"), false, [set, flags] {
                       if (set)
                           set(flags);
                   }};
    all.checked = everything;
    all.semantic = everything ? QStringLiteral("All, shown") : QStringLiteral("All");
    all.key = QStringLiteral("filter-row-all");
    all.staysOpen = true;
    out << all;
    ListChoice others = groupRow(QStringLiteral("Personal & other"), QStringLiteral("message-circle"),
                                 QStringLiteral("filter_other"), facts.othersShown, facts.othersCount, set);
    others.ruleBefore = true;
    out << others;
    for (const FilterGroup &k : facts.kinds)
        out << groupRow(k.label, k.icon, QStringLiteral("filter_") + k.key, k.shown, k.count, set);
    if (facts.held > 0) {
        ListChoice held = heldRow(facts.held, std::move(openHeld));
        held.ruleBefore = true;
        out << held;
    }
    return out;
}

bool filterActive(const std::optional<QString> &tab, const QList<PluginSection> &kinds) {
    if (!tab)
        return false;
    // The hidden tab is no section kind, so the loop below would not find it.
    if (*tab == ListPlugins::hiddenTab)
        return true;
    for (const PluginSection &k : kinds)
        if (k.section.key == *tab)
            return true;
    return false;
}

// The hidden tab is tested before the name is used, so tabName has no effect there. Otherwise a
// tab named "Travel" gives "Only Travel".
std::optional<QString> filterLineText(const std::optional<QString> &tab, bool active, const QString &tabName) {
    if (!active || !tab)
        return std::nullopt;
    if (*tab == ListPlugins::hiddenTab)
        return QStringLiteral("Hidden by the filter");
    return QStringLiteral("Only ") + tabName;
}

// arg() fills the literal before it is joined to the name, so a "%1" inside a name stays as it is.
// A count of 3 gives "3 unread"; zero or less gives "nothing unread".
QString tabMenuTitle(const QString &name, int unread) {
    return name + QStringLiteral(" · ") +
           (unread > 0 ? QStringLiteral("%1 unread").arg(unread) : QStringLiteral("nothing unread"));
}

ListTabsRow::ListTabsRow(std::function<void(std::optional<QString>)> onSelect,
                         std::function<void(std::optional<QString>)> onMenu, std::function<QList<ListChoice>()> rows,
                         std::function<void()> onShowAll, QWidget *parent)
    : Restyled(parent) {
    setObjectName(QStringLiteral("list-tabs-row"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _top = new QWidget(this);
    auto *top = new QHBoxLayout(_top);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    _strip = new plugin_cards::SectionTabs({}, std::move(onSelect), std::move(onMenu), _top);
    _space = new QWidget(_top);
    _space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _filter = new plugin_cards::FilterButton(0, std::move(rows), false, _top);
    // Strip and spacer have the same stretch, and present() shows at most one of them, so
    // whichever is visible takes the width left of the filter button.
    top->addWidget(_strip, 1);
    top->addWidget(_space, 1);
    top->addWidget(_filter, 0, Qt::AlignVCenter);
    column->addWidget(_top);

    _lineRow = new QWidget(this);
    _lineRow->setObjectName(QStringLiteral("filter-line"));
    auto *line = new QHBoxLayout(_lineRow);
    line->setContentsMargins(4, 0, 0, 0);
    line->setSpacing(8);
    _line = new QLabel(_lineRow);
    _line->setObjectName(QStringLiteral("filter-line-text"));
    _line->setTextFormat(Qt::PlainText);
    // Ignored makes the layout disregard the text's own width, so a long tab name can't force the
    // row wider.
    _line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _showAll = new ListTextLink(false, _lineRow);
    _showAll->setObjectName(QStringLiteral("filter-show-all"));
    _showAll->setText(QStringLiteral("Show all"));
    connect(_showAll, &QAbstractButton::clicked, this, [onShowAll = std::move(onShowAll)] {
        if (onShowAll)
            onShowAll();
    });
    line->addWidget(_line, 1);
    line->addWidget(_showAll, 0);
    column->addWidget(_lineRow);
    _lineRow->hide();
    // Hidden until present() brings a model with something to show. Restyling comes last because
    // applyTokens() uses _top, _line and _showAll, which must exist by then.
    hide();
    restyle();
}

// The strip's model is set before the strip is made visible, and is left untouched when the new
// model has no strip. The line doesn't count towards empty(): a model with a line but neither
// strip nor filter still hides the whole row.
void ListTabsRow::present(const TabsRowModel &m) {
    if (m.strip)
        _strip->setModel(*m.strip);
    _strip->setVisible(m.strip.has_value());
    // Without a strip the filter button keeps to the end.
    _space->setVisible(!m.strip && m.filter);
    _filter->setVisible(m.filter);
    _filter->set(m.filterCount, m.filterActive);
    _lineRow->setVisible(m.line.has_value());
    _line->setText(m.line.value_or(QString()));
    setVisible(!m.empty());
}

void ListTabsRow::applyTokens(const brisomar::Tokens &t) {
    // As tall as the mark-all-read control.
    _top->setFixedHeight(int(std::ceil(t.len(QStringLiteral("brisomar-control-height-md")))));
    const double scale = stelvane::view::textScaleAt(this);
    const QColor ink2 = t.color(QStringLiteral("app-ink-2"));
    kit::inkLabel(_line,
                  kit::pageText(t, t.fontSize(QStringLiteral("sm")) * scale, ink2, std::nullopt, false, 0,
                                QStringLiteral("medium")),
                  ink2);
    QFont f = kit::pageText(t, t.fontSize(QStringLiteral("sm")) * scale).font();
    f.setWeight(QFont::DemiBold);
    _showAll->setFont(f);
    // The button's font has just changed, so the layout is told to ask for its size again.
    _showAll->updateGeometry();
}

QuickRow::QuickRow(const stelvane::icons::LucideIcon &icon, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _icon(icon), _ground(new stelvane::view::AnimationController(0, this)) {
    setFocusPolicy(Qt::StrongFocus);
    // Has Qt send the HoverEnter and HoverLeave events that event() relies on.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(_ground, &stelvane::view::AnimationController::valueChanged, this, [this] { update(); });
}

// Without a theme there is no duration to read, and with reduced motion none is wanted, so both
// cases jump straight to the end value. Otherwise the animation repaints through the valueChanged
// connection made in the constructor.
void QuickRow::groundTo(bool on) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t || t->reducedMotion()) {
        _ground->jumpTo(on ? 1 : 0);
        update();
        return;
    }
    _ground->setDuration(t->duration(QStringLiteral("brisomar-duration-fast")).count() / 1000);
    _ground->animateTo(on ? 1 : 0);
}

void QuickRow::present(const QString &label, int count, std::function<void()> onPress) {
    _label = stelvane::words::t(label);
    _count = count;
    _onPress = std::move(onPress);
    // Tests the member, since the parameter has been moved from. An empty handler disables the
    // row, which paintEvent() draws at half opacity.
    setEnabled(bool(_onPress));
    setAccessibleName(count >= 1 ? stelvane::words::t(QStringLiteral("{label}, {count} unread"),
                                                      {{"label", _label}, {"count", QString::number(count)}})
                                 : _label);
    update();
}

kit::UnreadBadge QuickRow::countBadge(const brisomar::Tokens &t, int count, double textScale) {
    kit::UnreadBadge b;
    b.count = count;
    b.colour = kit::app_colors::danger(t);
    b.textColour = QColor(Qt::white);
    b.textScale = textScale;
    b.scale = 0.9;
    return b;
}

// The height is 2.75rem rounded up, 44 when no theme is found and 16 stands in for the rem. The
// vertical policy is Fixed, so this height is binding, while the width of 200 is a starting point
// that may expand.
QSize QuickRow::sizeHint() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QuickRow *>(this));
    const double rem = t ? t->lenOf(QStringLiteral("1rem")) : 16;
    return {200, int(std::ceil(2.75 * rem))};
}

// Colours and fonts are read from the theme at each paint; the size hint depends on the rem, so
// the layout has to ask for it again.
void QuickRow::applyTokens(const brisomar::Tokens &) {
    updateGeometry();
}

bool QuickRow::event(QEvent *e) {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
        // Leaving with the button still held keeps the ground on, because _pressed is still set.
        groundTo(e->type() == QEvent::HoverEnter || _pressed);
        update();
    }
    return Restyled::event(e);
}

void QuickRow::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    const bool hovered = underMouse() && isEnabled();
    const double radius = t->radius(QStringLiteral("md"));
    if (isEnabled() && _ground->value() > 0) {
        QColor ground = t->color(QStringLiteral("app-paper-2"));
        // Scales the colour's own alpha by the animation value, so an opaque ground at 0.5 is
        // painted half transparent.
        ground.setAlphaF(ground.alphaF() * _ground->value());
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    const QColor ink = t->color(QString::fromLatin1(hovered ? "app-ink" : "app-ink-2"));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double pad = t->space(3), s = 20, gap = t->space(3);
    // Mirrors a start offset for right-to-left layouts: with width 300, start 12 and w 20 the left
    // edge is 12, or 268 when mirrored.
    const auto xAt = [&](double start, double w) { return rtl ? width() - start - w : start; };
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(_icon, ink, 2, true, false, false);
    p.save();
    p.translate(xAt(pad, s), (height() - s) / 2);
    plan.painter.paint(p, QSizeF(s, s));
    p.restore();
    // The count pill at the end.
    double pillW = 0;
    if (_count > 0) {
        const kit::UnreadBadge badge = countBadge(*t, _count, stelvane::view::textScaleAt(this));
        const QSizeF b = badge.size(*t);
        pillW = b.width();
        badge.paint(p, *t, QRectF(xAt(width() - pad - pillW, pillW), (height() - b.height()) / 2, pillW, b.height()));
    }
    QFont f = kit::pageText(*t, t->fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(this)).font();
    f.setWeight(QFont::Medium);
    const double textStart = pad + s + gap;
    // Width left for the label after the icon, the paddings and, if there is one, the pill with
    // its gap. With width 300, paddings and gaps of 12 and a pill of 24, textStart is 44 and room
    // is 300 - 44 - 12 - 36 = 208. A very narrow row gives 0, not a negative width.
    const double room = std::max(0.0, width() - textStart - pad - (pillW > 0 ? pillW + gap : 0));
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(xAt(textStart, room), 0, room, height()), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetricsF(f).elidedText(_label, Qt::ElideRight, room));
    if (hasFocus()) {
        // Undoes the half opacity of a disabled row so the ring is drawn at full strength, on top
        // of everything else.
        p.setOpacity(1);
        brisomar::paintFocusRing(p, QRectF(rect()), radius, 2, 2, brisomar::focusRingColorAt(this));
    }
}

void QuickRow::mousePressEvent(QMouseEvent *e) {
    _pressed = e->button() == Qt::LeftButton;
    groundTo(_pressed || underMouse());
    update();
}

void QuickRow::mouseReleaseEvent(QMouseEvent *e) {
    // The flag is cleared before the handler runs and its old value kept here. A press counts when
    // it began with the left button on this row and is released inside it; dragging off first
    // cancels it. press() comes last, so nothing of the row is used after the handler.
    const bool was = _pressed;
    _pressed = false;
    groundTo(underMouse());
    update();
    if (was && rect().contains(e->position().toPoint()))
        press();
}

void QuickRow::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
        return press();
    QWidget::keyPressEvent(e);
}

void QuickRow::press() {
    // Calls a copy, so the running function stays alive even if the handler calls present() and
    // replaces _onPress.
    if (auto onPress = _onPress)
        onPress();
}

} // namespace quorvel::conversation_list
