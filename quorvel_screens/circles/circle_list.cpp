/*
 * Builds the list of a circle's spaces and keeps it up to date: space rows under grouping
 * headings, call members and thread rows beneath a space, and drag and drop to rearrange them.
 * Data enters through present(), which stores the view and handlers, reuses widgets by space id
 * and grouping name, and drops those whose key has gone. Tap and menu callbacks look up the
 * current view and handlers when they fire, so a later present() reaches them without new widgets.
 * Abilities fixed when a widget is made form the shape, and a changed shape rebuilds the list.
 * Rows, thread lines and the joining line share one set of sizes, which keeps their columns
 * aligned.
 */
#include "quorvel_screens/circles/circle_list.h"
#include "stelvane_base/words.h"

#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/unread_badge.h"
#include "quorvel_screens/circles/space_kinds.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/circle_voice.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QContextMenuEvent>
#include <QTimer>
#include <QStyleHints>
#include <QPointer>
#include <QGuiApplication>
#include <QGraphicsOpacityEffect>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using circle_screen::CircleSpaceView;

namespace {

// A press held without moving opens a menu, as a right click does; the
// release after it is no tap. A press that moves (a drag) opens nothing.
class HoldToMenu : public QObject {
public:
    // The watcher is a child of the widget it filters, so it goes when the widget goes and callers
    // keep no pointer to it. As an event filter it sees mouse events before the widget's own
    // handlers do, which is what lets it take a release away from them.
    HoldToMenu(QWidget *on, std::function<void()> menu) : QObject(on), _on(on), _menu(std::move(menu)) {
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this] {
            // A row carried in a drag is drawn faint: no menu then.
            if (!_on || qobject_cast<QGraphicsOpacityEffect *>(_on->graphicsEffect()))
                return;
            // Set before the menu runs: if the menu spins its own event loop, the release can
            // arrive while _menu() has not yet returned, and it must already be known as spent.
            // Nothing is read after the call either.
            _fired = true;
            if (_menu)
                _menu();
        });
        on->installEventFilter(this);
    }

protected:
    // A left press starts the timer; moving too far, releasing, leaving or hiding stops it. Events
    // are let through to the widget, except for the release that ends a hold which fired.
    bool eventFilter(QObject *, QEvent *e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto *m = static_cast<QMouseEvent *>(e);
            // Cleared on a press of any button, so a hold whose release went elsewhere, for
            // example to the opened menu, does not swallow the release of the next tap.
            _fired = false;
            if (m->button() == Qt::LeftButton && _menu) {
                _at = m->position().toPoint();
                _timer.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
            }
            break;
        }
        case QEvent::MouseMove: {
            auto *m = static_cast<QMouseEvent *>(e);
            // The distance is across plus down, not the straight line: with a start distance of
            // 10, a move of 6 across and 4 down already stops the timer. Smaller jitter of a
            // finger or mouse keeps the hold alive.
            if ((m->position().toPoint() - _at).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance())
                _timer.stop();
            break;
        }
        case QEvent::MouseButtonRelease:
            _timer.stop();
            if (_fired) {
                // Returning true keeps the release from the widget; otherwise a space row would
                // open its space right after its menu came up.
                _fired = false;
                return true; // the menu took the press
            }
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            _timer.stop();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPointer<QWidget> _on;
    std::function<void()> _menu;
    QTimer _timer;
    // Where the press began, in the watched widget's own coordinates, as are the move positions
    // compared with it.
    QPoint _at;
    // True from the moment the hold fires until the next press or release.
    bool _fired = false;
};

// Sizes shared by the space rows, the new space row, the thread rows and the line joining them.
// The defaults are only starting values: rowMetrics() overwrites all five.
struct RowMetrics {
    double pad = 8;
    double gap = 10;
    double badge = 30;
    double nameSize = 15;
    double lineSize = 12;
};

// Only the two text sizes take the text scale here; padding, gap and badge come from the theme
// alone. The badge is a fixed 28 under the bevelled style, else 1.875 rem, so a rem of 16 gives
// 30.
RowMetrics rowMetrics(const brisomar::Tokens &t, double scale) {
    RowMetrics m;
    const double rem = kit::settings_kit::rem(t);
    const bool bevel = kit::settings_kit::bevel(t);
    m.pad = t.space(2);
    m.gap = t.space(2);
    m.badge = bevel ? 28 : 1.875 * rem;
    m.nameSize = t.fontSize(QStringLiteral("md")) * scale;
    m.lineSize = t.fontSize(QStringLiteral("xs")) * scale;
    return m;
}

// The events after which a text takes its style from the theme above.
bool styledOn(const QEvent *e) {
    switch (e->type()) {
    case QEvent::Polish:
    case QEvent::Show:
    case QEvent::ParentChange:
    case QEvent::LayoutDirectionChange:
        return true;
    default:
        return e->type() == brisomar::TokensChangedEvent::eventType();
    }
}

// Layout is worked out left to right and flipped at the end. In a width of 240, a box at 12 that
// is 30 wide ends at 42, so it moves to 198 and ends at 228, again 12 from its edge.
QRectF mirrored(const QRectF &r, double width, bool rtl) {
    return rtl ? QRectF(width - r.right(), r.top(), r.width(), r.height()) : r;
}

// One line of a name in its own direction (its first strong letter's, the
// list's without one), lined up with the list's start edge.
void drawOwnLine(QPainter &p, const QRectF &box, bool rtl, const QString &words) {
    // The layout direction set here orders mixed text, and would also swap left and right
    // alignment. AlignAbsolute prevents that, so a Hebrew name in a left-to-right list still
    // starts at the left. Save and restore keep the direction from leaking into later drawing.
    p.save();
    p.setLayoutDirection(circle_list::ownDirection(words).value_or(rtl ? Qt::RightToLeft : Qt::LeftToRight));
    p.drawText(box, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine,
               words);
    p.restore();
}

// A heading over a grouping's spaces: its name in capitals, and for managers
// a small add button and a menu on right click.
class SectionHeading : public QWidget {
public:
    // An empty onAdd leaves out the button and an empty onMenu leaves out the hold, so a heading
    // for someone who may not manage is a plain label. Both are fixed for the heading's life,
    // which is why a change in these rights needs a new heading.
    SectionHeading(const QString &name, std::function<void()> onAdd, std::function<void()> onMenu)
        : _onMenu(std::move(onMenu)) {
        setObjectName(QStringLiteral("circle-grouping-") + name);
        if (_onMenu)
            new HoldToMenu(this, _onMenu);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 14, 8, 4);
        _label = new QLabel(name.toUpper());
        _label->setTextFormat(Qt::PlainText); // names from peers stay plain text
        _label->setObjectName(QStringLiteral("circle-grouping-name"));
        row->addWidget(_label, 1);
        if (onAdd) {
            auto *add = new brisomar::IconTap(lucide::plus, stelvane::words::t(QStringLiteral("New space in {name}"), {{QStringLiteral("name"), name}}));
            add->setIconSize(16);
            add->setObjectName(QStringLiteral("circle-grouping-add-") + name);
            connect(add, &QAbstractButton::clicked, this, [onAdd] { onAdd(); });
            row->addWidget(add);
        }
    }

