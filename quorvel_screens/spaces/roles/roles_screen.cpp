/*
 * Lists a space's people, roles and bans, with the space's own settings as well in the settings
 * form, and supplies the labels, ids and rank bands that the single-role page shares. The frame is
 * built once; after that, each change of the room or the voice service empties the column and
 * fills it again from the roster. Presses open another page, show choices or start a write to the
 * room, and the redraw is left to the changed signals. Handlers hold the page and the room through
 * QPointer, since either may be gone by the time a press or a write's result arrives.
 */
#include "quorvel_screens/spaces/roles/roles_screen.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/automod/automod_words.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/spaces/space_automod_screen.h"
#include "quorvel_screens/space_kit/space_people.h"
#include "quorvel_screens/calls/role_choice.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;

// Short name of a permission, for the switches on the role page and for permsLine. With no default
// case, compilers that warn about unhandled enum values can point out a new permission here.
QString permLabel(Perm p) {
    switch (p) {
    case Perm::speak: return QStringLiteral("Speak");
    case Perm::video: return QStringLiteral("Video");
    case Perm::chat: return QStringLiteral("Send messages");
    case Perm::invite: return QStringLiteral("Invite");
    case Perm::muteOthers: return QStringLiteral("Mute others");
    case Perm::removeMembers: return QStringLiteral("Remove people");
    case Perm::ban: return QStringLiteral("Ban");
    case Perm::manageMessages: return QStringLiteral("Manage messages");
    case Perm::uploadFiles: return QStringLiteral("Add files");
    case Perm::manageFiles: return QStringLiteral("Manage files");
    case Perm::comment: return QStringLiteral("Comment");
    }
    return {};
}

// The line under the label on the role page. A new permission needs a case here and in permLabel,
// or its row comes out without words.
QString permHint(Perm p) {
    switch (p) {
    case Perm::speak: return QStringLiteral("Be heard in voice");
    case Perm::video: return QStringLiteral("Turn on their camera");
    case Perm::chat: return QStringLiteral("Write in the space's chat");
    case Perm::invite: return QStringLiteral("Copy the space's link for others");
    case Perm::muteOthers: return QStringLiteral("Mute someone for everyone");
    case Perm::removeMembers: return QStringLiteral("Put someone out; they can come back");
    case Perm::ban: return QStringLiteral("Keep someone out for good");
    case Perm::manageMessages: return QStringLiteral("Delete anyone's messages");
    case Perm::uploadFiles: return QStringLiteral("Add files to a Files space");
    case Perm::manageFiles: return QStringLiteral("Rename or delete anyone's files");
    case Perm::comment: return QStringLiteral("Write under posts, in their threads, without starting new ones");
    }
    return {};
}

// Sums a role up for its row. Admin is answered by id, without looking at its set. The order is
// that of perms::all(), and the space's kind isn't considered, so the line can name a permission
// that the role page leaves out.
QString permsLine(const Role &role) {
    if (role.id == u"admin")
        return QStringLiteral("Everything");
    if (role.perms.empty())
        return QStringLiteral("Nothing");
    QStringList labels;
    for (Perm p : perms::all())
        if (role.perms.count(p))
            labels << permLabel(p);
    return labels.join(QStringLiteral(", "));
}

// The owner is tested first, because ownership counts for more than the role held. A role named
// "Moderator" gives "You're a moderator."
QString youAreWords(const Roster &roster, const QString &me) {
    const QString who =
        roster.isOwner(me) ? QStringLiteral("the owner") : QStringLiteral("a ") + roster.roleOf(me).name.toLower();
    return QStringLiteral("You're ") + who + QStringLiteral(". The owner and admins change roles.");
}

// The time in base 36 after an "r": 1000 is 27 × 36 + 28, digits "r" and "s", so the id is "rrs".
// The prefix also keeps it from ever being "admin" or "moderator". The same millisecond gives the
// same id.
QString newRoleId(qint64 nowMs) { return QStringLiteral("r") + QString::number(nowMs, 36).toLower(); }

// A role as it stands before anyone edits it. Rank 15 is the number of the middle band, so its
// page opens with "Between Member and Moderator".
Role newRole(const QString &id) {
    Role r;
    r.id = id;
    r.name = QStringLiteral("New role");
    // Copies the last of the default roles, so the order of that list decides what a new role may
    // do.
    r.perms = Role::defaults().back().perms;
    r.rank = 15;
    return r;
}

