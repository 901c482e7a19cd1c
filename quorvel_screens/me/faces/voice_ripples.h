#pragma once

// Rings that run outward from a face while its person talks, and fade out
// after they fall silent. The widget keeps room of reach around the face on
// every side, since the rings spread beyond it; with its rings left to the
// parent it is just the face's size.

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace stelvane::view {
class Ticker;
}

namespace quorvel::faces {

// The drawn level a voice level aims for: 0 when muted or at most 0.04,
// else 0.35 + 1.6 × level, within 0..1.
double rippleTarget(double level, bool muted);
// One step of the drawn level toward its target: fast up, slow down.
double rippleStep(double shown, double target);
// Whether the person talks now (the clock runs for them).
bool rippleActive(double level, bool muted);

// One ring as drawn: its outline, the pen's width and its alpha.
struct RippleRing {
    QPainterPath path;
    double width = 0;
    double alpha = 0;
    double progress = 0;
};
// The three rings on a face of this size at phase (0..1) and drawn level;
// none below 0.02. corner none: a round face; else a rounded square.
std::vector<RippleRing> ripplesOf(QSizeF face, double phase, double level, double reach,
                                  std::optional<double> corner);

class VoiceRipples : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kCycleMs = 1800;

    // face is taken as a child and centred; shown tells the face the drawn
    // level on every change (the face's own ring follows it).
    VoiceRipples(QWidget *face, double reach, std::optional<double> corner = std::nullopt,
                 QWidget *parent = nullptr);
    ~VoiceRipples() override;

    // New values; the drawn level steps once toward them.
    void setLevel(double level, bool muted);
    void setColor(std::optional<QColor> color);
    void setCorner(std::optional<double> corner);
    std::optional<double> corner() const { return _corner; }
    void onShown(std::function<void(double)> shown);
    // Called after every step (each frame while the clock runs), for a
    // parent that draws the rings itself.
    void onStep(std::function<void()> stepped);
    // Off: the rings are left to the parent (ringsOf gives them).
    void setRingsShown(bool shown);
    std::vector<RippleRing> ringsNow() const;

    double shown() const { return _shown; }
    double phase() const { return _phase; }
    bool running() const;
    QWidget *face() const { return _face; }
    double reach() const { return _reach; }
    // How far the rings go beyond the face; the widget grows or shrinks with it.
    void setReach(double reach);
    QRect faceRect() const;
    // The face's own box inside the child, where a frame around the face
    // takes inset on every side; the rings start at its edge.
    void setFaceInset(double inset);
    QRectF ringBox() const;
    // One frame of the clock: steps the phase and the drawn level.
    void frame(qint64 elapsedMs);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The room rings of this reach take past the face on every side: their
    // wobble and pen. A parent that keeps its ripples inside it keeps this.
    static int roomFor(double reach) { return int(std::ceil(reach * 1.1)) + 2; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void step();
    void follow();
    void placeFace();
    // Room for the rings past the reach; none when the parent draws them.
    int margin() const { return _ringsShown ? roomFor(_reach) : 0; }

    QPointer<QWidget> _face;
    double _reach;
    std::optional<double> _corner;
    std::optional<QColor> _color;
    double _level = 0;
    bool _muted = false;
    double _shown = 0;
    double _phase = 0;
    double _phaseAtStart = 0;
    double _inset = 0;
    stelvane::view::Ticker *_time = nullptr;
    std::function<void(double)> _shownTo;
    std::function<void()> _stepped;
    bool _ringsShown = true;
};

} // namespace quorvel::faces
