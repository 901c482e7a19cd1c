/*
 * Builds the drawer for one group chat, fills it from the network and sends the user's edits back.
 * showGroupDrawer() pushes the page and starts load(), which stores either the details or an error
 * and calls rebuild(). rebuild() throws the old rows away and draws new ones from _loaded, _error
 * and _details, so the rows hold no state of their own that outlives an answer. Each edit becomes
 * a GroupChange and goes through change(), which lets one run at a time by _busy and takes the
 * network's answer as the new details. Callbacks and coroutines hold the drawer by QPointer,
 * because it can be closed while a menu is open or a request is out.
 */
#include "quorvel_screens/friends/group_drawer.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_screens/friends/group_members.h"
#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/friends/skeleton_people.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/user_error.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using people_parts::PeopleText;
using people_parts::t;

namespace group_drawer {

// Just 1 takes the singular: 1 gives "1 person", 0 gives "0 people".
QString peopleCount(int n) { return QString::number(n) + (n == 1 ? t(" person") : t(" people")); }

// Looks for an exact match and does no rounding: 3600 gives "1 hour", while 90 is not in the table
// and gives "90 seconds". timerMenu() offers the same eight values and takes its labels from here,
// so a value added there needs its words in this table too.
QString timerWords(int seconds) {
    static const std::pair<int, const char *> choices[] = {{0, "Off"},           {30, "30 seconds"},
                                                           {300, "5 minutes"},   {3600, "1 hour"},
                                                           {28800, "8 hours"},   {86400, "1 day"},
                                                           {604800, "1 week"},   {2419200, "4 weeks"}};
    for (const auto &[s, label] : choices)
        if (s == seconds)
            return t(label);
    return QString::number(seconds) + t(" seconds");
}

// The phone is set before the page is pushed, so it is in place by the time a press can reach
// pictureMenu(). The returned route is the one the push made; the load is still running when the
// caller gets it.
stelvane::view::Route *showGroupDrawer(QWidget *context, std::shared_ptr<InboxNetwork> network, QString chatId,
                                       QPointer<Sms> phone) {
    auto *drawer = new GroupDrawer(std::move(network), std::move(chatId));
    drawer->setPhone(std::move(phone));
    auto *page = new people_parts::DrawerPage(drawer);
    page->setObjectName(QStringLiteral("group-drawer"));
    page->setMostWidth(QStringLiteral("34rem"));
    auto *route = people_parts::DrawerPage::push(context, page);
    // The coroutine starts at once, runs to its first wait and carries on after the task object is
    // dropped. Until it ends the drawer shows the skeleton that its constructor put up.
    auto loading = drawer->load();
    Q_UNUSED(loading);
    return route;
}

} // namespace group_drawer

