/*
 * Works out which roles one person may give another in a space, offers them as choices, and builds
 * the moderation rows for one person: role, mute for everyone, remove, ban. The room's changed
 * signal runs _rebuild, which compares a text made by _shape() with the last one and replaces the
 * rows only when it differs. The role row leads to pickRole, the others to _acts, whose unset
 * entries the constructor fills from the room. Menus and answers can outlast the widget or the
 * room, so callbacks hold QPointers and check them before use.
 */
#include "quorvel_screens/calls/role_choice.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QScopeGuard>
#include <QVBoxLayout>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;

namespace {

// Awaits a room's answer and toasts words on a refusal while context
// stays; then runs done with the answer.
void awaitAnswer(QPointer<QWidget> context, QString failure, std::function<QCoro::Task<bool>()> make,
                 std::function<void(bool)> done = {}) {
    // Takes everything as parameters and captures nothing: a coroutine's parameters live in its
    // frame, while captures live in the lambda object, which is gone once awaitAnswer returns.
    auto body = [](QPointer<QWidget> g, QString words, std::function<QCoro::Task<bool>()> m,
                   std::function<void(bool)> then) -> QCoro::Task<void> {
        // Stays false when m() or the await throws, so an exception ends like a refusal: the
        // toast, then then(false).
        bool ok = false;
        try {
            auto t = m();
            ok = co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"voice", QStringLiteral("%1: %2").arg(words, QString::fromUtf8(e.what())));
        }
        // The widget may have been destroyed during the await; then there is neither a toast nor a
        // call to then.
        if (!g)
            co_return;
        if (!ok)
            kit::common::toast(g, words, std::nullopt, brisomar::BrisomarToastTone::danger);
        if (then)
            then(ok);
    };
    // The returned task is dropped on purpose of running detached: a QCoro task starts at once and
    // carries on without its Task object.
    body(std::move(context), std::move(failure), std::move(make), std::move(done));
}

} // namespace

// The limit that roleChoices stays strictly below. The owner counts as 1000 whatever rank their
// own role has.
qint64 rankToGive(const Roster &roster, const QString &me) {
    return roster.isOwner(me) ? 1000 : roster.roleOf(me).rank;
}

// Keeps the order of ranked(). With a rank of 50, a role of 49 is offered and one of 50 is not, so
// nobody can hand out a role level with their own; the owner is offered those up to 999.
std::vector<RoleChoice> roleChoices(const Roster &roster, const QString &me, const QString &person) {
    const qint64 mine = rankToGive(roster, me);
    const QString current = roster.roleOf(person).id;
    std::vector<RoleChoice> out;
    for (const Role &r : roster.ranked()) {
        if (r.rank >= mine)
            continue;
        // The tick goes by id, so two roles of the same name can't both carry it.
        out.push_back({r.id, (r.id == current ? QStringLiteral("✓  ") : QString()) + r.name,
                       r.id == u"admin" ? lucide::crown : lucide::shieldCheck});
    }
    return out;
}

void pickRole(QWidget *context, HangoutRoom *room, const QString &person, const QString &name) {
    if (!room)
        return;
    QPointer<HangoutRoom> held(room);
    QPointer<QWidget> where(context);
    QList<kit::Choice> choices;
    for (const RoleChoice &c : roleChoices(room->roster(), room->me(), person)) {
        kit::Choice choice;
        choice.label = c.label;
        choice.icon = c.icon;
        // Copies roleId because c refers to a list that is gone by the time the menu is tapped.
        choice.action = [held, where, person, roleId = c.roleId] {
            if (!held)
                return;
            // The inner lambda is a coroutine with captures; they last through its await because
            // awaitAnswer keeps the closure in its own frame.
            awaitAnswer(where, stelvane::words::t(QStringLiteral("Couldn't change their role")),
                        [held, person, roleId]() -> QCoro::Task<bool> {
                            if (!held)
                                co_return false;
                            auto t = held->moderation().setRole(person, roleId);
                            co_return co_await std::move(t);
                        });
        };
        choices << choice;
    }
    kit::ChoicesOptions o;
    o.title = QStringLiteral("%1's role").arg(name);
    kit::common::showChoices(context, choices, o);
}