protected:
    void contextMenuEvent(QContextMenuEvent *e) override {
        if (_onMenu) {
            _onMenu();
            e->accept();
        }
    }
    bool event(QEvent *e) override {
        // Font, colour and alignment are set again on these events because the theme and text
        // scale are found through the parents, and those may not be there yet when the heading is
        // built.
        if (styledOn(e)) {
            // Follows the list's direction, not the name's script.
            _label->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute |
                                 (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
            brisomar::tokenGuard([&] {
                if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                    const brisomar::TextStyle style =
                        kit::pageText(*t, t->fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this),
                                      t->color(QStringLiteral("app-ink-3")), std::nullopt, false,
                                      _label->text().isRightToLeft() ? 0 : 0.6, // spacing would part joined letters
                                      QStringLiteral("bold"));
                    _label->setFont(style.font());
                    QPalette p = _label->palette();
                    p.setColor(QPalette::WindowText, t->color(QStringLiteral("app-ink-3")));
                    _label->setPalette(p);
                }
            });
        }
        return QWidget::event(e);
    }

private:
    QLabel *_label;
    std::function<void()> _onMenu;
};

// A centred sentence in the third ink.
class ListNote : public QLabel {
public:
    explicit ListNote(const QString &text) : QLabel(text) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setObjectName(QStringLiteral("circle-no-spaces"));
        setContentsMargins(16, 24, 16, 24);
    }

protected:
    // Setting the font and palette sends this label further change events, but of kinds styledOn()
    // does not name, so the styling does not call itself again.
    bool event(QEvent *e) override {
        if (styledOn(e))
            brisomar::tokenGuard([&] {
                if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                    setFont(kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this))
                                .font());
                    QPalette p = palette();
                    p.setColor(QPalette::WindowText, t->color(QStringLiteral("app-ink-3")));
                    setPalette(p);
                }
            });
        return QLabel::event(e);
    }
};

// "New space": a plus in an outlined box of the badge's size.
class NewSpaceRow : public kit::KeyRinged<QWidget> {
public:
    explicit NewSpaceRow(std::function<void()> onTap) : _onTap(std::move(onTap)) {
        brisomar::setHapticMark(this, brisomar::HapticKind::light);
        setObjectName(QStringLiteral("circle-new-space"));
        setAccessibleName(tr("New space"));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // Used while no theme is found. It equals what the default metrics give: the badge of 30
        // is taller than the name's 15 * 1.4 = 21, and two paddings of 8 make 46.
        double h = 46;
        brisomar::tokenGuard([&] {
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<NewSpaceRow *>(this))) {
                const RowMetrics m = rowMetrics(*t, stelvane::view::textScaleAt(this));
                h = std::max(m.badge, m.nameSize * 1.4) + 2 * m.pad;
            }
        });
        return QSize(240, int(std::ceil(h)));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A press dragged off the row and released outside it does nothing, which gives the user a
        // way to back out.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }
    void keyPressEvent(QKeyEvent *e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && _onTap) {
            _onTap();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        brisomar::tokenGuard([&] {
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            const RowMetrics m = rowMetrics(*t, stelvane::view::textScaleAt(this));
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            const QColor ink3 = t->color(QStringLiteral("app-ink-3"));
            // The box starts at 12 and is as large as a space's badge, so the plus stands in the
            // same column as the badges above it.
            const QRectF badge = mirrored(QRectF(12, (height() - m.badge) / 2, m.badge, m.badge), width(), rtl);
            p.setPen(QPen(ink3, 1));
            p.setBrush(Qt::NoBrush);
            // Half a pixel in on each side puts the 1 px outline wholly inside the box instead of
            // straddling its edge.
            p.drawRect(badge.adjusted(0.5, 0.5, -0.5, -0.5));
            const double side = m.badge * 0.5;
            const brisomar::AppIconPlan plan = brisomar::planAppIcon(lucide::plus, ink3, 2, false, false, rtl);
            p.save();
            p.translate(badge.center() - QPointF(side / 2, side / 2));
            plan.painter.paint(p, QSizeF(side, side));
            p.restore();
            p.setFont(kit::pageText(*t, m.nameSize).font());
            p.setPen(ink3);
            // Leaves 12 px at either end of the row. With a width of 240, a badge of 30 and a gap
            // of 8, the text starts at 50 and is 178 wide, ending at 228.
            const QRectF text = mirrored(QRectF(badge.width() + 12 + m.gap, 0, width() - badge.width() - 24 - m.gap,
                                                height()),
                                         width(), rtl);
            p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), tr("New space"));
            if (ringShown()) {
                p.setPen(QPen(t->color(QStringLiteral("app-accent")), 2));
                p.drawRoundedRect(QRectF(rect()).adjusted(3, 2, -3, -2), 8, 8);
            }
        });
    }

private:
    std::function<void()> _onTap;
};

} // namespace

// The row keeps its own copies of the view and handlers. It can be given new ones through
// present(), so nothing set up here may hold on to the first ones.
CircleSpaceRow::CircleSpaceRow(CircleSpaceView view, bool selected, CircleSpaceListHandlers handlers, QWidget *parent)
    : KeyRinged(parent), _view(std::move(view)), _selected(selected), _h(std::move(handlers)) {
    setObjectName(QStringLiteral("circle-space-") + _view.space.id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(spokenLabel());
    setAttribute(Qt::WA_Hover);
    brisomar::setHapticMark(this, brisomar::HapticKind::light);
    // Captures the row and not the handler, so the hold uses whatever handlers and view the last
    // present() left.
    new HoldToMenu(this, [this] {
        if (_h.onSpaceMenu)
            _h.onSpaceMenu(_view);
    });
}

// Gives a living row new content. The old second line has to be judged before _view is replaced,
// since the row's height depends on whether there is one; a line that only changes its words needs
// a repaint but no new layout.
void CircleSpaceRow::present(CircleSpaceView view, bool selected, CircleSpaceListHandlers handlers) {
    const auto lineBefore = circle_list::circleSpaceLine(_view);
    const bool twoLinesBefore = lineBefore && !lineBefore->isEmpty();
    _view = std::move(view);
    _selected = selected;
    _h = std::move(handlers);
    setAccessibleName(spokenLabel());
    const auto line = circle_list::circleSpaceLine(_view);
    if (twoLinesBefore != (line && !line->isEmpty()))
        updateGeometry(); // a second line came or went
    update();
}

// Joins what the row shows by colour, icon or badge into one phrase for screen readers: name,
// kind, then "blend" or "admins only", then a count such as "3 unread", then the second line. A
// blend hides the admins-only word, just as painting leaves out its lock.
QString CircleSpaceRow::spokenLabel() const {
    QStringList parts{_view.space.name, circle_screen::kindWord(_view.space.kind)};
    if (_view.blend())
        parts << tr("blend");
    else if (_view.space.adminsOnly())
        parts << tr("admins only");
    if (_view.unread > 0)
        parts << stelvane::words::t(QStringLiteral("{n} unread"), {{QStringLiteral("n"), QString::number(_view.unread)}});
    if (auto line = circle_list::circleSpaceLine(_view); line && !line->isEmpty())
        parts << *line;
    return parts.join(QStringLiteral(", "));
}

// The taller of badge and text, plus padding above and below. With a name size of 15, a line size
// of 12, a badge of 30 and padding of 8, two lines need 20.25 + 17.4 = 37.65 and give 54 after
// rounding up; one line is lower than the badge and gives 46. The factors 1.35 and 1.45 must match
// those in paintSpaceText().
QSize CircleSpaceRow::sizeHint() const {
    double h = 52;
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<CircleSpaceRow *>(this))) {
            const RowMetrics m = rowMetrics(*t, stelvane::view::textScaleAt(this));
            const auto line = circle_list::circleSpaceLine(_view);
            const double text = m.nameSize * 1.35 + (line && !line->isEmpty() ? m.lineSize * 1.45 : 0);
            h = std::max(m.badge, text) + 2 * m.pad;
        }
    });
    return QSize(240, int(std::ceil(h)));
}

