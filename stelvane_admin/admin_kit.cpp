/*
 * Builds the widgets the console is laid out from: padded holders, a ruled grid ground, cards with
 * corner marks, headed panels, figures, tappable rows and table lines. Constructors settle the
 * structure with placeholder measures, and each restyle() fills in lengths and colours from the
 * theme tokens found above the widget. Restyle events drive that step, so a widget built before it
 * has a themed parent catches up later. The ground, the dashed frame and the card extend
 * AdminHolder, whose restyle() they run first for the padding. Corner marks and dashes are drawn
 * by separate overlay widgets that must be kept placed and raised above what they frame.
 */
#include "stelvane_admin/admin_kit.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/page_text.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace stelvane::admin {

using brisomar::BrisomarTheme;
using brisomar::Tokens;
using brisomar::TokensPtr;

namespace {

// Layouts take whole pixels, so token lengths are rounded to the nearest one, halves away from
// zero: 7.4 gives 7 and 7.5 gives 8.
int px(double v) { return int(std::lround(v)); }

double fontSizeOf(const Tokens &t, const QString &name) {
    return t.fontSize(name);
}

// Runs fn with the tokens above w, if any, guarded.
template <typename F>
void withTokens(const QWidget *w, F &&fn) {
    // With no theme above w, fn does not run at all, so callers keep whatever values they held
    // before. That is why members need usable starting values. The cast is there because the theme
    // lookup takes a non-const widget; nothing here changes w.
    brisomar::tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(const_cast<QWidget *>(w)))
            fn(*t);
    });
}

// Scales the alpha the colour already has instead of replacing it: a colour at 0.5 times 0.6 ends
// at 0.3, so translucent inks stay in proportion.
QColor alphaTimes(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

// A box that draws a hairline rule along its bottom edge unless told not to.
class RuledBox : public QWidget {
public:
    bool ruled = true;
    std::function<void(QPainter &, const Tokens &)> under;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        withTokens(this, [&](const Tokens &t) {
            // The extra painting comes before the rule, so a hover fill across the whole box does
            // not cover the hairline.
            if (under)
                under(p, t);
            if (!ruled)
                return;
            // The rule lies inside the box, on its last strip: 40 high with a hairline of 1 fills
            // from 39 to 40. Content needs that much extra bottom padding to stay clear of it.
            const double hair = t.len(QStringLiteral("brisomar-hairline"));
            p.fillRect(QRectF(0, height() - hair, width(), hair), t.color(QStringLiteral("brisomar-border-subtle")));
        });
    }
};

} // namespace

// Returns a recipe that captures the step number, not the measured padding, so it yields new
// insets each time it is asked under other tokens.
AdminInsets spaceInsets(int n) {
    return [n](const Tokens &t) { return Insets::all(px(t.space(n))); };
}

// AdminGap

AdminGap::AdminGap(Length length, Qt::Orientation along, QWidget *parent)
    : QWidget(parent), _length(std::move(length)), _along(along) {
    // A gap has no length until tokens are reached, so it starts at zero. The size is fixed along
    // one axis; the other stays free for the layout to stretch.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (along == Qt::Vertical)
        setFixedHeight(0);
    else
        setFixedWidth(0);
}

// The extra is added before rounding: a step of 8 with an extra of 2 makes a gap of 10. The gap is
// made without a parent, so the layout it is added to must give it one.
AdminGap *AdminGap::space(int n, double extra, Qt::Orientation along) {
    return new AdminGap([n, extra](const Tokens &t) { return t.space(n) + extra; }, along);
}

bool AdminGap::event(QEvent *e) {
    // A gap made by space() has no parent and so finds no tokens at first. Being put under a
    // parent is its first chance to measure itself, hence ParentChange beside the restyle events.
    if (isRestyleEvent(e) || e->type() == QEvent::ParentChange) {
        withTokens(this, [&](const Tokens &t) {
            const int l = px(_length(t));
            if (_along == Qt::Vertical)
                setFixedHeight(l);
            else
                setFixedWidth(l);
        });
    }
    return QWidget::event(e);
}

// AdminHolder

AdminHolder::AdminHolder(QWidget *child, AdminInsets insets, QWidget *parent)
    : QWidget(parent), _insets(std::move(insets)) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    if (child)
        setChild(child);
}

