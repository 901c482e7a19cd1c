#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

class QLabel;

namespace stelvane::view {
class Ticker;
}

namespace quorvel::kit {

// The app's loading spinner: a track and a short arc turning once per
// 900 ms, with an optional label under it. Announced as its label, or
// "Loading".
class QuorvelSpinner : public QWidget {
    Q_OBJECT
public:
    explicit QuorvelSpinner(double size, const QString &label = {}, QWidget *parent = nullptr);
    // The turn now, 0..1.
    double turn() const { return _turn; }
    bool turning() const;
    void setTurn(double t); // a still frame, for pictures

    // The arc: stroke 0.12 × width, the track in full, then 1.9 radians of
    // ink from the top, clockwise.
    static void paintArc(QPainter &p, double width, const QColor &ink, const QColor &track);
    static double strokeOf(double width) { return 0.12 * width; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void decide();
    double _size;
    QLabel *_label = nullptr;
    stelvane::view::Ticker *_ticker;
    double _turn = 0;
    qint64 _base = 0;
};

// The wavy hem of the new-messages divider.
namespace hem {
double amplitudeOf(double height);
// The path for an area w × h, with a straight overhang past the right edge.
QPainterPath pathOf(QSizeF size, double overhang);
void paint(QPainter &p, QSizeF size, const QColor &color, double width, double overhang);
} // namespace hem

class QuorvelHem : public QWidget {
    Q_OBJECT
public:
    QuorvelHem(QColor color, double width, double overhang, QWidget *parent = nullptr);
    void setOverhang(double overhang);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor _color;
    double _width;
    double _overhang;
};

} // namespace quorvel::kit
