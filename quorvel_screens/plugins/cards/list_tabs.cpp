/*
 * Draws the controls of a list: a strip of tabs with a sliding thumb, and a filter button with a
 * count badge and a menu. The strip paints its tabs itself from the options of its model and lays
 * invisible child widgets over them for assistive technology; pointer, arrow keys and those
 * children all end in pick(), which updates the model before telling the owner. The filter button
 * asks for its choices when its menu opens and hands the menu a way to ask again. Sizes follow the
 * theme's text scale, and positions are mirrored for right-to-left layouts.
 */
#include "quorvel_screens/plugins/cards/list_tabs.h"

#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/plugins/cards/card_look.h"

#include "brisomar/src/components/accessible.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/navigator.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quorvel::plugin_cards {

namespace {

bool bevelAt(const QWidget *w)
{
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    // Without a theme the chrome counts as not bevelled.
    return t && brisomar::bevel::isBevelChrome(*t);
}

QColor tokenOr(const QWidget *w, const QString &token, const QString &other, QColor fallback)
{
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    if (!t)
        return fallback;
    // The fallback colour is for a missing theme only. With a theme, an undefined token leads to
    // the other token, not to the fallback.
    return t->raw(token) ? t->color(token) : t->color(other);
}

stelvane::icons::LucideIcon namedIcon(const QString &name)
{
    // An unknown name gives the puzzle icon, and x if that is not found either, so a row is never
    // without an icon.
    if (const auto i = stelvane::icons::iconNamed(name))
        return *i;
    return stelvane::icons::iconNamed(QStringLiteral("puzzle")).value_or(stelvane::icons::lucide::x);
}

// The end of a filter row: its count at 60 %, then its check mark (or the
// room of one), or a chevron.
class FilterMark : public QWidget {
public:
    FilterMark(const ListChoice &c) : _count(c.count), _checked(c.checked), _chevron(c.chevron)
    {
        setObjectName(QStringLiteral("filter-mark"));
    }
    QSize sizeHint() const override
    {
        const double s = 16 * textScale(this);
        const QFont f = fontAt(this, QStringLiteral("sm"));
        const double countW = _count > 0 ? QFontMetricsF(f).horizontalAdvance(QString::number(_count)) + 8 : 0;
        // _checked is tested for being set, not for being true: an unchecked row keeps the room of
        // its mark, so counts line up with those of checked rows. At scale 1 a count 14 px wide
        // gives 14 + 8 + 16 = 38.
        const double markW = _checked || _chevron ? s : 0;
        return {int(std::ceil(countW + markW)), int(std::ceil(std::max(s, QFontMetricsF(f).height())))};
    }

protected:
    bool event(QEvent *e) override
    {
        // The text scale is known once the row stands under the theme.
        if (kit::isStyleEvent(e) || e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
            updateGeometry();
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double s = 16 * textScale(this);
        const QRectF mark(rtl ? 0 : width() - s, (height() - s) / 2, s, s);
        const bool marked = _checked.has_value() || _chevron;
        // A chevron takes the place of the check mark if a row has both. It points to the end
        // side, so it is flipped right to left.
        if (_chevron)
            paintNamedIcon(p, this, rtl ? QStringLiteral("chevron-left") : QStringLiteral("chevron-right"), mark,
                           inkAt(this, QStringLiteral("app-ink-3"), Qt::gray));
        else if (_checked.value_or(false))
            paintNamedIcon(p, this, QStringLiteral("check"), mark, inkAt(this, QStringLiteral("app-ink"), Qt::black));
        if (_count <= 0)
            return;
        const QFont f = fontAt(this, QStringLiteral("sm"));
        p.setFont(f);
        QColor ink = inkAt(this, QStringLiteral("app-ink"), Qt::black);
        ink.setAlphaF(0.6);
        p.setPen(ink);
        // The count ends 8 px before the mark's place, or at the row's edge if the row has neither
        // mark nor chevron.
        const double room = width() - (marked ? s + 8 : 0);
        p.drawText(QRectF(rtl ? width() - room : 0, 0, room, height()),
                   Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), QString::number(_count));
    }

private:
    int _count;
    // Not set: the row has no mark. False: its place is left empty. True: the check is drawn
    // there.
    std::optional<bool> _checked;
    bool _chevron;
};

kit::Choice filterChoiceOf(const ListChoice &c)
{
    kit::Choice k{c.label, namedIcon(c.icon), c.choose, c.danger};
    // The row's end is given as a factory, and each call returns a new widget without a parent,
    // left to the caller to own. The choice is captured by value because the list it comes from is
    // gone by the time the factory runs. A row with nothing to show gets no factory.
    if (c.checked || c.count > 0 || c.chevron)
        k.trailing = [c] { return new FilterMark(c); };
    k.semantic = c.semantic;
    k.key = c.key;
    k.ruleBefore = c.ruleBefore;
    k.opacity = c.dim ? 0.5 : 1;
    k.staysOpen = c.staysOpen;
    return k;
}

// A tab as assistive technology reads it; drawn by the strip, it lets the
// pointer through to it.
class TabNode : public QWidget, public brisomar::AccessibleSource {
public:
    explicit TabNode(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        brisomar::installAccessibleFactory();
    }
    // Refilled by syncTabNodes() and handed out as it stands, so it is as current as the last
    // sync.
    brisomar::AccessibleFacts facts;
    brisomar::AccessibleFacts accessibleFacts() const override { return facts; }
};

} // namespace