// The holder owns one child at a time. Setting the same child again must return early, or the
// widget just kept would be scheduled for deletion. The old child goes through deleteLater, so it
// can be replaced from within one of its own handlers. Null empties the holder.
void AdminHolder::setChild(QWidget *child) {
    if (_child == child)
        return;
    if (_child)
        _child->deleteLater();
    _child = child;
    if (child)
        _layout->addWidget(child);
}

// An empty function does not clear the padding: restyle() returns at once and the margins in force
// stay.
void AdminHolder::setInsets(AdminInsets insets) {
    _insets = std::move(insets);
    restyle();
}

bool AdminHolder::event(QEvent *e) {
    if (isRestyleEvent(e))
        restyle();
    return QWidget::event(e);
}

void AdminHolder::restyle() {
    if (!_insets)
        return;
    withTokens(this, [&](const Tokens &t) {
        // Start and end sides are turned into left and right here, so a change of layout direction
        // needs another restyle. Margins are written when they differ, which spares the layout a
        // needless pass.
        const QMargins m = _insets(t).resolved(layoutDirection());
        if (_layout->contentsMargins() != m)
            _layout->setContentsMargins(m);
    });
}

// BlueprintGround

BlueprintGround::BlueprintGround(QWidget *child, QWidget *parent) : AdminHolder(child, {}, parent) {}

// The paint code checks the cached tile for size and pixel ratio, not for colours, so a changed
// look must drop the tile here or the old colours would stay on screen.
void BlueprintGround::restyle() {
    AdminHolder::restyle();
    withTokens(this, [&](const Tokens &t) {
        const AdminLines now = AdminLines::of(t);
        if (now == _lines)
            return;
        _lines = now;
        _cache = QPixmap();
        // An opaque ground covers its box: what lies under it is not painted.
        setAttribute(Qt::WA_OpaquePaintEvent, _lines.ground.isValid() && _lines.ground.alpha() == 255);
        update();
    });
}

void BlueprintGround::paintEvent(QPaintEvent *) {
    // A paint can come before the first restyle event, so the tokens are read now. If there are
    // still none, the ground falls back to black below.
    if (!_lines.ground.isValid())
        restyle();
    QPainter p(this);
    const QColor ground = _lines.ground.isValid() ? _lines.ground : QColor(Qt::black);
    const double s = _lines.step;
    const double period = 5 * s;
    // Tiling needs a repeat of whole pixels, or seams would drift. A step of 6.4 repeats at 32 and
    // is tiled; a step of 6.5 repeats at 32.5 and is drawn line by line instead.
    const bool tiled = s >= 4 && std::abs(period - std::round(period)) < 1e-9;
    // An opaque ground goes into the tile itself: the box is covered once.
    const bool groundInTile = tiled && ground.alpha() == 255;
    if (!groundInTile)
        p.fillRect(rect(), ground);
    // Steps under 4 get the plain ground, already filled above because groundInTile is false for
    // them.
    if (s < 4)
        return;
    if (tiled) {
        // The grid repeats every five steps: one tile, drawn once per look
        // and pixel ratio, then laid over the box from its top left corner.
        const qreal ratio = devicePixelRatioF();
        const int side = int(std::round(period));
        if (_cache.isNull() || _cache.devicePixelRatio() != ratio || _cache.width() != int(side * ratio)) {
            _cache = QPixmap(QSize(side, side) * ratio);
            _cache.setDevicePixelRatio(ratio);
            _cache.fill(Qt::transparent);
            QPainter g(&_cache);
            QList<QLineF> minor, major;
            for (int k = 0; k < 5; ++k) {
                // The half pixel centres a one-pixel pen on a pixel row, keeping lines crisp. A
                // step of 6.4 puts them at 0.5, 6.5, 12.5, 19.5 and 25.5. The first is the major
                // line, so each tile carries one major and four minor lines each way.
                const double at = std::floor(k * s) + 0.5;
                (k == 0 ? major : minor) << QLineF(at, 0, at, side) << QLineF(0, at, side, at);
            }
            g.setPen(QPen(_lines.minor, 1));
            g.drawLines(minor);
            // Major lines go down after the minor ones, so they lie on top where the two cross.
            g.setPen(QPen(_lines.major, 1));
            g.drawLines(major);
            // The painter must let go of the pixmap before it is copied and replaced below.
            g.end();
            if (groundInTile) {
                // The lines laid over the ground here, as they would be over the box.
                QPixmap lines = _cache;
                _cache = QPixmap(lines.size());
                _cache.setDevicePixelRatio(ratio);
                _cache.fill(ground);
                QPainter over(&_cache);
                over.drawPixmap(0, 0, lines);
            }
        }
        p.drawTiledPixmap(rect(), _cache);
        return;
    }
    // Without a whole-pixel repeat, the lines are worked out for the full box on each paint, with
    // the ground already filled beneath them.
    const GridLines lines = gridLines(QSizeF(size()), s);
    p.setPen(QPen(_lines.minor, 1));
    p.drawLines(lines.minor);
    p.setPen(QPen(_lines.major, 1));
    p.drawLines(lines.major);
}

