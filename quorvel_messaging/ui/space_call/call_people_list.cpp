/*
 * Lists the people of a space call in one card and, while the user is alone, fills the room below
 * it with a waiting text. The whole list is built anew when the voice levels change. A change of
 * height rebuilds it just when a different waiting layout fits. The pure functions at the top
 * decide status lines and sizes; their arithmetic mirrors the row heights used in _rebuild, so the
 * two must change together.
 */
#include "quorvel_messaging/ui/space_call/call_people_list.h"

#include "quorvel_messaging/kit/settings_rows.h"
#include "quorvel_messaging/ui/space/space_faces.h"
#include "quorvel_messaging/voice/hangout_room.h"
#include "quorvel_messaging/voice/roster.h"
#include "stelvane_icons/src/icon_data.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/kit/page_text.h"
#include "quorvel_messaging/kit/restyle.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvel::space_design {

namespace lucide = stelvane::icons::lucide;

// The first match wins: music hides the microphone's state, then come the mutes set by others,
// then talking or listening, then the plain mute.
PersonStatus personStatus(const SpaceCall &call, const SpacePerson &p, const CallLevelMap &levels) {
    using Ink = PersonStatus::Ink;
    // The playing text itself becomes the status line. Only the exact word "paused" turns it
    // quiet; other text is green.
    if (p.playing)
        return {*p.playing == u"paused" ? Ink::quiet : Ink::green, QStringLiteral("music"), *p.playing};
    // The mute for everyone wins when both flags are set. Neither flag counts while the person is
    // not muted.
    if (p.muted && (p.mutedForAll || p.mutedHere))
        return p.mutedForAll ? PersonStatus{Ink::red, QStringLiteral("lock"), QStringLiteral("muted for everyone")}
                             : PersonStatus{Ink::red, QStringLiteral("volume-x"), QStringLiteral("muted for you")};
    if (!p.muted)
        return SpaceCall::isTalking(p, levels) ? PersonStatus{Ink::green, QStringLiteral("mic"), QStringLiteral("talking")}
                                               : PersonStatus{Ink::quiet, QStringLiteral("mic"), QStringLiteral("listening")};
    // Only the user's own row names the moderator, and not when the lock comes from a role.
    if (p.isMe && call.micLocked && !call.roleLocked)
        return {Ink::red, QStringLiteral("mic-off"), QStringLiteral("muted by a moderator")};
    return {Ink::red, QStringLiteral("mic-off"), QStringLiteral("muted")};
}

// Levels up to 0.04 leave the mark at rest. A level of 0.5 gives 1.175, and from 0.6 on the scale
// stays at 1.21.
double micMarkScale(double level) { return level <= 0.04 ? 1 : 1 + std::min(level, 0.6) * 0.35; }

QString comingLabel(int coming) {
    return coming == 1 ? QStringLiteral("1 person in the call") : QStringLiteral("%1 people in the call").arg(coming);
}

// Picks the largest waiting layout that fits the height x, each text counted at 1.6 times its
// size. With steps of 4 pixels, md 15 and sm 13, the texts need 48.8. The faces of 88, 56 and 40
// then fit from 216.8, 152.8 and 128.8, both texts alone from 64.8, and the first line alone from
// 36. Below that nothing is shown.
WaitingFit fitWaiting(double x, double md, double sm, const std::function<double(int)> &space) {
    const double texts = space(1) + 1.6 * md + 1.6 * sm;
    const std::pair<double, int> tries[] = {{88, 10}, {56, 6}, {40, 5}};
    for (const auto &[face, step] : tries) {
        const double gap = space(step);
        if (x >= 2 * gap + face + texts)
            return {face, gap, true, true};
    }
    if (x >= space(4) + texts)
        return {0, space(4), true, true};
    if (x >= space(3) + 1.6 * md)
        return {0, space(3), false, true};
    return {};
}