namespace {

QString errorOf(const std::exception &e) { return stelvane::errorText(e); }

// A member's face, name ("(you)" for the user) and what they are.
QWidget *personRow(const QString &network, const GroupPerson &p, const QString &note,
                   std::function<void()> onTap = {}) {
    // An empty onTap gives a plain widget, so a row without a menu can't be pressed. The cast
    // gives both branches of the conditional one common type.
    QWidget *row = onTap ? static_cast<QWidget *>(new people_parts::PressRow(p.name, std::move(onTap))) : new QWidget;
    row->setObjectName(QStringLiteral("group-person-") + p.id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    // The face is keyed by network id and person id together, as faceRow() does with the chat's
    // id. Members are given no picture here, just the name.
    line->addWidget(new kit::Avatar({kit::FacePerson{network + QLatin1Char(':') + p.id, p.name, QString()}}, 32));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new PeopleText(p.me ? p.name + t(" (you)") : p.name, QStringLiteral("md"), QStringLiteral("app-ink"), 500);
    name->setElided(true);
    texts->addWidget(name);
    QStringList parts;
    // Owner goes before admin, so somebody who is both is called "Owner" alone.
    if (p.owner)
        parts << t("Owner");
    else if (p.admin)
        parts << t("Admin");
    if (!note.isEmpty())
        parts << note;
    if (p.number)
        parts << *p.number;
    // "Member" stands in when there is nothing else to say. An admin who is invited reads "Admin ·
    // Invited", followed by the number if there is one; a plain member with a number shows the
    // number alone.
    auto *sub = new PeopleText(parts.isEmpty() ? t("Member") : parts.join(QStringLiteral(" · ")), QStringLiteral("sm"),
                               QStringLiteral("app-ink-3"));
    sub->setElided(true);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    return row;
}

} // namespace

// The scroll area goes into the layout, but the spinner is a bare child of the drawer, so
// placeSpinner() has to position it by hand.
GroupDrawer::GroupDrawer(std::shared_ptr<InboxNetwork> network, QString chatId, QWidget *parent)
    : QWidget(parent), _network(std::move(network)), _chat(std::move(chatId)) {
    setObjectName(QStringLiteral("group-details"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    // Taller than the window, the details scroll inside the drawer.
    _scroll = new people_parts::FittedScroll;
    _scroll->setObjectName(QStringLiteral("group-details-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _column->addWidget(_scroll, 1);
    // While a change is out: a spinner in the top end corner, over the rows.
    auto *spinner = new kit::QuorvelSpinner(22, {}, this);
    spinner->setObjectName(QStringLiteral("group-busy"));
    spinner->hide();
    _spinner = spinner;
    // This comes last because rebuild() fills _scroll and raises _spinner, which must both exist.
    // As _loaded is still false, it draws the skeleton.
    rebuild();
}

// No layout moves the spinner, so it has to follow the drawer's width from here.
void GroupDrawer::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    placeSpinner();
}

// A switch between left-to-right and right-to-left need not change the size, so resizeEvent()
// alone would leave the spinner in the wrong corner.
bool GroupDrawer::event(QEvent *e) {
    if (e->type() == QEvent::LayoutDirectionChange)
        placeSpinner();
    return QWidget::event(e);
}

// Puts the spinner at the top end corner, at least 22 by 22. In a drawer 400 wide, a spinner 22
// wide sits at x = 378, or at x = 0 when the layout runs right to left.
void GroupDrawer::placeSpinner() {
    const QSize side = _spinner->sizeHint().expandedTo(QSize(22, 22));
    const int x = isRightToLeft() ? 0 : width() - side.width();
    _spinner->setGeometry(x, 0, side.width(), side.height());
    _spinner->raise();
}

// Sets the flag that change() checks together with the spinner, so the two can't disagree. The
// spinner is placed anew each time it is shown.
void GroupDrawer::setBusy(bool busy) {
    _busy = busy;
    _spinner->setVisible(busy);
    if (busy)
        placeSpinner();
}

// Asks the network for the details and ends in one of three states: an error, the details, or the
// words for a chat that is not a group. It doesn't set _busy, so the spinner stays hidden and the
// skeleton stands for the wait.
QCoro::Task<void> GroupDrawer::load() {
    if (!_network)
        co_return;
    QPointer<GroupDrawer> self(this);
    const QString networkName = _network->name();
    auto asking = group_loading::ask(_network, _chat);
    auto [got, failure] = co_await std::move(asking);
    const bool failed = failure.has_value();
    // The drawer may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    // Set on failure too, since rebuild() shows the skeleton for as long as this is false and
    // would hide the error.
    _loaded = true;
    if (failed) {
        _error = group_loading::drawerError(*failure);
    } else if (got) {
        // Storing the details and clearing the error go together: rebuild() reads _details without
        // a check once _loaded is true and _error is empty.
        _details = std::move(got);
        _name = _details->title;
        _description = _details->description;
        _error.reset();
    } else {
        _error = group_loading::notAGroup(networkName);
    }
    rebuild();
}

// Sends one change and shows its outcome. On success the answer replaces the details and the rows
// are drawn again; on failure the old details stay and a danger toast gives the reason. The change
// is taken by value, so it lives in the coroutine while the caller's copy goes away.
QCoro::Task<void> GroupDrawer::change(GroupChange change, QString done) {
    // A change that comes while another is out is dropped, not queued. The flag is set before the
    // first wait, so a second call can't slip in between.
    if (_busy || change.isEmpty() || !_network)
        co_return;
    QPointer<GroupDrawer> self(this);
    setBusy(true);
    // Read before the change is moved into the request below, as its contents can't be relied on
    // after that.
    const bool leaving = change.leave;
    std::optional<GroupDetails> answer;
    QString failure;
    bool failed = false;
    try {
        // The call itself is inside the try as well, so an exception thrown before the first wait
        // ends up in the same place as one thrown later.
        auto changing = _network->changeGroup(_chat, std::move(change));
        answer = co_await std::move(changing);
    } catch (const std::exception &e) {
        failed = true;
        failure = errorOf(e);
    }
    // One check serves success and failure alike. If the drawer is gone there is no toast, though
    // the request has already been sent.
    if (!self)
        co_return;
    setBusy(false);
    // No rebuild here, so words typed into the name or description field stay there for another
    // try.
    if (failed) {
        kit::common::toast(self, t("Couldn't change the group: ") + group_loading::drawerError(failure), std::nullopt,
                           brisomar::BrisomarToastTone::danger);
        co_return;
    }
    // An answer without details is handled like leaving: there is nothing left to draw, so the
    // drawer says so and closes.
    if (leaving || !answer) {
        kit::common::toast(self, done);
        // The page is looked for exactly two parents up. At another depth, or with no parent, the
        // cast gives null and nothing is dismissed, so a change to how DrawerPage nests its
        // content has to be matched here.
        if (auto *page = qobject_cast<people_parts::DrawerPage *>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
            page->dismiss();
        co_return;
    }
    // The network's answer is shown, not the text that was sent, so whatever the network made of
    // the change is what the user sees.
    _details = std::move(answer);
    _name = _details->title;
    _description = _details->description;
    kit::common::toast(self, done);
    rebuild();
}

// The group's name and description: fields for those who may change them,
// saved when submitted or left; words for the rest.
void GroupDrawer::infoRows(QVBoxLayout *col, const GroupDetails &d) {
    // Two questions decide each row here and in the other row builders: can() asks whether the
    // group offers the feature, and canEditInfo and its like whether this user may use it. Without
    // the first there is no row; without the second the row is plain words.
    QPointer<GroupDrawer> self(this);
    auto field = [&](const char *key, const QString &label, const QString &text, void (GroupDrawer::*save)(const QString &)) {
        auto *f = new brisomar::BrisomarInput;
        f->setObjectName(QString::fromLatin1(key));
        f->setSemanticLabel(label);
        f->setInitialText(text);
        f->lineEdit()->setCursorPosition(0); // a long name shows from its start
        // The field is deleted at the next rebuild while the drawer lives on, so the callback
        // needs a guard for each of them.
        QPointer<brisomar::BrisomarInput> held(f);
        f->setOnSubmitted([self, save](const QString &words) {
            if (self)
                (self->*save)(words);
        });
        // Submitting and then leaving a field calls save twice. The second call is dropped by
        // change() while the first is out, and after that by the comparison in saveName() or
        // saveDescription(), once the details carry the new text.
        f->setOnFocusChange([self, held, save](bool focused) {
            if (!focused && self && held)
                (self->*save)(held->text());
        });
        col->addWidget(f);
        return f;
    };
    if (d.can(GroupFeature::title)) {
        if (d.canEditInfo)
            field("group-name-field", t("Group name"), _name, &GroupDrawer::saveName);
        else
            col->addWidget(new PeopleText(d.title, QStringLiteral("md"), QStringLiteral("app-ink"), 500));
    }
    if (d.can(GroupFeature::description) && d.canEditInfo) {
        field("group-description-field", t("Group description"), _description, &GroupDrawer::saveDescription)
            ->setPlaceholder(t("What the group is for"));
    } else if (d.can(GroupFeature::description)) {
        col->addWidget(new PeopleText(d.description.isEmpty() ? t("None") : d.description, QStringLiteral("sm"),
                                      QStringLiteral("app-ink-2"), 400, 1.4));
    }
}

// Sends the name without its outer spaces, and sends nothing when it is empty or unchanged. With
// the title "Team", typing " Team " does nothing. A refused text stays in the field, as no rebuild
// follows.
void GroupDrawer::saveName(const QString &text) {
    if (!_details)
        return;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == _details->title)
        return;
    GroupChange c;
    c.title = trimmed;
    auto ch = change(c, t("Named ") + trimmed);
    Q_UNUSED(ch);
}

void GroupDrawer::saveDescription(const QString &text) {
    if (!_details)
        return;
    const QString trimmed = text.trimmed();
    // Both sides are trimmed, so a stored description that ends in a space isn't sent again just
    // because the field was left. Unlike the name, an empty text goes on to change(), as the way
    // to remove the description.
    if (trimmed == _details->description.trimmed())
        return;
    GroupChange c;
    c.description = trimmed;
    auto ch = change(c, trimmed.isEmpty() ? t("Description removed") : t("Description saved"));
    Q_UNUSED(ch);
}

// The members, admins first, with adding people, the invited and those asking to join.
void GroupDrawer::peopleRows(QVBoxLayout *col, const GroupDetails &d) {
    // The heading counts the people in the group; those invited or asking to join are listed below
    // and not counted.
    QPointer<GroupDrawer> self(this);
    const QString netId = _network->id();
    col->addWidget(group_members::heading(group_drawer::peopleCount(int(d.people.size()))));
    // Two passes keep the network's order within each half. A plain, B admin, C owner, D plain
    // comes out as B, C, A, D.
    QList<GroupPerson> ordered;
    for (const GroupPerson &p : d.people)
        if (p.admin || p.owner)
            ordered << p;
    for (const GroupPerson &p : d.people)
        if (!p.admin && !p.owner)
            ordered << p;
    if (d.can(GroupFeature::addPeople) && d.canAddPeople) {
        auto *add = new people_parts::PressRow(t("Add people"), [self] {
            if (self)
                self->addPeople();
        });
        add->setObjectName(QStringLiteral("group-add-people"));
        auto *line = new QHBoxLayout(add);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(12);
        line->addWidget(new brisomar::AppIcon(lucide::userPlus, 18));
        line->addWidget(new PeopleText(t("Add people"), QStringLiteral("md"), QStringLiteral("app-ink"), 500), 1);
        col->addWidget(add);
    }
    // Gives an empty function when the person has no choices, which makes personRow() build a
    // plain row. The person is captured by value because the list it came from is replaced when a
    // change succeeds.
    auto menuFor = [self](const GroupPerson &p) -> std::function<void()> {
        if (!self || self->personChoices(p).isEmpty())
            return {};
        return [self, p] {
            if (self)
                self->personMenu(p);
        };
    };
    for (const GroupPerson &p : ordered)
        col->addWidget(personRow(netId, p, {}, menuFor(p)));
    if (!d.pending.isEmpty()) {
        col->addWidget(group_members::heading(t("Invited")));
        // Invited people get no menu, and neither do those asking to join: without a tap function
        // their rows are plain.
        for (const GroupPerson &p : d.pending)
            col->addWidget(personRow(netId, p, t("Invited")));
    }
    if (!d.requesting.isEmpty()) {
        col->addWidget(group_members::heading(t("Asking to join")));
        for (const GroupPerson &p : d.requesting)
            col->addWidget(personRow(netId, p, t("Asking to join")));
    }
}

// Leaving takes two presses: the row opens a menu with a warning, and the choice in it sends the
// change. c.leave is also what makes change() close the drawer afterwards.
void GroupDrawer::leaveRow(QVBoxLayout *col, const GroupDetails &d) {
    QPointer<GroupDrawer> self(this);
    if (d.can(GroupFeature::leave)) {
        // Copied because d refers into _details, which may be replaced before the row or the menu
        // is pressed.
        const QString title = d.title;
        auto *leave = new people_parts::PressRow(t("Leave the group"), [self, title] {
            if (!self)
                return;
            kit::ChoicesOptions o;
            o.title = t("Leave ") + title +
                      t("? You won't get its messages, and someone in it would have to add you back.");
            o.cancel = t("Cancel");
            kit::common::showChoices(self, {{t("Leave the group"), lucide::logOut, [self, title] {
                                                 if (!self)
                                                     return;
                                                 GroupChange c;
                                                 c.leave = true;
                                                 auto ch = self->change(c, t("You left ") + title);
                                                 Q_UNUSED(ch);
                                             }, true}},
                                     o);
        });
        leave->setObjectName(QStringLiteral("group-leave"));
        auto *line = new QHBoxLayout(leave);
        line->setContentsMargins(0, 8, 0, 8);
        auto *icon = new brisomar::AppIcon(lucide::logOut, 18);
        icon->setColor(QColor(0xdd, 0x3a, 0x30));
        line->addWidget(icon);
        auto *words = new PeopleText(t("Leave the group"), QStringLiteral("md"), QStringLiteral("danger"), 500);
        line->addWidget(words, 1);
        col->addWidget(leave);
    }
}

// The group's face, pressable with "Change picture" for who may change it.
QWidget *GroupDrawer::faceRow(const GroupDetails &d) {
    auto *face = new kit::Avatar({kit::FacePerson{_network->id() + QLatin1Char(':') + _chat, d.title,
                                                  d.avatar.value_or(QString())}},
                                 80);
    // Both the right to edit and the photo feature are needed; if either is missing the face is
    // shown in a plain box.
    if (!d.canEditInfo || !d.can(GroupFeature::photo)) {
        auto *box = new QWidget;
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(face, 0, Qt::AlignHCenter);
        return box;
    }
    QPointer<GroupDrawer> self(this);
    // The face and the words below it let the mouse through, so a press on them reaches the row
    // and not the child widget.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *press = new people_parts::PressRow(t("Change picture"), [self] {
        if (self)
            self->pictureMenu();
    });
    press->setObjectName(QStringLiteral("group-picture"));
    auto *stack = new QVBoxLayout(press);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(face, 0, Qt::AlignHCenter);
    auto *words = new PeopleText(t("Change picture"), QStringLiteral("sm"), QStringLiteral("app-ink-2"));
    words->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(words, 0, Qt::AlignHCenter);
    return press;
}

// "Disappearing messages": the clock and the timer's words; a press opens the menu for who may edit.
void GroupDrawer::timerRow(QVBoxLayout *col, const GroupDetails &d) {
    if (!d.can(GroupFeature::timer))
        return;
    QPointer<GroupDrawer> self(this);
    // Made without a parent, so that the same layout can go straight into the column or, for those
    // who may edit, become the layout of a pressable row.
    auto *timer = new QHBoxLayout;
    timer->setSpacing(8);
    timer->addWidget(new brisomar::AppIcon(lucide::clock, 16));
    auto *words = new PeopleText(t("Disappearing messages: ") + group_drawer::timerWords(d.timer), QStringLiteral("sm"),
                                 QStringLiteral("app-ink"));
    words->setObjectName(QStringLiteral("group-timer"));
    timer->addWidget(words, 1);
    if (!d.canEditInfo) {
        col->addLayout(timer);
        return;
    }
    // The row is labelled with the full words, for example "Disappearing messages: 1 hour" for a
    // timer of 3600.
    auto *press = new people_parts::PressRow(words->text(), [self] {
        if (self)
            self->timerMenu();
    });
    press->setObjectName(QStringLiteral("group-timer-row"));
    press->setLayout(timer);
    timer->setContentsMargins(0, 6, 0, 6);
    col->addWidget(press);
}

// "Copy invite link" over the link on one line.
void GroupDrawer::linkRow(QVBoxLayout *col, const GroupDetails &d) {
    if (!d.can(GroupFeature::inviteLink) || !d.inviteLink || d.inviteLink->isEmpty())
        return;
    QPointer<GroupDrawer> self(this);
    auto *row = new people_parts::PressRow(t("Copy invite link"), [self] {
        if (self)
            self->copyInviteLink();
    });
    row->setObjectName(QStringLiteral("group-invite-link"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(12);
    line->addWidget(new brisomar::AppIcon(lucide::link, 18));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(new PeopleText(t("Copy invite link"), QStringLiteral("md"), QStringLiteral("app-ink"), 500));
    auto *link = new PeopleText(*d.inviteLink, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    link->setObjectName(QStringLiteral("group-invite-link-text"));
    link->setElided(true);
    // A link reads left to right even when the rest of the drawer runs right to left.
    link->setLayoutDirection(Qt::LeftToRight);
    texts->addWidget(link);
    line->addLayout(texts, 1);
    // This has to come after the texts are added, since it goes through the children the row has
    // by now. The row's own pressable is left out because it must still get the mouse.
    for (QWidget *w : row->findChildren<QWidget *>())
        if (w != static_cast<QWidget *>(row->pressable()))
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(row);
}

// Looks at the details again at the time of the press and copies the link they hold then, not the
// text drawn in the row.
void GroupDrawer::copyInviteLink() {
    if (!_details || !_details->inviteLink)
        return;
    QGuiApplication::clipboard()->setText(*_details->inviteLink);
    kit::common::toast(this, t("Invite link copied"));
}

// Draws the whole content afresh in one of three states, tested in this order: not loaded, error,
// details. The last one relies on load() having stored details whenever it left no error.
void GroupDrawer::rebuild() {
    // takeWidget() hands over ownership, so the old content must be deleted here. It is deleted
    // later and not at once because one of its own rows may still be running the callback that led
    // to this rebuild.
    if (QWidget *old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _shown = new QWidget;
    auto *col = new QVBoxLayout(_shown);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    if (!_loaded) {
        col->addWidget(new SkeletonPeople({t("Loading the group"), 5, 40, true, QMargins(), true}, this));
    } else if (_error) {
        auto *words = new PeopleText(*_error, QStringLiteral("sm"), QStringLiteral("app-ink-3"), 400, 1.4);
        words->setObjectName(QStringLiteral("group-error"));
        words->setAlignment(Qt::AlignCenter);
        words->setWordWrap(true);
        words->setContentsMargins(8, 24, 8, 24);
        col->addWidget(words);
    } else {
        const GroupDetails &d = *_details;
        col->addWidget(faceRow(d));
        col->addWidget(group_members::heading(t("Group")));
        if (!d.canEditInfo)
            col->addWidget(new PeopleText(t("Only admins can change this group's details."), QStringLiteral("sm"),
                                          QStringLiteral("app-ink-3")));
        infoRows(col, d);
        timerRow(col, d);
        peopleRows(col, d);
        addRules(col);
        col->addSpacing(8);
        linkRow(col, d);
        leaveRow(col, d);
    }
    // The content is complete before it is handed over, so the scroll area takes its size from the
    // finished layout.
    _scroll->setWidget(_shown);
    // Must follow setWidget(), which turns background filling on for the widget it is given.
    _shown->setAutoFillBackground(false);
    _scroll->updateGeometry();
    // Keeps the spinner above the rows if a rebuild happens while it is showing.
    _spinner->raise();
}

// Works out the choices from the current rights. peopleRows() also calls this to see whether a row
// should be pressable, so it must stay free of side effects.
QList<kit::Choice> GroupDrawer::personChoices(const GroupPerson &p) {
    QList<kit::Choice> out;
    if (!_details)
        return out;
    const GroupDetails &d = *_details;
    QPointer<GroupDrawer> self(this);
    auto send = [self](GroupChange c, QString done) {
        if (!self)
            return;
        auto ch = self->change(std::move(c), std::move(done));
        Q_UNUSED(ch);
    };
    // The user's own row and the owner's offer no admin or removal choices. With the rights for
    // both, another admin gets "Remove as admin" and "Remove from the group", and a plain member
    // gets "Make admin" and "Remove from the group".
    const bool other = !p.me && !p.owner;
    if (d.can(GroupFeature::admins) && d.canMakeAdmins && other) {
        GroupChange c;
        if (p.admin) {
            c.unadmin = {p.id};
            out.append({t("Remove as admin"), lucide::userMinus, [send, c, name = p.name] {
                            send(c, name + t(" is no longer an admin"));
                        }});
        } else {
            c.admin = {p.id};
            out.append({t("Make admin"), lucide::crown, [send, c, name = p.name] { send(c, name + t(" is an admin")); }});
        }
    }
    if (d.can(GroupFeature::removePeople) && d.canRemovePeople && other) {
        GroupChange c;
        c.remove = {p.id};
        out.append({t("Remove from the group"), lucide::userX, [send, c, name = p.name] { send(c, name + t(" removed")); },
                    true});
    }
    // Copying a number needs no rights and sends no change, so it is offered for the user and the
    // owner too.
    if (p.number)
        out.append({t("Copy ") + *p.number, lucide::copy, [number = *p.number] {
                        QGuiApplication::clipboard()->setText(number);
                    }});
    return out;
}

// The choices are worked out again at the press, so they follow the details as they are now and
// may have become empty.
void GroupDrawer::personMenu(const GroupPerson &p) {
    const QList<kit::Choice> choices = personChoices(p);
    if (choices.isEmpty())
        return;
    kit::ChoicesOptions o;
    o.title = p.name;
    kit::common::showChoices(this, choices, o);
}

void GroupDrawer::pictureMenu() {
    if (!_details)
        return;
    QPointer<GroupDrawer> self(this);
    QList<kit::Choice> choices;
    choices.append({t("Choose a picture"), lucide::image, [self] {
                        if (!self)
                            return;
                        auto p = self->choosePicture();
                        Q_UNUSED(p);
                    }});
    if (_details->avatar && !_details->avatar->isEmpty())
        choices.append({t("Remove the picture"), lucide::trash, [self] {
                            if (!self)
                                return;
                            GroupChange c;
                            // A photo set to an empty string asks for removal; choosePicture()
                            // sets the same field to a path.
                            c.photo = QString();
                            auto ch = self->change(c, t("Picture removed"));
                            Q_UNUSED(ch);
                        }, true});
    kit::ChoicesOptions o;
    o.title = t("The group's picture");
    kit::common::showChoices(this, choices, o);
}

// Waits twice, for the pick and for the copy, and then hands the path to change(). Without a phone
// it ends quietly. The drawer or the phone can go away during either wait, so both are held by
// QPointer and checked again before use.
QCoro::Task<void> GroupDrawer::choosePicture() {
    QPointer<GroupDrawer> self(this);
    QPointer<Sms> phone = _phone;
    if (!phone)
        co_return;
    QString path, failure;
    try {
        auto picking = phone->pickImages();
        const QStringList picked = co_await std::move(picking);
        // Nothing picked means the user backed out, which ends without a toast.
        if (picked.isEmpty() || !self || !phone)
            co_return;
        // Just the first picture is used, even if several were picked.
        auto copying = phone->cacheCopy(picked.first());
        path = co_await std::move(copying);
    } catch (const std::exception &e) {
        failure = errorOf(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        kit::common::toast(self, t("Couldn't use that picture: ") + group_loading::drawerError(failure), std::nullopt,
                           brisomar::BrisomarToastTone::danger);
        co_return;
    }
    GroupChange c;
    c.photo = path;
    auto ch = self->change(c, t("Picture changed"));
    // Waiting here means this task ends when the change has ended, not when it was sent.
    co_await std::move(ch);
}

void GroupDrawer::timerMenu() {
    if (!_details)
        return;
    // Each value should have its words in timerWords(); one without them would be offered as a
    // bare count of seconds.
    static const int seconds[] = {0, 30, 300, 3600, 28800, 86400, 604800, 2419200};
    QPointer<GroupDrawer> self(this);
    QList<kit::Choice> choices;
    for (int s : seconds) {
        const QString label = group_drawer::timerWords(s);
        GroupChange c;
        c.timer = s;
        // Zero needs its own sentence, as "Messages disappear after off" would make no sense. For
        // 300 the toast reads "Messages disappear after 5 minutes".
        const QString done = s == 0 ? t("Disappearing messages off") : t("Messages disappear after ") + label.toLower();
        // The check mark goes to the exact current value. A timer of 90, set elsewhere, leaves all
        // eight with the clock.
        choices.append({label, s == _details->timer ? lucide::check : lucide::clock, [self, c, done] {
                            if (!self)
                                return;
                            auto ch = self->change(c, done);
                            Q_UNUSED(ch);
                        }});
    }
    kit::ChoicesOptions o;
    o.title = t("Messages sent after this disappear for everyone after");
    kit::common::showChoices(this, choices, o);
}

void GroupDrawer::addPeople() {
    if (!_details || !_network)
        return;
    // Invited people count as inside, so they aren't offered again. Those asking to join are not
    // in the set, so a contact among them can still be added from here.
    QSet<QString> inside;
    for (const GroupPerson &p : _details->people)
        inside.insert(p.id);
    for (const GroupPerson &p : _details->pending)
        inside.insert(p.id);
    QPointer<GroupDrawer> self(this);
    QList<kit::Choice> choices;
    for (const InboxContact &c : _network->contacts()) {
        if (inside.contains(c.id))
            continue;
        GroupChange change;
        // Each choice adds one person; adding several takes a change for each.
        change.add = {c.id};
        choices.append({c.name, lucide::userPlus, [self, change, name = c.name] {
                            if (!self)
                                return;
                            auto ch = self->change(change, name + t(" added"));
                            Q_UNUSED(ch);
                        }, false, {}, c.handle.value_or(QString())});
    }
    if (choices.isEmpty()) {
        kit::common::toast(this, t("Everyone in your ") + _network->name() + t(" contacts is in this group already"));
        return;
    }
    kit::ChoicesOptions o;
    o.title = t("Add to ") + _details->title;
    kit::common::showChoices(this, choices, o);
}

// "Who can": a switch a rule the network offers, flipped only by who may.
void GroupDrawer::addRules(QVBoxLayout *col) {
    // Safe to read without a check because rebuild() calls this just in its branch for loaded
    // details.
    const GroupDetails &d = *_details;
    // One line of the table ties a rule's feature and current state to the GroupChange member that
    // sets it, so the loop below serves each rule with the same code. A new rule needs one more
    // line here.
    struct Rule {
        GroupFeature feature;
        const char *label;
        bool on;
        std::optional<bool> GroupChange::*field;
        const char *onWords, *offWords;
    };
    const Rule rules[] = {
        {GroupFeature::announcementsOnly, "Only admins can send messages", d.announcementsOnly, &GroupChange::announcementsOnly,
         "Only admins can send messages", "Everyone can send messages"},
        {GroupFeature::editInfoRule, "Only admins can edit the group", d.editInfoAdminsOnly, &GroupChange::editInfoAdminsOnly,
         "Only admins can edit the group", "Everyone can edit the group"},
        {GroupFeature::addPeopleRule, "Only admins can add people", d.addPeopleAdminsOnly, &GroupChange::addPeopleAdminsOnly,
         "Only admins can add people", "Everyone can add people"},
    };
    // Without this the heading would stand over an empty section when the group offers none of the
    // rules.
    if (std::none_of(std::begin(rules), std::end(rules), [&](const Rule &r) { return d.can(r.feature); }))
        return;
    col->addWidget(group_members::heading(t("Who can")));
    if (!d.canSetRules)
        col->addWidget(new PeopleText(t("Only admins can change these."), QStringLiteral("sm"), QStringLiteral("app-ink-3")));
    QPointer<GroupDrawer> self(this);
    for (const Rule &r : rules) {
        if (!d.can(r.feature))
            continue;
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 4, 0, 4);
        row->addWidget(new PeopleText(t(r.label), QStringLiteral("md"), QStringLiteral("app-ink")), 1);
        auto *flip = new brisomar::BrisomarSwitch;
        flip->setObjectName(QStringLiteral("group-rule-") + QString::number(int(r.feature)));
        flip->setSemanticLabel(t(r.label));
        flip->setValue(r.on);
        flip->setDisabled(!d.canSetRules);
        // Attached after the value is set, so filling in the current state can't send a change.
        // The member pointer and the words are copied, because the table is gone by the time the
        // switch is flipped.
        flip->setOnChanged([self, field = r.field, on = t(r.onWords), off = t(r.offWords)](bool value) {
            if (!self)
                return;
            GroupChange c;
            // Sets this one rule and leaves the others unset. Turning "Only admins can add people"
            // off sends false for that member, and on success the toast reads "Everyone can add
            // people".
            c.*field = value;
            auto ch = self->change(c, value ? on : off);
            Q_UNUSED(ch);
        });
        row->addWidget(flip);
        col->addLayout(row);
    }
}

} // namespace quorvel
