#pragma once

#include <QWidget>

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
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Shows or hides the strip and lays the two out again.
    void showStrip(bool showing);
    void resizeEvent(QResizeEvent *e) override;
    QWidget *strip() const { return _strip; }

private:
    int _stripHeight() const;
    void _place();
    QWidget *_child;
    QWidget *_strip;
    bool _showing = false;
};

} // namespace quorvel::kit
