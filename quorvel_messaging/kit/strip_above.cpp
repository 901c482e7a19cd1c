/*
 * Stacks a strip above a child widget and shifts the child down while the strip shows. showStrip
 * changes the state, and _place then sets both geometries by hand, as it does on each resize. The
 * size hints grow by the same strip height, so a layout around it can make room. The ground behind
 * the strip is painted on this widget, underneath both.
 */
#include "quorvel_messaging/kit/strip_above.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"

#include <QLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvel::kit {

StripAbove::StripAbove(QWidget *child, QWidget *parent) : QWidget(parent), _child(child) {
    _strip = new QWidget(this);
    child->setParent(this);
    child->raise();
}

int StripAbove::_stripHeight() const {
    // Used when there is no theme; it equals 2.75rem at 16 pixels to the rem.
    double h = 44;
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<StripAbove *>(this)))
            h = t->lenOf(QStringLiteral("2.75rem"));
    });
    return int(std::ceil(h));
}

QSize StripAbove::sizeHint() const {
    QSize s = _child->sizeHint();
    if (_showing)
        s.rheight() += _stripHeight();
    return s;
}

QSize StripAbove::minimumSizeHint() const {
    QSize s = _child->minimumSizeHint();
    if (_showing)
        s.rheight() += _stripHeight();
    return s;
}

void StripAbove::showStrip(bool showing) {
    const bool was = _showing;
    _showing = showing;
    _strip->setVisible(showing);
    // The hints depend on whether the strip shows, so the parent layout is told on a change; the
    // geometries are set on each call.
    if (was != showing)
        updateGeometry();
    _place();
    update();
}

void StripAbove::_place() {
    const int top = _showing ? _stripHeight() : 0;
    // With a height of 300 and a strip of 44, the child starts at 44 and is 256 high.
    _child->setGeometry(0, top, width(), std::max(0, height() - top));
    if (!_showing)
        return;
    int inset = 4;
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            inset = int(t->space(1));
    });
    _strip->setGeometry(inset, 0, std::max(0, width() - 2 * inset), top);
}

void StripAbove::styleRow(const brisomar::Tokens &t, brisomar::IconTap *close) {
    close->setIconSize(16);
    close->setBox(t.lenOf(QStringLiteral("2rem")));
    // The strip must already have a layout when this is called.
    _strip->layout()->setContentsMargins(int(t.space(3)), 0, int(t.space(1)), 0);
    _strip->layout()->setSpacing(int(t.space(2)));
}

void StripAbove::paintEvent(QPaintEvent *) {
    if (!_showing)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        Ground g;
        g.radius = t->lenOf(QStringLiteral("1.375rem"));
        g.strip = QRectF(_strip->geometry());
        // The ground reaches one radius below the strip, behind the top of the child: a strip 44
        // high with a radius of 22 gives a box 66 high.
        g.box = QRectF(g.strip.left(), g.strip.top(), g.strip.width(), g.strip.height() + g.radius);
        paintGround(p, *t, g);
    });
}

void StripAbove::resizeEvent(QResizeEvent *) { _place(); }

} // namespace quorvel::kit
