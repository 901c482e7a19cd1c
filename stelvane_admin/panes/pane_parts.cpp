/*
 * Supplies the base that panes are built on and the small widgets they are put together from.
 * PaneSurface makes its content through the pane's make() and replaces it when it is marked dirty
 * or when a key of tokens and text size no longer matches. The other widgets size and place
 * themselves: a person's dot, two columns that stack by width, a row that cuts its second text,
 * and a row that wraps. The functions in parts build labels, boxes and rules, some with colours
 * fixed when they are made, so they rely on the pane being built anew when the theme changes.
 */
#include "stelvane_admin/panes/pane_parts.h"

#include "stelvane_admin/admin_pieces.h"
#include "stelvane_admin/panes/who_posts.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/app_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_view/layout.h"
#include "stelvane_view/scope.h"
#include "stelvane_base/dev_log.h"

#include <QBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace stelvane::admin {

using brisomar::BrisomarTheme;
using brisomar::Tokens;

namespace {
// What the panes read of the tokens themselves, and the text size above
// them; the kit's pieces follow the rest on their own. A new Tokens with the
// same values (the window was resized) leaves the content as it is.
QString surfaceKey(const Tokens &t, double textScale) {
    // A pane that reads another space step, colour or length directly from the tokens in make()
    // needs it added here. Otherwise a change of that value alone leaves the old content standing.
    QString key = QString::number(textScale) + u';';
    for (int n : {1, 2, 3, 4, 6})
        key += QString::number(t.space(n)) + u',';
    for (const char *c : {"brisomar-bg", "brisomar-hover", "brisomar-border-subtle", "app-ink", "app-ink-2", "app-ink-3"})
        key += t.color(QString::fromLatin1(c)).name(QColor::HexArgb);
    key += QString::number(t.len(QStringLiteral("brisomar-hairline")));
    key += QString::number(t.fontSize(QStringLiteral("sm")));
    return key;
}
} // namespace

PaneSurface::PaneSurface(QWidget *parent) : QWidget(parent), _layout(new QVBoxLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
}

// A hidden pane is only marked, and the work waits for its next Show event. Several calls while
// hidden therefore cost one build.
void PaneSurface::rebuild() {
    _dirty = true;
    if (isVisible())
        buildNow();
}

bool PaneSurface::event(QEvent *e) {
    // A text size is a scope of its own: it may change with the tokens kept.
    const bool restyle = e->type() == brisomar::TokensChangedEvent::eventType() ||
                         e->type() == stelvane::view::ScopeChangedEvent::eventType();
    if (e->type() == QEvent::Show || restyle) {
        const brisomar::TokensPtr t = BrisomarTheme::maybeOf(this);
        // A dirty pane skips the comparison, as it is due for a build whatever the key says.
        bool stale = _dirty;
        if (t && !stale)
            brisomar::tokenGuard([&] { stale = surfaceKey(*t, parts::textScale(this)) != _key; });
        if (t && stale)
            buildNow();
    }
    return QWidget::event(e);
}

void PaneSurface::buildNow() {
    const brisomar::TokensPtr t = BrisomarTheme::maybeOf(this);
    // Returns with the dirty mark kept, so a pane asked to build outside a theme is still built
    // once tokens reach it.
    if (!t)
        return;
    // Cleared before make() runs, and the key is stored before it too. A make() that throws is
    // thus not tried again at every show, but only after rebuild() or a change of key.
    _dirty = false;
    QWidget *made = nullptr;
    try {
        _key = surfaceKey(*t, parts::textScale(this));
        made = make(*t);
    } catch (const std::exception &) {
        // Painted from a show or a theme change: nothing above would catch it.
        logCaught(u"admin", QStringLiteral("pane content"));
    }
    // Without this check a view handed back by make() would be taken out of the tree and deleted
    // below while still in use.
    if (_content && _content == made) {
        // A pane that keeps its view (its tabs and pages) gave the same one back.
        ++_builds;
        return;
    }
    if (_content) {
        // Out of the tree at once, deleted on the next turn: a handler in it may be running.
        _content->hide();
        _layout->removeWidget(_content);
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    // A failed or null result becomes an empty widget, so the old content does not stay on with
    // outdated data.
    _content = made ? made : new QWidget;
    _layout->addWidget(_content);
    // The new content's first frame shows it laid out.
    stelvane::view::showLaidOut(_content);
    ++_builds;
}

// PersonDot

PersonDot::PersonDot(const QString &id, const QString &name, double size, bool present, QWidget *parent)
    : QWidget(parent), _id(id), _name(name), _size(size), _present(present) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks pass through to the row beneath, which handles them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString PersonDot::letter() const { return person_dot::letterOf(_name); }

QSize PersonDot::sizeHint() const {
    // The extra pixel is room for the presence mark, which reaches past the box. At size 22 and
    // scale 1.25 the box is 27.5, rounded up to 28, and 29 with the mark.
    const int side = int(std::ceil(_size * _scale)) + (_present ? 1 : 0);
    return {side, side};
}

bool PersonDot::event(QEvent *e) {
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show || e->type() == QEvent::ParentChange ||
        e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        // The dot grows with larger text but does not shrink below its given size. The scale is
        // stored so that the size hint, the mark and the painting agree on it.
        const double scale = std::max(1.0, parts::textScale(this));
        if (scale != _scale) {
            _scale = scale;
            updateGeometry();
            update();
        }
    }
    return QWidget::event(e);
}

