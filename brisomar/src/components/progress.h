#pragma once

#include "brisomar/src/components/accessible.h"
#include "brisomar/src/tokens/states.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QPainter;

namespace stelvane::view {
class AnimationController;
}

namespace brisomar {

// "42" for a whole value, else the shortest decimal form ("42.5").
QString progressNumberText(double value);
// The fill's shift along the track, in its own widths, at loop value t.
double indefiniteShift(double curved);
// The reduced-motion breathing: the share of the tone's alpha at loop value t.
double breathingAlpha(double t);

// A horizontal bar for a known percentage (0 … 100) or for work of
// indefinite length.
class BrisomarProgressBar : public QWidget, public AccessibleSource {
    Q_OBJECT
public:
    explicit BrisomarProgressBar(QWidget *parent = nullptr);

    void setValue(std::optional<double> value);
    void setIndeterminate(bool indeterminate);
    void setBarSize(BrisomarProgressBarSize size);
    void setTone(BrisomarProgressBarTone tone);
    void setLabel(const QString &label) { _label = label; }

    bool indefinite() const { return _indeterminate || !_value; }
    bool looping() const;
    double loopValue() const;
    // The known fill's share of the track now (animated).
    double fillShare() const;
    static QString toneToken(BrisomarProgressBarTone tone);

    AccessibleFacts accessibleFacts() const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void syncLoop();
    std::optional<double> _value;
    bool _indeterminate = false;
    BrisomarProgressBarSize _size = BrisomarProgressBarSize::md;
    BrisomarProgressBarTone _tone = BrisomarProgressBarTone::accent;
    QString _label;
    stelvane::view::AnimationController *_loop;
    stelvane::view::AnimationController *_width;
    double _widthFrom = 0;
    double _widthTo = 0;
};

// The ring behind the app's circular usage meter: what was used of a base
// allowance, of an extra allowance beyond it, and a tick where the base ends.
struct UsageRingPainter {
    double used = 0;
    double extra = 0;
    std::optional<double> mark;
    double stroke = 4;
    QColor track, usedColor, extraColor, markColor;
    bool reversed = false;

    struct Arc {
        double startDeg; // clockwise from the positive x axis
        double sweepDeg;
    };
    struct Tick {
        QPointF from, to;
        double width;
    };
    struct Plan {
        QRectF circle;
        double radius = 0;
        std::optional<Arc> extraArc;
        std::optional<Arc> usedArc;
        std::optional<Tick> tick;
    };
    Plan plan(QSizeF size) const;
    void paint(QPainter &p, QSizeF size) const;
    bool operator==(const UsageRingPainter &) const = default;
    bool shouldRepaint(const UsageRingPainter &old) const { return !(*this == old); }
};

} // namespace brisomar
