/*
 * Works out who is in a space, in which groups and in what order, and draws that as a column of
 * headed sections. memberList() groups by role and counts; in a blended room membersByCircle()
 * regroups its result by circle. SpaceMembers discards its column and builds it again when the
 * room or the voice service reports a change, so no row is updated in place. Presence is a level
 * throughout: 0 is in voice, 1 is here now, 2 is away.
 */
#include "quorvel_messaging/ui/space_roles/space_members.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/kit/settings_rows.h"
#include "quorvel_messaging/ui/space/space_faces.h"
#include "quorvel_messaging/ui/space/space_people.h"
#include "quorvel_messaging/ui/space/space_text.h"
#include "quorvel_messaging/ui/space_roles/role_choice.h"
#include "quorvel_messaging/voice/hangout_room.h"
#include "quorvel_messaging/voice/spaces.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

namespace quorvel::hangout_screen {

MemberList memberList(const PeopleSources &s, const HangoutRoom &room) {
    MemberList out;
    const Roster &roster = room.roster();
    const PeopleByRole byRole = spacePeopleByRole(s, room, true);
    for (const auto &[role, ids] : byRole) {
        // Counted before the owner is taken out of the role lists below, so giving them their own
        // group changes neither total.
        out.members += int(ids.size());
        for (const QString &id : ids)
            if (presenceLevel(s, room, id) <= 1)
                ++out.hereNow;
    }
    // Builds the keys first, so that a name is looked up once per id and not on each comparison.
    // With Bea at level 2, al at 1 and Cy at 0 the order is Cy, al, Bea; people equal in both keys
    // keep the order they came in.
    auto sorted = [&](QStringList ids) {
        std::vector<std::tuple<int, QString, QString>> keyed;
        for (const QString &id : ids)
            keyed.emplace_back(presenceLevel(s, room, id), _nameOf(s, room, id).toLower(), id);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
            if (std::get<0>(a) != std::get<0>(b))
                return std::get<0>(a) < std::get<0>(b);
            return std::get<1>(a) < std::get<1>(b);
        });
        QStringList back;
        for (const auto &k : keyed)
            back << std::get<2>(k);
        return back;
    };
    const QString owner = roster.ownerId();
    // An owner id alone is not enough for a group: an owner in none of the role lists would be
    // shown but not counted.
    bool ownerListed = false;
    for (const auto &[role, ids] : byRole)
        ownerListed = ownerListed || (!owner.isEmpty() && ids.contains(owner));
    if (!owner.isEmpty() && !roster.banned.count(owner) && ownerListed)
        out.groups.push_back({QStringLiteral("Owner"), {owner}});
    for (const Role &r : roster.ranked()) {
        auto it = std::find_if(byRole.begin(), byRole.end(), [&](const auto &e) { return e.first == r.id; });
        if (it == byRole.end())
            continue;
        // A copy, as byRole is const. Without the removal the owner would appear twice; a role
        // held by the owner alone ends up empty and gets no heading.
        QStringList ids = it->second;
        if (!owner.isEmpty())
            ids.removeAll(owner);
        if (!ids.isEmpty())
            out.groups.push_back({r.name, sorted(ids)});
    }
    return out;
}

MemberList membersByCircle(const MemberList &byRole, const blend_ui::BlendRoomFacts &room,
                           const std::vector<BlendMember> &members, const QSet<QString> &ownCircleMembers) {
    QStringList ids; // owner first, then by rank, each group here before away
    for (const MemberGroup &g : byRole.groups)
        ids << g.ids;
    MemberList out;
    out.members = byRole.members;
    out.hereNow = byRole.hereNow;
    for (const blend_ui::BlendPeopleGroup &g : blend_ui::blendPeopleByCircle(room, members, ids, ownCircleMembers))
        out.groups.push_back({g.tag ? g.tag->name : QObject::tr("Others"), g.ids});
    return out;
}

QString membersLine(int members, int hereNow) {
    // arg() fills the lowest-numbered marker left, so the three calls must keep this order: 1 and
    // 0 give "1 member · 0 here now".
    return QStringLiteral("%1 member%2 · %3 here now").arg(members).arg(members == 1 ? "" : "s").arg(hereNow);
}

