/*
 * Paints the small controls that hosting screens are built from, lays out a wrapping row, and
 * swaps whole pages in and out of a column. The painted controls look up the look's tokens each
 * time they measure or paint, and fall back to a fixed size or paint nothing while there are none.
 * Measuring and painting add up the same widths separately, so a change to one must be made in the
 * other. A page swap runs retirePage first, then placePage, which has the new page's layouts
 * redone at its first show.
 */
#include "quorvel_screens/relay_host/host_controls.h"

#include "stelvane_view/layout.h"
#include "stelvane_view/text_scale.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quorvel::relay_host {

namespace {

// Room kept around a button for its keyboard focus ring: offset 2, width 2.
constexpr double kRingRoom = 4;

brisomar::TokensPtr tokensAt(const QWidget *w) { return brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

// Paints at the box's own origin, so a mirrored icon needs both steps: moving right by the box's
// width, then flipping x. With the flip alone it would land to the left of the box. The painter's
// state is saved and restored, so the caller's later text is not moved or mirrored.
void drawIcon(QPainter &p, const QWidget *w, const stelvane::icons::LucideIcon &icon, QRectF box, const QColor &ink) {
    const brisomar::AppIconPlan plan = brisomar::planAppIcon(icon, ink, 2, true, brisomar::pixelLookAt(w),
                                                             w->layoutDirection() == Qt::RightToLeft);
    p.save();
    p.translate(box.topLeft());
    if (plan.mirrored) {
        p.translate(box.width(), 0);
        p.scale(-1, 1);
    }
    plan.painter.paint(p, box.size());
    p.restore();
}

// The small words of buttons and chips, at the app's text size where w stands.
QFont chipFont(const brisomar::Tokens &t, bool semibold, const QWidget *w) {
    QFont f = kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(w), std::nullopt,
                            std::nullopt, false, 0,
                            semibold ? QStringLiteral("semibold") : QStringLiteral("regular"))
                  .font();
    return f;
}

} // namespace

// ---- wrap

HostWrap::HostWrap(std::vector<QWidget *> children, int gap, int lineGap, QWidget *parent)
    : QWidget(parent), _children(std::move(children)), _gap(gap), _lineGap(lineGap) {
    // The wrap becomes the children's parent and so deletes them with itself; the vector holds
    // plain pointers to them.
    for (QWidget *c : _children)
        c->setParent(this);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// One pass serves both measuring and placing, so the height promised for a width is the height
// used. With width 200, gap 10 and three children 90 wide and 20 high, the second ends at 190 and
// fits, while the third would end at 290 and starts a line at y = 20 + lineGap.
int HostWrap::arrange(int width, bool apply) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 0, y = 0, line = 0;
    for (QWidget *c : _children) {
        // Skips a child that was hidden by a call, but counts one that has merely not been shown
        // yet. Testing for plain visibility would measure a wrap as empty before its first show.
        if (c->testAttribute(Qt::WA_WState_ExplicitShowHide) && c->testAttribute(Qt::WA_WState_Hidden))
            continue;
        QSize s = c->sizeHint();
        // A child wider than the line is narrowed to it, and to no less than 1 when the width is 0
        // or below. Its height stays that of its hint.
        s.setWidth(std::min(s.width(), std::max(width, 1)));
        // The x > 0 test keeps the first child of a line from wrapping, so a child as wide as the
        // line leaves no empty line above it.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += line + _lineGap;
            line = 0;
        }
        // x counts from the start edge; right to left, a child 90 wide at x = 0 in a width of 200
        // gets its left side at 110.
        if (apply)
            c->setGeometry(QRect(rtl ? width - x - s.width() : x, y, s.width(), s.height()));
        x += s.width() + _gap;
        line = std::max(line, s.height());
    }
    return y + line;
}