// Highest first, and the order matters: bandOf picks by index, and the role page pairs its icons
// by position. The number is what gets saved when the band is chosen.
const std::vector<RankBand> &rankBands() {
    static const std::vector<RankBand> bands{{QStringLiteral("Above Moderator"), 25},
                                             {QStringLiteral("Between Member and Moderator"), 15},
                                             {QStringLiteral("Below Member"), 5}};
    return bands;
}

// Sorts any rank into a band: 21 and up is the first, 11 to 20 the second, the rest the third,
// negative ranks included. Each band's own number must fall inside it, as 25, 15 and 5 do, or a
// choice would show as a different band once saved. The reference stays valid, as the list is
// static.
const RankBand &bandOf(qint64 rank) {
    if (rank >= 21)
        return rankBands()[0];
    if (rank >= 11)
        return rankBands()[1];
    return rankBands()[2];
}

namespace {

// Awaits a room write; a refusal changes nothing visible.
void writeQuiet(const QString &what, std::function<QCoro::Task<bool>()> make, std::function<void(bool)> done = {}) {
    // make comes in by value and lives in this coroutine's frame until the end. That matters
    // because callers pass lambdas that are coroutines with captures: the captures sit in the
    // lambda object, which has to outlast the wait.
    auto body = [](QString w, std::function<QCoro::Task<bool>()> m, std::function<void(bool)> then) -> QCoro::Task<void> {
        bool ok = false;
        try {
            // Called inside the try, so a throw while making the task is logged like one while
            // waiting for it.
            auto t = m();
            ok = co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"voice", QStringLiteral("%1: %2").arg(w, QString::fromUtf8(e.what())));
        }
        // Also runs after a caught exception, with false, so the caller learns of a failure too.
        if (then)
            then(ok);
    };
    // The task is dropped and runs on by itself, as QCoro starts it at once.
    body(what, std::move(make), std::move(done));
}

// Shortens the making of a settings row. An empty key leaves the row without an object name, and
// an empty press is handed on as no action.
kit::SettingRow *row(const QString &key, std::optional<stelvane::icons::LucideIcon> icon, const QString &title,
                     const QString &subtitle = {}, const QString &value = {}, std::function<void()> press = {},
                     int subtitleLines = 0) {
    kit::SettingRowFields f;
    f.icon = icon;
    f.title = title;
    f.subtitle = subtitle;
    f.subtitleLines = subtitleLines;
    f.value = value;
    f.onPress = std::move(press);
    auto *r = new kit::SettingRow(std::move(f));
    if (!key.isEmpty())
        r->setObjectName(key);
    return r;
}

// A section in its hue; title and note may be empty.
QWidget *hueSection(const QString &key, const QString &hue, const QString &title, const QList<QWidget *> &rows,
                    const QString &note = {}) {
    // The key names the section inside, not the scope that is returned; the scope is what goes
    // into the column and carries the hue.
    auto *section = new kit::PaneSection(title, rows, note);
    section->setObjectName(key);
    auto *scope = new brisomar::BrisomarScope({}, {{QStringLiteral("hue"), hue}});
    scope->setContent(section);
    return scope;
}

// The page frame over a scrolling column that rebuilds in place.
QVBoxLayout *framed(QWidget *host, const QString &title, const QString &key) {
    // Call once for each host, since a widget takes one layout. The result is the column's layout,
    // which callers empty and refill while the frame around it stays.
    auto *column = new QWidget;
    column->setObjectName(key + QStringLiteral("-column"));
    auto *lay = new QVBoxLayout(column);
    lay->setContentsMargins(16, 8, 16, 32);
    lay->setSpacing(24);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    scroll->setWidget(column);
    auto *pane = new kit::SettingsPaneScope(kit::SettingsPane::of(std::make_shared<kit::SettingsFinder>(), true));
    pane->setContent(scroll);
    brisomar::QuorvelPageOptions o;
    o.heading = title;
    o.body = pane;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    auto *outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    return lay;
}

// The items belong to the caller once taken, so they are deleted here. The widgets wait for the
// event loop, as one of them may be handling the press that led to this rebuild.
void clear(QVBoxLayout *lay) {
    while (QLayoutItem *item = lay->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
}

} // namespace

// RolesScreen