QString memberStatus(const PeopleSources &s, const HangoutRoom &room, const QString &id) {
    if (presenceLevel(s, room, id) == 0) {
        // The picture lookup takes the user as "me", not by their room id.
        const CallPicture pic = s.voice->pictureOf(room.channel(), id == room.me() ? QStringLiteral("me") : id);
        // Tested before the camera, so someone with both on reads as sharing a screen.
        if (pic.screen)
            return QStringLiteral("In voice · sharing a screen");
        if (pic.camera)
            return QStringLiteral("In voice · camera on");
        return QStringLiteral("In voice");
    }
    return presenceLevel(s, room, id) == 1 ? QStringLiteral("Here now") : QStringLiteral("Away");
}

SpaceMembers::SpaceMembers(SpaceServices services, HangoutRoom *room, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _room(room) {
    setObjectName(QStringLiteral("space-members"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(12, 8, 12, 8);
    _column->setSpacing(8);
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &SpaceMembers::_rebuild);
    if (_s.voice)
        connect(_s.voice, &Voice::changed, this, &SpaceMembers::_rebuild);
    _rebuild();
}

void SpaceMembers::_rebuild() {
    while (QLayoutItem *item = _column->takeAt(0)) {
        // deleteLater() keeps the widget alive until control is back in the event loop, in case
        // the rebuild starts while a row is still handling a press.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (!_room)
        return;
    HangoutRoom &room = *_room;
    const PeopleSources people{_s.voice.data(), _s.circles.data()};
    MemberList list = memberList(people, room);
    if (CircleBlends *blends = _s.circles ? _s.circles->blends() : nullptr; blends && room.channel().blended) {
        const QStringList own = spaceCircleMembers(people, room);
        list = membersByCircle(list, blend_ui::blendRoomFacts(room, blends), blends->membersOf(room.channel().seed),
                               QSet<QString>(own.begin(), own.end()));
    }
    auto *top = new SpaceText(membersLine(list.members, list.hereNow), QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    top->setObjectName(QStringLiteral("members-line"));
    _column->addWidget(top);
    const Roster &roster = room.roster();
    const QString me = room.me();
    // The press handlers hold guarded pointers, so a press after the list or the room is gone does
    // nothing.
    QPointer<SpaceMembers> self(this);
    QPointer<HangoutRoom> held(_room);
    for (const MemberGroup &g : list.groups) {
        QList<QWidget *> rows;
        for (const QString &id : g.ids) {
            const QString name = id == me ? QStringLiteral("You") : _nameOf(people, room, id);
            kit::SettingRowFields f;
            f.title = name;
            f.subtitle = memberStatus(people, room, id);
            if (const auto c = roster.roleOf(id).shownColor())
                f.titleInk = QColor(*c);
            auto *face = spaceFace(_s.pictures, _room, id, id == me ? QStringLiteral("You") : _nameOf(people, room, id), 34);
            if (presenceLevel(people, room, id) == 2) {
                auto *dim = new QGraphicsOpacityEffect(face);
                dim->setOpacity(0.5);
                face->setGraphicsEffect(dim);
            }
            f.valueWidget = nullptr;
            f.extra = nullptr;
            f.titleTrail = nullptr;
            // Other rows get no handler. The answer is fixed when the row is built and lasts until
            // the next rebuild.
            if (room.canManage() && roster.outranks(me, id))
                f.onPress = [self, held, id, named = _nameOf(people, room, id)] {
                    if (self && held)
                        pickRole(self, held, id, named);
                };
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("member-") + id);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            line->addWidget(face);
            line->addWidget(new kit::SettingRow(std::move(f)), 1);
            rows << row;
        }
        auto *section = new kit::PaneSection(QStringLiteral("%1 · %2").arg(g.heading).arg(g.ids.size()), rows);
        section->setObjectName(QStringLiteral("members-group"));
        _column->addWidget(section);
    }
    // Takes up the spare height, so that the sections stay at the top.
    _column->addStretch(1);
}

} // namespace hangout_screen
