#include "quorvel_messaging/ui/space_call/call_people_list.h"

#include "quorvel_messaging/kit/settings_rows.h"
#include "quorvel_messaging/ui/space/space_faces.h"
#include "quorvel_messaging/voice/hangout_room.h"
#include "quorvel_messaging/voice/roster.h"
#include "stelvane_icons/src/icon_data.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvel::space_design {

namespace lucide = stelvane::icons::lucide;

PersonStatus personStatus(const SpaceCall &call, const SpacePerson &p, const CallLevelMap &levels) {
    using Ink = PersonStatus::Ink;
    if (p.playing)
        return {*p.playing == u"paused" ? Ink::quiet : Ink::green, QStringLiteral("music"), *p.playing};
    if (p.muted && (p.mutedForAll || p.mutedHere))
        return p.mutedForAll ? PersonStatus{Ink::red, QStringLiteral("lock"), QStringLiteral("muted for everyone")}
                             : PersonStatus{Ink::red, QStringLiteral("volume-x"), QStringLiteral("muted for you")};
    if (!p.muted)
        return SpaceCall::isTalking(p, levels) ? PersonStatus{Ink::green, QStringLiteral("mic"), QStringLiteral("talking")}
                                               : PersonStatus{Ink::quiet, QStringLiteral("mic"), QStringLiteral("listening")};
    if (p.isMe && call.micLocked && !call.roleLocked)
        return {Ink::red, QStringLiteral("mic-off"), QStringLiteral("muted by a moderator")};
    return {Ink::red, QStringLiteral("mic-off"), QStringLiteral("muted")};
}

double micMarkScale(double level) { return level <= 0.04 ? 1 : 1 + std::min(level, 0.6) * 0.35; }

QString comingLabel(int coming) {
    return coming == 1 ? QStringLiteral("1 person in the call") : QStringLiteral("%1 people in the call").arg(coming);
}

CallPeopleList::CallPeopleList(SpaceCall call, bool wide, QWidget *parent)
    : QWidget(parent), _call(std::move(call)), _wide(wide) {
    setObjectName(QStringLiteral("tg-people"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(12, 4, 12, 12);
    _column->setSpacing(0);
    _rebuild();
}

void CallPeopleList::setLevels(const CallLevelMap &levels) {
    _call.levels = levels;
    _rebuild();
}

void CallPeopleList::_rebuild() {
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    QList<QWidget *> rows;
    kit::SettingRowFields invite;
    invite.icon = lucide::link;
    invite.title = QStringLiteral("Invite to space");
    if (_call.invite)
        invite.onPress = [this] { _call.invite(this); };
    else
        invite.disabled = true;
    auto *inviteRow = new kit::SettingRow(std::move(invite));
    inviteRow->setObjectName(QStringLiteral("tg-invite"));
    rows << inviteRow;
    const Roster *roster = _call.room ? &_call.room->roster() : nullptr;
    for (const SpacePerson &p : _call.people) {
        const PersonStatus status = personStatus(_call, p, _call.levels);
        kit::SettingRowFields f;
        // A peer's name is shown as the text it is.
        f.title = p.isMe ? QStringLiteral("You") : p.name;
        f.subtitle = status.text;
        if (p.tag)
            f.subtitle = *p.tag + QStringLiteral(" · ") + status.text;
        else if (p.guest)
            f.subtitle = QStringLiteral("guest · ") + status.text;
        if (p.roleLabel(roster) && roster) {
            std::optional<Role> role;
            for (const Role &r : roster->ranked())
                if (p.role && r.name == *p.role)
                    role = r;
            if (!role && p.owner)
                role = Role::defaults().front();
            if (role && role->shownColor())
                f.titleInk = QColor(*role->shownColor());
        }
        if (_call.openPerson)
            f.onPress = [this, p] { _call.openPerson(this, p); };
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("tg-row-") + p.id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(6, 0, 0, 0);
        line->setSpacing(12);
        auto *face = hangout_screen::spaceFace({}, _call.room, p.id, p.isMe ? QStringLiteral("You") : p.name, 38);
        face->setObjectName(QStringLiteral("tg-face-") + p.id);
        line->addWidget(face);
        line->addWidget(new kit::SettingRow(std::move(f)), 1);
        rows << row;
    }
    auto *card = new kit::PaneSection({}, rows);
    card->setObjectName(QStringLiteral("tg-people-card"));
    _column->addWidget(card);
    if (_call.coming > 0) {
        auto *coming = new QWidget;
        coming->setObjectName(QStringLiteral("tg-coming"));
        coming->setAccessibleName(comingLabel(_call.coming));
        coming->setFixedHeight(_call.coming * (2 * (_wide ? 14 : 16) + 38 + 1));
        _column->addWidget(coming);
    }
    _column->addStretch(1);
}

} // namespace quorvel::space_design
