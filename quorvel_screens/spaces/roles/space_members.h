#pragma once

// The members list of a space: its people grouped under the owner and
// their roles, each with their face, name in the role's colour and where
// they are now.

#include "quorvel_screens/circles/blend_strip.h"
#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_screens/space_kit/space_people.h"
#include "quorvel_screens/spaces/space_services.h"

#include "quorvel_screens/kit/choices.h"

#include <QPointer>

#include <functional>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace stelvane::view {
class Route;
}

namespace quorvel {

class HangoutRoom;
class Me;

namespace hangout_screen {

struct MemberGroup {
    QString heading; // "Owner" or the role's name; a circle's in a blend
    QStringList ids;
    // In a blend: the group is a circle's, headed by its tag (none: others).
    bool circle = false;
    std::optional<BlendTag> tag = {};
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

// What a person's card in the members list offers besides the card: "Change
// role" while the user manages the space and outranks them.
QList<kit::Choice> memberChoices(QWidget *context, HangoutRoom *room, const QString &id, const QString &name);

// Opens a space's members: for a circle's space inside the app shell, the
// shell's member panel of the circle is toggled (none returned); otherwise
// the members drawer, whose route tells when it closed.
stelvane::view::Route *showSpaceMembers(QWidget *context, const SpaceServices &services, HangoutRoom *room);
// The members button: the "users" icon, "Members", key "space-members";
// the room is read at the press.
QWidget *membersButton(SpaceServices services, std::function<HangoutRoom *()> room);

class SpaceMembers : public QWidget {
    Q_OBJECT
public:
    SpaceMembers(SpaceServices services, HangoutRoom *room, QWidget *parent = nullptr);

protected:
    bool event(QEvent *e) override;

private:
    void _inset();
    void _rebuild();
    void _rebuildSoon();
    QWidget *_row(const PeopleSources &people, const QString &id);

    SpaceServices _s;
    QPointer<HangoutRoom> _room;
    QVBoxLayout *_column = nullptr;
    bool _posted = false;
};

} // namespace hangout_screen
} // namespace quorvel
