#include "quorvel_screens/kit/sideways_scroll.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

namespace quorvel::kit {

SidewaysScroll::SidewaysScroll(QWidget *parent) : QScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
