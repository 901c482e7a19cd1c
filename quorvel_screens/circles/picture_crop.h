#pragma once

// The crop dialog: the picked picture with a frame of a fixed shape that is
// moved by pointer or arrow keys and sized by the wheel or + and -. Enter
// (or "Use this part") answers the crop; Escape or back answers none.

#include "quorvel_messaging/me/pictures.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel::picture_crop {

// The frame over a picture of the given size: the largest of its shape at
// zoom 1, smaller as the zoom grows, always inside the picture.
class CropFrame {
public:
    static constexpr double kMostZoom = 8;
    CropFrame(QSizeF picture, double shape);
    QRectF rect() const; // in the picture's pixels
    PictureCrop crop() const; // as shares of the picture
    double zoom() const { return _zoom; }
    void moveBy(QPointF pixels);
    void zoomBy(double factor);

private:
    void keepInside();
    QSizeF _picture;
    double _shape;
    double _zoom = 1;
    QPointF _centre;
};

// The dialog's canvas: the picture fitted, the outside of the frame dimmed.
class CropCanvas : public QWidget {
    Q_OBJECT
public:
    CropCanvas(QImage picture, double shape, std::function<void()> onUse, QWidget *parent = nullptr);
    const CropFrame &frame() const { return _frame; }
    // Where the picture is drawn.
    QRectF shown() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QImage _picture;
    double _shape;
    CropFrame _frame;
    std::function<void()> _onUse;
    std::optional<QPointF> _grab;
};

class PictureCropPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *usage = "picture/crop";
    PictureCropPage(QImage picture, double shape, QWidget *parent = nullptr);
    CropCanvas *canvas() const { return _canvas; }
    // Pops with the crop (use) or without (cancel).
    void use();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool event(QEvent *e) override;

private:
    CropCanvas *_canvas;
    bool _focused = false;
};

// Shows the dialog over context's root navigator; none when cancelled, when
// the bytes are no picture, or without a navigator.
QCoro::Task<std::optional<PictureCrop>> showPictureCrop(QWidget *context, QByteArray bytes, double shape);

} // namespace quorvel::picture_crop
