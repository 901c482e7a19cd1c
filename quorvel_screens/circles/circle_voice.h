#pragma once

// Who is in a space's call, under its row in the circle's space list: one
// row per person (face, name, camera or screen mark), "and {n} more" past
// twelve. In the user's own call faces ripple and names brighten while
// people talk. The whole block opens the space and has its menu.

#include "quorvel_screens/call_addons/music_screen.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "quorvel_screens/kit/key_ring.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace brisomar {
class Tokens;
}

class QTimer;

namespace quorvel {

namespace faces {
class VoiceRipples;
}

class CircleVoicePeople : public kit::KeyRinged<QWidget> {
    Q_OBJECT
public:
    static constexpr int kMostRows = 12;

    // room may be none (plain avatars); levels are followed only when the
    // user's own call is in this space.
    CircleVoicePeople(circle_screen::CircleSpaceView view, const space_kit::SpaceKit &kit, HangoutRoom *room,
                      std::function<void()> onTap, std::function<void()> onMenu, CoverImages covers = {},
                      QWidget *parent = nullptr);

    QString spokenLabel() const;
    int personRows() const { return _personRows; }
    // New facts of the same call: true when the block took them in place
    // (the same people shown, counts changed), false when it must be made again.
    bool present(const circle_screen::CircleSpaceView &view, std::function<void()> onTap,
                 std::function<void()> onMenu);
    // The start inset that lines faces up under the space's name.
    static double startInset(const brisomar::Tokens &tokens);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    bool event(QEvent *e) override;

private:
    struct Row {
        QString id;
        QPointer<faces::VoiceRipples> ripples;
        QPointer<QWidget> name;
        QPointer<QWidget> ring; // the talking ring over the face
    };
    void follow();
    void restyle();
    int _personRows = 0;
    // A 32-pixel face in its ripples, ringed while its level shows.
    // ring: the face's talking ring.
    QWidget *rippled(QWidget *face, int around, faces::VoiceRipples **made, QWidget **ring);
    circle_screen::CircleSpaceView _view;
    std::function<void()> _onTap;
    std::function<void()> _onMenu;
    std::vector<Row> _rows;
    QPointer<space_kit::CallLevels> _levels;
    QWidget *_more = nullptr;
    QPointer<SongCover> _cover;
    QTimer *_longPress = nullptr; // a held press opens the menu
    bool _menuFired = false;
};

} // namespace quorvel