// CornerMarker

class CornerPainter : public QWidget {
public:
    // This overlay lies over the target and lets the mouse through, so clicks reach what is below.
    // It holds no look of its own and reads the marker's lines, colour and reach at each paint.
    // The marker belongs to the target while this widget may belong to the target's parent, so the
    // pointer can go null first and painting then stops.
    CornerPainter(CornerMarker *marker, QWidget *parent) : QWidget(parent), _marker(marker) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("admin-corner-marks"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_marker || !_marker->_target)
            return;
        const AdminLines &l = _marker->_lines;
        const CornerMarks m = cornerMarks(QSizeF(_marker->_target->size()), l.markLength, l.hairline);
        if (m.brackets.isEmpty())
            return;
        const QColor c = _marker->_color ? *_marker->_color : l.mark;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The overlay starts one reach outside the target, while the marks are measured from the
        // target's own corner. With a reach of 10 and a target at (100, 50), the overlay sits at
        // (90, 40) and the target's corner is at (10, 10) within it.
        p.translate(_marker->_reach, _marker->_reach);
        p.setBrush(Qt::NoBrush);
        QPen bracket(c, m.width);
        bracket.setCapStyle(Qt::SquareCap);
        bracket.setJoinStyle(Qt::MiterJoin);
        p.setPen(bracket);
        p.drawPath(m.brackets);
        QPen tick(alphaTimes(c, 0.6), l.hairline);
        tick.setCapStyle(Qt::FlatCap);
        p.setPen(tick);
        p.drawPath(m.ticks);
    }

private:
    QPointer<CornerMarker> _marker;
};

// The target must not be null. It becomes the marker's parent, so the marker goes when the target
// does, and the event filter lets any widget be marked without subclassing it.
CornerMarker::CornerMarker(QWidget *target, std::optional<QColor> color)
    : QObject(target), _target(target), _color(color) {
    target->installEventFilter(this);
}

void CornerMarker::restyle() {
    withTokens(_target, [&](const Tokens &t) { _lines = AdminLines::of(t); });
    if (_lines.markLength <= 0) {
        delete _painter;
        return;
    }
    // Reach is how far the overlay extends past each edge: half a mark, the stroke, and one spare
    // pixel. A mark length of 12 with a hairline of 1 gives 7.5, rounded up to 8, then 9.
    _reach = int(std::ceil(_lines.markLength / 2 + 1.5 * _lines.hairline)) + 1;
    QWidget *home = _target->parentWidget() ? _target->parentWidget() : _target;
    if (!_painter)
        _painter = new CornerPainter(this, home);
    follow();
    _painter->update();
}

void CornerMarker::follow() {
    if (!_painter)
        return;
    // The overlay is normally the target's sibling, because a child would be clipped at the
    // target's edges and the marks reach beyond them.
    QWidget *home = _target->parentWidget();
    if (!home) {
        // A window of its own: the marks stay inside it.
        if (_painter->parentWidget() != _target)
            _painter->setParent(_target);
        _painter->setGeometry(-_reach, -_reach, _target->width() + 2 * _reach, _target->height() + 2 * _reach);
        _painter->setVisible(true);
        _painter->raise();
        return;
    }
    if (_painter->parentWidget() != home)
        _painter->setParent(home);
    _painter->setGeometry(_target->geometry().adjusted(-_reach, -_reach, _reach, _reach));
    // Qt hides a widget when its parent changes, so visibility is set anew after the possible
    // move. The marks show while the target is not hidden within its parent and that parent is on
    // screen.
    _painter->setVisible(_target->isVisibleTo(home) && home->isVisible());
    // Puts the marks back above siblings added or raised since. The order change this causes is
    // sent to the overlay, not the target, so it does not come back through the filter.
    _painter->raise();
}

