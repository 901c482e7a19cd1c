#pragma once

#include <QSizeF>
#include <QWidget>

#include <functional>

namespace quorvel::kit {

namespace tile_grid {
struct Fit {
    int columns = 1;
    int rows = 0;
    QSizeF tile;
};
// The column count that gives the largest equal 4:3 tiles in size; of equal
// areas the fewer columns win.
Fit fitTiles(QSizeF size, int count, double gap);
// A tile of the given aspect no taller than maxHeight nor wider than width.
QSizeF wholeTile(double maxHeight, double aspect, double width);
} // namespace tile_grid

// Equal 4:3 tiles as large as the space allows, rows centred, the last row
// centred when shorter. The builder makes tile i; tiles are made once per
// count and placed again on every resize.
class TileGrid : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(int index)>;
    TileGrid(int count, Builder builder, double gap, QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return int(_tiles.size()); }
    QWidget *tile(int i) const { return _tiles.at(i); }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void place();
    Builder _builder;
    double _gap;
    std::vector<QWidget *> _tiles;
};

} // namespace quorvel::kit