// The mark is 0.3 of the box and sits at its lower end corner, one pixel outside. At size 22 it is
// 6.6 wide and starts at 16.4, so it ends at 23. Right to left, in a widget 23 wide, it starts at
// 0 while the box starts at 1.
std::optional<QRectF> PersonDot::markRect() const {
    if (!_present)
        return std::nullopt;
    const double size = _size * _scale;
    const double m = 0.3 * size;
    const double x = layoutDirection() == Qt::RightToLeft ? width() - size - 1 : size + 1 - m;
    return QRectF(x, size + 1 - m, m, m);
}

void PersonDot::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor hue = adminInk(*t, person_dot::hueOf(_id));
    const double hair = t->len(QStringLiteral("brisomar-hairline"));
    const double size = _size * _scale;
    const double x0 = layoutDirection() == Qt::RightToLeft ? width() - size : 0;
    const QRectF box(x0, 0, size, size);
    p.fillRect(box, parts::alpha(hue, 0.1));
    p.setPen(QPen(parts::alpha(hue, 0.5), hair));
    p.setBrush(Qt::NoBrush);
    // Pulled in by half the pen's width, so the whole stroke falls inside the box and is not
    // clipped at the widget's edge.
    p.drawRect(box.adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2));
    brisomar::TextOptions letterText;
    letterText.mono = true;
    letterText.weight = QStringLiteral("bold");
    QFont f = t->textAt(0.46 * size, letterText).font();
    // At least 1, because Qt does not accept a pixel size of 0 or less. For a box of 22 the letter
    // is 10 pixels.
    f.setPixelSize(std::max(1, int(std::round(0.46 * size))));
    p.setFont(f);
    p.setPen(hue);
    p.drawText(box, Qt::AlignCenter, letter());
    if (auto mark = markRect()) {
        // The outline in the ground's colour separates the mark from the box it overlaps.
        p.setPen(QPen(t->color(QStringLiteral("brisomar-bg")), 1.5));
        p.setBrush(QColor(0x5BD97A));
        p.drawRect(mark->adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

// WidthColumns

WidthColumns::WidthColumns(QWidget *first, QWidget *second, int breakpoint, int firstShare, int secondShare, int gap,
                           QWidget *parent)
    : QWidget(parent), _layout(new QBoxLayout(QBoxLayout::TopToBottom, this)), _breakpoint(breakpoint),
      _first(firstShare), _second(secondShare) {
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(gap);
    _layout->addWidget(first, 0, Qt::AlignTop);
    _layout->addWidget(second, 0, Qt::AlignTop);
}

// Lets another widget's width decide the arrangement. The filter is taken off the former widget
// first, so only one is watched, and the new width is applied at once without waiting for a
// resize. Passing null goes back to this widget's own width from its next resize.
void WidthColumns::measureBy(QWidget *widget) {
    if (_measured)
        _measured->removeEventFilter(this);
    _measured = widget;
    if (widget) {
        widget->installEventFilter(this);
        apply(widget->width());
    }
}

void WidthColumns::resizeEvent(QResizeEvent *e) {
    apply(_measured ? _measured->width() : width());
    QWidget::resizeEvent(e);
}

bool WidthColumns::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _measured && e->type() == QEvent::Resize)
        apply(_measured->width());
    // The event is only observed, and the watched widget still gets it.
    return QWidget::eventFilter(watched, e);
}

void WidthColumns::apply(int width) {
    const bool side = width > _breakpoint;
    // Most resizes do not cross the breakpoint and end here, leaving the layout untouched.
    if (side == _side)
        return;
    _side = side;
    _layout->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The shares hold only side by side. Kept while stacked, they would divide the height between
    // the two instead.
    _layout->setStretch(0, side ? _first : 0);
    _layout->setStretch(1, side ? _second : 0);
    // Across, each fills the row's width when stacked.
    for (int i = 0; i < 2; ++i)
        _layout->itemAt(i)->setAlignment(side ? Qt::AlignTop : Qt::Alignment());
}