bool CornerMarker::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _target) {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        // Showing runs the full restyle, which creates the overlay if there is none yet. Moves and
        // resizes before that find no overlay and do nothing.
        case QEvent::Show:
            restyle();
            break;
        default:
            if (e->type() == brisomar::TokensChangedEvent::eventType())
                restyle();
            break;
        }
    }
    return QObject::eventFilter(watched, e);
}

// BlueprintDashed

namespace {

// The colour starts invalid and nothing is drawn until BlueprintDashed::restyle() supplies one.
class DashPainter : public QWidget {
public:
    explicit DashPainter(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    QColor color;
    double width = 1;

protected:
    void paintEvent(QPaintEvent *) override {
        if (!color.isValid())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(color, width);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLines(dashes(QSizeF(size()), width));
    }
};

} // namespace

// The dash overlay is a child of the frame but not in its layout, so it takes no room from the
// content and must be sized by hand on each resize.
BlueprintDashed::BlueprintDashed(QWidget *child, QWidget *parent)
    : AdminHolder(child, {}, parent), _over(new DashPainter(this)) {}

void BlueprintDashed::resizeEvent(QResizeEvent *e) {
    AdminHolder::resizeEvent(e);
    _over->setGeometry(rect());
    _over->raise();
}

void BlueprintDashed::restyle() {
    AdminHolder::restyle();
    withTokens(this, [&](const Tokens &t) {
        auto *d = static_cast<DashPainter *>(_over);
        const QColor c = t.colorOf(QStringLiteral("var(--admin-line, oklch(0.8 0.018 250 / 0.3))"));
        const double w = t.len(QStringLiteral("brisomar-hairline"));
        if (c != d->color || w != d->width) {
            d->color = c;
            d->width = w;
            d->update();
        }
    });
    // A child set later is stacked above the overlay, so each restyle lifts the dashes back to the
    // top.
    _over->raise();
}

// AdminCard

AdminCard::AdminCard(QWidget *child, AdminInsets inset, QWidget *parent)
    : AdminHolder(child, inset ? std::move(inset) : spaceInsets(3), parent), _marker(new CornerMarker(this)) {}

void AdminCard::restyle() {
    AdminHolder::restyle();
    // The marker takes its new measures in the same pass as the padding. The box itself stores no
    // colours and needs just a repaint, since paintEvent() reads the tokens each time.
    _marker->restyle();
    update();
}

void AdminCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    withTokens(this, [&](const Tokens &t) {
        const double hair = t.len(QStringLiteral("brisomar-hairline"));
        const QRectF box(rect());
        p.fillRect(box, t.color(QStringLiteral("brisomar-surface")));
        p.setPen(QPen(t.color(QStringLiteral("brisomar-border-subtle")), hair));
        p.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the outline is pulled in by half a hairline to lie
        // wholly inside: a box 100 wide with a hairline of 1 runs from 0.5 to 99.5.
        p.drawRect(box.adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2));
    });
}

// AdminCardHead

AdminCardHead::AdminCardHead(const LucideIcon &icon, QColor color, const QString &title, const QString &text,
                             AdminButton *button, QWidget *parent)
    : QWidget(parent) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _row = new QHBoxLayout;
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    outer->addLayout(_row);
    // An empty strip below the row that stands for the space under the head; restyle() gives it
    // its height.
    _band = new QWidget;
    outer->addWidget(_band);
    _row->addWidget(new AdminDisc(icon, color, 26), 0, Qt::AlignVCenter);
    // This spacer must stay the row's second item, because restyle() finds it by index 1. The 8
    // holds until tokens are read.
    _row->addSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    _title = new AdminText(title, [](const Tokens &t) {
        return quorvel::kit::pageText(t, fontSizeOf(t, QStringLiteral("sm")), std::nullopt, 1.25, false, 0,
                                      QStringLiteral("semibold"));
    }, 1, true);
    _text = new AdminText(text, [](const Tokens &t) {
        return quorvel::kit::pageText(t, fontSizeOf(t, QStringLiteral("xs")), t.color(QStringLiteral("app-ink-3")),
                                      1.3);
    }, 1, true);
    texts->addWidget(_title);
    texts->addWidget(_text);
    _row->addLayout(texts, 1);
    if (button)
        _row->addWidget(button, 0, Qt::AlignVCenter);
    restyle();
}

