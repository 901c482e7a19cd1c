#pragma once

// A message row that goes up in a small cloud when it is deleted: the row
// shrinks and fades toward its bubble's side while puffs burst from it, then
// its height closes, and the action runs once it is gone.

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace stelvane::view {
class AnimationController;
}

namespace quorvel::conversation {

// The user's own messages go to the right, others' to the left.
enum class PoofSide { right, left, centre };

// The row at one moment of the run, t from 0 to 1.
struct PoofFrame {
    double scale = 1;
    double opacity = 1;
    double height = 1; // share of the row's height still taken
    static PoofFrame at(double t);
};

struct Puff {
    QPointF centre;
    double radius = 0;
};

// The cloud over a row of size w by h at time t; empty when none shows.
struct PuffCloud {
    QList<Puff> puffs;
    double opacity = 0; // of every puff
    QRectF flash;       // empty when the flash is over
    double flashOpacity = 0;
    static PuffCloud at(double t, double w, double h, PoofSide side);
};

struct PoofSettings {
    bool gone = false;
    PoofSide side = PoofSide::centre;
    std::function<void()> done = {};
    QColor colour = QColor(228, 231, 236);
    // The bevelled retro chrome skips the run; asked when the run starts.
    std::function<bool()> retro = {};
};

class Poof : public QWidget {
    Q_OBJECT
public:
    static constexpr int runMs = 420;

    Poof(QWidget *row, PoofSettings settings, QWidget *parent = nullptr);

    QWidget *row() const { return _row; }
    // A row that becomes gone starts from the beginning.
    void setGone(bool gone);
    bool gone() const { return _settings.gone; }
    PoofSide side() const { return _settings.side; }
    const QColor &colour() const { return _settings.colour; }
    double progress() const;
    bool finished() const { return _done; }
    bool skipped() const { return _skipped; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void go(bool restart);
    void finish();
    int rowHeight(int width) const;

    QPointer<QWidget> _row;
    PoofSettings _settings;
    stelvane::view::AnimationController *_run;
    bool _done = false;
    bool _skipped = false;
    bool _settled = false;
    QPixmap _shot; // the row as it was when it started to go
};

} // namespace quorvel::conversation