// The width may shrink to 120, where the name is cut with an ellipsis, but the height may not fall
// below the hint, or the two lines would run into each other.
QSize CircleSpaceRow::minimumSizeHint() const { return QSize(120, sizeHint().height()); }

bool CircleSpaceRow::event(QEvent *e) {
    if (styledOn(e))
        updateGeometry(); // the height follows the theme's text size
    return QWidget::event(e);
}

void CircleSpaceRow::enterEvent(QEnterEvent *) {
    _hover = true;
    update();
}

void CircleSpaceRow::leaveEvent(QEvent *) {
    _hover = false;
    // A release that comes after a leave is then no tap, because mouseReleaseEvent() asks for a
    // press still in force.
    _pressed = false;
    update();
}

void CircleSpaceRow::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
}

void CircleSpaceRow::mouseReleaseEvent(QMouseEvent *e) {
    // The press is remembered and cleared before the handler runs, so the row is already back at
    // rest if the handler presents the list again or moves away from it.
    const bool was = _pressed;
    _pressed = false;
    update();
    if (was && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _h.onSpace)
        _h.onSpace(_view);
}

// Return, Enter and Space do what a tap does, and the Menu key what a right click does. Without a
// handler for it the key goes on to the base class, so a parent can still use it.
void CircleSpaceRow::keyPressEvent(QKeyEvent *e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && _h.onSpace) {
        _h.onSpace(_view);
        return;
    }
    if (e->key() == Qt::Key_Menu && _h.onSpaceMenu) {
        _h.onSpaceMenu(_view);
        return;
    }
    QWidget::keyPressEvent(e);
}

void CircleSpaceRow::contextMenuEvent(QContextMenuEvent *e) {
    if (_h.onSpaceMenu) {
        _h.onSpaceMenu(_view);
        e->accept();
    }
}

namespace {

// What every part of a space row is drawn with.
struct SpaceRowInk {
    // These three are references, so the struct may live no longer than the paint call that fills
    // it.
    QPainter &p;
    const brisomar::Tokens &t;
    const CircleSpaceView &view;
    RowMetrics m;
    double w = 0;
    double h = 0;
    bool rtl = false;
    bool bevel = false;
    // The selected row under the bevelled style only: its ground is the highlight colour, so
    // badge, text and count switch to the ink meant for it.
    bool onHighlight = false;
    bool inCall = false;
    QColor onHi;
    QColor online;
    QColor accent;
    double textScale = 1;
};

// The icon's painter draws from the origin, so the painter is moved to the box's corner and put
// back afterwards.
void paintSpaceRowIcon(QPainter &p, const stelvane::icons::LucideIcon &icon, const QColor &ink, const QRectF &at, bool rtl) {
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, ink, 2, false, false, rtl);
    p.save();
    p.translate(at.topLeft());
    plan.painter.paint(p, at.size());
    p.restore();
}

// The badge: on the selected row under the bevelled chrome the kind's icon
// alone; else a blend's badge (faded once the circle was taken out of it) or
// the kind's badge, live or filled while people are in the call.
void paintSpaceBadge(const SpaceRowInk &k, const space_kit::SpaceKit &pieces, double x0) {
    // Centred in the row's height. A height of 54 and a badge of 30 leave 12 above and below;
    // ThreadReach works out the badge's lower edge from the same two numbers.
    const QRectF badge = mirrored(QRectF(x0, (k.h - k.m.badge) / 2, k.m.badge, k.m.badge), k.w, k.rtl);
    if (k.onHighlight) {
        const double side = k.m.badge * 0.56;
        // An icon name that is not known falls back to headphones, so the selected row does not
        // lose its badge.
        paintSpaceRowIcon(k.p, stelvane::icons::iconNamed(k.view.icon()).value_or(lucide::headphones), k.onHi,
                          QRectF(badge.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), k.rtl);
        return;
    }
    if (k.view.blend()) {
        k.p.save();
        if (k.view.outOfBlend)
            k.p.setOpacity(0.45);
        // A blend the circle was taken out of is not shown as live, even while people are talking
        // in it. The fading sits between save and restore so it does not reach the name and count.
        space_kit::paintBlendBadgeOf(pieces, k.p, k.t, badge, k.inCall && !k.view.outOfBlend, k.rtl);
        k.p.restore();
        return;
    }
    space_kinds::paintBadge(k.p, k.t, k.view.space.kind, badge, k.inCall, k.rtl);
}

// The end: unread count, else the people in the call; the width it took.
double paintSpaceEnd(const SpaceRowInk &k) {
    const double endRight = k.w - 12;
    if (k.view.unread > 0) {
        const kit::UnreadBadge badge = circle_list::unreadBadgeOf(k.t, k.view, k.onHighlight, k.textScale);
        const QSizeF size = badge.size(k.t);
        badge.paint(k.p, k.t, mirrored(QRectF(endRight - size.width(), (k.h - size.height()) / 2, size.width(), size.height()),
                                       k.w, k.rtl));
        return size.width() + 8;
    }
    if (!k.inCall)
        return 0;
    const QFont f = kit::pageText(k.t, k.m.lineSize, std::nullopt, 1.0, false, 0, QStringLiteral("bold")).font();
    const QString n = QString::number(k.view.talking.size());
    const double textW = QFontMetricsF(f).horizontalAdvance(n);
    const QRectF num = mirrored(QRectF(endRight - textW, 0, textW, k.h), k.w, k.rtl);
    k.p.setFont(f);
    k.p.setPen(k.online);
    k.p.drawText(num, Qt::AlignCenter, n);
    // The icon stands 4 px before the number. Casting first makes the halving whole: a height of
    // 53 gives 19 and not 19.5, which keeps the icon on a full pixel.
    paintSpaceRowIcon(k.p, lucide::headphones, k.online, mirrored(QRectF(endRight - textW - 4 - 14, int(k.h - 14) / 2, 14, 14), k.w, k.rtl),
                 k.rtl);
    // The number, the 4 px between, the 14 px icon and 4 px more. A number 8 wide takes 30.
    return textW + 22;
}

// The second line: the call's dot, then what the space says.
void paintSpaceLine(const SpaceRowInk &k, const QString &line, double textLeft, double textWidth, double top, double lineH) {
    double lx = textLeft;
    if (k.inCall) {
        const QRectF dot = mirrored(QRectF(lx, top + (lineH - 6) / 2, 6, 6), k.w, k.rtl);
        k.p.setPen(Qt::NoPen);
        k.p.setBrush(k.online);
        k.bevel ? k.p.drawRect(dot) : k.p.drawEllipse(dot);
        lx += 10;
    }
    // The first match decides: the highlight's ink must win, since the online colour might not
    // stand out on that ground, then the call, then read or unread.
    const QColor lineInk = k.onHighlight          ? k.onHi
                           : k.inCall             ? k.online
                           : k.view.unread == 0   ? k.t.color(QStringLiteral("app-ink-3"))
                                                  : k.t.color(QStringLiteral("app-ink-2"));
    const bool plain = k.view.unread == 0 || k.inCall;
    const QFont lf =
        kit::pageText(k.t, k.m.lineSize, lineInk, 1.0, false, 0, plain ? QStringLiteral("regular") : QStringLiteral("medium")).font();
    k.p.setFont(lf);
    k.p.setPen(lineInk);
    // paintSpaceText() hands over at least 10 px, so this does not go below 0 even after the dot's
    // 10 are taken.
    const double lw = textWidth - (lx - textLeft);
    // Line breaks become spaces before measuring, so a message of several lines is cut as one.
    const QString shown =
        QFontMetricsF(lf).elidedText(QString(line).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideRight, lw);
    drawOwnLine(k.p, mirrored(QRectF(lx, top, lw, lineH), k.w, k.rtl), k.rtl, shown);
}

