#pragma once

#include <QRectF>
#include <QWidget>

class QPainter;

namespace stelvane::view {
class AnimationController;
}

namespace brisomar {
class IconTap;
class Tokens;
} // namespace brisomar

namespace quorvel::kit {

// A 2.75rem strip above a child, shown only while it has something to say;
// the child takes the rest of the height. The strip is inset by one space on
// each side; what goes in it and how it is painted is the subclass's.
class StripAbove : public QWidget {
    Q_OBJECT
public:
    // Takes the child in, above the strip.
    StripAbove(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }
    bool showing() const { return _showing; }
    // True while the strip's height is still easing in or out.
    bool appearing() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Where the strip's ground is painted: the strip, and the strip run on
    // by its corner radius (1.375rem) behind the child's top.
    struct Ground {
        QRectF strip;
        QRectF box;
        double radius = 0;
    };
    virtual void paintGround(QPainter &p, const brisomar::Tokens &t, const Ground &ground) = 0;

    // Shows or hides the strip and lays the two out again; with an appear
    // time set, the height eases out over it while on screen, the strip
    // anchored at its bottom (none under reduced motion).
    void showStrip(bool showing);
    void setAppearMs(qint64 ms);
    // Sizes the row's close button (16 in a 2rem box) and spaces the row.
    void styleRow(const brisomar::Tokens &t, brisomar::IconTap *close);
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    QWidget *strip() const { return _strip; }

private:
    int _stripHeight() const;
    int _shownHeight() const;
    void _place();
    QWidget *_child;
    QWidget *_strip;
    bool _showing = false;
    stelvane::view::AnimationController *_appear = nullptr;
};

} // namespace quorvel::kit
