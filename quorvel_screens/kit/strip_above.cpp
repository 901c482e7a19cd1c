#include "quorvel_screens/kit/strip_above.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_view/animation.h"

#include <QEvent>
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
    double h = 44;
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<StripAbove *>(this)))
            h = t->lenOf(QStringLiteral("2.75rem"));
    });
    return int(std::ceil(h));
}

// The part of the strip's height on screen: all of it or none, or on the
// way between while it eases.
int StripAbove::_shownHeight() const {
    if (_appear && _appear->isAnimating())
        return int(std::lround(_stripHeight() * _appear->curvedValue()));
    return _showing ? _stripHeight() : 0;
}

bool StripAbove::appearing() const { return _appear && _appear->isAnimating(); }

// The child's sizes as a layout would take them: a minimum size it set on
// itself (a composer grown for larger buttons) holds over its hints.
QSize StripAbove::sizeHint() const {
    QSize s = _child->sizeHint().expandedTo(_child->minimumSize()).boundedTo(_child->maximumSize());
    s.rheight() += _shownHeight();
    return s;
}

QSize StripAbove::minimumSizeHint() const {
    QSize s = _child->minimumSizeHint();
    const QSize set = _child->minimumSize();
    if (set.width() > 0)
        s.setWidth(set.width());
    if (set.height() > 0)
        s.setHeight(set.height());
    s.rheight() += _shownHeight();
    return s;
}

// The child's size asked anew reaches the layout above, which has no other
// way to hear it: this wrapper lays its two out itself.
bool StripAbove::event(QEvent *e) {
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(e);
}

void StripAbove::setAppearMs(qint64 ms) {
    if (!_appear) {
        _appear = new stelvane::view::AnimationController(ms, this);
        _appear->setCurve(QEasingCurve::OutCubic);
        _appear->jumpTo(_showing ? 1 : 0);
        connect(_appear, &stelvane::view::AnimationController::valueChanged, this, [this] {
            updateGeometry();
            _place();
            update();
        });
        connect(_appear, &stelvane::view::AnimationController::finished, this, [this] {
            _strip->setVisible(_showing);
            updateGeometry();
            _place();
            update();
        });
    }
    _appear->setDuration(ms);
}

void StripAbove::showStrip(bool showing) {
    const bool was = _showing;
    _showing = showing;
    if (_appear && was != showing) {
        bool ease = false;
        brisomar::tokenGuard([&] {
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            ease = isVisible() && t && !t->reducedMotion();
        });
        if (ease)
            _appear->animateTo(showing ? 1 : 0);
        else
            _appear->jumpTo(showing ? 1 : 0);
    }
    _strip->setVisible(showing || appearing());
    if (was != showing)
        updateGeometry();
    _place();
    update();
}

void StripAbove::_place() {
    const int top = _shownHeight();
    _child->setGeometry(0, top, width(), std::max(0, height() - top));
    if (top <= 0)
        return;
    int inset = 4;
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            inset = int(t->space(1));
    });
    // Anchored at its bottom: while it eases, its top is cut off.
    const int full = _stripHeight();
    _strip->setGeometry(inset, top - full, std::max(0, width() - 2 * inset), full);
}

void StripAbove::styleRow(const brisomar::Tokens &t, brisomar::IconTap *close) {
    close->setIconSize(16);
    close->setBox(t.lenOf(QStringLiteral("2rem")));
    // Step 3 at the row's start, step 1 at its end: a layout's margins do
    // not turn with the direction, so the sides are swapped by hand.
    const int start = int(t.space(3)), end = int(t.space(1));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _strip->layout()->setContentsMargins(rtl ? end : start, 0, rtl ? start : end, 0);
    _strip->layout()->setSpacing(int(t.space(2)));
}

void StripAbove::paintEvent(QPaintEvent *) {
    if (_shownHeight() <= 0)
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
        g.box = QRectF(g.strip.left(), g.strip.top(), g.strip.width(), g.strip.height() + g.radius);
        paintGround(p, *t, g);
    });
}

void StripAbove::resizeEvent(QResizeEvent *) { _place(); }

} // namespace quorvel::kit
