/*
 * Holds the logic behind the circle settings screens: which sections a person sees, the short
 * texts in rows and headings, and the actions that set the invite word, renew the key, leave and
 * delete. A Circle passed in is a snapshot; newest looks it up again by seed in the shared Circles
 * list, which can be null. The actions are coroutines that take their arguments by value, with the
 * widget behind a QPointer, so they can finish after the screen has closed. Deleting runs from the
 * sheet in remove to deleteWith, which lets removeSpaces empty the circle through DeleteSteps,
 * then leaves it and ends in tidyAfter.
 */
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_screens/circles/settings/circle_settings_parts.h"

#include "quorvel_messaging/circles/blend.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/invite_word.h"
#include "quorvel_messaging/circles/welcome.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/words.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quorvel::circle_settings {

namespace lucide = stelvane::icons::lucide;

// The rows must stand in the order of the Section enum, because infoOf uses the enum value as an
// index. shown walks the same table, so this order is also the page order.
const std::vector<SectionInfo> &sections() {
    // Built on the first call and shared from then on. As the vector is not destroyed, references
    // handed out by infoOf stay valid even while other statics are torn down.
    static const auto *all = new std::vector<SectionInfo>{
        {Section::overview, "overview", "Overview", lucide::layoutGrid, "blue", "Circle", CirclePerm::circle},
        {Section::roles, "roles", "Roles", lucide::shieldCheck, "indigo", "Circle", CirclePerm::roles},
        {Section::plugins, "plugins", "Plugins", lucide::puzzle, "rose", "Circle", CirclePerm::circle},
        {Section::members, "members", "Members", lucide::users, "green", "People", CirclePerm::roles},
        {Section::invite, "invite", "Invites", lucide::link, "purple", "People", CirclePerm::invite},
        {Section::welcome, "welcome", "Welcome", lucide::doorOpen, "mint", "People", CirclePerm::circle},
        {Section::paid, "paid", "Paid", lucide::ticket, "amber", "People", CirclePerm::circle},
        {Section::automod, "automod", "Automod", lucide::shield, "red", "People", CirclePerm::circle},
        {Section::spaces, "spaces", "Spaces", lucide::listTree, "amber", "Spaces", CirclePerm::spaces},
    }; // left at exit on purpose
    return *all;
}

// Section::members has the value 3 and so gives the fourth row. The index is not range-checked, so
// a new enum value needs its row at the same position in the table.
const SectionInfo &infoOf(Section s) { return sections()[size_t(s)]; }

// Returns a copy, so the result stays usable across a co_await even if the list changes. It falls
// back to the given circle both without a list and when the seed is not listed, so the result
// can't tell a caller that the circle is gone; DeleteSteps::find can.
Circle newest(const CircleSettingsServices &s, const Circle &circle) {
    if (s.circles)
        if (const Circle *c = s.circles->bySeed(circle.seed))
            return *c;
    return circle;
}

new_circle::PersonMenuServices personMenuOf(const CircleSettingsServices &s) {
    new_circle::PersonMenuServices menu = s.personMenu;
    // Overwrites whatever circles the given menu carried, so the menu and the settings act on the
    // same list.
    menu.circles = s.circles;
    return menu;
}

// One alone takes the singular, so zero reads "0 spaces". An irregular word needs its plural
// passed in, or "person" would become "persons".
QString count(qsizetype n, const QString &word, const QString &plural) {
    const QString many = plural.isEmpty() ? word + QLatin1Char('s') : plural;
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? word : many);
}

bool isOwner(const CircleSettingsServices &s, const Circle &circle) {
    const QString owner = circle.manifest.ownerId();
    // An empty owner id means that no key owns the circle. Testing both ids for emptiness matters:
    // otherwise an ownerless circle and a missing identity would compare equal and count as owned.
    if (owner.isEmpty() || !s.circles)
        return false;
    const QString me = s.circles->me();
    return !me.isEmpty() && me == owner;
}

