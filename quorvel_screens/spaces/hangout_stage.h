#pragma once

// The voice place of a wide window while the user is in the call of an open
// space: the floor with the call's dock, the call's videos while there are
// any, and the space's chat. It holds the space's room while it lives.

#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_services.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace quorvel {

class CallDock;
class HangoutRoom;
class VoiceSession;

namespace hangout_screen {

// The room kept free under a floor for the floating pill of buttons.
int navPillClearance(QWidget *context);

// An open floor with the call's dock over it: at the start corner, side
// from the start edge, or centred across the width; lift above the bottom.
class FloorWithDock : public QWidget {
    Q_OBJECT
public:
    enum class DockAt { start, centre };
    FloorWithDock(QWidget *floor, CallDock *dock, DockAt at, int side, int lift, QWidget *parent = nullptr);
    QWidget *floor() const { return _floor; }
    CallDock *dock() const { return _dock; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void _place();

    QWidget *_floor;
    CallDock *_dock;
    DockAt _at;
    int _side;
    int _lift;
};

// The floor of an open call beside its chat, the dock over the floor: what
// the stage and the space page place for an open call.
FloorWithDock *openFloorWithDock(const SpaceServices &s, VoiceSession *call, double bottomInset,
                                 std::optional<double> secondInset, FloorWithDock::DockAt at, int side, int lift);

class HangoutStage : public QWidget {
    Q_OBJECT
public:
    // What the body shows: the open call's floor, a call's videos over the
    // chat, or the chat alone.
    enum class Shape { floor, videos, chat };

    HangoutStage(SpaceServices services, VoiceChannel channel, QWidget *parent = nullptr);
    ~HangoutStage() override;

    const VoiceChannel &channel() const { return _channel; }
    HangoutRoom *room() const;
    HangoutChat *chat() const { return _chat; }
    Shape shape() const { return _shapeNow; }
    // Whether the stage holds the space's room (from its first showing on).
    bool holding() const { return _held; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Now {
        HangoutRoom *room = nullptr;
        VoiceSession *call = nullptr; // the running call when it is this space's
        Shape shape = Shape::chat;
        QString key;
    };
    Now _now() const;
    void _rebuild();
    void _follow(HangoutRoom *r, VoiceSession *call);
    void _place(const Now &now, bool chatKept);
    QWidget *_floorBody(VoiceSession *call);
    QWidget *_videosBody(VoiceSession *call);
    QWidget *_videos(VoiceSession *call, int above, int below);
    void _makeActions(QList<QWidget *> &trailing);
    void _showActions(HangoutRoom *r);

    SpaceServices _s;
    VoiceChannel _channel;
    QPointer<HangoutRoom> _room;
    bool _held = false;
    QVBoxLayout *_body = nullptr;
    QPointer<HangoutChat> _chat;
    QString _shown;
    Shape _shapeNow = Shape::chat;
    // What the stage listens to besides the spaces service: the room, the
    // running call and its media, each while it is the one in view.
    QPointer<HangoutRoom> _roomHeard;
    QPointer<VoiceSession> _callHeard;
    QList<QMetaObject::Connection> _roomWires, _callWires;
    QWidget *_members = nullptr;
    QWidget *_invite = nullptr;
    QWidget *_texted = nullptr;
    QWidget *_settings = nullptr;
};

} // namespace hangout_screen
} // namespace quorvel
