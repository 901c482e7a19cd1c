#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace stelvane::view {
class Ticker;
}
namespace brisomar {
class Tokens;
}

namespace quorvel::kit {

// The one shimmer clock that every bone under a skeleton shares: 0..1 every
// 1500 ms; stopped at 0 under reduced motion.
class SweepClock : public QObject {
    Q_OBJECT
public:
    explicit SweepClock(QObject *parent = nullptr);
    double value() const { return _value; }
    bool running() const;
    void start();
    void stop(); // and back to 0
    void setValue(double v); // a still frame, for pictures and tests
Q_SIGNALS:
    void ticked();

private:
    stelvane::view::Ticker *_ticker;
    double _value = 0;
};

// Grey bars and blocks in the shape of what is loading, with one light band
// sweeping across all of them in window coordinates. Announced once, with
// its label; nothing under it is announced.
class Skeleton : public QWidget {
    Q_OBJECT
public:
    Skeleton(QWidget *child, const QString &label, QWidget *parent = nullptr);
    SweepClock *clock() const { return _clock; }
    // The clock of the nearest skeleton at or above w; none outside one.
    static SweepClock *clockOf(const QWidget *w);

protected:
    bool event(QEvent *e) override;

private:
    void decide();
    SweepClock *_clock;
};

// One bone: a fixed height, a fixed width or the available one (a share of
// it, at most maxWidth, at the start edge).
class Bone : public QWidget {
    Q_OBJECT
public:
    explicit Bone(double height, std::optional<double> width = std::nullopt, QWidget *parent = nullptr);
    Bone &setRadius(std::optional<double> r);
    Bone &setRound(bool round);
    // A new height, for a bone that fills a box laid out later.
    Bone &setHeight(double height);
    // A text-like line: share (0..1) of the available width, at most maxWidth.
    Bone &setLine(double share, double maxWidth);

    struct Colours {
        QColor rest, light;
    };
    static Colours colours(const brisomar::Tokens &t);
    double corner(const brisomar::Tokens &t) const;
    // The bone's drawn box in its own coordinates.
    QRectF shape() const;
    // The band's gradient points in window coordinates at clock value t.
    static std::pair<QPointF, QPointF> band(QSizeF window, double t);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    double _height;
    std::optional<double> _width;
    std::optional<double> _radius;
    bool _round = false;
    std::optional<double> _share;
    double _maxWidth = 0;
    QPointer<SweepClock> _clock;
    QMetaObject::Connection _tick;
};

// Ready-made skeletons.
Skeleton *skeletonCards(QWidget *context, const QString &label, int count, bool inlined);
Skeleton *skeletonFiles(QWidget *context, const QString &label, int count);
Skeleton *skeletonLines(QWidget *context, const QString &label, int count, std::optional<double> padding, bool inlined);

// The width table of the layouts: row i with shift k takes entry (i + k) & 7.
double skeletonWidth(int index);

} // namespace quorvel::kit