RolesScreen::RolesScreen(SpaceServices services, HangoutRoom *room, bool settingsForm, RolesHooks hooks,
                         QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _room(room), _settings(settingsForm), _hooks(std::move(hooks)) {
    // Set before framed is called, which makes the column's name from it: "space-roles" gives
    // "space-roles-column".
    setObjectName(settingsForm ? QStringLiteral("space-settings") : QStringLiteral("space-roles"));
    // Read once, here. Rebuilds refill the column and leave the heading alone.
    const QString title = settingsForm && room ? room->channel().name : QStringLiteral("Roles and permissions");
    _column = framed(this, title, objectName());
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &RolesScreen::_rebuild);
    // The lists of people and their names draw on the voice service too, so its changes call for a
    // redraw as well.
    if (_s.voice)
        connect(_s.voice, &Voice::changed, this, &RolesScreen::_rebuild);
    _rebuild();
}

// A hook made into a press while the page and its room live.
std::function<void()> RolesScreen::_hook(std::function<void(QWidget *, HangoutRoom *)> f) {
    // An absent hook gives an empty function, so the row gets no action instead of one that does
    // nothing.
    if (!f)
        return {};
    // The page is held weakly and checked at the press, so a row's handler neither keeps it alive
    // nor calls the hook with a page that is gone.
    QPointer<RolesScreen> self(this);
    QPointer<HangoutRoom> held(_room);
    return [self, held, f] {
        if (self && held)
            f(self, held);
    };
}

// The settings' "Space" section: invite, export, owner, description, automod.
void RolesScreen::_spaceSection() {
    // Called from _rebuild once the room is known to be there, so it isn't checked again.
    const PeopleSources people{_s.voice.data(), _s.circles.data()};
    HangoutRoom *room = _room;
    const Roster &roster = room->roster();
    const QString me = room->me();
    const bool manager = room->canManage();
    QPointer<RolesScreen> self(this);
    QPointer<HangoutRoom> held(room);
    auto hook = [this](std::function<void(QWidget *, HangoutRoom *)> f) { return _hook(std::move(f)); };
    QList<QWidget *> rows;
    // With no hook to ask, the circle is taken to allow invites. The row then still needs the
    // user's own permission and an invite hook.
    const bool circleInvites = !_hooks.circleInvites || _hooks.circleInvites(room);
    if (room->can(Perm::invite) && circleInvites && _hooks.invite)
        rows << row(QStringLiteral("space-invite"), lucide::userPlus, QStringLiteral("Invite people"),
                    QStringLiteral("Friends in the app, anyone by a text, or the link."), {}, hook(_hooks.invite));
    rows << row(QStringLiteral("space-export"), lucide::download, QStringLiteral("Export chat"),
                QStringLiteral("Every message here, threads too, as Markdown or JSON, with its files if you like."),
                {}, hook(_hooks.exportChat));
    // The section is drawn before _rebuild deals with spaces that have no owner, so an empty owner
    // id has to be handled here and reads "None".
    const QString owner = roster.isOwner(me)          ? QStringLiteral("You")
                          : !roster.ownerId().isEmpty() ? _nameOf(people, *room, roster.ownerId())
                                                        : QStringLiteral("None");
    rows << row(QStringLiteral("space-owner"), lucide::users, QStringLiteral("Owner"), {}, owner);
    const auto about = room->about();
    // An empty description counts as none. Only a manager is told where it would show, as others
    // can't add one.
    const QString aboutLine = about && !about->isEmpty() ? *about
                              : manager                  ? QStringLiteral("None yet. Shown under the space's name.")
                                                         : QStringLiteral("None");
    // The text is limited to two lines, and the row has an action for managers alone.
    rows << row(QStringLiteral("space-about"), lucide::fileText, QStringLiteral("Description"), aboutLine, {},
                manager ? hook(_hooks.editAbout) : std::function<void()>{}, 2);
    // When the circle sets the rules, the row says so instead of naming this space's level. A
    // press opens the automod page in both cases.
    const bool circleRules = bool(room->hooks.circleAutomod);
    QString held_;
    // The count is for those who may review, and zero shows nothing: three waiting messages read
    // "3 held".
    if (room->mayReview())
        if (const auto n = room->reviewable().size(); n > 0)
            held_ = stelvane::words::t(QStringLiteral("{n} held"), {{QStringLiteral("n"), QString::number(n)}});
    rows << row(QStringLiteral("space-automod"), lucide::shield, QStringLiteral("Automod"),
                circleRules ? QStringLiteral("Set for the whole circle in its settings.")
                            : automod_screens::automodLevelLabel(room->automod().level),
                held_, [self, held] {
                    if (self && held)
                        kit::common::push(self, new SpaceAutomodScreen(held));
                });
    _column->addWidget(hueSection(QStringLiteral("space-section"), QStringLiteral("blue"),
                                  QStringLiteral("Space"), rows));
}

