#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace stelvane {
class Timer;
}
namespace stelvane::view {
class OverlayEntry;
}

namespace quorvel::kit {

// The tip's words: drawn, never read out (the control carries its own
// label); its own class so assistive tools are handed an empty, invisible
// object for it.
class HoverTipLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// Where a tip sits: above the child by default, under it, end-aligned, or
// beside it (which overrides the other two).
struct HoverTipPlace {
    bool below = false;
    bool end = false;
    bool beside = false;
};

// The short tip shown when the pointer rests 450 ms on a small control; a
// press or leaving hides it. It takes no pointer input and is not announced
// (the control carries its own label).
class HoverTip : public QObject {
    Q_OBJECT
public:
    using Place = HoverTipPlace;
    HoverTip(QWidget *child, const QString &text, Place place = {});
    ~HoverTip() override;
    bool showing() const;
    QWidget *tip() const;
    // Where the tip goes for a child's box and a tip's size, with the
    // spacing steps of the theme (step 2 and step 3).
    static QRectF placeFor(const QRectF &child, QSizeF tip, Place place, double step2, double step3);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void show();
    void hide();
    // Puts the shown tip by the child where it stands now.
    void place();
    // While shown, the tip follows the child and every widget it stands in.
    void follow(bool on);
    QPointer<QWidget> _child;
    QList<QPointer<QWidget>> _followed;
    QString _text;
    Place _place;
    stelvane::Timer *_timer;
    QPointer<stelvane::view::OverlayEntry> _entry;
};

} // namespace quorvel::kit
