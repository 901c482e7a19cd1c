/*
 * Draws a turning arc with an optional label, and a wavy line with a straight end. A ticker
 * advances the spinner's turn and repaints a child widget, which reads the turn back from its
 * owner and rotates the painter before drawing. Show and theme events go through decide(), which
 * styles the label and starts or stops the ticker; hiding stops it. The wave is built as a path
 * from the right edge leftwards, clipped to its area and mirrored for right-to-left layouts.
 */
#include "quorvel_screens/kit/spinner.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/semantics.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace quorvel::kit {

namespace {
constexpr qint64 kTurnMs = 900;

// The drawing alone, turned as a whole.
class SpinnerArc : public QWidget {
public:
    SpinnerArc(double size, const QuorvelSpinner *owner) : _owner(owner) {
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The rotation acts about the painter's origin, so the origin moves to the widget's centre
        // first and back afterwards; otherwise the arc would swing around the top left corner.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(360 * _owner->turn());
        p.translate(-width() / 2.0, -height() / 2.0);
        QuorvelSpinner::paintArc(p, width(), t->color(QStringLiteral("app-ink-2")), t->color(QStringLiteral("app-rule")));
    }

private:
    const QuorvelSpinner *_owner;
};
} // namespace

QuorvelSpinner::QuorvelSpinner(double size, const QString &label, QWidget *parent)
    : QWidget(parent), _size(size), _ticker(new stelvane::view::Ticker(
                                        [this](qint64 ms) {
                                            // _base carries the turn kept from a standstill. With
                                            // _base 450 and 90 ms on the ticker this gives 540 /
                                            // 900 = 0.6, and the modulo keeps the result below 1.
                                            _turn = double((_base + ms) % kTurnMs) / kTurnMs;
                                            findChild<QWidget *>(QStringLiteral("spinner-arc"))->update();
                                        },
                                        this)) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto *arc = new SpinnerArc(size, this);
    // The tick callback and setTurn find the arc by this name and use the result directly, so the
    // name has to match in all three places.
    arc->setObjectName(QStringLiteral("spinner-arc"));
    col->addWidget(arc, 0, Qt::AlignHCenter);
    if (!label.isEmpty()) {
        _label = new QLabel(label);
        _label->setTextFormat(Qt::PlainText);
        _label->setAlignment(Qt::AlignHCenter);
        col->addWidget(_label);
    }
    // One node read by its label, not the arc and the words again.
    const QString spoken = label.isEmpty() ? QStringLiteral("Loading") : label;
    stelvane::view::installSemanticsFactory();
    stelvane::view::setSemantics(*this, {spoken, QAccessible::Animation, {}, false, true});
    setAccessibleName(spoken);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

bool QuorvelSpinner::turning() const { return _ticker->isActive(); }

// Leaves _base alone, so a running ticker replaces this frame at its next tick. When decide()
// finds motion off, it takes the frame over into _base.
void QuorvelSpinner::setTurn(double t) {
    _turn = t;
    update();
    findChild<QWidget *>(QStringLiteral("spinner-arc"))->update();
}

bool QuorvelSpinner::event(QEvent *e) {
    if (e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType())
        decide();
    if (e->type() == QEvent::Hide)
        _ticker->stop();
    return QWidget::event(e);
}

void QuorvelSpinner::decide() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (_label && t) {
        _label->setFont(pageText(*t, t->fontSize(QStringLiteral("sm"))).font());
        QPalette pal = _label->palette();
        pal.setColor(QPalette::WindowText, t->color(QStringLiteral("app-ink-3")));
        _label->setPalette(pal);
        // The cast relies on the constructor having installed a QVBoxLayout on this widget.
        static_cast<QVBoxLayout *>(layout())->setSpacing(int(t->space(3)));
    }
    if (!t || t->reducedMotion()) {
        // Stands still where it is; picks up from there when motion returns.
        _ticker->stop();
        _base = qint64(_turn * kTurnMs);
        return;
    }
    if (!_ticker->isActive())
        _ticker->start();
}

void QuorvelSpinner::paintEvent(QPaintEvent *) {}

void QuorvelSpinner::paintArc(QPainter &p, double w, const QColor &ink, const QColor &track) {
    const double stroke = strokeOf(w);
    // A pen is centred on its outline, so the box shrinks by half a stroke on each side to keep
    // the ring inside the square. For w = 50 the stroke is 6 and the box is 44 wide, starting at
    // 3.
    const QRectF box = QRectF(0, 0, w, w).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QPen pen(track, stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box);
    pen.setColor(ink);
    p.setPen(pen);
    // Qt counts angles counter-clockwise from 3 o'clock in 1/16 degrees:
    // start at the top (90°) and sweep 1.9 rad clockwise (negative).
    const double sweepDeg = 1.9 * 180 / std::numbers::pi;
    // 1.9 rad is about 108.86 degrees, which gives a span of -1742 from a start of 1440.
    p.drawArc(box, 90 * 16, int(std::lround(-sweepDeg * 16)));
}

namespace hem {

// Height 6 gives 2, one pixel short of the edge; height 4 would give 1 and is raised to 1.5.
double amplitudeOf(double h) { return std::max(h / 2 - 1, 1.5); }

QPainterPath pathOf(QSizeF size, double overhang) {
    const double w = size.width(), m = size.height() / 2, a = amplitudeOf(size.height()), e = 2.2 * a;
    QPainterPath path(QPointF(w + overhang, m));
    path.lineTo(w, m);
    bool up = true;
    // Each pass adds one half wave of length e, alternately above and below the middle. It goes on
    // until the path is past the left edge, so the wave has no visible end there. A curve reaches
    // only three quarters of the way to its control points: with a = 2 the crest lies 1.5 from the
    // middle.
    for (double x = w; x > -e; x -= e) {
        const double y = up ? m - a : m + a;
        path.cubicTo(QPointF(x - 0.36 * e, y), QPointF(x - 0.64 * e, y), QPointF(x - e, m));
        up = !up;
    }
    return path;
}

void paint(QPainter &p, QSizeF size, const QColor &color, double width, double overhang) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Cuts off the part of the wave that pathOf runs past the left edge.
    p.setClipRect(QRectF(0, 0, size.width() + overhang, size.height()));
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(pathOf(size, overhang));
    p.restore();
}

} // namespace hem

QuorvelHem::QuorvelHem(QColor color, double width, double overhang, QWidget *parent)
    : QWidget(parent), _color(std::move(color)), _width(width), _overhang(overhang) {
    setMinimumHeight(6);
}

void QuorvelHem::setOverhang(double overhang) {
    if (overhang == _overhang)
        return;
    _overhang = overhang;
    update();
}

void QuorvelHem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Its straight end stands at the end of the reading direction.
    if (layoutDirection() == Qt::RightToLeft) {
        // Together these map x to width() - x, so the path needs no right-to-left form of its own.
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    // Drawn inside the widget: the overhang is taken off the wave's width.
    hem::paint(p, QSizeF(width() - _overhang, height()), _color, _width, _overhang);
}

} // namespace quorvel::kit
