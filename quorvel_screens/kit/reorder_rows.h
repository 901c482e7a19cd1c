#pragma once

#include <QList>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace quorvel::kit {

// Where a dragged row lands: the place before the first of the others (closed
// up) whose centre is at or below the dragged row's centre. A drop at exactly
// half goes before.
int reorderDropIndex(const std::vector<double> &otherCentres, double draggedCentre);

// Rows of one height stacked by hand, so a dragged row can follow the pointer
// while the others close up around its landing place. A press on a row's grip
// starts its drag; the release reports (from, to) when the place changed.
class ReorderRows : public QWidget {
    Q_OBJECT
public:
    explicit ReorderRows(QWidget *parent = nullptr);

    // Takes ownership of the rows, in order.
    void setRows(QList<QWidget *> rows);
    QList<QWidget *> rows() const { return _rows; }
    // A press on grip (inside row) starts that row's drag.
    void setGrip(int row, QWidget *grip);
    void setOnMove(std::function<void(int from, int to)> onMove) { _onMove = std::move(onMove); }
    // How a lifted row shows; by default it is drawn on the lifted ground.
    void setOnLift(std::function<void(QWidget *row, bool lifted)> onLift) { _onLift = std::move(onLift); }
    // Hairlines between consecutive rows.
    void setRuled(bool ruled);

    // The drag, in this widget's coordinates.
    void beginDrag(int row, double y);
    void dragTo(double y);
    void endDrag();
    bool dragging() const { return _dragged >= 0; }
    int draggedRow() const { return _dragged; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void place();
    void lift(QWidget *row, bool lifted);
    int rowHeight() const;
    int landing() const;

    QList<QWidget *> _rows;
    std::vector<QPointer<QWidget>> _grips;
    std::function<void(int, int)> _onMove;
    std::function<void(QWidget *, bool)> _onLift;
    bool _ruled = false;
    int _dragged = -1;
    double _grab = 0; // the pointer's offset into the dragged row
    double _dragTop = 0;
    QPalette _liftedPalette;
    // The rows' height at a width, measured once until a row changes size.
    mutable int _heightAt = -1, _height = 1;
};

} // namespace quorvel::kit
