#pragma once

// The preview's picture: centred and fitted to the page, zoomed from 1 to 8
// times by the wheel, a pinch, a double click or the keys (+, -, 0, arrows),
// and panned by dragging while zoomed. The zoomed page never leaves a gap at
// its edges.

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

namespace quorvel {

namespace picture_zoom {
inline constexpr double least = 1;
inline constexpr double most = 8;

// How the page is shown: scaled by scale about its top left, then moved by shift.
struct View {
    double scale = 1;
    QPointF shift;
    bool operator==(const View &) const = default;
};
// Zoomed by factor about focal (a point of the widget), within 1 to 8 times.
View zoomAt(const View &v, QPointF focal, double factor, QSizeF area);
// Moved by delta, kept covering the area.
View panBy(const View &v, QPointF delta, QSizeF area);
// Where the picture of a size is drawn at scale 1: fitted, never enlarged.
QRectF fitted(QSizeF picture, QSizeF area);
} // namespace picture_zoom

class ZoomPicture : public QWidget {
    Q_OBJECT
public:
    explicit ZoomPicture(QImage image, QWidget *parent = nullptr);
    const picture_zoom::View &view() const { return _view; }
    void zoomBy(double factor, QPointF focal);
    void reset();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void set(const picture_zoom::View &v);

    QImage _image;
    picture_zoom::View _view;
    QPointF _grab;
    bool _dragging = false;
    bool _keyFocus = false;
};

} // namespace quorvel