int HostWrap::heightForWidth(int w) const { return arrange(w, false); }
// Asks for the width of a single line, without the gap after the last child. Two children of 90
// with a gap of 10 give 190, and arrange(190) still keeps both on one line. Without children the
// width is held at 0.
QSize HostWrap::sizeHint() const {
    int w = 0;
    for (QWidget *c : _children)
        w += c->sizeHint().width() + _gap;
    w = std::max(0, w - _gap);
    return {w, arrange(w, false)};
}
// A zero minimum lets the parent make the wrap narrower than its widest line; the children then
// wrap.
QSize HostWrap::minimumSizeHint() const { return {0, 0}; }

void HostWrap::resizeEvent(QResizeEvent *e) {
    arrange(e->size().width(), true);
    QWidget::resizeEvent(e);
}

// There is no QLayout here, so a child's new size hint has to be handled by hand. The width may
// stay the same, in which case no resize event would come to place the children again.
bool HostWrap::event(QEvent *e) {
    if (e->type() == QEvent::LayoutRequest || kit::isStyleEvent(e)) {
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(e);
}

// ---- ink button

InkButton::InkButton(const QString &label, std::function<void()> onTap, std::optional<stelvane::icons::LucideIcon> icon,
                     bool subtle, QWidget *parent)
    : kit::Restyled<brisomar::BrisomarPressable>(parent), _label(label), _icon(icon), _subtle(subtle), _enabled(bool(onTap)),
      _fade(new stelvane::view::AnimationController(0, this)) {
    // Starts at the resting opacity without an animation. _enabled was read from onTap in the
    // initialiser list, before the handler is moved away below.
    _fade->jumpTo(_enabled ? 1.0 : 0.45);
    connect(_fade, &stelvane::view::AnimationController::valueChanged, this, [this] { update(); });
    connect(this, &brisomar::BrisomarPressable::pressStateChanged, this,
            [this](brisomar::PressState state) { fadeTo(state); });
    setButton(true);
    setHaptic(brisomar::HapticKind::light);
    setSemanticLabel(brisomar::words::t(label));
    setOnTap(std::move(onTap));
    setPainter([this](QPainter &p, const QRectF &box, const brisomar::PressState &st) { paintButton(p, box, st); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Side padding, label and optional 16 px icon with its gap, plus ring room on both sides. With
// space(4) at 16, a 50 px label and no icon the width is 32 + 50 + 8 = 90. The label is translated
// here and again when painting, since _label holds the untranslated text.
QSize InkButton::sizeHint() const {
    const brisomar::TokensPtr t = tokensAt(this);
    if (!t)
        return {96, 40};
    const QFontMetricsF m(chipFont(*t, true, this));
    double w = 2 * t->space(4) + m.horizontalAdvance(brisomar::words::t(_label));
    if (_icon)
        w += 16 + t->space(2);
    const double h = std::max(t->space(10), m.height() + 2 * t->space(2));
    return {int(std::ceil(w + 2 * kRingRoom)), int(std::ceil(h + 2 * kRingRoom))};
}

// Aims at the opacity for the state and stretches the controller's duration to suit the distance.
// From 1.0 to 0.8 the distance is 0.2, so 100 ms becomes 500 for the full range. The early return
// also keeps a distance near 0 out of that division.
void InkButton::fadeTo(const brisomar::PressState &st) {
    const double target = !_enabled ? 0.45 : st.pressed ? 0.8 : 1.0;
    const double distance = std::abs(target - _fade->value());
    if (distance < 1e-6)
        return;
    const brisomar::TokensPtr t = tokensAt(this);
    // Reduced motion, like a missing look, gives 0, so the change takes no time.
    const qint64 ms = !t || t->reducedMotion() ? 0 : t->duration(QStringLiteral("brisomar-duration-fast")).count() / 1000;
    // The whole change takes the duration, however far it goes.
    _fade->setDuration(qint64(std::llround(double(ms) / distance)));
    _fade->animateTo(target);
}

// New tokens can change the font and spacing as well as the colours. The repaint is asked for
// separately, because a button whose size stays the same would otherwise keep its old colours.
void InkButton::applyTokens(const brisomar::Tokens &) {
    updateGeometry();
    update();
}

void InkButton::paintButton(QPainter &p, const QRectF &whole, const brisomar::PressState &st) const {
    const brisomar::TokensPtr t = tokensAt(this);
    if (!t)
        return;
    // Takes off the room that sizeHint added, so the focus ring painted around this box stays
    // inside the widget.
    const QRectF box = whole.adjusted(kRingRoom, kRingRoom, -kRingRoom, -kRingRoom);
    p.setOpacity(_fade->value());
    const double r = t->radius(QStringLiteral("md"));
    const QColor ground = t->color(_subtle ? QStringLiteral("app-paper-2") : QStringLiteral("app-ink"));
    const QColor ink = t->color(_subtle ? QStringLiteral("app-ink") : QStringLiteral("app-paper"));
    p.setBrush(ground);
    if (_subtle)
        p.setPen(QPen(t->color(QStringLiteral("brisomar-border-subtle")), 1));
    else
        p.setPen(Qt::NoPen);
    // The half pixel puts the middle of the 1 px outline on pixel centres, which keeps the
    // hairline sharp and within the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    const QFont f = chipFont(*t, true, this);
    const QFontMetricsF m(f);
    const QString text = brisomar::words::t(_label);
    const double gap = t->space(2);
    // Icon and text are centred as one block. In a box 100 wide with text 40 and gap 8 the block
    // is 64 and starts at 18: left to right the icon is at 18 and the text at 42, right to left
    // the text is at 18 and the icon at 66.
    const double content = m.horizontalAdvance(text) + (_icon ? 16 + gap : 0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = box.left() + (box.width() - content) / 2;
    double textX = x;
    if (_icon) {
        const double iconX = rtl ? x + content - 16 : x;
        drawIcon(p, this, *_icon, QRectF(iconX, box.center().y() - 8, 16, 16), ink);
        textX = rtl ? x : x + 16 + gap;
    }
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(textX, box.top(), m.horizontalAdvance(text) + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    // The ring shows only where the keys brought the focus.
    if (st.focused) {
        // The fade's opacity is still set on the painter; it is put back to full so the ring does
        // not dim with a pressed button.
        p.setOpacity(1);
        brisomar::paintFocusRing(p, box, r, 2, 2, brisomar::focusRingColorAt(const_cast<InkButton *>(this)));
    }
}

// ---- kind chip

KindChip::KindChip(const stelvane::icons::LucideIcon &icon, const QString &label, const QString &value,
                   std::optional<double> fill, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _icon(icon), _label(label), _value(value), _fill(fill) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The texts are painted, not held in child labels, so this name is what a screen reader gets.
    // The label is translated here; the value has to come ready to show.
    setAccessibleName(brisomar::words::t(label) + QStringLiteral(" ") + value);
}

// Adds up the same parts, in the same order, as paintEvent steps through: 15 px icon, label, value
// and, with a fill, a gap and the 28 px bar.
QSize KindChip::sizeHint() const {
    const brisomar::TokensPtr t = tokensAt(this);
    if (!t)
        return {120, 20};
    const QFontMetricsF lm(chipFont(*t, false, this)), vm(chipFont(*t, true, this));
    double w = 15 + t->space(1) + lm.horizontalAdvance(brisomar::words::t(_label)) + t->space(2) + vm.horizontalAdvance(_value);
    if (_fill)
        w += t->space(2) + 28;
    return {int(std::ceil(w)) + 1, int(std::ceil(std::max(15.0, lm.height())))};
}

void KindChip::applyTokens(const brisomar::Tokens &) {
    updateGeometry();
    update();
}

void KindChip::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = tokensAt(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Turns a distance from the start edge into a left side: right to left in a chip 120 wide, the
    // 15 px icon at x = 0 goes to 105.
    const auto place = [&](double x, double w) { return rtl ? width() - x - w : x; };
    const QColor ink2 = t->color(QStringLiteral("app-ink-2"));
    const double h = height();
    double x = 0;
    drawIcon(p, this, _icon, QRectF(place(x, 15), (h - 15) / 2, 15, 15), ink2);
    x += 15 + t->space(1);
    const QFont lf = chipFont(*t, false, this), vf = chipFont(*t, true, this);
    const QString label = brisomar::words::t(_label);
    const double lw = QFontMetricsF(lf).horizontalAdvance(label) + 1;
    p.setFont(lf);
    p.setPen(ink2);
    p.drawText(QRectF(place(x, lw), 0, lw, h), Qt::AlignVCenter | Qt::AlignLeft, label);
    // The text box has one spare pixel against clipping; it is taken off again here so that it
    // does not push the value along.
    x += lw - 1 + t->space(2);
    const double vw = QFontMetricsF(vf).horizontalAdvance(_value) + 1;
    p.setFont(vf);
    p.setPen(t->color(QStringLiteral("app-ink")));
    p.drawText(QRectF(place(x, vw), 0, vw, h), Qt::AlignVCenter | Qt::AlignLeft, _value);
    x += vw - 1;
    if (_fill) {
        x += t->space(2);
        const QRectF bar(place(x, 28), (h - 4) / 2, 28, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(t->color(QStringLiteral("app-paper-3")));
        p.drawRoundedRect(bar, 2, 2);
        // A fill outside 0 to 1 is drawn as empty or full. A fill of 0.5 paints 14 of the 28 px,
        // from the start edge.
        const double f = std::clamp(*_fill, 0.0, 1.0);
        if (f > 0) {
            p.setBrush(ink2);
            const QRectF part = rtl ? QRectF(bar.right() - 28 * f, bar.top(), 28 * f, 4) : QRectF(bar.left(), bar.top(), 28 * f, 4);
            p.drawRoundedRect(part, 2, 2);
        }
    }
}

// Does nothing for a null page. deleteLater leaves the page alive until control is back in the
// event loop, so a handler of one of its own buttons can still finish. The caller's pointer is
// cleared here.
void retirePage(QPointer<QWidget> &page) {
    if (!page)
        return;
    page->hide();
    page->setParent(nullptr);
    page->deleteLater();
    page = nullptr;
}

namespace {

// Innermost first, so every layout reads its children's new hints.
void redoLayouts(QWidget *w) {
    for (QObject *o : w->children())
        if (auto *c = qobject_cast<QWidget *>(o); c && !c->isWindow())
            redoLayouts(c);
    // Drops the layout's cached sizes; updateGeometry then passes the news on to the parent's
    // layout.
    if (QLayout *l = w->layout())
        l->invalidate();
    w->updateGeometry();
}

// Waits for the page's first show (its children have restyled by then),
// then has its layouts worked out again at once, before its first frame.
class PageSettle : public QObject {
public:
    // The page is the parent, so the filter goes with a page that is deleted without having been
    // shown.
    explicit PageSettle(QWidget *page) : QObject(page) { page->installEventFilter(this); }

protected:
    // Works once: the filter is removed before the layouts are redone, so later shows cost
    // nothing. It returns false so that the page still gets its Show event.
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::Show) {
            auto *page = static_cast<QWidget *>(watched);
            page->removeEventFilter(this);
            redoLayouts(page);
            stelvane::view::layOutNow();
            deleteLater();
        }
        return false;
    }
};

} // namespace

// The filter has to be in place before the page joins the column, or the first show could pass
// unseen. In a column that is not visible yet, the page simply shows along with it.
void placePage(QBoxLayout *column, QWidget *page) {
    new PageSettle(page);
    column->addWidget(page);
    // Into a page that shows already: shown now, laid out before its first frame.
    if (QWidget *host = column->parentWidget(); host && host->isVisible())
        stelvane::view::showLaidOut(page);
}

} // namespace quorvel::relay_host