// SectionTabs

SectionTabs::SectionTabs(SectionTabsModel model, std::function<void(std::optional<QString>)> onSelect,
                         std::function<void(std::optional<QString>)> onMenu, QWidget *parent)
    : kit::KeyRinged<kit::Restyled<QWidget>>(parent), _onSelect(std::move(onSelect)), _onMenu(std::move(onMenu))
{
    setObjectName(QStringLiteral("section-tabs"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Which conversations"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The spring and the timer are made before setModel() below, which already moves the spring.
    // Its value is a tab index with a fraction: 0.5 is halfway between the first two tabs.
    _thumb = new stelvane::view::SpringAnimation(0, this);
    connect(_thumb, &stelvane::view::SpringAnimation::valueChanged, this, [this](double v) {
        _thumbAt = v;
        update();
    });
    // A press held for 500 ms opens the menu at the place where it began. _longFired then tells
    // the release not to pick a tab as well.
    _long = new QTimer(this);
    _long->setSingleShot(true);
    _long->setInterval(500);
    connect(_long, &QTimer::timeout, this, [this] {
        _longFired = true;
        menuAt(_pressAt.x());
    });
    setModel(std::move(model));
    _thumbAt = selectedIndex();
    _thumb->jumpTo(_thumbAt);
}

void SectionTabs::setModel(SectionTabsModel model)
{
    _model = std::move(model);
    // The options are rebuilt before the calls below, since both syncTabNodes() and
    // selectedIndex() read them.
    _options = _model.options();
    syncTabNodes();
    const double to = selectedIndex();
    // Off screen it stands on the chosen tab at once.
    if (!isVisible()) {
        _thumb->jumpTo(to);
        _thumbAt = to;
    } else if (to != _thumbAt) {
        _thumb->animateTo(to);
    }
    update();
}

// Gives 0 if no option matches, and also if there are no options at all, so callers check for an
// empty list before they index with it.
int SectionTabs::selectedIndex() const
{
    const QString v = _model.selectedValue();
    for (int i = 0; i < _options.size(); ++i) {
        if (_options[i].value == v)
            return i;
    }
    return 0;
}

QRectF SectionTabs::tabRect(int i) const
{
    // Counting at least one tab avoids a division by zero for an empty model.
    const int n = std::max<int>(1, int(_options.size()));
    const double w = double(width()) / n;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Index 0 is the tab on the start side. In a strip 300 wide with three tabs it begins at x = 0
    // left to right and at x = 200 right to left.
    const double x = rtl ? width() - (i + 1) * w : i * w;
    return QRectF(x, 0, w, height());
}

QSize SectionTabs::sizeHint() const
{
    const double s = textScale(this);
    // Three tabs at scale 1 ask for 192 x 40. An empty strip still asks for the width of one tab.
    return {int(std::max<qsizetype>(1, _options.size()) * 64 * s), int(std::lround(40 * s))};
}

QSize SectionTabs::minimumSizeHint() const
{
    // Tabs can be squeezed to 44 px each, whatever the text scale, so three need 132; the height
    // does not shrink.
    return {int(_options.size()) * 44, sizeHint().height()};
}

void SectionTabs::applyTokens(const brisomar::Tokens &)
{
    // The size hints use the text scale, so a change of theme has to reach the layout too.
    updateGeometry();
}

void SectionTabs::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = textScale(this);
    // The corners of the kit's controls, square under the bevelled chrome.
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    const double radius =
        !tk || brisomar::bevel::isBevelChrome(*tk) ? 0 : tk->len(QStringLiteral("brisomar-control-radius"));
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(inkAt(this, QStringLiteral("app-paper-3"), QColor(0xEEEEF2)));
    p.drawRoundedRect(track, radius, radius);
    const int n = std::max<int>(1, int(_options.size()));
    const double w = track.width() / n;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The thumb is placed by the spring's fractional index, not by the selected one. With a track
    // from 1 to 301 and three tabs of 100, a value of 0.5 puts it at 51, and the inset below
    // leaves it from 54 to 148.
    const double thumbX = rtl ? track.right() - (_thumbAt + 1) * w : track.left() + _thumbAt * w;
    const QRectF thumb = QRectF(thumbX, track.top(), w, track.height()).adjusted(3, 3, -3, -3);
    p.setBrush(inkAt(this, QStringLiteral("app-paper"), Qt::white));
    // Less the 3 px inset, so the thumb's corners run parallel to the track's: a radius of 10
    // becomes 7. Square chrome would give -3, hence the floor at 0.
    const double thumbRadius = std::max(0.0, radius - 3);
    p.drawRoundedRect(thumb, thumbRadius, thumbRadius);
    // The inks follow the model and change at once, while the thumb may still be on its way.
    const int selected = selectedIndex();
    const QFont countFont = fontAt(this, QStringLiteral("sm"), QFont::DemiBold);
    const QFontMetrics cm(countFont);
    for (int i = 0; i < _options.size(); ++i) {
        const ListTabOption &o = _options[i];
        const QRectF cell = tabRect(i).adjusted(rtl ? -1 : 1, 1, rtl ? 1 : -1, -1);
        const QColor ink = inkAt(this, i == selected ? QStringLiteral("app-ink") : QStringLiteral("app-ink-2"),
                                 i == selected ? Qt::black : Qt::darkGray);
        const double icon = 18 * s;
        const QString count = o.showsCount() ? QString::number(*o.count) : QString();
        const double countW = count.isEmpty() ? 0 : cm.horizontalAdvance(count) + 4 * s;
        // Icon and count are centred as one group. At scale 1 a count 12 px wide makes 18 + 4 + 12
        // = 34, so left to right the icon starts 17 px before the centre and the count 5 px after
        // it.
        const double whole = icon + countW;
        const double start = cell.center().x() - whole / 2;
        const QRectF iconBox(rtl ? start + countW : start, cell.center().y() - icon / 2, icon, icon);
        paintNamedIcon(p, this, o.icon, iconBox, ink, 2.2);
        if (!count.isEmpty()) {
            p.save();
            p.setOpacity(0.7);
            p.setFont(countFont);
            p.setPen(ink);
            const QRectF countBox(rtl ? start : start + icon + 4 * s, cell.top(), countW, cell.height());
            p.drawText(countBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), count);
            p.restore();
        }
    }
    // The ring goes round the thumb and travels with it. The size check leaves it out for an empty
    // strip, where selectedIndex() still gives 0.
    if (ringShown() && selected < _options.size())
        brisomar::paintFocusRing(p, thumb, thumbRadius, 1, 2, brisomar::focusRingColorAt(this));
}