// Gives no sections without a circles list. The owner gets the whole table whatever the
// permissions say; others get the rows whose permission they hold.
std::vector<Section> shown(const CircleSettingsServices &s, const Circle &circle) {
    std::vector<Section> out;
    if (!s.circles)
        return out;
    const bool owner = isOwner(s, circle);
    const CirclePerms mine = s.circles->myPerms(circle);
    for (const SectionInfo &info : sections()) {
        if (owner || mine.has(info.perm))
            out.push_back(info.id);
        else if (info.id == Section::overview && s.circles->mayRenewKey(newest(s, circle)))
            out.push_back(info.id);
    }
    return out;
}

// An empty optional means the target no longer exists, which differs from a target whose name is
// empty. Kinds other than "role" and "space" fall through to the search among people.
std::optional<QString> openTitle(const CircleSettingsServices &s, const Circle &circle, const OpenTarget &target) {
    if (target.kind == u"role") {
        // "@" stands for everyone and is answered before the search, so it has a title even in a
        // circle with no roles.
        if (target.id == u"@")
            return QStringLiteral("@everyone");
        for (const CircleRole &r : circle.manifest.roles())
            if (r.id == target.id)
                return r.name;
        return std::nullopt;
    }
    if (target.kind == u"space") {
        if (const CircleSpace *space = circle.space(target.id))
            return space->name;
        return std::nullopt;
    }
    const std::vector<CirclePerson> people = parts::peopleOf(s, circle);
    for (const CirclePerson &p : people)
        if (p.id == target.id)
            return p.name;
    return std::nullopt;
}

// The opening sentence comes from the first person flagged as owner and stays at its default when
// nobody in the list is. With yourself as owner, 2 people, 1 space and no roles it reads "You own
// this circle. 2 people · 1 space · 0 roles".
QString summaryLine(const Circle &circle, const std::vector<CirclePerson> &people) {
    QString owner = QStringLiteral("No one can change it: it was made without an owner's key.");
    for (const CirclePerson &p : people)
        if (p.owner) {
            owner = p.me ? QStringLiteral("You own this circle.") : p.name + QStringLiteral(" owns this circle.");
            break;
        }
    return owner + QLatin1Char(' ') +
           QStringList{count(qsizetype(people.size()), QStringLiteral("person"), QStringLiteral("people")),
                       count(qsizetype(circle.manifest.ordered().size()), QStringLiteral("space")),
                       count(qsizetype(circle.manifest.roles().size()), QStringLiteral("role"))}
               .join(QStringLiteral(" · "));
}

SpaceKindInfo kindInfo(SpaceKind kind) {
    switch (kind.id()) {
    case SpaceKind::Text:
        return {QStringLiteral("Text"), lucide::messageSquare, QStringLiteral("Just messages, no call")};
    case SpaceKind::Files:
        return {QStringLiteral("Files"), lucide::folder,
                QStringLiteral("Share files and pictures, with a chat beside them")};
    case SpaceKind::Open:
        return {QStringLiteral("Open space"), lucide::compass,
                QStringLiteral("A room you walk around in: hear who is near you")};
    // Takes the voice kind and also any id not named above, so an unknown kind still gets a label
    // and an icon.
    default:
        return {QStringLiteral("Chat & voice"), lucide::headphones,
                QStringLiteral("A chat with a call anyone can hop into")};
    }
}

// Joins the parts that apply, in a fixed order: kind, blend state, section, changed roles. A text
// space that is blended, sits in section "Lounge" and has two changed roles reads "Text · Blend ·
// Lounge · 2 roles changed".
QString spaceSubtitle(const CircleManifest &manifest, const CircleSpace &space) {
    QStringList parts{kindInfo(space.kind).label};
    // Being blended wins over being open to blend, so a space shows one of the two at most.
    if (SpaceBlend::isBlended(space))
        parts << QObject::tr("Blend");
    else if (SpaceBlend::hostOf(space))
        parts << QObject::tr("Open to blend");
    if (space.section && !space.section->isEmpty())
        parts << *space.section;
    // Kept in a local because found points into it and is read further down.
    const auto all = manifest.overrides();
    const auto found = all.find(space.id);
    if (found != all.end()) {
        int changed = 0;
        for (const auto &[role, o] : found->second)
            if (!o.isEmpty())
                ++changed;
        if (changed > 0)
            parts << QString::number(changed) + (changed == 1 ? QStringLiteral(" role changed")
                                                              : QStringLiteral(" roles changed"));
    }
    return parts.join(QStringLiteral(" · "));
}