// Which role new people join as.
void RolesScreen::_chooseNewcomer() {
    // Offers each role but admin, so nobody becomes an admin just by joining. Choosing one writes
    // its id to the room.
    QPointer<HangoutRoom> held(_room);
    if (!held)
        return;
    QList<kit::Choice> choices;
    const Roster &now = held->roster();
    for (const Role &r : now.ranked()) {
        if (r.id == u"admin")
            continue;
        kit::Choice c;
        // The tick is part of the label and marks the role in force as the choices open.
        c.label = (r.id == now.newcomer ? QStringLiteral("✓  ") : QString()) + r.name;
        c.icon = lucide::shieldCheck;
        // The id is copied, since the action runs long after the loop's role is gone. The room is
        // checked again when the write starts.
        c.action = [held, id = r.id] {
            writeQuiet(QStringLiteral("newcomer role"), [held, id]() -> QCoro::Task<bool> {
                if (!held)
                    co_return false;
                auto t = held->moderation().setNewcomer(id);
                co_return co_await std::move(t);
            });
        };
        choices << c;
    }
    kit::ChoicesOptions o;
    o.title = QStringLiteral("New people join as");
    kit::common::showChoices(this, choices, o);
}

// People, by role in rank order; a manager presses someone to change their role.
void RolesScreen::_peopleSection() {
    HangoutRoom *room = _room;
    const Roster &roster = room->roster();
    const QString me = room->me();
    const bool manager = room->canManage();
    const PeopleSources people{_s.voice.data(), _s.circles.data()};
    QPointer<RolesScreen> self(this);
    QPointer<HangoutRoom> held(room);
    // Grouped by role id but not relied on for order: the loop follows ranked() and finds each
    // group in turn. A role that nobody holds adds no rows.
    const PeopleByRole byRole = spacePeopleByRole(people, *room);
    QList<QWidget *> peopleRows;
    for (const Role &r : roster.ranked()) {
        auto it = std::find_if(byRole.begin(), byRole.end(), [&](const auto &e) { return e.first == r.id; });
        if (it == byRole.end())
            continue;
        for (const QString &id : it->second) {
            // The user's own row says "You", while the name handed to the role picker below is the
            // real one.
            const QString name = id == me ? QStringLiteral("You") : _nameOf(people, *room, id);
            kit::SettingRowFields f;
            f.icon = lucide::users;
            f.title = name;
            f.value = r.name;
            if (const auto c = r.shownColor())
                f.titleInk = QColor(*c);
            // Both are needed: the right to manage, and a rank above that person's. Other rows are
            // there to read.
            if (manager && roster.outranks(me, id))
                f.onPress = [self, held, id, named = _nameOf(people, *room, id)] {
                    if (self && held)
                        pickRole(self, held, id, named);
                };
            auto *pr = new kit::SettingRow(std::move(f));
            pr->setObjectName(QStringLiteral("person-") + id);
            peopleRows << pr;
        }
    }
    _column->addWidget(hueSection(QStringLiteral("people-section"), QStringLiteral("green"), QStringLiteral("People"),
                                  peopleRows,
                                  QStringLiteral("Press someone to change their role. Admins are made by the owner alone.")));
}

