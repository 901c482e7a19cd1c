/*
 * Shows who is in a group chat, as a drawer whose list fills itself after it opens.
 * showGroupMembers builds the drawer, hands the list its press handler and, once the drawer is
 * pushed, starts load(). That coroutine gets the details or an error text through
 * group_loading::ask, stores the outcome in the list and calls rebuild(), which swaps a
 * placeholder for grouped rows or for words about the failure. The work goes on while the user may
 * close things, so the callbacks and the code after the wait reach widgets through QPointer.
 */
#include "quorvel_screens/friends/group_members.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_screens/friends/group_drawer.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/friends/skeleton_people.h"
#include "quorvel_screens/kit/avatar.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QBoxLayout>
#include <QScrollArea>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using people_parts::PeopleText;
using people_parts::t;

namespace group_loading {

// Turns a thrown std::exception into text, so load() can read the outcome from two optionals
// without a try block. Both arguments are taken by value and so live in the coroutine's frame
// across the wait.
QCoro::Task<Asked> ask(std::shared_ptr<InboxNetwork> network, QString chat) {
    Asked out;
    try {
        auto asking = network->groupDetails(chat);
        out.details = co_await std::move(asking);
    } catch (const std::exception &e) {
        out.failure = stelvane::errorText(e);
    }
    co_return out;
}

} // namespace group_loading