// The name, with a lock for admins-only spaces, and the second line.
void paintSpaceText(const SpaceRowInk &k, double textLeft, double endWidth, bool emphasised) {
    // What is left between the badge and the end part, less the 12 px margin and 4 px of air. With
    // a width of 240, a text start of 50 and an end part of 30, that is 144. The floor of 10 holds
    // in a very narrow list.
    const double textWidth = std::max(10.0, k.w - textLeft - 12 - endWidth - 4);
    const std::optional<QString> line = circle_list::circleSpaceLine(k.view);
    const bool twoLines = line && !line->isEmpty();
    const double nameH = k.m.nameSize * 1.35;
    const double lineH = twoLines ? k.m.lineSize * 1.45 : 0;
    // Name and second line are centred as one block, so a name without a second line sits in the
    // middle of the row.
    const double top = (k.h - nameH - lineH) / 2;
    const QColor nameInk = k.onHighlight ? k.onHi
                                         : (emphasised ? k.t.color(QStringLiteral("app-ink")) : k.t.color(QStringLiteral("app-ink-2")));
    const QFont nameFont =
        kit::pageText(k.t, k.m.nameSize, nameInk, 1.0, false, 0, emphasised ? QStringLiteral("semibold") : QStringLiteral("medium"))
            .font();
    k.p.setFont(nameFont);
    k.p.setPen(nameInk);
    const bool locked = !k.view.blend() && k.view.space.adminsOnly();
    // Room for the lock, a 4 px gap and 13 px icon, is taken off before the name is cut. A long
    // name then ends in its ellipsis with the lock still visible behind it.
    const double lockRoom = locked ? 17 : 0;
    const QString name = QFontMetricsF(nameFont).elidedText(k.view.space.name, Qt::ElideRight, textWidth - lockRoom);
    const QRectF nameBox = mirrored(QRectF(textLeft, top, textWidth - lockRoom, nameH), k.w, k.rtl);
    drawOwnLine(k.p, nameBox, k.rtl, name);
    if (locked) {
        // Measures the name as cut, not the full one, so the lock follows directly after it. This
        // holds for a name in the other script too, since drawOwnLine() lines it up with the
        // list's start edge.
        const double nameW = QFontMetricsF(nameFont).horizontalAdvance(name);
        paintSpaceRowIcon(k.p, lucide::lock, k.t.color(QStringLiteral("app-ink-3")),
                     mirrored(QRectF(textLeft + nameW + 4, top + (nameH - 13) / 2, 13, 13), k.w, k.rtl), k.rtl);
    }
    if (twoLines)
        paintSpaceLine(k, *line, textLeft, textWidth, top + nameH, lineH);
}

} // namespace

void CircleSpaceRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const bool bevel = kit::settings_kit::bevel(*t);
        const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
        // Ground.
        if (_selected || _hover || _pressed) {
            // Being selected outranks hover and press. Those two share one lighter ground, so a
            // press on a hovered row looks no different.
            QColor ground = _selected ? (bevel ? t->color(QStringLiteral("app-highlight")) : t->color(QStringLiteral("app-paper-3")))
                                      : t->color(QStringLiteral("app-paper-2"));
            p.setPen(Qt::NoPen);
            p.setBrush(ground);
            p.drawRoundedRect(box, bevel ? 0 : 8, bevel ? 0 : 8);
        }
        // Filled by position, so the order here must follow the fields of SpaceRowInk. The four
        // bools in a row (right to left, bevelled, on highlight, in call) would still compile if
        // two were swapped.
        const SpaceRowInk k{p,
                            *t,
                            _view,
                            rowMetrics(*t, stelvane::view::textScaleAt(this)),
                            double(width()),
                            double(height()),
                            layoutDirection() == Qt::RightToLeft,
                            bevel,
                            _selected && bevel,
                            !_view.talking.isEmpty(),
                            t->color(QStringLiteral("app-on-highlight")),
                            kit::app_colors::online(*t),
                            t->color(QStringLiteral("app-accent")),
                            stelvane::view::textScaleAt(this)};
        const double x0 = 12;
        paintSpaceBadge(k, _h.pieces, x0);
        // The end goes before the text because the text gets only the width it leaves. The focus
        // ring comes last, over everything else.
        const double endWidth = paintSpaceEnd(k);
        paintSpaceText(k, x0 + k.m.badge + k.m.gap, endWidth, _selected || _view.unread >= 1);
        if (ringShown()) {
            p.setPen(QPen(k.accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), bevel ? 0 : 8, bevel ? 0 : 8);
        }
    });
}

namespace {
// A root without a summary yields nothing from the lookup, and one of only spaces or line breaks
// is trimmed away; both then read "Thread". The spoken label and the painted row use this same
// text.
QString threadSummaryOf(const CircleSpaceView &view, const SpaceThreadEntry &entry) {
    QString summary = view.threadSummaries.value(entry.root);
    summary.replace(QLatin1Char('\n'), QLatin1Char(' '));
    summary = summary.trimmed();
    return summary.isEmpty() ? QObject::tr("Thread") : summary;
}
QString repliesWords(int n) {
    return n == 1 ? QObject::tr("1 reply")
                  : stelvane::words::t(QStringLiteral("{n} replies"), {{QStringLiteral("n"), QString::number(n)}});
}
} // namespace

// A thread row has no way to take new content: when a thread changes, fillThreads() makes new
// rows. The last row ends the joining line at itself, and the first is the one ThreadReach looks
// for.
CircleThreadRow::CircleThreadRow(CircleSpaceView view, SpaceThreadEntry entry, bool first, bool last,
                                 std::function<void()> onTap, QWidget *parent)
    : KeyRinged(parent), _view(std::move(view)), _entry(std::move(entry)), _first(first), _last(last),
      _onTap(std::move(onTap)) {
    // Both ids go into one arg() call, which fills them in a single pass; a percent sign inside
    // the space's id is then not taken for a place marker.
    setObjectName(QStringLiteral("circle-thread-%1-%2").arg(_view.space.id, _entry.root));
    brisomar::setHapticMark(this, brisomar::HapticKind::light);
    setAccessibleName(spokenLabel());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

QString CircleThreadRow::summary() const { return threadSummaryOf(_view, _entry); }

QString CircleThreadRow::spokenLabel() const { return summary() + QStringLiteral(", ") + repliesWords(_entry.count); }

QSize CircleThreadRow::sizeHint() const {
    double h = 32;
    brisomar::tokenGuard([&] {
        // Two rem, growing with the text scale but not shrinking: with a rem of 16, a scale of
        // 1.25 gives 40 and a scale of 0.8 still gives 32.
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<CircleThreadRow *>(this)))
            h = 2 * kit::settings_kit::rem(*t) * std::max(1.0, stelvane::view::textScaleAt(this));
    });
    return QSize(240, int(std::ceil(h)));
}

void CircleThreadRow::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap)
        _onTap();
}