bool AdminCardHead::event(QEvent *e) {
    if (isRestyleEvent(e))
        restyle();
    return QWidget::event(e);
}

void AdminCardHead::restyle() {
    withTokens(this, [&](const Tokens &t) {
        const int gap = px(t.space(2));
        _band->setFixedHeight(gap);
        // Changing a spacer does not tell its layout, so the row is invalidated afterwards;
        // otherwise the old gap would stay in use.
        if (auto *spacer = _row->itemAt(1)->spacerItem())
            spacer->changeSize(gap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        _row->invalidate();
    });
}

// AdminPanel

namespace {

// The bottom padding is larger by the hairline, rounded up, so the caption clears the rule drawn
// there: 8 with a hairline of 0.5 becomes 9.
AdminInsets headBandInsets() {
    return [](const Tokens &t) {
        const int side = px(t.space(3)), v = px(t.space(2));
        const int hair = int(std::ceil(t.len(QStringLiteral("brisomar-hairline"))));
        return Insets{side, v, side, v + hair};
    };
}

} // namespace

AdminText *AdminPanel::trailingText(const QString &text) {
    return new AdminText(text, [](const Tokens &t) { return adminCaption(t); }, 1, false);
}

// The card is given a recipe for zero insets because it takes an empty one to mean its default
// padding. The head band and its rule can then run from edge to edge, and the head and body carry
// their own padding.
AdminPanel::AdminPanel(const QString &title, QWidget *body, AdminInsets bodyInset, QWidget *trailing,
                       QWidget *parent)
    : AdminCard(nullptr, [](const Tokens &) { return Insets{}; }, parent) {
    auto *column = new QWidget;
    auto *lay = new QVBoxLayout(column);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto *band = new RuledBox;
    band->setObjectName(QStringLiteral("admin-panel-head"));
    auto *bandRow = new QHBoxLayout;
    bandRow->setContentsMargins(0, 0, 0, 0);
    bandRow->setSpacing(0);
    auto *caption = new AdminText(title.toUpper(), [](const Tokens &t) { return adminCaption(t); }, 1, true);
    bandRow->addWidget(caption, 1);
    if (trailing)
        bandRow->addWidget(trailing, 0, Qt::AlignVCenter);
    auto *bandHolder = new AdminHolder(nullptr, headBandInsets());
    // The holder takes a widget, not a layout, so the caption row is wrapped in a plain one.
    auto *bandInner = new QWidget;
    bandInner->setLayout(bandRow);
    bandHolder->setChild(bandInner);
    auto *bandLay = new QVBoxLayout(band);
    bandLay->setContentsMargins(0, 0, 0, 0);
    bandLay->addWidget(bandHolder);
    _head = band;
    _body = new AdminHolder(body, bodyInset);
    lay->addWidget(band);
    lay->addWidget(_body);
    setChild(column);
}

// AdminStat

AdminStat::AdminStat(const LucideIcon &icon, QColor color, const QString &figure, const QString &label,
                     const QString &note, QWidget *parent)
    : QWidget(parent), _color(color) {
    _column = new QVBoxLayout(this);
    _column->setSpacing(0);
    _top = new QHBoxLayout;
    _top->setContentsMargins(0, 0, 0, 0);
    _top->setSpacing(0);
    auto *glyph = _glyph = new brisomar::AppIcon(icon, 12);
    glyph->setStrokeWidth(2);
    glyph->setColor(color);
    glyph->setFixedSize(12, 12);
    _top->addWidget(glyph, 0, Qt::AlignVCenter);
    _topGap = new QWidget;
    _top->addWidget(_topGap);
    _top->addWidget(new AdminText(label.toUpper(), [](const Tokens &t) { return adminCaption(t); }, 1, true), 1);
    _column->addLayout(_top);
    // As in the card head, restyle() finds this spacer by index 1, so nothing may be inserted
    // before it in the column.
    _column->addSpacing(4);
    // The figure stands at the start edge under its caption and reads left
    // to right in every language.
    auto *bottom = new QWidget;
    _bottom = new QHBoxLayout(bottom);
    _bottom->setContentsMargins(0, 0, 0, 0);
    _bottom->setSpacing(0);
    _figure = new AdminText(figure, [](const Tokens &t) {
        return adminFigures(t, std::nullopt, QStringLiteral("2xl"), QStringLiteral("semibold"));
    }, 1, false);
    _figure->setOwnDirection(Qt::LeftToRight);
    _figure->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    _bottom->addWidget(_figure, 0, Qt::AlignTop);
    if (!note.isEmpty()) {
        _noteGap = new QWidget;
        _bottom->addWidget(_noteGap);
        auto *n = new AdminText(note, [](const Tokens &t) {
            return quorvel::kit::pageText(t, fontSizeOf(t, QStringLiteral("xs")), t.color(QStringLiteral("app-ink-3")));
        }, 1, true);
        n->setObjectName(QStringLiteral("admin-stat-note"));
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("admin-stat-note-holder"));
        auto *lay = new QVBoxLayout(holder);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(n);
        lay->addStretch();
        // Whole where the stat has room, cut first where it has not (the
        // figure keeps its width).
        holder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        _bottom->addWidget(holder, 1);
    } else {
        // With no note, the stretch takes the spare width and the figure stays at the start edge.
        _bottom->addStretch(1);
    }
    _column->addWidget(bottom);
    restyle();
}