// Refills the whole column from the roster. Settings come first, then people, roles, the role for
// new people, deletion and bans.
void RolesScreen::_rebuild() {
    clear(_column);
    // The room may be gone while the page is still open; the column is then left empty.
    if (!_room) {
        _column->addStretch(1);
        return;
    }
    HangoutRoom *room = _room;
    const Roster &roster = room->roster();
    const QString me = room->me();
    const bool manager = room->canManage();
    const PeopleSources people{_s.voice.data(), _s.circles.data()};
    QPointer<RolesScreen> self(this);
    QPointer<HangoutRoom> held(room);
    auto hook = [this](std::function<void(QWidget *, HangoutRoom *)> f) { return _hook(std::move(f)); };

    if (_settings)
        _spaceSection();

    // Without an owner nobody can give out roles, so the callout stands in for everything below
    // it, the delete row included. In the settings form the space section is already in place by
    // now.
    if (roster.ownerKey.isEmpty() || roster.ownerId().isEmpty()) {
        _column->addWidget(new kit::SettingsCallout(
            lucide::info, QStringLiteral("This space was made before roles, so it has no owner: everyone in it is a "
                                         "member, and no one can change that.")));
        _column->addStretch(1);
        return;
    }
    // Tells those who can't manage why the rows below have no actions for changing roles.
    if (!manager)
        _column->addWidget(new kit::SettingsCallout(lucide::info, youAreWords(roster, me)));

    _peopleSection();

    // The roles.
    QList<QWidget *> roleRows;
    // Every role can be opened, by managers and others alike; the role page itself decides what
    // may be edited.
    for (const Role &r : roster.ranked()) {
        // A copy for the handler, which outlives the list being walked.
        const QString roleId = r.id;
        roleRows << row(QStringLiteral("role-") + r.id, r.id == u"admin" ? lucide::crown : lucide::shieldCheck, r.name,
                        permsLine(r), r.id == roster.newcomer ? QStringLiteral("New people") : QString(),
                        [self, held, roleId] {
                            if (self && held)
                                kit::common::push(self, new RoleScreen(held, roleId));
                        },
                        2);
    }
    // The page is checked again at the press, as the row's handler holds it weakly.
    if (manager)
        roleRows << row(QStringLiteral("role-add"), lucide::plus, QStringLiteral("Add a role"), {}, {}, [self] {
            if (self)
                self->addRole();
        });
    _column->addWidget(hueSection(
        QStringLiteral("roles-section"), QStringLiteral("purple"), QStringLiteral("Roles"), roleRows,
        QStringLiteral("Highest first. A role can act on the ones below it: mute, remove, delete their messages.")));

    // New people.
    const auto newcomer = roster.roleById(roster.newcomer);
    // Stays empty for those who can't manage, so they see which role new people get but can't
    // change it.
    std::function<void()> chooseNewcomer;
    if (manager)
        chooseNewcomer = [self] {
            if (self)
                self->_chooseNewcomer();
        };
    // "Member" stands in when the roster has no role with the newcomer id.
    _column->addWidget(hueSection(QStringLiteral("newcomer-section"), QStringLiteral("mint"),
                                  QStringLiteral("New people"),
                                  {row(QStringLiteral("newcomer-role"), lucide::userPlus, QStringLiteral("Join as"), {},
                                       newcomer ? newcomer->name : QStringLiteral("Member"), chooseNewcomer)}));

    // Depends on the settings form alone, not on the right to manage; the action comes from the
    // hook.
    if (_settings)
        _column->addWidget(hueSection(QStringLiteral("delete-section"), QStringLiteral("red"), {},
                                      {row(QStringLiteral("space-delete"), lucide::trash, QStringLiteral("Delete space"),
                                           QStringLiteral("From this phone and your computer."), {},
                                           hook(_hooks.deleteSpace))}));

    // Left out when nobody is banned. Everyone sees the names, and managers also get the word
    // "Unban" and its action.
    if (!roster.banned.empty()) {
        QList<QWidget *> banned;
        for (const QString &id : roster.banned)
            banned << row(QStringLiteral("banned-") + id, lucide::ban, _nameOf(people, *room, id), {},
                          manager ? QStringLiteral("Unban") : QString(),
                          manager ? std::function<void()>([held, id] {
                              // Lifting a ban is the same call as making one, with false. The
                              // captures are copies, because the roster's list can change before
                              // the press.
                              writeQuiet(QStringLiteral("unban"), [held, id]() -> QCoro::Task<bool> {
                                  if (!held)
                                      co_return false;
                                  auto t = held->moderation().ban(id, false);
                                  co_return co_await std::move(t);
                              });
                          })
                                  : std::function<void()>{});
        _column->addWidget(hueSection(QStringLiteral("banned-section"), QStringLiteral("coral"),
                                      QStringLiteral("Banned"), banned));
    }
    _column->addStretch(1);
}

// Saves a new role first and opens its page afterwards. The id is made here, so the page can be
// opened by it without asking the room which role was added.
void RolesScreen::addRole() {
    if (!_room)
        return;
    const Role role = newRole(newRoleId(_s.nowMs()));
    QPointer<RolesScreen> self(this);
    QPointer<HangoutRoom> held(_room);
    writeQuiet(
        QStringLiteral("new role"),
        [held, role]() -> QCoro::Task<bool> {
            if (!held)
                co_return false;
            auto t = held->moderation().saveRole(role);
            co_return co_await std::move(t);
        },
        [self, held, id = role.id](bool ok) {
            // Waits for the save to succeed, because RoleScreen shows an empty page for an id the
            // roster doesn't know. Nothing opens if the page or room went away during the wait.
            if (ok && self && held)
                kit::common::push(self, new RoleScreen(held, id));
        });
}

} // namespace quorvel::hangout_screen
