/*
 * Fits the largest equal 4:3 tiles into a space and lays child widgets out by that fit. A new
 * count, a resize and a change of text direction all lead to the same placing step, which works
 * the fit out afresh from the current size. The builder runs only when the count grows past the
 * tiles held.
 */
#include "quorvel_screens/kit/tile_grid.h"

#include <QEvent>

#include <cmath>

namespace quorvel::kit {

namespace tile_grid {

Fit fitTiles(QSizeF size, int count, double gap) {
    Fit best;
    best.rows = count > 0 ? 1 : 0;
    best.tile = QSizeF(0, 0);
    double bestArea = 0;
    constexpr double kAspect = 4.0 / 3.0;
    for (int c = 1; c <= count; ++c) {
        const int r = (count + c - 1) / c;
        double w = (size.width() - (c - 1) * gap) / c;
        double h = (size.height() - (r - 1) * gap) / r;
        if (!(w > 0) || !(h > 0))
            continue;
        if (w / h > kAspect)
            w = h * kAspect;
        else
            h = w / kAspect;
        // Strictly greater, so a tie keeps the fewer columns: two tiles in 400 by 300 without a
        // gap come out 200 by 150 in one column or two, and one column stays.
        if (w * h > bestArea) {
            bestArea = w * h;
            best = Fit{c, r, QSizeF(w, h)};
        }
    }
    return best;
}

QSizeF wholeTile(double maxHeight, double aspect, double width) {
    const double h = std::min(maxHeight, width / aspect);
    return QSizeF(aspect * h, h);
}

} // namespace tile_grid

TileGrid::TileGrid(int count, Builder builder, double gap, QWidget *parent)
    : QWidget(parent), _builder(std::move(builder)), _gap(gap) {
    setCount(count);
}

void TileGrid::setCount(int count) {
    count = std::max(0, count);
    while (int(_tiles.size()) > count) {
        delete _tiles.back();
        _tiles.pop_back();
    }
    while (int(_tiles.size()) < count) {
        // The builder must return a widget, since it is used at once; setParent() hides it, hence
        // the show().
        QWidget *w = _builder(int(_tiles.size()));
        w->setParent(this);
        w->show();
        _tiles.push_back(w);
    }
    place();
}

void TileGrid::resizeEvent(QResizeEvent *) { place(); }

void TileGrid::changeEvent(QEvent *e) {
    // A change of direction alone brings no resize, yet the rows must be mirrored.
    if (e->type() == QEvent::LayoutDirectionChange)
        place();
    QWidget::changeEvent(e);
}

void TileGrid::place() {
    const int n = count();
    const tile_grid::Fit fit = tile_grid::fitTiles(QSizeF(size()), n, _gap);
    const double tw = fit.tile.width(), th = fit.tile.height();
    const double gridH = fit.rows * th + std::max(0, fit.rows - 1) * _gap;
    // A row runs in the text direction: from the right in right-to-left.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double y = (height() - gridH) / 2;
    for (int row = 0; row < fit.rows; ++row) {
        const int first = row * fit.columns;
        const int last = std::min(n, (row + 1) * fit.columns);
        const int inRow = last - first;
        const double rowW = inRow * tw + std::max(0, inRow - 1) * _gap;
        double x = (width() - rowW) / 2;
        for (int i = first; i < last; ++i) {
            // Right to left mirrors x across the width: in 400, a tile 100 wide at 50 goes to 250.
            _tiles[i]->setGeometry(QRectF(rtl ? width() - x - tw : x, y, tw, th).toRect());
            x += tw + _gap;
        }
        y += th + _gap;
    }
}

} // namespace quorvel::kit
