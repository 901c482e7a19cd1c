#pragma once

// One managed circle: its settings page hosted in the pane, and its spaces'
// chats, the chosen space's room held while the pane is open.

#include "stelvane_admin/admin_model.h"
#include "stelvane_admin/panes/hosted.h"
#include "stelvane_admin/panes/pane_parts.h"
#include "quorvel_messaging/circles/circle.h"

class QStackedLayout;

namespace stelvane::admin {

class CircleChats;
class HeldChat;
class RoomHold;

class CirclePane : public PaneSurface {
    Q_OBJECT
public:
    CirclePane(QString seed, AdminSources sources, SharedScreens screens, QWidget *parent = nullptr);
    QString tab() const { return _tab; }

protected:
    QWidget *make(const brisomar::Tokens &t) override;

private:
    QString _seed;
    AdminSources _sources;
    SharedScreens _screens;
    QString _tab = QStringLiteral("settings");
    QPointer<QWidget> _settings;
    QPointer<CircleChats> _chats;
    QPointer<QStackedLayout> _stack;
};

// The circle's spaces beside the chat of the chosen one (the first when
// none is chosen, or the chosen one went).
class CircleChats : public PaneSurface {
    Q_OBJECT
public:
    CircleChats(quorvel::Circle circle, SharedScreens screens, QWidget *parent = nullptr);
    ~CircleChats() override;
    void setCircle(quorvel::Circle circle);
    // The space shown: the chosen one, else the first; none without spaces.
    std::optional<quorvel::VoiceChannel> shown() const;

protected:
    QWidget *make(const brisomar::Tokens &t) override;
    // Made again in a newly chosen language.
    bool event(QEvent *e) override;

private:
    quorvel::Circle _circle;
    SharedScreens _screens;
    QString _chosen;
    QPointer<HeldChat> _held;
};

// The chat of one space, its room held for as long as it lives.
class HeldChat : public PaneSurface {
    Q_OBJECT
public:
    HeldChat(quorvel::VoiceChannel space, SharedScreens screens, QWidget *parent = nullptr);
    RoomHold *hold() const { return _hold; }
    const quorvel::VoiceChannel &space() const { return _space; }

protected:
    QWidget *make(const brisomar::Tokens &t) override;

private:
    quorvel::VoiceChannel _space;
    SharedScreens _screens;
    RoomHold *_hold;
};

} // namespace stelvane::admin
