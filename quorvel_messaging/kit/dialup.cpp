/*
 * Draws the bevelled frames of the retro look and lays one child out inside them. Bevel reserves
 * room for the rings and the inset on each side and reads the theme's palette at each paint;
 * sunken and DialupFace are ready-made settings of it.
 */
#include "quorvel_messaging/kit/dialup.h"

#include "brisomar/src/tokens/theme_scope.h"

#include <QPainter>

#include <cmath>

namespace quorvel::kit {

namespace dialup {
bool isDialup(const QWidget *w) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return t && brisomar::bevel::isBevelChrome(*t);
}
// An empty result leaves the corner to the caller; under the bevel look it is square, a radius of
// 0.
std::optional<double> voiceCorner(const brisomar::Tokens &t) {
    if (!brisomar::bevel::isBevelChrome(t))
        return std::nullopt;
    return 0.0;
}
} // namespace dialup

Bevel::Bevel(brisomar::BevelStyle style, QWidget *child, int rings, double inset, std::optional<QColor> color,
             QWidget *parent)
    : QWidget(parent), _style(style), _child(child), _rings(std::clamp(rings, 0, 2)), _inset(inset),
      _color(std::move(color)) {
    if (_child)
        _child->setParent(this);
}

void Bevel::setBevelStyle(brisomar::BevelStyle style) {
    if (style == _style)
        return;
    _style = style;
    update();
}

void Bevel::setPaperFill(bool paper) {
    _paper = paper;
    update();
}

double Bevel::ring() const { return brisomar::bevel::ringOf(devicePixelRatioF()); }

QSize Bevel::sizeHint() const {
    // Both sides together: with an inset of 4, two rings and a ring width of 1, 2 * (4 + 2) adds
    // 12 to the child's size.
    const double pad = 2 * (_inset + ring() * _rings);
    const QSize inner = _child ? _child->sizeHint() : QSize();
    return QSize(int(std::ceil(inner.width() + pad)), int(std::ceil(inner.height() + pad)));
}

void Bevel::resizeEvent(QResizeEvent *) {
    if (!_child)
        return;
    const double pad = _inset + ring() * _rings;
    _child->setGeometry(QRectF(rect()).adjusted(pad, pad, -pad, -pad).toRect());
}

void Bevel::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    const brisomar::DialupColors palette = brisomar::DialupColors::of(*t);
    // An explicit colour wins over paper; with neither, no fill colour is passed on.
    std::optional<QColor> fill = _color;
    if (!fill && _paper)
        fill = palette.paper;
    brisomar::bevel::paint(p, rect(), palette, _style, fill, ring(), _rings);
}

Bevel *sunken(QWidget *child, double inset, std::optional<QColor> color) {
    auto *b = new Bevel(brisomar::BevelStyle::sunken, child, 2, inset, color);
    // Without a colour the paper is looked up at paint time, so the well follows the tokens around
    // it.
    b->setPaperFill(!color);
    return b;
}

DialupFace::DialupFace(double size, QWidget *child, QWidget *parent)
    : Bevel(brisomar::BevelStyle::sunken, child, 1, 0, std::nullopt, parent) {
    setPaperFill(true);
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

} // namespace quorvel::kit
