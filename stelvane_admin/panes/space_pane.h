#pragma once

// One of the user's own spaces: its room held open while the pane shows,
// and RoomAdmin, the tabbed view of a room (people and roles, posting,
// automod, chat) that the SDK space pane shares.

#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_admin/panes/hosted.h"
#include "stelvane_admin/panes/pane_parts.h"
#include "stelvane_admin/panes/space_room.h"

#include <functional>
#include <vector>

class QStackedLayout;
class QVBoxLayout;

namespace stelvane::admin {

class RoomAdmin : public QWidget {
    Q_OBJECT
public:
    struct Shape {
        QPointer<SpaceRoom> room;
        icons::LucideIcon icon;
        QColor color;
        QString subtitle;
        bool spaceSettings = false;
        // Makers of the posting tab's cards, in order.
        std::vector<std::function<QWidget *()>> posting;
    };
    RoomAdmin(Shape shape, const HostedScreens &screens, QWidget *parent = nullptr);
    QString tab() const { return _tab; }
    void setTab(const QString &tab);

protected:
    bool event(QEvent *e) override;

private:
    Shape _shape;
    QString _tab = QStringLiteral("roles");
    QStackedLayout *_stack;
    PaneSurface *_head;
    class PaneTabs *_tabs;
    QVBoxLayout *_postingLayout;
};

// Holds one space's room for as long as it lives (or releases it as soon as
// a late hold completes after it went).
class RoomHold : public QObject {
    Q_OBJECT
public:
    RoomHold(quorvel::VoiceChannel space, SharedScreens screens, QObject *parent = nullptr);
    ~RoomHold() override;
    SpaceRoom *room() const { return _room; }
    bool tried() const { return _tried; }

Q_SIGNALS:
    void settled();

private:
    QCoro::Task<void> take();
    quorvel::VoiceChannel _space;
    SharedScreens _screens;
    QPointer<SpaceRoom> _room;
    bool _tried = false;
    bool _holding = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class SpacePane : public PaneSurface {
    Q_OBJECT
public:
    SpacePane(quorvel::VoiceChannel space, SharedScreens screens, QWidget *parent = nullptr);
    RoomHold *hold() const { return _hold; }

protected:
    QWidget *make(const brisomar::Tokens &t) override;

private:
    quorvel::VoiceChannel _space;
    SharedScreens _screens;
    RoomHold *_hold;
    QPointer<RoomAdmin> _admin; // kept through a change of look: its tab and pages stay
};

} // namespace stelvane::admin
