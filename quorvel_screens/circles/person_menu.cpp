/*
 * Works out what the viewer may do to one person in a circle, offers it as choices and carries out
 * the one picked. The rights are read from the newest manifest when the menu is built, and the
 * circle is looked up again when a choice is pressed, since time may pass in between. Role and
 * admin changes run straight from the press, while a kick or a ban asks once more first. Each
 * change ends in a reporter that shows a toast if the widget it was made for still exists.
 */
#include "quorvel_screens/circles/person_menu.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::new_circle {

namespace lucide = stelvane::icons::lucide;

namespace {

// roles replaces the person's whole list of roles, the two admin acts share one service call that
// takes a flag, kick goes to kickMember and ban to removeMember.
enum class PersonAct { roles, makeAdmin, removeAdmin, kick, ban };

// Looks the circle up by its seed and falls back to the given copy when the service is gone or
// doesn't know it. It returns a copy, so callers don't hold on to the service's own object across
// an await.
Circle newestCircle(const PersonMenuServices &s, const Circle &circle) {
    if (s.circles)
        if (const Circle *c = s.circles->bySeed(circle.seed))
            return *c;
    return circle;
}

// Runs one change; a refusal, a failed publication and a failure all report
// as not done, and nothing is thrown into the press that asked.
QCoro::Task<void> personAct(PersonMenuServices s, Circle circle, QString id, PersonAct act, QStringList roles,
                            QString success, PersonReporter report) {
    // Starts as false, so a service that is already gone is reported as a change that wasn't made.
    bool ok = false;
    if (s.circles) {
        try {
            // The roles argument is read in this branch alone; the other acts pass an empty list
            // that has no effect.
            if (act == PersonAct::roles) {
                auto t = s.circles->setRolesOf(std::move(circle), id, roles);
                ok = co_await std::move(t);
            } else if (act == PersonAct::makeAdmin || act == PersonAct::removeAdmin) {
                // One call serves both ways: the last argument is true for makeAdmin and false for
                // removeAdmin.
                auto t = s.circles->grantAdmin(std::move(circle), id, act == PersonAct::makeAdmin);
                ok = co_await std::move(t);
            } else if (act == PersonAct::kick) {
                auto t = s.circles->kickMember(std::move(circle), id);
                ok = co_await std::move(t);
            } else {
                // What is left here is ban. A new PersonAct needs a branch of its own above, or it
                // would end up removing the person.
                auto t = s.circles->removeMember(std::move(circle), id);
                ok = co_await std::move(t);
            }
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("person not changed: %1").arg(QString::fromUtf8(e.what())));
            ok = false;
        }
    }
    // The reporter may be empty, in which case the change is made without a word.
    if (report)
        report(ok, success);
}

// The least card above the choices.
class PersonCardHead : public kit::Restyled<QWidget> {
public:
    explicit PersonCardHead(const ProfileSubject &subject) {
        setObjectName(QStringLiteral("person-card"));
        auto *row = new QHBoxLayout(this);
        row->addWidget(new faces::RippleAvatar(QImage(), subject.name, 0, 48), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Together with the stretch after the labels, this centres the two lines beside the
        // avatar.
        texts->addStretch(1);
        _name = new QLabel(subject.name);
        _name->setObjectName(QStringLiteral("person-card-name"));
        _line = new QLabel(subject.line);
        _line->setObjectName(QStringLiteral("person-card-line"));
        for (QLabel *l : {_name, _line}) {
            // Names are typed by people, so a name such as "<b>Al</b>" has to show as those
            // characters and not as bold text.
            l->setTextFormat(Qt::PlainText);
            // With the width hint ignored, a long name can't force the card wider; the label takes
            // the width it is given and wraps within it.
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // A long name wraps onto more lines rather than losing its end.
            l->setWordWrap(true);
            texts->addWidget(l);
        }
        texts->addStretch(1);
        row->addLayout(texts, 1);
    }

private:
    // Margins, spacing, sizes and colours depend on the theme's tokens, so they are set here and
    // not in the constructor. Layouts take whole pixels, so a token of 11.5 is rounded to 12.
    void applyTokens(const brisomar::Tokens &tokens) override {
        const int s3 = int(std::round(tokens.space(3))), s4 = int(std::round(tokens.space(4)));
        layout()->setContentsMargins(s4, s3, s4, s3);
        // The cast holds because the constructor installs a QHBoxLayout; a change of layout there
        // has to be made here as well.
        static_cast<QHBoxLayout *>(layout())->setSpacing(s3);
        const QColor ink = tokens.color(QStringLiteral("app-ink")), muted = tokens.color(QStringLiteral("app-ink-3"));
        // The token's size is multiplied by the user's text scale: a size of 18 at a scale of 1.5
        // gives 27.
        kit::inkLabel(_name, kit::pageText(tokens, tokens.fontSize(QStringLiteral("lg")) * stelvane::view::textScaleAt(this), ink, std::nullopt, false, 0,
                                           QStringLiteral("semibold")),
                      ink);
        kit::inkLabel(_line, kit::pageText(tokens, tokens.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), muted), muted);
    }
    QLabel *_name;
    QLabel *_line;
};

} // namespace