namespace group_members {

QList<MemberGroup> groupMemberGroups(const QList<GroupPerson> &people) {
    MemberGroup owner{QStringLiteral("Owner"), {}}, admins{QStringLiteral("Admins"), {}},
        members{QStringLiteral("Members"), {}};
    // Owner is tested before admin, so someone flagged as both is listed once, under Owner. With A
    // an admin, B plain and C owner and admin, the result is Owner: C, Admins: A, Members: B.
    for (const GroupPerson &p : people)
        (p.owner ? owner : p.admin ? admins : members).people << p;
    QList<MemberGroup> out;
    for (MemberGroup *g : {&owner, &admins, &members})
        if (!g->people.isEmpty())
            out << std::move(*g);
    return out;
}

QWidget *heading(const QString &text) {
    auto *h = new PeopleText(text, QStringLiteral("xs"), QStringLiteral("app-ink-3"), 600);
    h->setObjectName(QStringLiteral("group-section"));
    h->setContentsMargins(0, 12, 0, 4);
    return h;
}

namespace {

// "Members" over the chat's title, the face at the start, a close control at the end.
QWidget *membersHead(QWidget *face, const QString &title, std::function<void()> onClose) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("drawer-head"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(12);
    // Lets a press on the face fall through to the head behind it.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(face, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *heading = new PeopleText(t("Members"), QStringLiteral("lg"), QStringLiteral("app-ink"), 600);
    heading->setObjectName(QStringLiteral("drawer-title"));
    texts->addWidget(heading);
    auto *name = new PeopleText(title, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    name->setObjectName(QStringLiteral("drawer-subtitle"));
    name->setElided(true);
    texts->addWidget(name);
    row->addLayout(texts, 1);
    auto *close = new people_parts::PressRow(t("Close"), std::move(onClose));
    close->setObjectName(QStringLiteral("members-close"));
    close->setFixedSize(32, 32);
    auto *closeLine = new QHBoxLayout(close);
    // Margins of 7 on both sides of the 32 wide button leave 32 - 14 = 18, the size of the cross.
    // Change the three numbers together.
    closeLine->setContentsMargins(7, 7, 7, 7);
    auto *cross = new brisomar::AppIcon(lucide::x, 18);
    cross->setWash(false);
    cross->setAttribute(Qt::WA_TransparentForMouseEvents);
    closeLine->addWidget(cross);
    row->addWidget(close, 0, Qt::AlignVCenter);
    return box;
}

} // namespace

stelvane::view::Route *showGroupMembers(QWidget *context, std::shared_ptr<InboxNetwork> network, QString chatId,
                                        QString picture, QString title, QPointer<Sms> phone) {
    // Without a network nothing is built, so the dereference for the face's key below is sound.
    if (!network)
        return nullptr;
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("group-members-drawer"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *face = new kit::Avatar({kit::FacePerson{network->id() + QLatin1Char(':') + chatId, title, picture}}, 40);
    auto *page = new people_parts::DrawerPage(body);
    page->setObjectName(QStringLiteral("group-members-page"));
    // The close button lives inside the page that its handler dismisses. A weak pointer avoids a
    // handler that relies on the page still being there.
    QPointer<people_parts::DrawerPage> held(page);
    col->addWidget(membersHead(face, title, [held] {
        if (held)
            held->dismiss();
    }));
    auto *list = new GroupMembersList(network, chatId);
    auto *scroll = new people_parts::FittedScroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns on the list's background filling, so the line that turns it off
    // has to come after this one.
    scroll->setWidget(list);
    list->setAutoFillBackground(false); // on the card's paper, not the scroll's
    col->addWidget(scroll, 1);
    // A member's press: this drawer goes, the group's drawer comes.
    QPointer<QWidget> where(context);
    // The handler ignores which person was pressed: a row of any member leads to the same group
    // drawer. The network and chat id are captured by value because this function has long
    // returned by then.
    list->setOnPress([held, where, network, chatId, phone](const GroupPerson &) {
        if (held)
            held->dismiss();
        if (where)
            group_drawer::showGroupDrawer(where, network, chatId, phone);
    });
    auto *route = people_parts::DrawerPage::push(context, page);
    // Loading starts only for a drawer that was really pushed. A QCoro task begins at the call and
    // runs on after its Task object is dropped, so the local needs no keeping.
    if (route) {
        auto loading = list->load();
        Q_UNUSED(loading);
    }
    return route;
}

} // namespace group_members

// For a person named Ana who is the user, an owner and an admin, with the number +15550100, this
// gives "Ana, You, Owner, +15550100". The words are translated here, and a missing number leaves
// no trailing comma.
QString GroupMemberRow::spokenLabel(const GroupPerson &p) {
    QStringList parts{p.name};
    if (p.me)
        parts << t("You");
    if (p.owner)
        parts << t("Owner");
    else if (p.admin)
        parts << t("Admin");
    if (p.number)
        parts << *p.number;
    return parts.join(QStringLiteral(", "));
}

// The base class is initialised before _person, so spokenLabel still reads the whole argument
// before it is moved from. The body must use _person, as person is empty by then.
GroupMemberRow::GroupMemberRow(const QString &networkId, GroupPerson person, std::function<void()> onPress,
                               QWidget *parent)
    : kit::PressRow(spokenLabel(person), std::move(onPress), {}, parent), _person(std::move(person)) {
    setObjectName(QStringLiteral("group-member-") + _person.id);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(6, 6, 6, 6);
    line->setSpacing(12);
    auto *face = new kit::Avatar({kit::FacePerson{networkId + QLatin1Char(':') + _person.id, _person.name, QString()}}, 34);
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(face, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *name = new PeopleText(_person.name, QStringLiteral("md"), QStringLiteral("app-ink"), 600);
    name->setElided(true);
    // As wide as the name, down to nothing: "You" stands right after it.
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    top->addWidget(name);
    if (_person.me)
        top->addWidget(new PeopleText(t("You"), QStringLiteral("sm"), QStringLiteral("app-ink-3")), 0);
    // The stretch takes the spare width, which keeps "You" beside a short name.
    top->addStretch(1);
    texts->addLayout(top);
    if (_person.number) {
        auto *number = new PeopleText(*_person.number, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
        number->setObjectName(QStringLiteral("group-member-number"));
        number->setLayoutDirection(Qt::LeftToRight); // a number reads left to right in any language
        number->setElided(true);
        texts->addWidget(number);
    }
    line->addLayout(texts, 1);
    // This has to run after the texts layout has joined the row's own layout. Only then do its
    // labels become children of this widget and get found here. The pressable is left out because
    // it is the one that must receive the mouse; the others would otherwise swallow presses meant
    // for it.
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w != static_cast<QWidget *>(pressable()))
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

GroupMembersList::GroupMembersList(std::shared_ptr<InboxNetwork> network, QString chatId, QWidget *parent)
    : QWidget(parent), _network(std::move(network)), _chat(std::move(chatId)) {
    setObjectName(QStringLiteral("group-members"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // _loaded is still false here, so this first pass puts up the placeholder rows.
    rebuild();
}

QCoro::Task<void> GroupMembersList::load() {
    if (!_network)
        co_return;
    // The list can be deleted during the wait. Members are touched again only after this pointer
    // has been checked.
    QPointer<GroupMembersList> self(this);
    auto asking = group_loading::ask(_network, _chat);
    auto [got, failure] = co_await std::move(asking);
    if (!self)
        co_return;
    if (failure)
        _error = group_loading::membersError(*failure);
    else
        _details = std::move(got);
    // Set for failure as well as success, and before rebuild(), which would otherwise show the
    // placeholder again.
    _loaded = true;
    rebuild();
}

QWidget *GroupMembersList::members(const GroupDetails &d) {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QPointer<GroupMembersList> self(this);
    // _network is not null here: rebuild() calls this with details, and load() stores those only
    // after its own null check.
    const QString netId = _network->id();
    for (const group_members::MemberGroup &g : group_members::groupMemberGroups(d.people)) {
        // The group's title is the untranslated key and goes through t() here, giving for example
        // "Admins — 3".
        col->addWidget(group_members::heading(t(g.title.toUtf8().constData()) + QStringLiteral(" — ") +
                                              QString::number(g.people.size())));
        for (const GroupPerson &p : g.people)
            col->addWidget(new GroupMemberRow(netId, p, [self, p] {
                if (self && self->_onPress)
                    self->_onPress(p);
            }));
        col->addSpacing(8);
    }
    // The line appears when the network gave a total. With 50 people listed and a total of 320 it
    // reads "Showing 50 of 320 members".
    if (d.total) {
        auto *shown = new PeopleText(t("Showing {shown} of {total} members")
                                         .replace(QStringLiteral("{shown}"), QString::number(d.people.size()))
                                         .replace(QStringLiteral("{total}"), QString::number(*d.total)),
                                     QStringLiteral("sm"), QStringLiteral("app-ink-3"));
        shown->setObjectName(QStringLiteral("members-shown"));
        col->addWidget(shown);
    }
    return box;
}

void GroupMembersList::rebuild() {
    // The old content is hidden at once so that it takes no room beside the new one, and is
    // deleted once control is back in the event loop.
    if (_shown) {
        _shown->hide();
        _shown->deleteLater();
    }
    if (!_loaded) {
        _shown = new SkeletonPeople({t("Loading members…"), 6, 34, false, std::nullopt, true}, this);
    } else if (_error || !_details) {
        // Also reached when loading ended without an exception but brought no details; the general
        // sentence stands in for the absent error text.
        auto *words = new PeopleText(_error ? *_error : t("Couldn't read who is in this group."), QStringLiteral("sm"),
                                     QStringLiteral("app-ink-3"), 400, 1.4);
        words->setObjectName(QStringLiteral("members-error"));
        words->setAlignment(Qt::AlignCenter);
        words->setWordWrap(true);
        words->setContentsMargins(16, 32, 16, 32);
        _shown = words;
    } else {
        _shown = members(*_details);
    }
    layout()->addWidget(_shown);
    // A child that joins an already visible parent starts hidden, so it is shown explicitly.
    _shown->show();
    // The drawer's scroll fits its rows: it is measured again as they change.
    updateGeometry();
    // A scroll area holds its widget inside a viewport, so the area is two parents up. During the
    // constructor's rebuild() without a parent the cast gets null and this is skipped.
    if (auto *area = qobject_cast<QScrollArea *>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        area->updateGeometry();
}

} // namespace quorvel
