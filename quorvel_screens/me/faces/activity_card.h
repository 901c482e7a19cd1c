#pragma once

// What a person is doing now: the song they hear, with a bar that moves each
// second, or the game they play and for how long.

#include "quorvel_messaging/spaces/hangout_message.h"

#include <QFrame>
#include <QPointer>

#include <functional>

class QLabel;
class QTimer;

namespace brisomar {
class AppIcon;
}

namespace quorvel::conversation_list {

// Minutes, a colon and two-digit seconds: 0:00, 3:07, 61:05.
QString songClock(qint64 ms);

class ActivityCard : public QFrame {
    Q_OBJECT
public:
    // now: the wall clock in ms since the epoch.
    ActivityCard(GameActivity activity, std::function<qint64()> now, QWidget *parent = nullptr);
    ~ActivityCard() override;

    void setActivity(GameActivity activity);
    const GameActivity &activity() const { return _activity; }
    // Music with a length: the bar moves.
    bool moving() const { return _activity.music && _activity.length > 0; }
    bool following() const { return _timer != nullptr; }
    // The bar's filled share, 0..1.
    double share() const { return _share; }
    // Reads the clock and redraws.
    void rebuild();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    class Bar;
    void follow();
    void restyle();

    GameActivity _activity;
    std::function<qint64()> _now;
    QTimer *_timer = nullptr;
    double _share = 0;
    QColor _paper;
    double _radius = 0;
    brisomar::AppIcon *_icon;
    QLabel *_line, *_artist;
    QWidget *_progress;
    QLabel *_at, *_length;
    Bar *_bar;
};

} // namespace quorvel::conversation_list
