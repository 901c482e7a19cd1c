#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace stelvane {
class Clock;
class Timer;
}
namespace stelvane::view {
class OverlayEntry;
}
class QWidget;

namespace stelvane::notes::band {

// A short dark label above a control after the mouse rests on it: shown on
// the window's root overlay, hidden when the mouse leaves or presses. It
// takes no pointers and is no accessible element (the control's hint says it).
class BandTip : public QObject {
    Q_OBJECT
public:
    BandTip(QWidget *control, QString text, Clock &clock, int delayMs = 450);
    ~BandTip() override;
    void setText(QString text);
    bool showing() const;
    // The tip's panel while it shows (for tests and pictures).
    QWidget *panel() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();
    void hide();

    QPointer<QWidget> _control;
    QString _text;
    int _delayMs;
    Timer *_timer = nullptr;
    QPointer<stelvane::view::OverlayEntry> _entry;
};

} // namespace stelvane::notes::band
