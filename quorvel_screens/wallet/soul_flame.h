#pragma once

// The mark beside every Quintar count: the sparkles in the Quintar gold with
// a soft glow. It twinkles now and then, at once when its count rises, and
// never under reduced motion.

#include "quorvel_screens/kit/restyle.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <random>

namespace stelvane {
class Timer;
}

namespace quorvel::wallet_screens {

class SoulFlame : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    static constexpr qint64 kTwinkleMs = 900;
    static constexpr qint64 kFirstWaitMs = 3000;

    explicit SoulFlame(double size, std::optional<qint64> souls = std::nullopt, QWidget *parent = nullptr);
    ~SoulFlame() override;

    // A new count; a rise twinkles at once.
    void setSouls(std::optional<qint64> souls);
    double flameSize() const { return _size; }

    // The run's value: 0 before the first twinkle and while still, 1 between.
    double value() const { return _t; }
    bool still() const { return _still; }
    bool twinkling() const;
    bool waiting() const;
    // The wait's length, when one is set.
    qint64 waitMs() const { return _waitMs; }

    // What one frame draws at run value t.
    struct Frame {
        double s = 0;            // 0 at rest, 1 mid-twinkle
        double glowDiameter = 0; // in px
        QPointF glowCentre;      // from the square's top-left
        double glowAlpha = 0;    // at the glow's centre
        double scale = 1;
        double turn = 0;                 // radians
        std::array<double, 4> stops{};  // of the shine
        std::array<QColor, 4> colours{}; // of the shine
    };
    static Frame frameAt(double t, bool dark, double size, const QColor &gold);

    QSize sizeHint() const override;
    // What draws the flame past its square, once it has a parent.
    QWidget *halo() const { return _halo; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    class Halo;
    // How far past its square the flame draws: the glow and a swelling icon reach out.
    int reach() const;
    void paintFlame(QPainter &p);
    // Keeps the halo just behind the flame, a margin larger.
    void syncHalo();
    QWidget *haloHost(QWidget **branch) const;
    // Follows the boxes that carry the flame within the halo's host.
    void watch(const QList<QWidget *> &boxes);
    void repaint();

    void applyTokens(const brisomar::Tokens &tk) override;
    void wait(qint64 ms);
    void play();
    void tick();
    void rest();

    double _size;
    std::optional<qint64> _souls;
    double _t = 0;
    bool _still = false;
    bool _followed = false;
    qint64 _waitMs = 0;
    qint64 _runFrom = -1;
    QPointer<stelvane::Timer> _wait;
    QPointer<stelvane::Timer> _ticks;
    QPointer<QWidget> _halo;
    QList<QPointer<QWidget>> _watched;
};

// A flame for a count that a screen shows again after a rebuild: shown is
// the count the screen's last flame stood beside, and is set to souls. A
// count that rose since then twinkles the new flame at once.
SoulFlame *flameFor(double size, std::optional<qint64> &shown, std::optional<qint64> souls, QWidget *parent = nullptr);

} // namespace quorvel::wallet_screens