void SectionTabs::pick(int i)
{
    // Indexes outside the options are ignored without a haptic tick or a callback.
    if (i < 0 || i >= _options.size())
        return;
    brisomar::haptic(brisomar::HapticKind::selection);
    const auto key = SectionTabsModel::keyOf(_options[i].value);
    SectionTabsModel m = _model;
    m.selected = key;
    // The strip takes the new choice first, so the owner's callback finds it already in place.
    // Picking the tab that is already selected calls back as well.
    setModel(m);
    if (_onSelect)
        _onSelect(key);
}

void SectionTabs::syncTabNodes()
{
    // Nodes are reused, and only the difference in number is made or deleted. After both loops
    // there is one node per option, which the indexing below relies on.
    while (_nodes.size() > _options.size())
        delete _nodes.takeLast();
    while (_nodes.size() < _options.size()) {
        auto *node = new TabNode(this);
        node->setObjectName(QStringLiteral("section-tab-node"));
        node->show();
        _nodes << node;
    }
    // Names, selection and places are written afresh on each sync, as a count or the selection can
    // change while the number of tabs stays the same.
    const int selected = selectedIndex();
    QPointer<SectionTabs> self(this);
    for (int i = 0; i < _nodes.size(); ++i) {
        auto *node = static_cast<TabNode *>(_nodes[i]);
        node->facts.role = QAccessible::PageTab;
        node->facts.name = _options[i].semanticLabel();
        node->facts.selected = i == selected;
        // A press from assistive technology takes the same way as a click. It holds an index and
        // not a value, so it means whichever option stands there at that moment.
        node->facts.press = [self, i] {
            if (self)
                self->pick(i);
        };
        node->setGeometry(tabRect(i).toAlignedRect());
    }
}

