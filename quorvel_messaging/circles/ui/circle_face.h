#pragma once

// A circle's face: its picture, or its icon on its hue, drawn at a size;
// square where the look asks for square faces (app-face-shape).

#include <QImage>
#include <QString>
#include <QWidget>

namespace quorvel {

class Circle;

class CircleFace : public QWidget {
    Q_OBJECT
public:
    CircleFace(const Circle &circle, double size, bool ringed = true, bool selected = false,
               QWidget *parent = nullptr);
    static CircleFace *of(const Circle &circle, double size, bool ringed = true, bool selected = false) {
        return new CircleFace(circle, size, ringed, selected);
    }
    bool hasPicture() const { return !_picture.isNull(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QString _name;
    QString _hue;
    QString _icon;
    QImage _picture;
    double _size;
    bool _ringed;
    bool _selected;
};

} // namespace quorvel