// The height left under the card. With h 600, one person, nobody coming, no wait, r 14 and steps
// of 4, it is 600 - (48 + 67 + 4 + 24 + 2) = 455. A full list can make it negative, which
// fitWaiting answers with an empty layout.
double freeUnderCard(double h, bool wait, int people, int coming, double r, const std::function<double(int)> &space) {
    const double w = wait ? space(2) + 34 : 0;
    return h - (w + 48 + (coming + people) * (2 * r + 38 + 1) + space(1) + 2 * space(3) + 2);
}

namespace {

// The tokens are read once, when this is called, and kept by the returned function. Without a
// theme a step is 4 pixels.
std::function<double(int)> spacingAt(const QWidget *w) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return [t](int n) { return t ? t->space(n) : 4.0 * n; };
}

// A centred line of the waiting block, in its size and ink.
class WaitingText : public kit::Restyled<QLabel> {
public:
    WaitingText(const QString &text, QString size, bool strong) : _size(std::move(size)), _strong(strong) {
        setText(text);
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignHCenter);
        setWordWrap(true);
    }

protected:
    // The text scale is applied here and also in _fitNow, so the measured height and the drawn
    // text grow together.
    void applyTokens(const brisomar::Tokens &t) override {
        const QColor ink = t.colorOf(_strong ? QStringLiteral("var(--app-ink)") : QStringLiteral("var(--app-ink-3)"));
        kit::inkLabel(this,
                      kit::pageText(t, t.fontSize(_size) * stelvane::view::textScaleAt(this), ink, std::nullopt, false, 0,
                                    _strong ? QStringLiteral("semibold") : QStringLiteral("regular")),
                      ink);
    }

private:
    QString _size;
    bool _strong;
};

QLabel *waitingText(const QString &text, const QString &size, bool semibold, const QString &objectName) {
    auto *label = new WaitingText(text, size, semibold);
    label->setObjectName(objectName);
    return label;
}

} // namespace

