#pragma once

// The call design's own faces: the running call's levels with the shared
// music laid over them, and the face of one person of a call snapshot,
// rippling with those levels; the music's entry shows the song's cover.

#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_screens/calls/space_call/space_call.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace stelvane::voice {
class LevelsValue;
}

namespace quorvel {

class MergedLevels;
class SpotifyMusic;
class Voice;
class VoiceSession;

namespace faces {
class RippleAvatar;
}

namespace space_design {

// The running call's speaking levels, "me" the user; while the shared music
// has a current song in this call, its "music" entry laid over them.
class CallLevels : public QObject {
    Q_OBJECT
public:
    CallLevels(VoiceSession *session, SpotifyMusic *music, QObject *parent = nullptr);
    ~CallLevels() override;

    CallLevelMap value() const;
    // The music's levels are laid over the call's now.
    bool merged() const { return _merged != nullptr; }

Q_SIGNALS:
    void changed();

private:
    void _settle();

    QPointer<VoiceSession> _session;
    QPointer<stelvane::voice::LevelsValue> _calls;
    QPointer<SpotifyMusic> _music;
    MergedLevels *_merged = nullptr;
    QMetaObject::Connection _callsSaid;
};

// One person of a call snapshot as a rippling face: their space picture
// (square), else initials (outside a room as `OutsideRoom` says); with a
// badge while their link is poor; the music's entry as the song's cover.
// Levels come in through setLevels.
class SpaceFace : public QWidget {
    Q_OBJECT
public:
    SpaceFace(const SpaceCall &call, SpacePerson person, double size, QWidget *parent = nullptr,
              OutsideRoom outside = OutsideRoom::initials);

    void setLevels(const CallLevelMap &levels);
    // The person's own level (0 shown while muted).
    void setLevel(double level);
    // Keeps the face and its ripples within a side of this length.
    void fitWithin(double side);
    double shownLevel() const { return _level; }
    faces::RippleAvatar *avatar() const { return _avatar; }
    // The link badge around the face; none for the user and the music.
    hangout_screen::LinkBadge *badge() const { return _badge; }
    // The picture text or cover address in use; empty when none.
    const QString &picture() const { return _picture; }
    bool hasPicture() const { return _pictured; }
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void _look();
    QString _pictureNow() const;
    void _place();
    QCoro::Task<void> _cover(QString url, CallCovers covers);

    SpacePerson _person;
    double _size;
    CallFaceLooks _looks;
    QPointer<HangoutRoom> _room;
    const bool _findsOutside = false;
    QString _whoInRoom;
    double _level = 0;
    QString _picture;
    bool _pictured = false;
    faces::RippleAvatar *_avatar = nullptr;
    hangout_screen::LinkBadge *_badge = nullptr;
};

// The face of a member in a space's members list: the in-voice ring around
// initials, rippling with the running call's levels while that call is in
// this space ("me" the user), still while the space's call is another's.
class LiveFace : public QWidget {
    Q_OBJECT
public:
    LiveFace(QPointer<Voice> voice, VoiceChannel channel, QString id, QString name, QWidget *parent = nullptr);

    // The running call is this space's and its levels are followed.
    bool following() const { return _levels != nullptr; }
    double shownLevel() const { return _level; }
    bool muted() const { return _muted; }
    faces::RippleAvatar *avatar() const { return _avatar; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void _settle();
    void _follow();

    QPointer<Voice> _voice;
    VoiceChannel _channel;
    QString _id;
    QPointer<VoiceSession> _session;
    QPointer<stelvane::voice::LevelsValue> _heard;
    CallLevels *_levels = nullptr;
    QMetaObject::Connection _sessionSaid;
    double _level = 0;
    bool _muted = false;
    faces::RippleAvatar *_avatar = nullptr;
};

} // namespace space_design
} // namespace quorvel