// CutSecondRow

CutSecondRow::CutSecondRow(QWidget *first, QWidget *second, int gap, QWidget *parent)
    : QWidget(parent), _first(first), _second(second), _gap(gap) {
    first->setParent(this);
    second->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize CutSecondRow::sizeHint() const {
    const QSize a = _first->sizeHint(), b = _second->sizeHint();
    return {a.width() + _gap + b.width(), std::max(a.height(), b.height())};
}

// A minimum width of 0 lets the layout make the row narrower than its texts. Otherwise one long
// name would force the whole list wider.
QSize CutSecondRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

void CutSecondRow::resizeEvent(QResizeEvent *e) {
    place();
    QWidget::resizeEvent(e);
}

bool CutSecondRow::event(QEvent *e) {
    // The children are placed by hand, with no layout to do it, so a change in their size hints
    // arrives here as a LayoutRequest and has to be answered with a new placement.
    if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show) {
        updateGeometry();
        place();
    }
    return QWidget::event(e);
}

// The first child takes its full width and the second gets what is left, set against the end. With
// a width of 200, a gap of 8 and hints of 120 and 100, the second is cut to 72 and starts at 128.
// If the first alone needs 200 or more, the second gets 0. visualRect mirrors both for right to
// left.
void CutSecondRow::place() {
    const int w = width(), h = height();
    const int firstW = std::min(_first->sizeHint().width(), w);
    const int rest = std::max(0, w - firstW - _gap);
    const int secondW = std::min(_second->sizeHint().width(), rest);
    const int fh = _first->sizeHint().height(), sh = _second->sizeHint().height();
    const QRect all(0, 0, w, h);
    _first->setGeometry(QStyle::visualRect(layoutDirection(), all, QRect(0, (h - fh) / 2, firstW, fh)));
    _second->setGeometry(QStyle::visualRect(layoutDirection(), all, QRect(w - secondW, (h - sh) / 2, secondW, sh)));
}

// WrapRow

