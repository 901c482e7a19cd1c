#pragma once

// Small views a circle space's chat places around its messages: the line
// of a circle event, the author's face with the border they wear, the
// circle's Claude face and the tag of the circle a blended message came from.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/circles/blend_tag.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_screens/space_kit/circle_tag_chip.h"

#include <QPointer>
#include <QTimeZone>
#include <QWidget>

namespace quorvel {

class HangoutRoom;

namespace hangout_screen {

// The circle events a space's timeline shows among its messages, oldest
// first: all of the circle's in its system-notes space, the joins not yet
// greeted in its greet space, and a blend's own.
std::vector<CircleSystemNote> chatSystemNotes(Circles *circles, const VoiceChannel &channel);

// "9:05", "21:40": the hour on the 24-hour clock without a leading zero.
QString systemLineClock(qint64 at, const QTimeZone &zone);

// One circle event among the messages: its icon, its sentence on at most two
// lines and its clock time, centred.
class CircleSystemLine : public QWidget {
    Q_OBJECT
public:
    CircleSystemLine(CircleSystemNote note, const QTimeZone &zone, QWidget *parent = nullptr);
    const CircleSystemNote &note() const { return _note; }

private:
    CircleSystemNote _note;
};

// The worn picture decoration of a person of a space: the user's own from
// the profile, others' as the room has seen them.
QString chatFaceBorder(const SpaceServices &s, const HangoutRoom *room, const QString &id);
// "chat_picture_frames": on when unset or without a settings store.
bool chatPictureFrames(const SpaceServices &s);

// The face of a message's author. With frames on, a border shows always;
// off, only while the pointer rests on the face.
class ChatFace : public QWidget {
    Q_OBJECT
public:
    ChatFace(const SpaceServices &s, HangoutRoom *room, const QString &id, const QString &name, double size,
             QWidget *parent = nullptr);
    // The border's layers now drawn (null when none).
    QWidget *dressed() const { return _dressed; }
    const QString &border() const { return _border; }
    bool framesOn() const { return _framesOn; }

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void _dress(bool on);
    void centreFace();
    QString _id;
    QString _border;
    bool _framesOn = true;
    double _size;
    QWidget *_face = nullptr;
    QWidget *_dressed = nullptr;
    QWidget *_behind = nullptr;
};

// The circle's Claude: its mark on a cream disc (or square).
class ClaudeFace : public QWidget {
    Q_OBJECT
public:
    explicit ClaudeFace(double size, bool square = false, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool _square;
};


} // namespace hangout_screen
} // namespace quorvel