void CircleThreadRow::keyPressEvent(QKeyEvent *e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && _onTap) {
        _onTap();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool CircleThreadRow::event(QEvent *e) {
    // paintEvent() asks underMouse() for the hover ground instead of keeping a flag, so a repaint
    // on entering and leaving is what keeps it right.
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    return QWidget::event(e);
}

void CircleThreadRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const RowMetrics m = rowMetrics(*t, stelvane::view::textScaleAt(this));
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const bool bevel = kit::settings_kit::bevel(*t);
        const double w = width(), h = height(), mid = h / 2;
        // The joining line from the space's badge across to the text column.
        const double x0 = 4 + m.pad + m.badge / 2, textLeft = 4 + m.pad + m.badge + m.gap;
        const double r = bevel ? 0 : 6;
        QColor line = t->color(QStringLiteral("app-ink-3"));
        line.setAlphaF(0.45);
        QPainterPath path;
        // Down from the top edge, round the corner, then across to the text. In a row 32 high with
        // a radius of 6 the line turns at 10 and reaches the middle at 16; under the bevelled
        // style the corner is square.
        path.moveTo(x0, 0);
        path.lineTo(x0, mid - r);
        if (r > 0)
            path.quadTo(x0, mid, x0 + r, mid);
        path.lineTo(textLeft, mid);
        // Carries the line on to the bottom edge, where the next thread row starts its own at the
        // top, so they read as one. The last row leaves this out.
        if (!_last) {
            path.moveTo(x0, mid - r);
            path.lineTo(x0, h);
        }
        if (rtl) {
            // Maps x to w - x: in a width of 240 the line at 27 moves to 213. The path is flipped
            // and not the painter, since a flipped painter would mirror the text as well.
            QTransform flip;
            flip.translate(w, 0);
            flip.scale(-1, 1);
            path = flip.map(path);
        }
        p.setPen(QPen(line, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        const QRectF box = mirrored(QRectF(textLeft, 2, w - textLeft - 8, h - 4), w, rtl);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t->color(QStringLiteral("app-paper-2")));
            p.drawRoundedRect(box, bevel ? 0 : 6, bevel ? 0 : 6);
        }
        const QFont countFont = kit::pageText(*t, m.lineSize).font();
        const QString count = repliesWords(_entry.count);
        const double countW = QFontMetricsF(countFont).horizontalAdvance(count) + 2;
        const QRectF inner = box.adjusted(8, 0, -8, 0);
        const QFont sumFont =
            kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), std::nullopt, 1.0,
                          false, 0, QStringLiteral("medium"))
                .font();
        // The summary gives way to the count. In a width of 240 with the text column at 50, the
        // inner box is 166 wide; a count of 50 and 8 px between leave 108 for the summary.
        const double sumW = std::max(0.0, inner.width() - countW - 8);
        const QString shown = QFontMetricsF(sumFont).elidedText(summary(), Qt::ElideRight, sumW);
        const Qt::Alignment side = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        p.setFont(sumFont);
        p.setPen(t->color(QStringLiteral("app-ink-2")));
        const QRectF sumRect = rtl ? QRectF(inner.right() - sumW, inner.top(), sumW, inner.height())
                                   : QRectF(inner.left(), inner.top(), sumW, inner.height());
        p.drawText(sumRect, side | Qt::TextSingleLine, shown);
        p.setFont(countFont);
        p.setPen(t->color(QStringLiteral("app-ink-3")));
        // The count follows the summary as drawn, not the far edge. A summary cut to its full
        // width puts the count right at the end of the inner box, and a short one draws it closer.
        const double usedW = QFontMetricsF(sumFont).horizontalAdvance(shown);
        const QRectF countRect = rtl ? QRectF(inner.right() - usedW - 8 - countW, inner.top(), countW, inner.height())
                                     : QRectF(inner.left() + usedW + 8, inner.top(), countW, inner.height());
        p.drawText(countRect, side | Qt::TextSingleLine, count);
        if (ringShown()) {
            p.setPen(QPen(t->color(QStringLiteral("app-accent")), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), bevel ? 0 : 6, bevel ? 0 : 6);
        }
    });
}

namespace {

// The part of the first thread row's line above that row, drawn over
// what stands there: up to the space's badge when the space's row is right
// above, else a spacing step 2 and 2 px up into the call's block. It lies
// over the whole block and lets every press through.
class ThreadReach : public QWidget {
public:
    // A child of the block but not in its layout, so it takes no room there. It watches the block
    // to stay as large as it.
    explicit ThreadReach(QWidget *block) : QWidget(block) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        block->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        // New children are stacked above older ones, so after a call's people or thread rows are
        // added this widget has to be raised again or they would cover the line.
        if (watched == parent() && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest ||
                                    e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildRemoved))
            follow();
        return QWidget::eventFilter(watched, e);
    }
    void paintEvent(QPaintEvent *) override {
        QLayout *column = parentWidget()->layout();
        if (!column)
            return;
        QWidget *above = nullptr;
        CircleThreadRow *first = nullptr;
        // Finds the first thread row still shown and the last shown widget before it. Hidden ones
        // are passed over because rows taken out by drop() can stay in the layout until they are
        // deleted, and the old first row would otherwise be found before the new one.
        for (int i = 0; i < column->count() && !first; ++i) {
            QWidget *w = column->itemAt(i)->widget();
            if (auto *row = qobject_cast<CircleThreadRow *>(w); row && row->first() && !row->isHidden())
                first = row;
            else if (w && !w->isHidden())
                above = w;
        }
        if (!first)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        brisomar::tokenGuard([&] {
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            const RowMetrics m = rowMetrics(*t, stelvane::view::textScaleAt(this));
            const double bottom = first->geometry().top();
            double top = bottom - (t->space(2) + 2);
            auto *space = above ? above->findChild<CircleSpaceRow *>() : nullptr;
            // The lower edge of the badge: a row 54 high with a badge of 30 gives 42 below the
            // row's top. The row is looked up inside the widget above because it is wrapped in a
            // drop zone and a draggable.
            if (space && space->isVisible())
                top = space->mapTo(parentWidget(), QPoint(0, 0)).y() + (space->height() + m.badge) / 2;
            const double cx = 4 + m.pad + m.badge / 2;
            const double x = layoutDirection() == Qt::RightToLeft ? width() - cx : cx;
            QColor line = t->color(QStringLiteral("app-ink-3"));
            line.setAlphaF(0.45);
            p.setPen(QPen(line, 1.5));
            p.drawLine(QPointF(x, top), QPointF(x, bottom));
        });
    }

private:
    void follow() {
        setGeometry(parentWidget()->rect());
        raise();
        update();
    }
};

} // namespace

namespace {

// The first space of ids after from (or from the start) that is not skip.
std::optional<QString> nextSpace(const QStringList &ids, int from, const QString &skip) {
    for (int i = from; i < ids.size(); ++i)
        if (ids[i] != skip)
            return ids[i];
    return std::nullopt;
}

QStringList idsOf(const circle_screen::CircleSection &section) {
    QStringList ids;
    for (const CircleSpaceView &v : section.spaces)
        ids << v.space.id;
    return ids;
}

// What the block under a row shows of a space's call, and of its threads:
// while these stay, the block keeps its widgets.
bool sameVoice(const CircleSpaceView &a, const CircleSpaceView &b) {
    return a.people == b.people && a.talking == b.talking && a.listeners == b.listeners && a.music == b.music &&
           a.here == b.here && a.outOfBlend == b.outOfBlend && a.blended == b.blended &&
           a.channel.seed == b.channel.seed;
}

// Order counts too: the same threads in another order are a change, since the rows are placed in
// that order and the first and last draw their line differently.
bool sameThreads(const CircleSpaceView &a, const CircleSpaceView &b) {
    const std::vector<SpaceThreadEntry> x = a.listedThreads(), y = b.listedThreads();
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].root != y[i].root || x[i].count != y[i].count ||
            a.threadSummaries.value(x[i].root) != b.threadSummaries.value(y[i].root))
            return false;
    return true;
}

