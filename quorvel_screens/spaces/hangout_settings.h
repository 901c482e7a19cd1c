#pragma once

// A space's settings page opened with only the space at hand: it holds the
// space's room while it is shown and draws the settings form over it, or
// says the settings can't be reached while there is no room.

#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_screens/spaces/roles/roles_screen.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace quorvel {
class HangoutRoom;
}

namespace quorvel::hangout_screen {

// What the settings form's rows open, from the space services.
RolesHooks settingsHooksOf(const SpaceServices &s);

class HangoutSettingsScreen : public QWidget {
    Q_OBJECT
public:
    HangoutSettingsScreen(SpaceServices services, VoiceChannel channel, QWidget *parent = nullptr);
    ~HangoutSettingsScreen() override;

    HangoutRoom *room() const { return _room; }
    const VoiceChannel &channel() const { return _channel; }
    // Whether this page counts one hold on the space's room.
    bool holding() const { return _holding; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void _takeHold();
    void _rebuild();
    QWidget *_unreachable() const;

    SpaceServices _s;
    VoiceChannel _channel;
    QPointer<HangoutRoom> _room;
    bool _holding = false;
    QVBoxLayout *_lay = nullptr;
    QPointer<QWidget> _body;
};

} // namespace quorvel::hangout_screen