// The two row tests differ by kind: a text space can have the read-only row but not the
// admins-only one, and a files space has neither. A blend has neither, whatever its kind.
bool hasReadOnlyRow(const CircleSpace &space) {
    return space.kind.id() != SpaceKind::Files && !SpaceBlend::isBlend(space);
}

bool hasAdminsOnlyRow(const CircleSpace &space) {
    return (space.kind.id() == SpaceKind::Voice || space.kind.id() == SpaceKind::Open) && !SpaceBlend::isBlend(space);
}

// Joins the parts without tidying or checking the word, which is why chooseInviteWord passes the
// tidied form.
QString shortLink(const CircleSettingsServices &s, const QString &word) {
    return s.siteHost + QStringLiteral("/c/") + word;
}

// Placeholders such as {circle} are still in the result; callers fill them after the lookup, so
// the key looked up stays the same for every circle.
QString inviteWords(const char *text) { return stelvane::words::t(QString::fromUtf8(text)); }

// An empty optional for word removes the invite word. The parameters are copies because references
// could dangle once the coroutine is suspended.
QCoro::Task<void> chooseInviteWord(QPointer<QWidget> context, CircleSettingsServices s, Circle circle,
                                   std::optional<QString> word) {
    if (!s.circles)
        co_return;
    const Circle cur = newest(s, circle);
    std::optional<QString> target;
    if (word) {
        // The word as typed is checked first, so the person sees what is wrong with it. If tidying
        // then gives nothing, the action ends without a toast.
        if (const auto problem = inviteWordProblem(*word)) {
            if (context)
                kit::common::toast(context, *problem, std::nullopt, brisomar::BrisomarToastTone::danger);
            co_return;
        }
        target = tidyInviteWord(*word);
        if (!target)
            co_return;
        // Compares the tidied form, so a spelling that tidies to the present word makes no call.
        // Removal does not pass through here.
        if (cur.manifest.inviteWord() == target)
            co_return; // the word it has already
    }
    QString failure;
    try {
        auto t = s.circles->setInviteWord(cur, target);
        co_await std::move(t);
    } catch (const stelvane::UserError &e) {
        failure = QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        failure = inviteWords("Couldn't set the word: ") + QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        // Logged before context is tested, so a failure leaves a trace even when the screen has
        // closed.
        stelvane::devLog(u"circles", QStringLiteral("invite word not set: %1").arg(failure));
        if (context)
            kit::common::toast(context, failure, std::nullopt, brisomar::BrisomarToastTone::danger);
        co_return;
    }
    if (!context)
        co_return;
    // Looked up again because the circle may have been renamed during the wait. The name is put in
    // last, so braces inside it are not taken for a placeholder.
    const Circle now = newest(s, cur);
    kit::common::toast(context, target ? inviteWords("{link} is {circle}'s now")
                                             .replace(QStringLiteral("{link}"), shortLink(s, *target))
                                             .replace(QStringLiteral("{circle}"), now.manifest.name)
                                       : inviteWords("Invite word removed"));
}