// Takes w out of the list: hidden now, deleted once its events are done.
void drop(QWidget *w) {
    // Null is accepted, so callers can hand over parts that may not exist. Hiding at once closes
    // the gap, as a layout gives hidden widgets no room.
    if (!w)
        return;
    w->hide();
    w->deleteLater();
}

} // namespace

CircleSpaceList::CircleSpaceList(const circle_screen::CircleView &view, CircleSpaceListHandlers handlers,
                                 QWidget *parent)
    : QWidget(parent), _arena(new CircleDragArena(this)) {
    setObjectName(QStringLiteral("circle-space-list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 8, 4, 24);
    column->setSpacing(0);
    // The layout has to be in place by now, because present() fills it through layout(). The
    // bottom margin set above is only a start and is replaced by placeFoot() once there is a
    // theme.
    present(view, std::move(handlers));
}

// Collects what is fixed into widgets when they are made. Drag, add button, menu and moving
// groupings need both the right to manage and a handler; moving groupings also needs dragging as a
// whole.
CircleSpaceList::Shape CircleSpaceList::shapeOf(const circle_screen::CircleView &view,
                                                const CircleSpaceListHandlers &h) {
    Shape s;
    // Kept although the other flags already contain it, because the note in an empty list has a
    // different text for those who can manage.
    s.manage = view.canManage;
    s.dnd = view.canManage && bool(h.onPlace);
    s.add = view.canManage && bool(h.onNewSpace);
    s.groupingMenu = view.canManage && bool(h.onGroupingMenu);
    s.moves = s.dnd && bool(h.onMoveGrouping);
    return s;
}

// Takes the list back to empty so that present() builds it anew. Clearing _order matters as well:
// it makes the new order differ, which is what leads present() to call layOut().
void CircleSpaceList::clearParts() {
    for (Block &b : _blocks)
        drop(b.box);
    for (QWidget *w : std::as_const(_headings))
        drop(w);
    drop(std::exchange(_note, nullptr));
    drop(std::exchange(_newSpace, nullptr));
    drop(_top);
    _blocks.clear();
    _headings.clear();
    _top = nullptr;
    _order.clear();
    while (QLayoutItem *item = layout()->takeAt(0))
        delete item;
}

// Brings the list in line with a new view in steps: rebuild if the shape changed, collect the
// wanted widgets in order, drop what is no longer wanted, and lay out again only if the order
// differs. Widgets that stay keep their state, such as hover and focus.
void CircleSpaceList::present(const circle_screen::CircleView &view, CircleSpaceListHandlers handlers) {
    _view = view;
    _h = std::move(handlers);
    // Left empty for those who cannot manage, which makes contextMenuEvent() pass a right click
    // on.
    _onListMenu = view.canManage ? _h.onListMenu : std::function<void()>();
    _pillRoom = _h.pillRoom;
    const Shape shape = shapeOf(view, _h);
    if (_shape && *_shape != shape)
        clearParts();
    // Has to be set before any heading or block is made below, since headingFor() and makeBlock()
    // read it.
    _shape = shape;
    QPointer<CircleSpaceList> self(this);
    if (!_top) {
        // Above everything: a drop here takes a space out of its grouping.
        auto *gap = new QWidget;
        gap->setFixedHeight(8);
        // Whether it takes a drag is captured by value, so it cannot change later. That is sound
        // because a different dnd flag is a different shape, and clearParts() then replaces this
        // zone.
        _top = new CircleDropZone(
            gap, [dnd = shape.dnd](const CircleDrag &d) { return dnd && takesSpace(d); },
            [self](const CircleDrag &d, bool) {
                if (self)
                    self->dropOnTop(d);
            },
            false, {}, shape.dnd ? _arena : nullptr);
        _top->setObjectName(QStringLiteral("circle-drop-top"));
    }
    QList<QWidget *> order{_top};
    QSet<QString> spaces, groupings;
    for (const circle_screen::CircleSection &section : view.sections()) {
        if (section.grouping) {
            order << headingFor(*section.grouping);
            groupings << *section.grouping;
        }
        for (const CircleSpaceView &v : section.spaces) {
            // The block is found by the space's id, so a space moved to another grouping keeps its
            // widgets and only changes its place. It is selected when its channel's seed is the
            // open one.
            order << blockFor(v, view.openSeed && *view.openSeed == v.channel.seed).box;
            spaces << v.space.id;
        }
    }
    for (auto it = _blocks.begin(); it != _blocks.end();)
        if (spaces.contains(it.key())) {
            ++it;
        } else {
            drop(it->box);
            it = _blocks.erase(it);
        }
    for (auto it = _headings.begin(); it != _headings.end();)
        if (groupings.contains(it.key())) {
            ++it;
        } else {
            drop(it.value());
            it = _headings.erase(it);
        }
    if (!view.spaces.empty())
        drop(std::exchange(_note, nullptr));
    else if (!_note)
        _note = new ListNote(view.canManage ? tr("No spaces yet. Add one for chat and voice, texting or files.")
                                            : tr("No spaces yet."));
    if (_note)
        order << _note;
    // A space made from here belongs to no grouping, hence the empty option; a heading's add
    // button passes its name instead.
    if (shape.add && !_newSpace)
        _newSpace = new NewSpaceRow([self] {
            if (self && self->_h.onNewSpace)
                self->_h.onNewSpace(std::nullopt);
        });
    if (_newSpace)
        order << _newSpace;
    // Compares the widgets themselves. An update that only changes names, counts or lines leaves
    // the layout untouched.
    if (order != _order)
        layOut(order);
}

// Empties the column and fills it in the new order. The stretch at the end takes up spare height,
// so a short list stays at the top.
void CircleSpaceList::layOut(const QList<QWidget *> &order) {
    auto *column = static_cast<QVBoxLayout *>(layout());
    while (QLayoutItem *item = column->takeAt(0))
        delete item; // the widgets stay, only their places go
    for (QWidget *w : order)
        column->addWidget(w);
    column->addStretch(1);
    _order = order;
    if (isVisible()) {
        // In a visible list the new widgets get their places before they are shown, so none
        // appears first at the corner. Those hidden or shown by an explicit call are left as they
        // are.
        column->activate();
        for (QWidget *w : order)
            if (!w->isVisible() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
                w->show();
    }
}

// Returns the space's block, making it on first sight and otherwise updating only what differs.
// The reference points into _blocks, so use it before that container changes.
CircleSpaceList::Block &CircleSpaceList::blockFor(const CircleSpaceView &view, bool selected) {
    auto it = _blocks.find(view.space.id);
    if (it == _blocks.end())
        return *_blocks.insert(view.space.id, makeBlock(view, selected));
    Block &b = *it;
    // A copy, because present() on the next line replaces the row's view and the comparisons below
    // need the old one.
    const CircleSpaceView before = b.row->view();
    b.row->present(view, selected, _h);
    b.drag->setLabel(view.space.name);
    // The call's widget is first asked to update itself, and is rebuilt only when it cannot.
    // Threads have no such step and are remade on a difference.
    if (!sameVoice(before, view) && !keepVoice(b, view))
        fillVoice(b, view);
    if (!sameThreads(before, view))
        fillThreads(b, view);
    return b;
}

// Nests the row in a drop zone and that in a draggable, so one row can be both carried and dropped
// on. The draggable is at index 0 of the column; fillVoice() relies on that, and thread rows are
// appended after it.
CircleSpaceList::Block CircleSpaceList::makeBlock(const CircleSpaceView &view, bool selected) {
    Block b;
    b.box = new QWidget;
    b.box->setObjectName(QStringLiteral("circle-space-block-") + view.space.id);
    auto *column = new QVBoxLayout(b.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    b.row = new CircleSpaceRow(view, selected, _h);
    ++_rowsMade;
    // Callbacks keep the id and not the view, which would be out of date after the next present().
    const QString id = view.space.id;
    QPointer<CircleSpaceList> self(this);
    auto *zone = new CircleDropZone(
        b.row, [dnd = _shape->dnd, id](const CircleDrag &d) { return dnd && takesSpace(d, id); },
        [self, id](const CircleDrag &d, bool after) {
            if (self)
                self->dropOnRow(id, d, after);
        },
        true, {}, _shape->dnd ? _arena : nullptr);
    b.drag = new CircleDraggable(CircleSpaceDrag{id}, view.space.name, zone, _shape->dnd, _arena);
    column->addWidget(b.drag);
    fillVoice(b, view);
    fillThreads(b, view);
    // Made after the call and thread widgets, so it begins on top of them. The block owns it.
    new ThreadReach(b.box);
    return b;
}

// Tries to update the people shown without replacing their widget. False means the caller has to
// rebuild: there is no such widget yet, nobody is in the call any more, nothing can build one, or
// the widget itself refuses the new view.
bool CircleSpaceList::keepVoice(Block &b, const CircleSpaceView &view) {
    auto *kept = qobject_cast<CircleVoicePeople *>(b.voice);
    if (!kept || view.people.empty() || !_h.voicePeople)
        return false;
    QPointer<CircleSpaceList> self(this);
    const QString id = view.space.id;
    return kept->present(
        view,
        [self, id] {
            if (const CircleSpaceView *now = self ? self->viewOf(id) : nullptr; now && self->_h.onSpace)
                self->_h.onSpace(*now);
        },
        [self, id] {
            if (const CircleSpaceView *now = self ? self->viewOf(id) : nullptr; now && self->_h.onSpaceMenu)
                self->_h.onSpaceMenu(*now);
        });
}

void CircleSpaceList::fillVoice(Block &b, const CircleSpaceView &view) {
    auto *column = static_cast<QVBoxLayout *>(b.box->layout());
    // Taken out before the early returns, so a call that ended leaves no widget and a null pointer
    // behind.
    drop(std::exchange(b.voice, nullptr));
    if (view.people.empty() || !_h.voicePeople)
        return;
    b.voice = _h.voicePeople(view);
    if (!b.voice)
        return;
    // Index 1 is right under the space's row and ahead of the thread rows. An old widget waiting
    // for deletion may be pushed down by this, but it is hidden and takes no room.
    column->insertWidget(1, b.voice);
    if (b.box->isVisible())
        b.voice->show();
}

// Replaces the block's thread rows with new ones at the end of the column. With a single thread
// its row is both first and last, so its line has the bend and no part going on below.
void CircleSpaceList::fillThreads(Block &b, const CircleSpaceView &view) {
    auto *column = static_cast<QVBoxLayout *>(b.box->layout());
    for (QWidget *w : std::as_const(b.threads))
        drop(w);
    b.threads.clear();
    const std::vector<SpaceThreadEntry> threads = view.listedThreads();
    QPointer<CircleSpaceList> self(this);
    for (size_t t = 0; t < threads.size(); ++t) {
        std::function<void()> tap;
        if (_h.onThread)
            tap = [self, id = view.space.id, e = threads[t]] {
                // The space is looked up at the tap, so the handler gets its present view, and
                // nothing happens if the space has left the list. The thread entry is the one the
                // row was made with.
                if (const CircleSpaceView *now = self ? self->viewOf(id) : nullptr; now && self->_h.onThread)
                    self->_h.onThread(*now, e);
            };
        auto *row = new CircleThreadRow(view, threads[t], t == 0, t + 1 == threads.size(), tap);
        column->addWidget(row);
        if (b.box->isVisible())
            row->show();
        b.threads << row;
    }
}

// Headings are kept by name, and a renamed grouping therefore gets a new one. The abilities
// captured here stay right because a changed shape clears the headings first.
QWidget *CircleSpaceList::headingFor(const QString &g) {
    if (QWidget *kept = _headings.value(g))
        return kept;
    QPointer<CircleSpaceList> self(this);
    std::function<void()> add, menu;
    if (_shape->add)
        add = [self, g] {
            if (self && self->_h.onNewSpace)
                self->_h.onNewSpace(g);
        };
    if (_shape->groupingMenu)
        menu = [self, g] {
            if (self && self->_h.onGroupingMenu)
                self->_h.onGroupingMenu(g);
        };
    // A grouping's heading takes spaces to the top of its grouping, and
    // other groupings before or after it.
    auto canTake = [dnd = _shape->dnd, moves = _shape->moves, g](const CircleDrag &d) {
        if (!dnd)
            return false;
        if (takesSpace(d))
            return true;
        const auto *other = std::get_if<CircleGroupingDrag>(&d);
        return moves && other && other->grouping != g;
    };
    auto place = [](const CircleDrag &d, bool) -> std::optional<bool> {
        if (takesSpace(d))
            return true; // a space always lands under the heading
        return std::nullopt;
    };
    auto onDrop = [self, g](const CircleDrag &d, bool after) {
        if (self)
            self->dropOnHeading(g, d, after);
    };
    auto *zone = new CircleDropZone(new SectionHeading(g, add, menu), canTake, onDrop, true, place,
                                    _shape->dnd ? _arena : nullptr);
    QWidget *heading = new CircleDraggable(CircleGroupingDrag{g}, g, zone, _shape->moves, _arena);
    _headings.insert(g, heading);
    return heading;
}

// Points into _view, so look it up anew each time and do not store it: the next present() replaces
// what it points to. Null when the space is no longer in the view.
const CircleSpaceView *CircleSpaceList::viewOf(const QString &space) const {
    for (const CircleSpaceView &v : _view.spaces)
        if (v.space.id == space)
            return &v;
    return nullptr;
}

// Turns a drop into "before this space". With a, b, c in a section, dropping a after b gives c;
// dropping c after b skips c itself and gives none, the end of the section. A drop before b gives
// b. The zone accepts only space drags, which the plain std::get depends on.
void CircleSpaceList::dropOnRow(const QString &id, const CircleDrag &d, bool after) {
    const QString dragged = std::get<CircleSpaceDrag>(d).space;
    if (!_h.onPlace)
        return;
    for (const circle_screen::CircleSection &section : _view.sections()) {
        const QStringList ids = idsOf(section);
        const int index = int(ids.indexOf(id));
        if (index < 0)
            continue;
        _h.onPlace(dragged, section.grouping, after ? nextSpace(ids, index + 1, dragged) : std::optional<QString>(id));
        return;
    }
}

// A space goes before the grouping's first other space, whatever side it was dropped on; with no
// section or no other space there is nothing to go before. A dragged grouping takes the place
// before or after this one.
void CircleSpaceList::dropOnHeading(const QString &g, const CircleDrag &d, bool after) {
    if (const auto *space = std::get_if<CircleSpaceDrag>(&d)) {
        if (!_h.onPlace)
            return;
        for (const circle_screen::CircleSection &section : _view.sections())
            if (section.grouping == g) {
                _h.onPlace(space->space, g, nextSpace(idsOf(section), 0, space->space));
                return;
            }
        _h.onPlace(space->space, g, std::nullopt);
        return;
    }
    const QString dragged = std::get<CircleGroupingDrag>(d).grouping;
    // The index counts the groupings without the dragged one. With A, B, C, dropping A after C
    // leaves B, C, where C is at 1, so A goes to 2; dropping it before C gives 1. A target no
    // longer in the manifest gives -1 and nothing moves.
    QStringList others = _view.circle.manifest.groupings();
    others.removeAll(dragged);
    const int at = int(others.indexOf(g));
    if (at >= 0 && _h.onMoveGrouping)
        _h.onMoveGrouping(dragged, at + (after ? 1 : 0));
}

void CircleSpaceList::dropOnTop(const CircleDrag &d) {
    const QString dragged = std::get<CircleSpaceDrag>(d).space;
    QStringList ungrouped;
    const std::vector<circle_screen::CircleSection> sections = _view.sections();
    // Spaces without a grouping form the first section, if there are any. When the first section
    // has a grouping the list stays empty, and the space is placed with none to go before.
    if (!sections.empty() && !sections.front().grouping)
        ungrouped = idsOf(sections.front());
    if (_h.onPlace)
        _h.onPlace(dragged, std::nullopt, nextSpace(ungrouped, 0, dragged));
}

QList<CircleSpaceRow *> CircleSpaceList::rows() const {
    // The rows shown, in their order; none on their way out.
    QList<CircleSpaceRow *> out;
    for (QWidget *w : _order)
        for (const Block &b : _blocks)
            if (b.box == w)
                out << b.row;
    return out;
}


void CircleSpaceList::contextMenuEvent(QContextMenuEvent *e) {
    // Rows and headings take their own; the rest of the list opens the list menu.
    if (_onListMenu) {
        _onListMenu();
        e->accept();
        return;
    }
    QWidget::contextMenuEvent(e);
}

bool CircleSpaceList::event(QEvent *e) {
    if (e->type() == QEvent::ParentChange && !isVisible()) {
        // Put into a themed page before anything measured its rows.
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        // Remembers the theme and scale in force before the first show, to tell then whether the
        // sizes still hold. The pointer is only compared, not followed.
        _measuredWith = t.get();
        _measuredScale = stelvane::view::textScaleAt(this);
    }
    if (e->type() == QEvent::Show && _measuredWith) {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const bool same = t.get() == _measuredWith && stelvane::view::textScaleAt(this) == _measuredScale;
        // Cleared so that the shortcut serves one show only; later shows go through restyle(). If
        // theme and scale are unchanged, laying out again would give the same sizes, and only the
        // foot needs placing.
        _measuredWith = nullptr;
        if (same) {
            placeFoot();
            return QWidget::event(e);
        }
    }
    if (e->type() == brisomar::TokensChangedEvent::eventType() || e->type() == QEvent::Show)
        restyle();
    // The shell's pill comes and goes with the window's width.
    if (e->type() == QEvent::Resize || e->type() == QEvent::ParentChange)
        placeFoot();
    return QWidget::event(e);
}

void CircleSpaceList::placeFoot() {
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t || !layout())
            return;
        const circle_list::ListFoot foot =
            circle_list::listFoot(*t, _pillRoom ? _pillRoom(this) : 0, circle_list::bottomInset(*t));
        QMargins m = layout()->contentsMargins();
        // Setting margins starts a new layout, and this runs on every resize, so equal margins are
        // left alone.
        if (m.bottom() == int(std::round(foot.inside)))
            return;
        m.setBottom(int(std::round(foot.inside)));
        layout()->setContentsMargins(m);
    });
}

void CircleSpaceList::restyle() {
    placeFoot();
    // Rows styled on their first show keep the heights of before; lay out again.
    for (QWidget *w : findChildren<QWidget *>())
        w->updateGeometry();
    if (layout()) {
        // Lays out now rather than at the next turn of the event loop, so the list is not painted
        // once with the old heights.
        layout()->invalidate();
        layout()->activate();
    }
    updateGeometry();
}

namespace circle_list {

// Letters inside isolates do not count, since they are meant not to affect the text around them.
// Digits and punctuation have no strong direction: "12" before a Hebrew word gives right to left,
// and "12!" alone gives none. Going over whole code points keeps letters outside the basic plane
// from being read as two halves.
std::optional<Qt::LayoutDirection> ownDirection(const QString &text) {
    int isolated = 0;
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::direction(c)) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++isolated;
            break;
        case QChar::DirPDI:
            // A closing mark without an opening one must not push the count below 0, or the next
            // isolate would be taken for plain text.
            isolated = std::max(0, isolated - 1);
            break;
        case QChar::DirL:
            if (!isolated)
                return Qt::LeftToRight;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (!isolated)
                return Qt::RightToLeft;
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

// Negative inputs count as 0. With a pill of 48 and an inset of 34 the room is 82. In the plain
// style it joins the space inside the list, so rows scroll beneath the pill; under the bevelled
// style it goes below the panel, whose edge then stays in view.
ListFoot listFoot(const brisomar::Tokens &t, int pillRoom, double bottomInset) {
    const double room = std::max(0, pillRoom) + std::max(0.0, bottomInset);
    if (kit::settings_kit::bevel(t))
        return {t.space(2), t.space(1), room};
    return {t.space(4) + room, 0, 0};
}

// Reads a value such as "34px" as 34. When it is absent or not a number, the inset is 0.
double bottomInset(const brisomar::Tokens &t) {
    bool ok = false;
    const double v =
        QString(t.env().value(QStringLiteral("safe-area-inset-bottom"))).remove(QStringLiteral("px")).toDouble(&ok);
    return ok ? v : 0;
}

kit::UnreadBadge unreadBadgeOf(const brisomar::Tokens &t, const circle_screen::CircleSpaceView &view, bool onHighlight,
                               double textScale) {
    kit::UnreadBadge b;
    b.count = view.unread;
    b.mentions = view.mentions > 0;
    b.square = kit::settings_kit::bevel(t);
    b.textScale = textScale;
    // On the highlight the badge turns its colours round, so it stays seen.
    b.colour = onHighlight ? t.color(QStringLiteral("app-on-highlight")) : t.color(QStringLiteral("app-accent"));
    b.textColour = onHighlight ? t.color(QStringLiteral("app-highlight")) : t.color(QStringLiteral("app-on-accent"));
    return b;
}

} // namespace circle_list

// The style is decided once, here: only the bevelled one wraps the scroll area in a sunken panel.
// Having a panel is also how place() knows that the frame, and not the list, keeps the foot.
CircleListFrame::CircleListFrame(QScrollArea *scroll, bool bevel, std::function<int(const QWidget *)> pillRoom,
                                 QWidget *parent)
    : QWidget(parent), _column(new QVBoxLayout(this)), _pillRoom(std::move(pillRoom)) {
    setObjectName(QStringLiteral("circle-list-frame"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    if (bevel) {
        _panel = kit::sunken(scroll);
        _panel->setObjectName(QStringLiteral("circle-list-panel"));
        _column->addWidget(_panel);
    } else {
        _column->addWidget(scroll);
    }
}

bool CircleListFrame::event(QEvent *e) {
    switch (e->type()) {
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::ParentChange:
        place();
        break;
    default:
        if (e->type() == brisomar::TokensChangedEvent::eventType())
            place();
    }
    return QWidget::event(e);
}

void CircleListFrame::place() {
    if (!_panel)
        return; // the list keeps its own foot
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const circle_list::ListFoot foot =
            circle_list::listFoot(*t, _pillRoom ? _pillRoom(this) : 0, circle_list::bottomInset(*t));
        const int side = int(std::round(foot.panelInset));
        // The same inset on every side, with the room for pill and safe area added at the bottom.
        // An inset of 4 and a room of 82 give 4, 4, 4 and 86.
        const QMargins m(side, side, side, side + int(std::round(foot.below)));
        // Only a real change is set, as new margins lead to another layout and this is called on
        // resize.
        if (_column->contentsMargins() != m)
            _column->setContentsMargins(m);
    });
}

} // namespace quorvel
