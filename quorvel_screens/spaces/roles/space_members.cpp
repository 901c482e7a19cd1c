/*
 * Builds the members list of a space from its roster, the voice session and the circles, and the
 * ways to open it. Data runs one way: memberList groups and counts people by role, membersByCircle
 * regroups that result for a blended room, and SpaceMembers turns the groups into headings and
 * rows. Presence levels steer sorting, status words and faces alike: 0 is in voice, 1 is here, 2
 * is away. A change in the room or in voice does not patch rows; it posts one full rebuild. The
 * room is held weakly throughout, so callbacks that run later check it first.
 */
#include "quorvel_screens/spaces/roles/space_members.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/nav_pill.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "quorvel_screens/me/faces/special_badges.h"
#include "quorvel_screens/me/faces/verified_badge.h"
#include "quorvel_screens/calls/space_call/space_call_face.h"
#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_screens/space_kit/space_people.h"
#include "quorvel_screens/spaces/space_text.h"
#include "quorvel_screens/calls/role_choice.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/circles/person_menu.h"
#include "quorvel_screens/spaces/blend_marks.h"
#include "brisomar/src/tokens/app_icon.h"
#include "stelvane_icons/src/icon_data.h"

#include <QGraphicsOpacityEffect>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;

namespace {

// A face's own room in a row: a rippling face stands centred over it, its
// ripples reaching past the room without moving the title beside it.
class FaceRoom : public QWidget {
public:
    // Nothing is placed yet: the face moves in once this widget gets a parent. Mouse events pass
    // through, so the room never takes a press meant for what lies under it.
    FaceRoom(QWidget *face, int side) : _face(face) {
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Follows the layout: a new parent, position or size each puts the face back over the room.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::ParentChange || e->type() == QEvent::Move || e->type() == QEvent::Resize)
            _place();
        return QWidget::event(e);
    }

private:
    // Makes the face a sibling of this widget instead of its child, because Qt clips a child to
    // its parent's rectangle and the ripples would be cut off at the room's edge.
    void _place() {
        if (!_face || !parentWidget())
            return;
        if (_face->parentWidget() != parentWidget()) {
            // Changing the parent hides a widget, hence the show() after it. From here on the row
            // owns the face.
            _face->setParent(parentWidget());
            _face->show();
        }
        const QSize hint = _face->sizeHint();
        // Both centres are in the row's coordinates. For a room of 40 by 40 at (12, 8) and a face
        // of 60 by 60, the centres are (31, 27) and (29, 29), so the face lands at (2, -2), about
        // 10 pixels past the room on each side.
        _face->setGeometry(QRect(QPoint(0, 0), hint).translated(geometry().center() - QRect(QPoint(0, 0), hint).center()));
        _face->raise();
    }

    // Weak, since the row may delete the face before this widget while it tears down its children.
    QPointer<QWidget> _face;
};

} // namespace

