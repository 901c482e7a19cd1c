#pragma once

// The marks of a blend (one space shared by several circles): three discs
// in red, green and blue that add up where they overlap; the badge of a
// blended space, the mark on a dark tile with a ring while its call is
// live; and the heading over one circle's people in a blend's members.

#include "quorvel_messaging/circles/blend_tag.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <array>
#include <optional>

class QPainter;

namespace quorvel::hangout_screen {

class BlendMarkPainter {
public:
    explicit BlendMarkPainter(QColor outline) : _outline(outline) {}
    // The discs' centres in a square of side s: above the middle, then
    // below on the left and below on the right, 2 % of s low.
    static std::array<QPointF, 3> centres(double s);
    static double radius(double s) { return 0.29 * s; }
    static double outlineWidth(double s);
    // Paints in the top-left square of the smaller side of size.
    void paint(QPainter &p, const QSizeF &size) const;
    bool shouldRepaint(const BlendMarkPainter &old) const { return old._outline != _outline; }
    QColor outline() const { return _outline; }

private:
    QColor _outline;
};

class BlendMark : public QWidget {
    Q_OBJECT
public:
    // outline: none gives "app-ink" at 18 %.
    explicit BlendMark(double size, std::optional<QColor> outline = std::nullopt, QWidget *parent = nullptr);
    QColor outlineNow() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    double _size;
    std::optional<QColor> _outline;
};

namespace blend_badge {
double ringWidth(double side);
// The corner radius; square in the bevelled look.
double cornerRadius(double side, bool bevel);
// The badge in box (a square): the mark on a dark tile, ringed in the
// online colour while live.
void paint(QPainter &p, const QRectF &box, bool live, const QColor &online, bool bevel);
} // namespace blend_badge

class BlendBadge : public QWidget {
    Q_OBJECT
public:
    BlendBadge(double size, bool live, QWidget *parent = nullptr);
    bool live() const { return _live; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    double _size;
    bool _live;
};

// "<tag chip or Other circles>  · <count>", read out as "<name>, <count>".
class BlendCircleHeading : public QWidget {
    Q_OBJECT
public:
    BlendCircleHeading(std::optional<BlendTag> tag, int count, QWidget *chip = nullptr, QWidget *parent = nullptr);
};

} // namespace quorvel::hangout_screen
