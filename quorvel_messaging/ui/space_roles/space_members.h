#pragma once

// The members list of a space: its people grouped under the owner and
// their roles, each with their face, name in the role's colour and where
// they are now.

#include "quorvel_messaging/ui/circles/blend_strip.h"
#include "quorvel_messaging/ui/space/space_people.h"
#include "quorvel_messaging/ui/space/space_services.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace quorvel {

class HangoutRoom;

namespace hangout_screen {

struct MemberGroup {
    QString heading; // "Owner" or the role's name
    QStringList ids;
};

struct MemberList {
    std::vector<MemberGroup> groups;
    int members = 0;
    int hereNow = 0;
};

// The groups, each sorted by presence and then by name, and the counts.
MemberList memberList(const PeopleSources &s, const HangoutRoom &room);
// In a blend: the same people under their circles instead of their roles,
// the blend's circles in roster order, then other circles, then "Others".
MemberList membersByCircle(const MemberList &byRole, const blend_ui::BlendRoomFacts &room,
                           const std::vector<BlendMember> &members, const QSet<QString> &ownCircleMembers);
// "<n> member(s) · <m> here now".
QString membersLine(int members, int hereNow);
// "In voice · sharing a screen", "In voice · camera on", "In voice",
// "Here now" or "Away".
QString memberStatus(const PeopleSources &s, const HangoutRoom &room, const QString &id);

class SpaceMembers : public QWidget {
    Q_OBJECT
public:
    SpaceMembers(SpaceServices services, HangoutRoom *room, QWidget *parent = nullptr);

private:
    void _rebuild();

    SpaceServices _s;
    QPointer<HangoutRoom> _room;
    QVBoxLayout *_column = nullptr;
};

} // namespace hangout_screen
} // namespace quorvel