HangoutModeration::HangoutModeration(HangoutRoom *room, QString person, QString name, ModerationActs acts,
                                     QWidget *parent)
    : QWidget(parent), _room(room), _person(std::move(person)), _name(std::move(name)), _acts(std::move(acts)) {
    setObjectName(QStringLiteral("space-moderation"));
    QPointer<HangoutRoom> r(room);
    // A missing room answers false here, which removeNow treats as a refusal.
    if (!_acts.remove)
        _acts.remove = [r](const QString &p) { return r && r->moderation().remove(p); };
    if (!_acts.ban)
        _acts.ban = [r](QString p, bool on) -> QCoro::Task<bool> {
            // Reads r only before the first suspension, since the closure belongs to _acts and may
            // go with the widget while the answer is awaited.
            if (!r)
                co_return false;
            auto t = r->moderation().ban(p, on);
            co_return co_await std::move(t);
        };
    if (!_acts.muteForAll)
        _acts.muteForAll = [r](QString p, bool on) -> QCoro::Task<bool> {
            if (!r)
                co_return false;
            auto t = r->moderation().muteForAll(p, on);
            co_return co_await std::move(t);
        };
    _rows = new QVBoxLayout(this);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &HangoutModeration::_rebuild);
    // Must come last: _rebuild clears and fills _rows, and the rows call _acts.
    _rebuild();
}

// Role name, colour and seven flags as one text. For a non-owner whom the viewer outranks, with
// every permission held and no mute, the flags read 0111110. Whatever else a row comes to depend
// on must be added here, or a change to it won't redraw the rows.
QString HangoutModeration::_shape() const {
    if (!_room)
        return {};
    const Roster &roster = _room->roster();
    const Role held = roster.roleOf(_person);
    const auto bit = [](bool on) { return on ? QLatin1Char('1') : QLatin1Char('0'); };
    return held.name + QLatin1Char('\n') + held.color.value_or(QString()) + QLatin1Char('\n') +
           bit(roster.isOwner(_person)) + bit(roster.outranks(_room->me(), _person)) + bit(_room->canManage()) +
           bit(_room->can(Perm::muteOthers)) + bit(_room->can(Perm::removeMembers)) + bit(_room->can(Perm::ban)) +
           bit(_room->mutedForAll(_person));
}

// Needs a live _room, which _rebuild checks first. The row can be pressed only when the viewer
// both manages the space and outranks the person.
kit::SettingRow *HangoutModeration::_roleRow(bool outranks) {
    const Roster &roster = _room->roster();
    QPointer<HangoutModeration> self(this);
    kit::SettingRowFields role;
    role.icon = lucide::shieldCheck;
    role.title = QStringLiteral("Role");
    // A copy, so putting "Owner" in its name leaves the roster alone.
    Role held = roster.roleOf(_person);
    if (roster.isOwner(_person))
        held.name = QStringLiteral("Owner");
    role.valueWidget = new RoleTag(held);
    if (_room->canManage() && outranks)
        role.onPress = [self] {
            if (self)
                pickRole(self, self->_room, self->_person, self->_name);
        };
    auto *roleRow = new kit::SettingRow(std::move(role));
    roleRow->setObjectName(QStringLiteral("moderation-role"));
    return roleRow;
}