// The counts are taken from the lists by role before the owner is moved to a group of their own,
// so the owner is counted once, within their role.
MemberList memberList(const PeopleSources &s, const HangoutRoom &room) {
    MemberList out;
    const Roster &roster = room.roster();
    const PeopleByRole byRole = spacePeopleByRole(s, room, true);
    for (const auto &[role, ids] : byRole) {
        out.members += int(ids.size());
        for (const QString &id : ids)
            if (presenceLevel(s, room, id) <= 1)
                ++out.hereNow;
    }
    // Presence and name are looked up once per person, not at each comparison. With Bea away, al
    // here and Cy in voice the order is Cy, al, Bea; names compare in lower case, and equal keys
    // keep their incoming order.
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
    // The owner heads the list only when they appear in one of the role lists and are not banned;
    // an empty owner id gives no such group.
    const QString owner = roster.ownerId();
    bool ownerListed = false;
    for (const auto &[role, ids] : byRole)
        ownerListed = ownerListed || (!owner.isEmpty() && ids.contains(owner));
    if (!owner.isEmpty() && !roster.banned.count(owner) && ownerListed)
        out.groups.push_back({QStringLiteral("Owner"), {owner}});
    for (const Role &r : roster.ranked()) {
        auto it = std::find_if(byRole.begin(), byRole.end(), [&](const auto &e) { return e.first == r.id; });
        if (it == byRole.end())
            continue;
        // The owner already has a group, so they are taken out here to avoid a second row. A role
        // held by nobody else ends up empty and gets no heading.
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
    // Regrouping does not count again: both totals stay those of the role list.
    out.members = byRole.members;
    out.hereNow = byRole.hereNow;
    for (const blend_ui::BlendPeopleGroup &g : blend_ui::blendPeopleByCircle(room, members, ids, ownCircleMembers))
        out.groups.push_back({g.tag ? g.tag->name : QStringLiteral("Others"), g.ids, true, g.tag});
    return out;
}

// Zero takes the plural: "0 members · 0 here now", but "1 member · 1 here now".
QString membersLine(int members, int hereNow) {
    return QStringLiteral("%1 member%2 · %3 here now").arg(members).arg(members == 1 ? "" : "s").arg(hereNow);
}

QString memberStatus(const PeopleSources &s, const HangoutRoom &room, const QString &id) {
    if (presenceLevel(s, room, id) == 0) {
        // The voice session knows the user's own pictures under "me", not under their id. A shared
        // screen wins over a camera when both are on.
        const CallPicture pic = s.voice->pictureOf(room.channel(), id == room.me() ? QStringLiteral("me") : id);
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
    // Changes are taken once the event loop turns: a room closing while the
    // window around the list goes must not build into a parent on its way out.
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &SpaceMembers::_rebuildSoon);
    // Joining or leaving voice changes both order and faces, so voice changes rebuild the list as
    // room changes do.
    if (_s.voice)
        connect(_s.voice, &Voice::changed, this, &SpaceMembers::_rebuildSoon);
    // The first build is direct, so the list has its content as soon as it is constructed.
    _rebuild();
}

// Returns an empty list without a room, without the right to manage, or when the user does not
// outrank the person; the card then opens without choices.
QList<kit::Choice> memberChoices(QWidget *context, HangoutRoom *room, const QString &id, const QString &name) {
    QList<kit::Choice> out;
    if (!room || !room->canManage() || !room->roster().outranks(room->me(), id))
        return out;
    // The choice may be pressed after the list or the room has gone, so both are held weakly and
    // checked at the press.
    QPointer<QWidget> at(context);
    QPointer<HangoutRoom> held(room);
    kit::Choice change{QStringLiteral("Change role"), lucide::shieldCheck, [at, held, id, name] {
                           if (at && held)
                               pickRole(at, held, id, name);
                       }};
    change.key = QStringLiteral("member-change-role");
    out << change;
    return out;
}

// A null result has two meanings: there was no room, or the circle's panel handled the request.
// Callers can't tell them apart by the return value.
stelvane::view::Route *showSpaceMembers(QWidget *context, const SpaceServices &services, HangoutRoom *room) {
    if (!room)
        return nullptr;
    const Circle *circle = services.circles ? services.circles->circleOf(room->channel()) : nullptr;
    if (circle && services.circleMembersPanel && services.circleMembersPanel(context, circle->seed))
        return nullptr;
    MembersDrawerOptions o;
    o.title = QStringLiteral("Members");
    o.subtitle = room->channel().name;
    SpaceServices s = services;
    QPointer<HangoutRoom> held(room);
    // The body is made when the drawer asks for it. If the room has gone by then, SpaceMembers
    // gets null and stays empty.
    o.body = [s, held](QWidget *) -> QWidget * { return new SpaceMembers(s, held); };
    const VoiceChannel space = room->channel();
    // Adding people is wired up just for spaces that are not groups, and when an invite hook is
    // set.
    if (!space.group && services.invite) {
        QPointer<QWidget> at(context);
        auto invite = services.invite;
        o.onAddPeople = [at, invite, space] {
            if (at)
                invite(at, space);
        };
    }
    // The room and the circles must both agree; without a circles service the room's own right
    // decides.
    o.mayAdd = room->can(Perm::invite) && (!services.circles || services.circles->allows(space, CirclePerm::invite));
    return members_drawer::showMembersDrawer(context, std::move(o));
}

QWidget *membersButton(SpaceServices services, std::function<HangoutRoom *()> room) {
    auto *button = new brisomar::IconTap(lucide::users, QStringLiteral("Members"));
    button->setObjectName(QStringLiteral("space-members"));
    button->setIconSize(20);
    QObject::connect(button, &QAbstractButton::clicked, button, [button, services, room] {
        // The room is asked for at each press, so one button can serve a screen whose room
        // changes. No room means the press does nothing.
        if (HangoutRoom *now = room ? room() : nullptr)
            showSpaceMembers(button, services, now);
    });
    return button;
}

// Needs a live _room, which _rebuild checks before it makes any row.
QWidget *SpaceMembers::_row(const PeopleSources &people, const QString &id) {
    HangoutRoom &room = *_room;
    const QString me = room.me();
    const QString named = _nameOf(people, room, id);
    // "You" is for the row alone; the card and the role choice get the real name.
    const QString name = id == me ? QStringLiteral("You") : named;
    kit::SettingRowFields f;
    // A person's name is shown as the text it is.
    f.title = name;
    f.subtitle = memberStatus(people, room, id);
    // A long name is cut on one line, its marks right after it.
    f.oneLine = true;
    f.titleTrail = faces::nameMarks(_s.verified, _s.badges, id, room.usernameOf(id), id == me, 14);
    if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
        f.titleInk = roleInk(*t, room.roster().roleOf(id));
    else if (const auto c = room.roster().roleOf(id).shownColor())
        f.titleInk = QColor(*c);
    const QString faceName = id == me ? ownFaceName(_s.pictures.me) : named;
    QWidget *face = presenceLevel(people, room, id) == 0
                        ? new space_design::LiveFace(_s.voice, room.channel(), id == me ? QStringLiteral("me") : id, faceName)
                        : spaceFace(_s.pictures, _room, id, faceName, 34);
    // Half opacity marks people who are away. Live faces belong to level 0, so they never get this
    // effect.
    if (presenceLevel(people, room, id) == 2) {
        auto *dim = new QGraphicsOpacityEffect(face);
        dim->setOpacity(0.5);
        face->setGraphicsEffect(dim);
    }
    // A press shows the person's card, with what the user may change of them.
    QPointer<SpaceMembers> self(this);
    QPointer<HangoutRoom> held(_room);
    // Captures the list instead of the row, since a rebuild replaces the rows. The status is
    // worked out again at the press and may differ from the one the row was built with.
    f.onPress = [self, held, id, named, name] {
        if (!self || !held)
            return;
        new_circle::ProfileSubject subject{id, named, held->channel().seed, memberStatus({self->_s.voice.data(), self->_s.circles.data()}, *held, id)};
        kit::ChoicesOptions o;
        o.header = new_circle::personCardHead(subject);
        kit::common::showChoices(self, memberChoices(self, held, id, named), std::move(o));
    };
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("member-") + id);
    auto *line = new QHBoxLayout(row);
    // The face keeps inside the section's rounded edge, on either side: a
    // spacing item follows the direction, margins would not.
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addSpacing(12);
    // A live face takes the room a space face takes, its ripples over it.
    const int faceRoom = int(std::ceil(34 + 2 * kit::Avatar::overhangOf(34)));
    line->addWidget(qobject_cast<space_design::LiveFace *>(face) ? new FaceRoom(face, faceRoom) : face);
    line->addWidget(new kit::SettingRow(std::move(f)), 1);
    return row;
}