void SectionTabs::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The nodes are placed by hand and not by a layout, so each new width has to be passed on to
    // them.
    syncTabNodes();
}

bool SectionTabs::event(QEvent *e)
{
    // Mirroring swaps the tabs' places without a resize, so the nodes are moved here.
    if (e->type() == QEvent::LayoutDirectionChange)
        syncTabNodes();
    return kit::KeyRinged<kit::Restyled<QWidget>>::event(e);
}

void SectionTabs::menuAt(double x)
{
    if (!_onMenu || _options.isEmpty())
        return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // keyAt counts from the start side
    _onMenu(_model.keyAt(rtl ? width() - x : x, width()));
}

void SectionTabs::mousePressEvent(QMouseEvent *e)
{
    // Remembered for any button, since the timer fires later and has no event of its own to take a
    // place from.
    _pressAt = e->position();
    _longFired = false;
    if (e->button() == Qt::LeftButton)
        _long->start();
}

void SectionTabs::mouseReleaseEvent(QMouseEvent *e)
{
    // Stopped before anything else, so that a short press cannot open the menu after its release.
    _long->stop();
    if (e->button() == Qt::RightButton) {
        menuAt(e->position().x());
        return;
    }
    if (e->button() != Qt::LeftButton || _longFired)
        return;
    // The tab under the release counts, not the one first pressed; a release outside the strip
    // picks nothing.
    for (int i = 0; i < _options.size(); ++i) {
        if (tabRect(i).contains(e->position())) {
            pick(i);
            return;
        }
    }
}