WrapRow::WrapRow(std::vector<QWidget *> children, int gap, QWidget *parent)
    : QWidget(parent), _children(std::move(children)), _gap(gap) {
    for (QWidget *c : _children)
        c->setParent(this);
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes the parent layout ask heightForWidth, since the height depends on how many lines the
    // width allows.
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

// Breaks the children into lines and returns the height they need; only with apply set does it
// move them, so measuring and placing cannot disagree. With a width of 100, a gap of 10 and
// children 40, 40 and 30 wide, the first two use 90 and the third wraps. If each is 20 high, the
// result is 50. No children give 0.
int WrapRow::arrange(int width, bool apply) const {
    std::vector<std::vector<QWidget *>> lines(1);
    int used = 0;
    for (QWidget *c : _children) {
        const int w = c->sizeHint().width();
        // A child wider than the row still gets a line of its own: an empty line is never broken,
        // so no blank line precedes it.
        if (!lines.back().empty() && used + _gap + w > width) {
            lines.emplace_back();
            used = 0;
        }
        used += (lines.back().empty() ? 0 : _gap) + w;
        lines.back().push_back(c);
    }
    int y = 0;
    for (const auto &line : lines) {
        int lineW = 0, lineH = 0;
        for (QWidget *c : line) {
            lineW += c->sizeHint().width() + (lineW ? _gap : 0);
            lineH = std::max(lineH, c->sizeHint().height());
        }
        // Lines are set against the end: a line of 90 in a width of 100 starts at 10.
        int x = width - lineW;
        for (QWidget *c : line) {
            const QSize s = c->sizeHint();
            // The tall rectangle is only a frame for mirroring, which changes x and leaves y
            // alone, so its height has no effect. Children are stretched to the tallest in their
            // line.
            if (apply)
                c->setGeometry(QStyle::visualRect(layoutDirection(), QRect(0, 0, width, 1 << 20), QRect(x, y, s.width(), lineH)));
            x += s.width() + _gap;
        }
        y += lineH + _gap;
    }
    return std::max(0, y - _gap);
}

int WrapRow::heightForWidth(int w) const { return arrange(w, false); }

QSize WrapRow::sizeHint() const {
    int w = 0;
    for (QWidget *c : _children)
        w += c->sizeHint().width() + (w ? _gap : 0);
    // Measured at exactly the width of all children and gaps. As only a greater width breaks a
    // line, this is the height of a single line.
    return {w, arrange(w, false)};
}

void WrapRow::resizeEvent(QResizeEvent *e) {
    arrange(width(), true);
    QWidget::resizeEvent(e);
}

bool WrapRow::event(QEvent *e) {
    if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show ||
        e->type() == QEvent::LayoutDirectionChange) {
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(e);
}

namespace parts {

double fontSize(const Tokens &t, const QString &name) { return t.fontSize(name); }

double textScale(const QWidget *w) { return quorvel::TextScaler::of(w).textScaleFactor(); }

// Fixed widths grow with larger text and do not shrink with smaller: 120 is 150 at 1.25 and still
// 120 at 0.8.
int scaled(double px, double textScale) { return int(std::round(px * std::max(1.0, textScale))); }

QColor alpha(QColor c, double a) {
    // Multiplies the alpha the colour already has, so one at 0.5 taken with 0.5 ends at 0.25.
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

QRectF startEdge(const QRectF &r, double width, Qt::LayoutDirection direction) {
    // Never wider than the rectangle itself, so a narrow one is filled and not overrun.
    const double w = std::min(width, r.width());
    return direction == Qt::RightToLeft ? QRectF(r.right() - w, r.top(), w, r.height())
                                        : QRectF(r.left(), r.top(), w, r.height());
}

AdminText *label(const QString &text, const QString &size, const QString &weight, std::optional<QColor> color,
                 int lines, bool mono) {
    // The size is looked up in the tokens each time the style is asked for, but a colour handed in
    // is a fixed value. A pane passing one depends on being rebuilt when that colour changes.
    return label(
        text,
        [size, weight, color, mono](const Tokens &t) {
            return quorvel::kit::pageText(t, fontSize(t, size), color, std::nullopt, mono, 0, weight);
        },
        lines);
}

AdminText *label(const QString &text, std::function<brisomar::TextStyle(const Tokens &)> style, int lines) {
    auto *l = new AdminText(text, std::move(style), lines, true);
    // Labels let clicks through, so a row made of them reacts over its whole area.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

namespace {
QWidget *box(QBoxLayout::Direction d, std::vector<QWidget *> children, int gap, std::vector<int> stretch) {
    auto *w = new QWidget;
    auto *l = new QBoxLayout(d, w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(gap);
    const Qt::Alignment across = d == QBoxLayout::LeftToRight ? Qt::AlignVCenter : Qt::Alignment();
    // A null child is skipped but keeps its index, so the stretch values still match their
    // children: with {a, null, b} and {0, 0, 1}, b gets the 1. Children past the end of the
    // stretch list get 0.
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i])
            l->addWidget(children[i], i < stretch.size() ? stretch[i] : 0, across);
    return w;
}
} // namespace

QWidget *hbox(std::vector<QWidget *> children, int gap, std::vector<int> stretch) {
    return box(QBoxLayout::LeftToRight, std::move(children), gap, std::move(stretch));
}

QWidget *vbox(std::vector<QWidget *> children, int gap) { return box(QBoxLayout::TopToBottom, std::move(children), gap, {}); }

QWidget *atEnd(QWidget *child) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addStretch(1);
    l->addWidget(child, 0, Qt::AlignVCenter);
    return w;
}

QWidget *atStart(QWidget *child) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(child, 0, Qt::AlignVCenter);
    l->addStretch(1);
    return w;
}

QWidget *fixedBox(QWidget *child, int width) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    // Only the vertical alignment is set, so the child fills the fixed width and a long text has
    // to fit inside it.
    l->addWidget(child, 0, Qt::AlignVCenter);
    w->setFixedWidth(width);
    return w;
}

QWidget *space(int length) {
    auto *w = new QWidget;
    // Square, so the same gap serves in a row and in a column; it also gives a row at least that
    // height.
    w->setFixedSize(length, length);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
}

QWidget *rule(const Tokens &t, bool vertical) {
    auto *w = new QWidget;
    // At least one pixel, so a hairline that rounds to 0 still shows.
    const int hair = std::max(1, int(std::round(t.len(QStringLiteral("brisomar-hairline")))));
    if (vertical)
        w->setFixedWidth(hair);
    else
        w->setFixedHeight(hair);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    // The colour is fixed when the rule is made. It is one of those in the surface key, so a theme
    // that changes it leads to a new rule.
    pal.setColor(QPalette::Window, t.color(QStringLiteral("brisomar-border-subtle")));
    w->setPalette(pal);
    return w;
}

void margins(QBoxLayout *layout, int start, int top, int end, int bottom) {
    layout->setContentsMargins(start, top, end, bottom); // Qt mirrors left and right in right-to-left
}

} // namespace parts

} // namespace stelvane::admin