// The first match wins, so an owner looking at their own entry reads "You" and not "Owner", and an
// owner who is also marked as admin reads "Owner".
QString circlePersonLine(const CirclePerson &person) {
    QString who;
    if (person.me)
        who = QObject::tr("You");
    else if (person.owner)
        who = QObject::tr("Owner");
    else if (person.admin)
        who = QObject::tr("Admin");
    else
        who = QObject::tr("Member");
    return who + QStringLiteral(" · ") + (person.here ? QObject::tr("On now") : QObject::tr("Away"));
}

// The head comes back without a parent, so the caller has to place it in a widget or delete it.
QWidget *personCardHead(const ProfileSubject &subject) { return new PersonCardHead(subject); }

// The report arrives after an await, when the widget may be gone, so it is held by a guarded
// pointer and the toast is dropped in that case. The name is needed for the failure message alone;
// the success text comes in with the call.
PersonReporter personReporter(QWidget *context, const QString &name) {
    QPointer<QWidget> guard(context);
    return [guard, name](bool ok, const QString &text) {
        if (!guard)
            return;
        if (ok)
            kit::common::toast(guard, text);
        else
            kit::common::toast(guard, stelvane::words::t(QStringLiteral("Couldn't change that for {name}"), {{"name", name}}), std::nullopt,
                               brisomar::BrisomarToastTone::danger);
    };
}

// Doesn't check the viewer's rights: a caller has to ask mayRemove first, as circlePersonChoices()
// does. Pressing either choice changes nothing yet, it opens a second menu with the question as
// its title.
QList<kit::Choice> circleKickBanChoices(QWidget *context, const PersonMenuServices &s, const Circle &circle,
                                        const CirclePerson &person, PersonReporter reporter) {
    QPointer<QWidget> guard(context);
    const QString name = person.name, id = person.id;
    // Read once, so the choice and the question that follows it show the same circle name.
    const QString circleName = newestCircle(s, circle).manifest.name;
    // Shared by kick and ban. It captures copies, because it runs from a press after this function
    // has returned, and it does nothing if the widget is gone by then.
    auto confirm = [guard, s, circle, id, name, reporter](PersonAct act, QString title, QString label,
                                                         stelvane::icons::LucideIcon icon, QString success) {
        if (!guard)
            return;
        // The circle is looked up when this choice is pressed, not when the question opens, so the
        // change starts from the copy that is newest at that moment.
        kit::Choice go{std::move(label), icon,
                       [s, circle, id, act, success, reporter] {
                           personAct(s, newestCircle(s, circle), id, act, {}, success, reporter);
                       },
                       true};
        kit::ChoicesOptions o;
        o.title = std::move(title);
        kit::common::showChoices(guard, {go}, o);
    };
    QList<kit::Choice> out;
    // The success text is composed here, where the name is at hand, and passes through confirm and
    // personAct to the reporter unchanged.
    out << kit::Choice{stelvane::words::t(QStringLiteral("Kick from {circle}"), {{"circle", circleName}}), lucide::logOut,
                       [confirm, name, circleName] {
                           confirm(PersonAct::kick,
                                   stelvane::words::t(QStringLiteral("Kick {name} from {circle}? They leave now, and can come back "
                                                        "if someone invites them again."),
                                         {{"name", name}, {"circle", circleName}}),
                                   stelvane::words::t(QStringLiteral("Kick {name}"), {{"name", name}}), lucide::logOut,
                                   stelvane::words::t(QStringLiteral("{name} was kicked"), {{"name", name}}));
                       },
                       true, {}, QObject::tr("They leave now, and can come back if invited again")};
    out << kit::Choice{stelvane::words::t(QStringLiteral("Ban from {circle}"), {{"circle", circleName}}), lucide::ban,
                       [confirm, name, circleName] {
                           confirm(PersonAct::ban,
                                   stelvane::words::t(QStringLiteral("Ban {name} from {circle}? They leave and can't come back, "
                                                        "and nobody here hears them, until they're unbanned in "
                                                        "Circle settings › Members."),
                                         {{"name", name}, {"circle", circleName}}),
                                   stelvane::words::t(QStringLiteral("Ban {name}"), {{"name", name}}), lucide::ban,
                                   stelvane::words::t(QStringLiteral("{name} was banned"), {{"name", name}}));
                       },
                       true, {}, QObject::tr("They leave and can't come back; nobody here hears them")};
    return out;
}

