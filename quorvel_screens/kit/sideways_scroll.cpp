/*
 * Turns wheel movement into sideways scrolling and lays gradients over the edges where the row
 * goes on. The horizontal bar drives the overlay: a change of its value or range, or a resize or
 * direction change of the area, runs follow(), which publishes the faded edges and asks for a
 * repaint. Painting works the edges out again from the bar, so no second copy of that state has to
 * be kept in step.
 */
#include "quorvel_screens/kit/sideways_scroll.h"

#include "brisomar/src/tokens/theme_scope.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace quorvel::kit {

namespace {

// Lies over the row and fades it into the ground at each edge past which
// more of it lies.
class SidewaysFade : public QWidget {
public:
    explicit SidewaysFade(SidewaysScroll *area) : QWidget(area), _area(area) {
        setObjectName(area->objectName().isEmpty() ? QStringLiteral("sideways-fade") : area->objectName() + QStringLiteral("-fade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        area->installEventFilter(this);
        QScrollBar *bar = area->horizontalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, &SidewaysFade::follow);
        connect(bar, &QScrollBar::rangeChanged, this, &SidewaysFade::follow);
        // The area builds this overlay inside its own constructor, before a caller can name it, so
        // later names have to be followed.
        connect(area, &QObject::objectNameChanged, this, [this](const QString &name) {
            setObjectName(name.isEmpty() ? QStringLiteral("sideways-fade") : name + QStringLiteral("-fade"));
        });
        follow();
    }
    // "start", "end", "both" or "" by where more of the row lies.
    QString edges() const {
        const QScrollBar *bar = _area->horizontalScrollBar();
        // With a range of 0 to 200, value 0 gives "end", 80 "both" and 200 "start"; an empty range
        // gives no edge at all.
        const bool before = bar->value() > bar->minimum(), after = bar->value() < bar->maximum();
        return before && after ? QStringLiteral("both") : before ? QStringLiteral("start") : after ? QStringLiteral("end") : QString();
    }
    void follow() {
        setGeometry(_area->rect());
        raise();
        const QString at = edges();
        setProperty("edges", at);
        _area->setProperty("fadedEdges", at);
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        // The area has not handled its resize yet at this point, so the bar's range may be the old
        // one; rangeChanged brings a second call once it moves.
        if (watched == _area && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutDirectionChange))
            follow();
        return QWidget::eventFilter(watched, e);
    }
    void paintEvent(QPaintEvent *) override {
        const QString at = edges();
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (at.isEmpty() || !t)
            return;
        QPainter p(this);
        const QColor ground = t->color(_area->fadeGround());
        QColor clear = ground;
        clear.setAlpha(0);
        // A quarter of the width at most, so two bands never meet: 100 wide gives 25, and from 128
        // up it is 32.
        const int w = std::min(32, width() / 4);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const auto fade = [&](bool startEdge) {
            // The start edge is on the left unless the layout runs right to left, where both edges
            // swap sides.
            const bool left = startEdge != rtl;
            const QRect band = left ? QRect(0, 0, w, height()) : QRect(width() - w, 0, w, height());
            QLinearGradient g(band.topLeft(), band.topRight());
            g.setColorAt(left ? 0 : 1, ground);
            g.setColorAt(left ? 1 : 0, clear);
            p.fillRect(band, g);
        };
        if (at != u"end")
            fade(true);
        if (at != u"start")
            fade(false);
    }

private:
    SidewaysScroll *_area;
};

} // namespace

SidewaysScroll::SidewaysScroll(QWidget *parent) : QScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _fade = new SidewaysFade(this);
}

void SidewaysScroll::setFadeGround(const QString &token) {
    _ground = token;
    _fade->update();
}

void SidewaysScroll::wheelEvent(QWheelEvent *e) {
    QScrollBar *bar = horizontalScrollBar();
    if (bar->maximum() <= bar->minimum()) {
        QScrollArea::wheelEvent(e);
        return;
    }
    // A touchpad's pixels as they come; a wheel's notch of 120 moves 60 px.
    const QPoint px = e->pixelDelta();
    const QPoint d = e->angleDelta();
    // The axis that moved farther wins, the vertical one on a tie: pixels of (3, -40) give a step
    // of -40, and the value grows by 40.
    int step = 0;
    if (!px.isNull())
        step = std::abs(px.x()) > std::abs(px.y()) ? px.x() : px.y();
    else
        step = (std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y()) / 2;
    // The bar's value runs along the reading direction, right to left too.
    bar->setValue(bar->value() - step);
    e->accept();
}

} // namespace quorvel::kit