QCoro::Task<void> renewKey(QPointer<QWidget> context, CircleSettingsServices s, Circle circle) {
    const Circle cur = newest(s, circle);
    bool ok = false;
    try {
        // A renewal handed in with the services takes precedence over the circles' own.
        if (s.renewKeyNow) {
            auto t = s.renewKeyNow(cur);
            ok = co_await std::move(t);
        } else if (s.circles) {
            auto t = s.circles->renewKeyNow(cur);
            ok = co_await std::move(t);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("no new key: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!context)
        co_return;
    // ok is still false after a refusal, an exception, or when there was nothing to renew with, so
    // these share one failure toast.
    if (ok)
        kit::common::toast(context, inviteWords("{circle} has a new key")
                                        .replace(QStringLiteral("{circle}"), newest(s, cur).manifest.name));
    else
        kit::common::toast(context, inviteWords("Couldn't make a new key"), std::nullopt,
                           brisomar::BrisomarToastTone::danger);
}

// Walks the spaces of the snapshot but passes the circle as listed now to each removal, since
// earlier removals may have changed it. Spaces added after the snapshot are not visited.
QCoro::Task<DeleteOutcome> removeSpaces(DeleteSteps steps, Circle circle) {
    DeleteOutcome out;
    for (const CircleSpace &space : circle.manifest.ordered()) {
        const std::optional<Circle> found = steps.find(circle.seed);
        if (!found) {
            // Stops early, as there is no listed circle left to remove from. Refusals counted so
            // far are kept in the outcome.
            out.gone = true;
            co_return out;
        }
        bool removed = false;
        try {
            auto t = steps.removeSpace(*found, space.id);
            removed = co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("space not removed: %1").arg(QString::fromUtf8(e.what())));
        }
        // An exception counts like a plain refusal. With three spaces and the second refused, the
        // third is still tried and refused ends at 1.
        if (!removed)
            ++out.refused;
    }
    // The circle can leave the list during the last removal, after the check in the loop. This
    // also covers a circle without spaces, where the loop never ran.
    out.gone = !steps.find(circle.seed);
    co_return out;
}

namespace {

// After leaving or deleting: the toast while the page is shown, the
// full-window settings closed, and the shell sent to its messages when it
// showed the circle.
void tidyAfter(QPointer<QWidget> context, const CircleSettingsServices &s, stelvane::view::Navigator *root,
               bool shellHadIt, const QString &done) {
    // The toast comes first because closing pages below may destroy the widget that context points
    // to.
    if (context && !done.isEmpty())
        kit::common::toast(context, done);
    if (root)
        while (root->depth() > 1 && root->current() && root->current()->page() &&
               root->current()->page()->property("route").toString() == u"circle-settings")
            if (!root->pop())
                break;
    if (shellHadIt && s.shellToMessages)
        s.shellToMessages(context);
}

QCoro::Task<void> leaveNow(QPointer<QWidget> context, CircleSettingsServices s, Circle circle) {
    // The navigator and whether the shell shows the circle are read before the wait. Afterwards
    // context may be gone and the shell may no longer show the circle.
    QPointer<stelvane::view::Navigator> root(context ? stelvane::view::Navigator::rootOf(context) : nullptr);
    const bool had = context && s.shellShows && s.shellShows(context, circle.seed);
    const QString name = circle.manifest.name;
    try {
        if (s.circles) {
            auto t = s.circles->leave(circle);
            co_await std::move(t);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("leave failed: %1").arg(QString::fromUtf8(e.what())));
        if (context)
            kit::common::toast(context, QObject::tr("Couldn't leave the circle"), std::nullopt,
                               brisomar::BrisomarToastTone::danger);
        // Ends before tidyAfter, so a failed leave keeps the settings open for another try.
        co_return;
    }
    tidyAfter(context, s, root, had, QStringLiteral("Left ") + name);
}

} // namespace


// The steps share a QPointer to the circles, so they still work as calls once the circles are
// destroyed: find gives nothing, removeSpace reports a refusal, and leave does nothing. Being
// plain functions, they can be swapped for others without touching deleteWith.
DeleteSteps DeleteSteps::on(QPointer<Circles> circles) {
    DeleteSteps steps;
    steps.find = [circles](const QString &seed) -> std::optional<Circle> {
        if (circles)
            if (const Circle *c = circles->bySeed(seed))
                return *c;
        return std::nullopt;
    };
    // The captured pointer lives in the closure, not in the coroutine's frame, so the closure has
    // to outlive the task. removeSpaces and deleteWith hold their DeleteSteps by value for the
    // whole run, which ensures that.
    steps.removeSpace = [circles](Circle c, QString space) -> QCoro::Task<bool> {
        if (!circles)
            co_return false;
        auto t = circles->removeSpace(std::move(c), std::move(space));
        co_return co_await std::move(t);
    };
    steps.leave = [circles](Circle c) -> QCoro::Task<void> {
        if (!circles)
            co_return;
        auto t = circles->leave(std::move(c));
        co_await std::move(t);
    };
    return steps;
}

QCoro::Task<void> deleteWith(QPointer<QWidget> context, CircleSettingsServices s, Circle circle, DeleteSteps steps) {
    QPointer<stelvane::view::Navigator> root(context ? stelvane::view::Navigator::rootOf(context) : nullptr);
    const bool had = context && s.shellShows && s.shellShows(context, circle.seed);
    const QString name = circle.manifest.name;
    auto removing = removeSpaces(steps, circle);
    const DeleteOutcome out = co_await std::move(removing);
    // Tested before gone, so one refusal is enough to report failure, even if the circle has left
    // the list meanwhile.
    if (out.refused > 0) {
        // Spaces left behind for everyone: the owner stays to finish the job.
        stelvane::devLog(u"circles", QStringLiteral("%1 spaces not removed; the circle is kept").arg(out.refused));
        // The name is filled in last, so a "%1" inside it is left alone. With 2 refusals in "Owls"
        // it reads "Couldn't delete 2 of Owls's spaces".
        if (context)
            kit::common::toast(context, QStringLiteral("Couldn't delete %1 of %2's spaces").arg(out.refused).arg(name),
                               std::nullopt, brisomar::BrisomarToastTone::danger);
        co_return;
    }
    // If the circle has already left the list there is nothing to leave, and the deletion counts
    // as done.
    if (!out.gone) {
        try {
            // Fetched again because the snapshot still lists the spaces just removed.
            const std::optional<Circle> found = steps.find(circle.seed);
            if (found) {
                auto t = steps.leave(*found);
                co_await std::move(t);
            }
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("leave failed: %1").arg(QString::fromUtf8(e.what())));
            if (context)
                kit::common::toast(context, QObject::tr("Couldn't leave the circle"), std::nullopt,
                                   brisomar::BrisomarToastTone::danger);
            co_return;
        }
    }
    tidyAfter(context, s, root, had, name + QStringLiteral(" deleted"));
}

void leave(QWidget *context, const CircleSettingsServices &s, const Circle &circle) {
    // The sheet's action runs after this function has returned, so it captures copies and a
    // guarded pointer. If the widget is gone by then, the pick does nothing.
    QPointer<QWidget> guard(context);
    kit::Choice go{QStringLiteral("Leave circle"), lucide::logOut, [guard, s, circle] {
                       // Looks the circle up when the choice is picked, since it may have changed
                       // while the sheet was open. Nothing waits for the task, so leaveNow has to
                       // report its own failure.
                       if (guard)
                           leaveNow(guard, s, newest(s, circle));
                   }};
    go.danger = true;
    kit::ChoicesOptions o;
    o.title = QStringLiteral("Leave ") + circle.manifest.name +
              QStringLiteral("? It goes from your list; its link brings you back.");
    kit::common::showChoices(context, {go}, o);
}

void remove(QWidget *context, const CircleSettingsServices &s, const Circle &circle) {
    QPointer<QWidget> guard(context);
    // The spaces as they were when the sheet opened.
    kit::Choice go{QStringLiteral("Delete circle"), lucide::trash, [guard, s, circle] {
                       // The steps are made at the pick, on the circles of the captured services.
                       // Unlike leave, this hands over the snapshot itself, because removeSpaces
                       // takes its list of spaces from it.
                       if (guard)
                           deleteWith(guard, s, circle, DeleteSteps::on(s.circles));
                   }};
    go.danger = true;
    kit::ChoicesOptions o;
    o.title = QStringLiteral("Delete ") + circle.manifest.name +
              QStringLiteral("? Every space goes from it for everyone in it, and it goes from your list. This "
                             "can't be undone.");
    kit::common::showChoices(context, {go}, o);
}

} // namespace quorvel::circle_settings