void SectionTabs::keyPressEvent(QKeyEvent *e)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int n = int(_options.size());
    // Past this point there is at least one option, which both the indexing for the menu key and
    // the remainder at the end need.
    if (n == 0)
        return QWidget::keyPressEvent(e);
    int step = 0;
    // The arrows follow what is seen: right to left, the next index lies to the left, so the steps
    // are swapped.
    if (e->key() == Qt::Key_Right)
        step = rtl ? -1 : 1;
    else if (e->key() == Qt::Key_Left)
        step = rtl ? 1 : -1;
    else if (e->key() == Qt::Key_Menu) {
        // The keyboard has no place to give, so the menu opens for the selected tab. The key is
        // used up even without a menu callback.
        if (_onMenu)
            _onMenu(SectionTabsModel::keyOf(_options[selectedIndex()].value));
        return;
    }
    if (step == 0)
        return QWidget::keyPressEvent(e);
    // Adding n keeps the value from going negative, so the ends wrap: with three tabs, a step of
    // -1 from tab 0 gives (0 - 1 + 3) % 3 = 2.
    pick((selectedIndex() + step + n) % n);
}

// DialupCount

DialupCount::DialupCount(int count, QWidget *parent) : QWidget(parent), _count(count)
{
    setObjectName(QStringLiteral("dialup-count"));
    // The badge lies over the filter button, and clicks on it have to reach the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DialupCount::setCount(int count)
{
    _count = count;
    updateGeometry();
    update();
}

// Built anew for each use, and both sizeHint() and paintEvent() go through it, so the room asked
// for and the badge drawn come from the same values.
kit::UnreadBadge DialupCount::badge(const brisomar::Tokens &t) const
{
    const bool dark = brisomar::DialupColors::of(t).dark;
    kit::UnreadBadge b;
    b.count = _count;
    // The theme's own count colours win where they are defined; otherwise the badge is white on
    // the danger colour.
    b.colour = t.raw(QStringLiteral("app-count")) ? t.color(QStringLiteral("app-count")) : kit::app_colors::danger(t);
    b.textColour = t.raw(QStringLiteral("app-on-count")) ? t.color(QStringLiteral("app-on-count")) : QColor(Qt::white);
    b.square = true;
    b.textScale = textScale(this);
    b.scale = 0.82;
    // The edge contrasts with the chrome: the light bevel colour on a dark one, the dark bevel
    // colour on a light one.
    b.edge = dark ? tokenOr(this, QStringLiteral("app-bevel-hi"), QStringLiteral("app-paper"), Qt::white)
                  : tokenOr(this, QStringLiteral("app-bevel-dark"), QStringLiteral("app-ink"), Qt::black);
    return b;
}

QSize DialupCount::sizeHint() const
{
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<DialupCount *>(this));
    if (!t)
        return {18, 18};
    const QSizeF s = badge(*t).size(*t);
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void DialupCount::paintEvent(QPaintEvent *)
{
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    badge(*t).paint(p, *t, QRectF(rect()));
}

// FilterButton

FilterButton::FilterButton(int count, std::function<QList<ListChoice>()> items, bool active, QWidget *parent)
    : kit::KeyRinged<QAbstractButton>(parent), _count(count), _items(std::move(items)), _active(active)
{
    setObjectName(QStringLiteral("list-filter"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Has to exist before set() below, which passes the count on to it.
    _badge = new DialupCount(count, this);
    connect(this, &QAbstractButton::clicked, this, &FilterButton::openMenu);
    set(count, active);
}

void FilterButton::set(int count, bool active)
{
    _count = count;
    _active = active;
    _badge->setCount(count);
    setToolTip(tip());
    setAccessibleName(semantic());
    update();
}

QString FilterButton::tip() const
{
    // With 3 hidden this reads "Filter · 3 hidden"; semantic() has a comma in place of the dot. At
    // 0 both are plain "Filter".
    return _count > 0 ? QStringLiteral("Filter · %1 hidden").arg(_count) : QStringLiteral("Filter");
}

QString FilterButton::semantic() const
{
    return _count > 0 ? QStringLiteral("Filter, %1 hidden").arg(_count) : QStringLiteral("Filter");
}

bool FilterButton::bevel() const
{
    return bevelAt(this);
}

QSize FilterButton::sizeHint() const
{
    const int side = int(std::lround(36 * textScale(this)));
    return {side, side};
}

bool FilterButton::event(QEvent *e)
{
    if (kit::isStyleEvent(e) || e->type() == QEvent::Resize || e->type() == QEvent::LayoutDirectionChange) {
        // The badge belongs to the bevelled chrome and needs a count above 0.
        const bool shows = bevel() && _count > 0;
        _badge->setVisible(shows);
        if (shows) {
            const QSize b = _badge->sizeHint();
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            // Placed by hand in the top corner on the end side: in a button 36 wide, a badge of 18
            // sits at x = 18, or at 0 right to left.
            _badge->setGeometry(rtl ? 0 : width() - b.width(), 0, b.width(), b.height());
            _badge->raise();
        }
    }
    return QAbstractButton::event(e);
}

void FilterButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    const bool b = bevel();
    if (b) {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const brisomar::DialupColors c = t ? brisomar::DialupColors::of(*t) : brisomar::DialupColors{};
        // Smoothing would blur the 1 px bevel lines, so it is off for them and back on for the
        // icon.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(r, c.chrome.isValid() ? c.chrome : QColor(0xC0C0C0));
        // Pressed, or with its menu open, the button looks sunk: the light and dark edges change
        // places.
        const bool sunk = isDown() || _open;
        p.setPen(sunk ? c.bevelDark : c.bevelHi);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(sunk ? c.bevelHi : c.bevelDark);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.setRenderHint(QPainter::Antialiasing);
    } else if (isDown() || _open || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(inkAt(this, QStringLiteral("app-paper-3"), QColor(0xEEEEF2)));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    const double side = 20 * textScale(this);
    const QRectF icon(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    QColor ink = _active ? inkAt(this, QStringLiteral("app-accent"), QColor(0x3A6FD3))
                         : inkAt(this, QStringLiteral("app-ink-2"), Qt::darkGray);
    // On bevelled chrome the icon takes the chrome's own ink, whether or not the filter is active.
    if (b) {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        ink = t ? brisomar::DialupColors::of(*t).onChrome : QColor(Qt::black);
    }
    paintNamedIcon(p, this, QStringLiteral("funnel"), icon, ink);
    if (ringShown())
        brisomar::paintFocusRing(p, r, b ? 0 : r.height() / 2, 1, 2, brisomar::focusRingColorAt(this));
}

void FilterButton::openMenu()
{
    // One menu at a time: _open stays set until the route is popped.
    if (_open || !_items)
        return;
    // Holds its own copy of the items function, so the menu can refill itself without going
    // through the button. Each call asks for the items again and so gives their present state.
    const auto choicesNow = [items = _items] {
        QList<kit::Choice> choices;
        for (const ListChoice &c : items())
            choices << filterChoiceOf(c);
        return choices;
    };
    const QList<kit::Choice> choices = choicesNow();
    if (choices.isEmpty())
        return;
    kit::ChoicesOptions options;
    options.title = QStringLiteral("Filter");
    options.refill = choicesNow;
    auto *route = kit::common::showChoices(this, choices, options);
    // If no menu came up, _open must stay false: nothing would ever be popped to clear it, and the
    // button would refuse to open again.
    if (!route)
        return;
    _open = true;
    update();
    QPointer<FilterButton> self(this);
    // Clearing the flag here also ends the pressed look that paintEvent() gives the button while
    // the menu is open.
    connect(route, &stelvane::view::Route::popped, this, [self] {
        if (self) {
            self->_open = false;
            self->update();
        }
    });
}

} // namespace quorvel::plugin_cards
