#pragma once

// A space's "Automod" page: the level in force, which a manager of a space
// outside a circle may change, and the held messages the user may review,
// each approved (it goes to everyone) or dismissed.
// Also the bar above the chat that leads to it.

#include "quorvel_screens/kit/key_ring.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace brisomar {
class AppIcon;
}
class QVBoxLayout;

namespace quorvel {

class HangoutRoom;

namespace hangout_screen {

// "<n> held for review".
QString heldWords(int count);

class SpaceAutomodScreen : public QWidget {
    Q_OBJECT
public:
    explicit SpaceAutomodScreen(HangoutRoom *room, QWidget *parent = nullptr);

private:
    void _rebuild();

    QPointer<HangoutRoom> _room;
    QVBoxLayout *_list = nullptr;
};

// Above the chat while the user may review held messages; empty otherwise.
// A button over the chat: a light haptic, and the ring only for a focus
// that came from the keyboard.
class AutomodHeldBar : public kit::KeyRinged<QWidget> {
    Q_OBJECT
public:
    explicit AutomodHeldBar(HangoutRoom *room, QWidget *parent = nullptr);
    int count() const { return _count; }

Q_SIGNALS:
    void pressed();

protected:
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _rebuild();

    QPointer<HangoutRoom> _room;
    int _count = -1;
    bool _down = false;
    QLabel *_words = nullptr;
    brisomar::AppIcon *_alert = nullptr;
};

} // namespace hangout_screen
} // namespace quorvel
