#pragma once

#include "brisomar/src/tokens/shadow_painters.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace brisomar {

// Paints the visible inset layers inside a rounded box, beneath its child.
class BrisomarInsetShadows : public QWidget {
    Q_OBJECT
public:
    BrisomarInsetShadows(QList<CssShadow> shadows, double radius, QWidget *child = nullptr, QWidget *parent = nullptr);
    void setShadows(QList<CssShadow> shadows, double radius);
    // False when no inset layer shows: the child stands alone.
    bool paints() const { return !_kept.isEmpty(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QList<CssShadow> _kept;
    double _radius;
    QWidget *_child;
};

// Paints the outer layers around a rounded box, never inside it. Qt clips a
// widget to its own rectangle, so this one keeps a margin for the shadows
// around its child; the box is the child's rectangle.
class BrisomarOuterShadows : public QWidget {
    Q_OBJECT
public:
    BrisomarOuterShadows(QList<CssShadow> shadows, double radius, QWidget *child, QWidget *parent = nullptr);
    void setShadows(QList<CssShadow> shadows, double radius);
    bool paints() const { return !_boxes.isEmpty(); }
    int margin() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QList<BoxShadow> _boxes;
    double _radius;
    QWidget *_child;
};

// What a glass layer does to what lies behind it.
struct BackdropFilter {
    double sigma = 0;
    std::optional<double> saturation; // absent when it would be exactly 1
};
// The field's glass: none when strength is 0 or less.
std::optional<BackdropFilter> glassFilter(double blur, double saturate, double strength);

// Gives the image of what lies behind a widget, in its own coordinates.
using BackdropSource = std::function<QImage(const QWidget *)>;
void setBackdropSource(BackdropSource source); // empty: the parent's own background
QImage backdropBehind(const QWidget *widget);
QImage filtered(QImage behind, const BackdropFilter &filter);

// Blurs and saturates what lies behind its child, clipped to a rounded
// rectangle; off, it is the child alone. Reads --brisomar-blur-sm and
// --brisomar-glass-saturate.
class BrisomarBackdrop : public QWidget {
    Q_OBJECT
public:
    BrisomarBackdrop(double radius, bool on, QWidget *child, QWidget *parent = nullptr);
    bool isOn() const { return _on; }
    std::optional<BackdropFilter> filter() const;
    static std::array<double, 20> saturate(double s);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    double _radius;
    bool _on;
};

// The field core's glass layer: fills its parent.
class GlassBackdrop : public QWidget {
    Q_OBJECT
public:
    GlassBackdrop(double blur, double saturate, double radius, double strength, QWidget *parent = nullptr);
    std::optional<BackdropFilter> filter() const { return glassFilter(_blur, _saturate, _strength); }

protected:
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    double _blur, _saturate, _radius, _strength;
};

} // namespace brisomar