bool AdminStat::event(QEvent *e) {
    if (isRestyleEvent(e))
        restyle();
    return QWidget::event(e);
}

void AdminStat::restyle() {
    withTokens(this, [&](const Tokens &t) {
        const int side = px(t.space(3)), v = px(t.space(2));
        _glyph->setColor(adminInk(t, _color));
        _column->setContentsMargins(QMargins(side, v, side, v));
        _topGap->setFixedWidth(px(t.space(1) + 2));
        if (auto *s = _column->itemAt(1)->spacerItem())
            s->changeSize(0, px(t.space(1)), QSizePolicy::Minimum, QSizePolicy::Fixed);
        // A stat built with an empty note has neither the gap nor the note, so this step is
        // skipped.
        if (_noteGap) {
            _noteGap->setFixedWidth(px(t.space(2)));
            // The note sits on the figure's baseline.
            if (auto *note = findChild<AdminText *>(QStringLiteral("admin-stat-note"))) {
                // Baselines depend on the fonts, and the texts may not have taken the new tokens
                // yet, so both are restyled before measuring. Baselines of 24 for the figure and
                // 12 for the note push the note down by 12; a note with the lower baseline gets 0,
                // not a negative margin.
                note->restyle();
                _figure->restyle();
                note->parentWidget()->layout()->setContentsMargins(
                    0, std::max(0, _figure->baseline() - note->baseline()), 0, 0);
            }
        }
        _column->invalidate();
    });
}

// AdminRow

namespace {

// The box inside a row, which paints the hover fill and the rule and sets the row's least height.
class RowContent : public RuledBox {
public:
    RowContent(QWidget *child, bool last) {
        ruled = !last;
        _lay = new QHBoxLayout(this);
        _lay->setSpacing(0);
        _lay->setContentsMargins(0, 0, 0, 0);
        _lay->addWidget(child, 1, Qt::AlignVCenter);
        // The parent is looked up at paint time because the box is built before the pressable
        // takes it in. Under any other parent, no hover fill is drawn.
        under = [this](QPainter &p, const Tokens &t) {
            auto *press = qobject_cast<brisomar::BrisomarPressable *>(parentWidget());
            if (press && press->pressState().hovered)
                p.fillRect(rect(), t.color(QStringLiteral("brisomar-hover")));
        };
    }
    void restyle() {
        withTokens(this, [&](const Tokens &t) {
            const int side = px(t.space(3)), v = px(t.space(1) + 1);
            // The last row draws no rule and so leaves no room for one: with a side of 12, a
            // vertical of 5 and a hairline of 1, its bottom margin is 5 where the others have 6.
            const int hair = ruled ? int(std::ceil(t.len(QStringLiteral("brisomar-hairline")))) : 0;
            const QMargins m = Insets{side, v, side, v + hair}.resolved(layoutDirection());
            const int least = px(t.len(QStringLiteral("brisomar-control-height-md")));
            // An unchanged look stops here, so the size updates below do not run up the parents on
            // every restyle event.
            if (_lay->contentsMargins() == m && minimumHeight() == least)
                return;
            _lay->setContentsMargins(m);
            setMinimumHeight(least);
            // The pressable and its ring size themselves from this box.
            for (QWidget *w = parentWidget(); w && !qobject_cast<AdminRow *>(w); w = w->parentWidget())
                w->updateGeometry();
        });
    }