void HangoutModeration::_rebuild() {
    // The room changes often (levels, who speaks); the rows only when what
    // they show does.
    QString shape = _shape();
    if (_shown == shape)
        return;
    _shown = std::move(shape);
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // Deletion waits for the event loop because the rebuild may start from a press inside
            // one of these rows; hiding keeps the old row from showing beside the new until then.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    if (!_room)
        return;
    const bool outranks = _room->roster().outranks(_room->me(), _person);
    QPointer<HangoutModeration> self(this);
    QList<QWidget *> rows{_roleRow(outranks)};
    // The rows as one card under the sheet's own.
    // Shown at once: a layout shows an added widget only on the next turn,
    // and the old rows are already gone.
    const auto place = qScopeGuard([&] {
        // Runs on each return below, so the role row is placed even when it is the only one. It
        // sees rows by reference, including those added later, so rows has to be declared before
        // the guard.
        auto *section = new kit::PaneSection({}, rows);
        _rows->addWidget(section);
        _rows->addStretch(1);
        if (isVisible())
            section->show();
    });
    if (!outranks)
        return;

    if (_room->can(Perm::muteOthers)) {
        kit::SettingRowFields mute;
        mute.icon = lucide::lock;
        mute.title = QStringLiteral("Mute for everyone");
        mute.subtitle = QStringLiteral("No one in the space hears them, and they can't unmute themselves.");
        auto *sw = new brisomar::BrisomarSwitch;
        sw->setObjectName(QStringLiteral("moderation-mute-switch"));
        // Set before the callback is attached, so filling in the present state can't send a mute.
        sw->setValue(_room->mutedForAll(_person));
        sw->setSemanticLabel(QStringLiteral("Mute %1 for everyone").arg(_name));
        sw->setOnChanged([self](bool on) {
            if (!self)
                return;
            auto going = self->_acts.muteForAll(self->_person, on);
            Q_UNUSED(going);
        });
        mute.valueWidget = sw;
        auto *row = new kit::SettingRow(std::move(mute));
        row->setObjectName(QStringLiteral("moderation-mute"));
        rows << row;
    }
    if (_room->can(Perm::removeMembers)) {
        kit::SettingRowFields remove;
        remove.icon = lucide::userMinus;
        remove.title = QStringLiteral("Remove from space");
        remove.subtitle = QStringLiteral("They can come back with the link.");
        remove.onPress = [self] {
            if (self)
                self->removeNow();
        };
        auto *row = new kit::SettingRow(std::move(remove));
        row->setObjectName(QStringLiteral("moderation-remove"));
        rows << row;
    }
    // Needs both rights: permission to ban without managing the space shows no row.
    if (_room->can(Perm::ban) && _room->canManage()) {
        kit::SettingRowFields ban;
        ban.icon = lucide::ban;
        ban.title = QStringLiteral("Ban");
        ban.subtitle = QStringLiteral("Kept out for good, even with the link.");
        ban.onPress = [self] {
            if (!self)
                return;
            // Banning asks first, while removing acts on the tap.
            kit::Choice yes;
            yes.label = QStringLiteral("Ban");
            yes.icon = lucide::ban;
            yes.danger = true;
            yes.action = [self] {
                if (self)
                    self->banNow();
            };
            kit::ChoicesOptions o;
            o.title = QStringLiteral("Ban %1? They're removed now and can't come back.").arg(self->_name);
            kit::common::showChoices(self, {yes}, o);
        };
        auto *row = new kit::SettingRow(std::move(ban));
        row->setObjectName(QStringLiteral("moderation-ban"));
        rows << row;
    }
}

// The answer comes at once, unlike a ban's; on false the sheet stays open under the toast.
void HangoutModeration::removeNow() {
    if (!_acts.remove(_person)) {
        kit::common::toast(this, stelvane::words::t(QStringLiteral("Couldn't remove them")), std::nullopt,
                           brisomar::BrisomarToastTone::danger);
        return;
    }
    _closeSheet();
}

void HangoutModeration::banNow() {
    QPointer<HangoutModeration> self(this);
    awaitAnswer(
        this, stelvane::words::t(QStringLiteral("Couldn't ban them")),
        [ban = _acts.ban, person = _person] { return ban(person, true); },
        [self](bool ok) {
            if (ok && self)
                self->_closeSheet();
        });
}

// Does nothing without a navigator or with no page to go back to.
void HangoutModeration::_closeSheet() {
    auto *nav = stelvane::view::Navigator::of(this);
    if (nav && nav->canPop())
        nav->maybePop();
}

} // namespace hangout_screen