CallPeopleList::CallPeopleList(SpaceCall call, bool wide, QWidget *parent)
    : QWidget(parent), _call(std::move(call)), _wide(wide) {
    setObjectName(QStringLiteral("tg-people"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(12, 4, 12, 12);
    _column->setSpacing(0);
    _rebuild();
}

// Does nothing when the fit cannot matter: without a chat below it is fixed, and with others in
// the call there is no waiting text. The gap is not compared, since it follows from the face and
// the two flags.
void CallPeopleList::setShownHeight(double height) {
    _shown = height;
    if (!_call.chatBelow || !_call.others().empty())
        return;
    const WaitingFit now = _fitNow();
    if (now.face != _fit.face || now.waiting != _fit.waiting || now.invite != _fit.invite)
        _rebuild();
}

// Without a chat below, the full layout is taken and the height is not looked at.
WaitingFit CallPeopleList::_fitNow() const {
    const auto space = spacingAt(this);
    if (!_call.chatBelow)
        return {88, space(10), true, true};
    const double free = freeUnderCard(_shown, _call.wait.has_value(), int(_call.people.size()), _call.coming,
                                      _wide ? 14 : 16, space);
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<CallPeopleList *>(this));
    // The texts are as tall as the app's text size makes them.
    const double ts = stelvane::view::textScaleAt(this);
    const double md = (t ? t->fontSize(QStringLiteral("md")) : 15) * ts, sm = (t ? t->fontSize(QStringLiteral("sm")) : 13) * ts;
    return fitWaiting(free, md, sm, space);
}

void CallPeopleList::_waiting() {
    // Stored even when nothing fits, because setShownHeight compares against it to notice when the
    // text can come back.
    _fit = _fitNow();
    if (!_fit.waiting)
        return;
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("tg-waiting-block"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, int(_fit.gap), 0, 0);
    column->setSpacing(0);
    if (_fit.face > 0) {
        auto *face = hangout_screen::spaceFace({}, _call.room, _call.me().id, QStringLiteral("You"), _fit.face);
        face->setObjectName(QStringLiteral("tg-alone-me"));
        column->addWidget(face, 0, Qt::AlignHCenter);
        column->addSpacing(int(_fit.gap));
    }
    // Both texts wait while the call still joins.
    column->addWidget(space_design::onceThrough(
        _call, waitingText(QStringLiteral("Waiting for others to join"), QStringLiteral("md"), true, QStringLiteral("tg-waiting"))));
    if (_fit.invite) {
        column->addSpacing(int(spacingAt(this)(1)));
        column->addWidget(space_design::onceThrough(
            _call, waitingText(QStringLiteral("Invite people, and they'll show up here as they join."), QStringLiteral("sm"),
                               false, QStringLiteral("tg-waiting-invite"))));
    }
    _column->addWidget(block);
}

// The levels decide who reads as talking, so the rows are made again with them.
void CallPeopleList::setLevels(const CallLevelMap &levels) {
    _call.levels = levels;
    _rebuild();
}

void CallPeopleList::_rebuild() {
    // takeAt hands over the layout item, which is deleted here. The widget is deleted later
    // through the event loop, because the rebuild may come from a handler of one of these rows.
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    QList<QWidget *> rows;
    kit::SettingRowFields invite;
    invite.icon = lucide::link;
    invite.title = QStringLiteral("Invite to space");
    // Without an invite action the row stays in place but disabled, so the card keeps its height.
    if (_call.invite)
        invite.onPress = [this] { _call.invite(this); };
    else
        invite.disabled = true;
    auto *inviteRow = new kit::SettingRow(std::move(invite));
    inviteRow->setObjectName(QStringLiteral("tg-invite"));
    rows << inviteRow;
    // Without a room there is no roster, and names keep their default ink.
    const Roster *roster = _call.room ? &_call.room->roster() : nullptr;
    for (const SpacePerson &p : _call.people) {
        const PersonStatus status = personStatus(_call, p, _call.levels);
        kit::SettingRowFields f;
        // A peer's name is shown as the text it is.
        f.title = p.isMe ? QStringLiteral("You") : p.name;
        f.subtitle = status.text;
        // Talking and music in green, every muted line in red.
        if (status.ink == PersonStatus::Ink::green)
            f.subtitleInk = QColor(0x2f, 0xb3, 0x5a);
        else if (status.ink == PersonStatus::Ink::red)
            f.subtitleInk = QColor(0xdd, 0x3a, 0x30);
        // A tag takes precedence over the guest mark. Either one goes before the status, as in
        // "guest · talking", and the ink still follows the status.
        if (p.tag)
            f.subtitle = *p.tag + QStringLiteral(" · ") + status.text;
        else if (p.guest)
            f.subtitle = QStringLiteral("guest · ") + status.text;
        if (p.roleLabel(roster) && roster) {
            std::optional<Role> role;
            for (const Role &r : roster->ranked())
                if (p.role && r.name == *p.role)
                    role = r;
            // An owner whose role is not found in the roster takes the first default role. A role
            // without a colour leaves the name's ink alone.
            if (!role && p.owner)
                role = Role::defaults().front();
            if (role && role->shownColor())
                f.titleInk = QColor(*role->shownColor());
        }
        // The person is captured by value, so the press does not depend on the list being looped
        // over.
        if (_call.openPerson)
            f.onPress = [this, p] { _call.openPerson(this, p); };
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("tg-row-") + p.id);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(6, 0, 0, 0);
        line->setSpacing(12);
        // The 38 here is the same 38 that freeUnderCard and the placeholder below count for a row.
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
        // Reserves the height of the rows still to come: two people in a narrow list take 2 * (32
        // + 38 + 1) = 142. The card then grows into space that was already counted.
        coming->setFixedHeight(_call.coming * (2 * (_wide ? 14 : 16) + 38 + 1));
        _column->addWidget(coming);
    }
    if (_call.others().empty())
        _waiting();
    // Takes up the spare height, so the card and the waiting text stay at the top.
    _column->addStretch(1);
}

} // namespace quorvel::space_design