    // The pressable takes its size from here: keep the row's least height.
    QSize sizeHint() const override { return RuledBox::sizeHint().expandedTo(minimumSize()); }

protected:
    bool event(QEvent *e) override {
        if (isRestyleEvent(e))
            restyle();
        return RuledBox::event(e);
    }

private:
    QHBoxLayout *_lay;
};

} // namespace

AdminRow::AdminRow(QWidget *child, std::function<void()> onTap, const QString &label, bool last, QWidget *parent)
    : QWidget(parent), _last(last) {
    _press = new brisomar::BrisomarPressable;
    _press->setOnTap(std::move(onTap));
    _press->setHaptic(brisomar::HapticKind::light);
    _press->setSemanticLabel(label);
    _press->setButton(true);
    _press->setFocusable(true);
    auto *content = new RowContent(child, last);
    content->setObjectName(QStringLiteral("admin-row-content"));
    // The builder and the press handler below can be called after the content is gone, so they
    // hold it through a pointer that turns null.
    QPointer<QWidget> held = content;
    // Each press state is given the same content box, so the child keeps its state while the row
    // is hovered, pressed or focused.
    _press->setBuilder([held](const brisomar::PressState &) {
        return stelvane::view::widgetFrom<QWidget>(QStringLiteral("admin-row-content"),
                                                   [held]() -> QWidget * { return held.data(); });
    });
    // The ring is drawn just inside the row, so rows and their rules run
    // edge to edge in their card.
    _ring = new brisomar::BrisomarFocusRing(_press, -2, 2);
    _ring->setRadius(0);
    // Focus is shown by the ring, but hover is painted by the content, which does not hear of the
    // change itself and must be told to repaint.
    connect(_press, &brisomar::BrisomarPressable::pressStateChanged, this, [this, held](brisomar::PressState s) {
        _ring->setVisibleRing(s.focused);
        if (held)
            held->update();
    });
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(_ring);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); // as high as its content
}

// AdminEmpty

AdminEmpty::AdminEmpty(const QString &text, std::optional<LucideIcon> icon, QWidget *parent) : QWidget(parent) {
    _note = new AdminNote(text, icon);
    auto *card = new AdminCard(_note, spaceInsets(3));
    card->setMaximumWidth(420);
    auto *centre = new QWidget;
    auto *h = new QHBoxLayout(centre);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    // The heavy stretch lets the card take nearly all the width until it reaches 420; the side
    // stretches then share the rest. In a box 1000 wide that leaves 290 on each side.
    h->addWidget(card, 100);
    h->addStretch(1);
    _outer = new AdminHolder(centre, spaceInsets(4));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addStretch(1);
    v->addWidget(_outer);
    v->addStretch(1);
}

// AdminLine

AdminLine::AdminLine(std::vector<QWidget *> cells, bool last, QWidget *parent) : QWidget(parent), _last(last) {
    _row = new QHBoxLayout(this);
    _row->setSpacing(0);
    // Cells are added without stretch and handed over to the line, which becomes their parent.
    // Their own size policies decide how the width is shared.
    for (QWidget *c : cells)
        _row->addWidget(c, 0, Qt::AlignVCenter);
    restyle();
}

bool AdminLine::event(QEvent *e) {
    if (isRestyleEvent(e))
        restyle();
    return QWidget::event(e);
}

void AdminLine::restyle() {
    withTokens(this, [&](const Tokens &t) {
        const int side = px(t.space(3)), v = px(t.space(1));
        // Reserves whole pixels at the bottom for the rule paintEvent() draws; both depend on
        // _last, so they must agree.
        const int hair = _last ? 0 : int(std::ceil(t.len(QStringLiteral("brisomar-hairline"))));
        _row->setContentsMargins(Insets{side, v, side, v + hair}.resolved(layoutDirection()));
        // The least height keeps lines with short cells level with one another; taller cells can
        // still make a line grow.
        setMinimumHeight(px(t.len(QStringLiteral("brisomar-control-height-md")) + t.space(1)));
    });
}

void AdminLine::paintEvent(QPaintEvent *) {
    if (_last)
        return;
    QPainter p(this);
    withTokens(this, [&](const Tokens &t) {
        const double hair = t.len(QStringLiteral("brisomar-hairline"));
        p.fillRect(QRectF(0, height() - hair, width(), hair), t.color(QStringLiteral("brisomar-border-subtle")));
    });
}

} // namespace stelvane::admin