// The inset needs the theme, so it is set when the widget is polished and again when the tokens
// change. The event still goes on to QWidget.
bool SpaceMembers::event(QEvent *e) {
    if (e->type() == QEvent::Polish || e->type() == brisomar::TokensChangedEvent::eventType())
        _inset();
    return QWidget::event(e);
}

void SpaceMembers::_inset() {
    // Clear of the navigation pill on both sides.
    brisomar::tokenGuard([&] {
        // Without a theme the margins from the constructor stay.
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
            const int side = int(std::lround(NavPill::inset(*t)));
            _column->setContentsMargins(side, 8, side, 8);
        }
    });
}

// Joins bursts of changes: three signals in one turn of the event loop give one rebuild. The timer
// is bound to this widget, so nothing runs after its destruction.
void SpaceMembers::_rebuildSoon() {
    if (_posted)
        return;
    _posted = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change that arrives while it runs can post another.
        _posted = false;
        _rebuild();
    });
}

void SpaceMembers::_rebuild() {
    // takeAt hands over the layout item but not its widget, so each is freed separately.
    // deleteLater lets a row finish an event it may still be handling; the stretch at the end has
    // no widget.
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // Checked after the clearing, so a room that has gone leaves an empty list and no stale rows.
    if (!_room)
        return;
    HangoutRoom &room = *_room;
    const PeopleSources people{_s.voice.data(), _s.circles.data()};
    MemberList list = memberList(people, room);
    if (CircleBlends *blends = _s.circles ? _s.circles->blends() : nullptr; blends && room.channel().blended) {
        // Kept in a variable because the set's begin and end must come from the same list.
        const QStringList own = spaceCircleMembers(people, room);
        list = membersByCircle(list, blend_ui::blendRoomFacts(room, blends), blends->membersOf(room.channel().seed),
                               QSet<QString>(own.begin(), own.end()));
    }
    auto *top = new SpaceText(membersLine(list.members, list.hereNow), QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    top->setObjectName(QStringLiteral("members-line"));
    _column->addWidget(top);
    for (const MemberGroup &g : list.groups) {
        // A blend's circles under their tags; roles under their names.
        QWidget *heading = g.circle ? static_cast<QWidget *>(new BlendCircleHeading(g.tag, int(g.ids.size())))
                                    : new DrawerHeading(QStringLiteral("%1 · %2").arg(g.heading).arg(g.ids.size()));
        heading->setObjectName(QStringLiteral("members-heading"));
        _column->addWidget(heading);
        QList<QWidget *> rows;
        for (const QString &id : g.ids)
            rows << _row(people, id);
        auto *section = new kit::PaneSection({}, rows);
        section->setObjectName(QStringLiteral("members-group"));
        _column->addWidget(section);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    _column->addStretch(1);
}

} // namespace quorvel::hangout_screen