// Gives the choices in a fixed order: roles first, then the admin change, then kick and ban. The
// list is empty when the viewer may do none of these.
QList<kit::Choice> circlePersonChoices(QWidget *context, const PersonMenuServices &s, const Circle &circle,
                                       const CirclePerson &person) {
    const Circle now = newestCircle(s, circle);
    // Refers into the local copy now, so the press handlers must not capture it; they take circle
    // and look up the newest one themselves.
    const CircleManifest &m = now.manifest;
    // Empty when the service is gone. Each group of choices below requires a viewer, so none is
    // offered then.
    const QString viewer = s.circles ? s.circles->me() : QString();
    const PersonReporter said = personReporter(context, person.name);
    const QString id = person.id, name = person.name;
    QList<kit::Choice> out;
    // The viewer's own entry and the owner's get no role or admin choices.
    const bool other = !person.me && !person.owner;
    if (other && !viewer.isEmpty()) {
        QStringList held;
        for (const CircleRole &r : m.rolesOf(id))
            held << r.id;
        for (const CircleRole &role : m.roles()) {
            // This limits which roles are offered, not which are kept: the list built below goes
            // through all the circle's roles, so a held role the viewer may not manage stays in
            // it.
            if (!m.mayManageRole(viewer, role.id))
                continue;
            const bool has = held.contains(role.id);
            // The service takes the full list of roles, so this is the present list with one role
            // flipped. With roles A, B and C, of which A and C are held, the choice for B sends A,
            // B, C and the choice for A sends C.
            QStringList next;
            for (const CircleRole &r : m.roles())
                if (r.id == role.id ? !has : held.contains(r.id))
                    next << r.id;
            // Describes the state after the change, so a role held now gives the "no longer has"
            // text.
            const QString success = stelvane::words::t(has ? QStringLiteral("{name} no longer has {role}")
                                              : QStringLiteral("{name} has {role}"),
                                          {{"name", name}, {"role", role.name}});
            out << kit::Choice{stelvane::words::t(has ? QStringLiteral("Take away {role}") : QStringLiteral("Give {role}"),
                                     {{"role", role.name}}),
                               has ? lucide::userMinus : lucide::userPlus,
                               [s, circle, id, next, success, said] {
                                   personAct(s, newestCircle(s, circle), id, PersonAct::roles, next, success, said);
                               }};
        }
    }
    // Admin rights are given and taken by the circle's owner alone; other admins don't see these
    // choices.
    if (other && !viewer.isEmpty() && viewer == m.ownerId()) {
        if (person.admin)
            out << kit::Choice{QObject::tr("Remove as admin"), lucide::userMinus, [s, circle, id, name, said] {
                                   personAct(s, newestCircle(s, circle), id, PersonAct::removeAdmin, {},
                                             stelvane::words::t(QStringLiteral("{name} is no longer an admin"), {{"name", name}}), said);
                               }};
        else
            out << kit::Choice{QObject::tr("Make admin"), lucide::shieldCheck,
                               [s, circle, id, name, said] {
                                   personAct(s, newestCircle(s, circle), id, PersonAct::makeAdmin, {},
                                             stelvane::words::t(QStringLiteral("{name} is an admin"), {{"name", name}}), said);
                               },
                               false, {}, QObject::tr("Can change the circle and its spaces")};
    }
    // Here the manifest's own rule decides, without the test for the viewer or the owner used
    // above.
    if (!viewer.isEmpty() && m.mayRemove(viewer, id))
        out << circleKickBanChoices(context, s, circle, person, said);
    return out;
}

// Gathers the person's details and choices once, then shows them in one of two ways, depending on
// whether the services bring a profile view.
void circlePersonMenu(QWidget *context, const PersonMenuServices &s, const Circle &circle, const CirclePerson &person) {
    ProfileSubject subject{person.id, person.name, circle.seed, circlePersonLine(person)};
    QList<kit::Choice> more = circlePersonChoices(context, s, circle, person);
    // The profile view takes over the choices, which are moved into it, so the function has to
    // return before the plain menu uses them.
    if (s.showProfile) {
        s.showProfile(context, subject, std::move(more));
        return;
    }
    kit::ChoicesOptions o;
    // Built on this path only, so no card is left without a parent when the profile view is used.
    o.header = personCardHead(subject);
    kit::common::showChoices(context, std::move(more), o);
}

} // namespace quorvel::new_circle
