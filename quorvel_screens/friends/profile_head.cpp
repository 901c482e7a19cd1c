/*
 * Builds a person's profile card and the sheets around it: the card as the header of a choice
 * list, and a stop that names a link's destination before it opens. The sheet's context supplies
 * the ProfileBadges; the card calls their under and notice callbacks once, while it is being
 * built, and passes only open on to the link rows. Taps come after these functions have returned,
 * so the handlers hold copies and QPointers and start coroutines that report by toast. When the
 * widget is gone by then, the toast is dropped.
 */
#include "quorvel_screens/friends/profile_head.h"

#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/friends/vouches_line.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/vouch_choices.h"
#include "quorvel_messaging/me/handles.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_view/scope.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace quorvel {

using people_parts::PeopleText;
using people_parts::t;

namespace {

// A vouch chosen on the card: made and sent, then said in a toast over the
// screen the card was opened from, while it is still there.
QCoro::Task<void> vouchFromCard(QPointer<QWidget> context, QPointer<Buddies> buddies, Buddy record, VouchChoice choice) {
    // The list can be deleted between showing the card and the tap. Record and choice are taken by
    // value, so the coroutine's frame owns them across the wait.
    if (!buddies)
        co_return;
    try {
        auto vouching = buddies->vouch(record, choice.yes);
        co_await std::move(vouching);
        // Checked again after the await, since the screen may have closed meanwhile; the vouch
        // itself stands, only the toast is left out.
        if (context)
            kit::common::toast(context, vouch_choices::doneWords(choice, record));
    } catch (const std::exception &e) {
        if (context)
            // The refusal's sentence, in the app's language like the rest of the card.
            kit::common::toast(context, stelvane::words::t(stelvane::errorText(e)), std::nullopt,
                               brisomar::BrisomarToastTone::danger);
    }
}

// The card's vouching entries for a friend: none for anyone else, or where
// vouching is done on another device.
QList<kit::Choice> vouchEntries(QWidget *context, Buddies *buddies, const Buddy &record) {
    QList<kit::Choice> out;
    if (!buddies)
        return out;
    // The entries outlive this call, so they hold guarded pointers and their own copies of the
    // record and the choice, not the caller's references.
    QPointer<QWidget> at(context);
    QPointer<Buddies> list(buddies);
    for (const VouchChoice &c : vouch_choices::choicesFor(*buddies, record)) {
        kit::Choice entry{c.label, c.yes ? stelvane::icons::lucide::userCheck : stelvane::icons::lucide::undo2,
                          [at, list, record, c] {
                              // The task is dropped on purpose of not waiting: a QCoro coroutine
                              // runs on after its Task object is destroyed. Inside this lambda, t
                              // is the task and hides the translating t().
                              auto t = vouchFromCard(at, list, record, c);
                              Q_UNUSED(t);
                          }};
        entry.detail = c.detail;
        entry.key = c.yes ? QStringLiteral("vouch-yes") : QStringLiteral("vouch-no");
        out.append(std::move(entry));
    }
    return out;
}

// Opens the address, or says where the card was that it did not open.
QCoro::Task<void> openOwnLink(QPointer<QWidget> context, std::function<QCoro::Task<bool>(QString)> open,
                              QString address) {
    // Starts as false, so an opener that throws and one that answers false end in the same toast;
    // only the throw is logged as well.
    bool opened = false;
    try {
        // open is a by-value parameter, so the callable stays in this coroutine's frame until the
        // wait is over. If open is itself a capturing lambda coroutine, its captures live in that
        // callable.
        auto opening = open(address);
        opened = co_await std::move(opening);
    } catch (const std::exception &e) {
        stelvane::devLog(u"profile", QStringLiteral("a link did not open: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!opened && context)
        kit::common::toast(context, t("Couldn't open that link"), std::nullopt, brisomar::BrisomarToastTone::danger);
}

// The friend's own links under the bio: a row each, its name over its
// short form; pressed, the opener says where it goes first.
QWidget *ownLinksOf(const Buddy &record, const ProfileBadges *badges) {
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("profile-own-links"));
    auto *col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    for (const OwnLink &link : record.own) {
        auto *row = new people_parts::PressRow(link.label + QStringLiteral(", ") + link.shortForm(), {});
        row->setObjectName(QStringLiteral("profile-own-link"));
        row->setToolTip(link.address);
        QPointer<QWidget> at(row);
        // Copies just the open callback, so a later tap doesn't need the badges pointer to be
        // still valid. With no badges it stays empty, and the link sheet then shows the address
        // without an entry to open it.
        ProfileBadges opener;
        if (badges)
            opener.open = badges->open;
        row->pressable()->setOnTap([at, link, opener] {
            // showLinkOpener gets the address of the handler's own copy. That is enough, because
            // it reads the badges only during the call.
            if (at)
                showLinkOpener(at, link, &opener);
        });
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(12);
        line->addWidget(new brisomar::AppIcon(stelvane::icons::lucide::globe, 16), 0, Qt::AlignVCenter);
        auto *words = new QVBoxLayout;
        words->setSpacing(0);
        auto *label = new PeopleText(link.label, QStringLiteral("sm"), QStringLiteral("app-ink"), 500);
        label->setElided(true);
        words->addWidget(label);
        auto *shortForm = new PeopleText(link.shortForm(), QStringLiteral("xs"), QStringLiteral("app-ink-3"));
        shortForm->setElided(true);
        words->addWidget(shortForm);
        line->addLayout(words, 1);
        col->addWidget(row);
    }
    return list;
}

} // namespace

// Puts the host in the heavier line and the full address below it, both wrapped and not elided, so
// a long address is readable to its end. The link's label is not shown here: what the row was
// called has no part in where it goes. badges may be null, and the sheet then offers nothing but
// Cancel.
void showLinkOpener(QWidget *context, const OwnLink &link, const ProfileBadges *badges) {
    auto *head = new QWidget;
    head->setObjectName(QStringLiteral("link-opener"));
    auto *col = new QVBoxLayout(head);
    col->setContentsMargins(16, 8, 16, 8);
    col->setSpacing(4);
    const QString host = link.host();
    // The host goes in after translation, so the sentence is looked up with its placeholder still
    // in it.
    auto *goes = new PeopleText(t("This link goes to {host}").replace(QStringLiteral("{host}"), host),
                                QStringLiteral("md"), QStringLiteral("app-ink"), 600, 1.3);
    goes->setObjectName(QStringLiteral("link-opener-host"));
    goes->setWordWrap(true);
    col->addWidget(goes);
    auto *address = new PeopleText(link.address, QStringLiteral("sm"), QStringLiteral("app-ink-2"), 400, 1.4);
    address->setObjectName(QStringLiteral("link-opener-address"));
    address->setWordWrap(true);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(address);
    QList<kit::Choice> choices;
    if (badges && badges->open) {
        QPointer<QWidget> at(context);
        // The callback and the address are copied into the choice, as badges and link may be gone
        // when it is pressed.
        kit::Choice go{QStringLiteral("Open the link"), stelvane::icons::lucide::externalLink,
                       [at, open = badges->open, address = link.address] {
                           auto t = openOwnLink(at, open, address);
                           Q_UNUSED(t);
                       }};
        go.key = QStringLiteral("link-opener-open");
        choices.append(std::move(go));
    }
    kit::ChoicesOptions o;
    o.header = head;
    o.cancel = QStringLiteral("Cancel");
    kit::common::showChoices(context, std::move(choices), o);
}

// Returns a card without a parent; whoever calls it must put it in a layout or a sheet. Everything
// is read from the record now, so a later change to the friend needs a new card.
QWidget *profileHead(Buddies *buddies, const Buddy &record, const ProfileBadges *badges) {
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("profile-head"));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(16, 8, 16, 8);
    col->setSpacing(8);
    auto *top = new QHBoxLayout;
    // A name of blanks counts as none: with name "  " and username "mira", the large line is made
    // from "mira" and the small one reads "@mira".
    const QString shown = names::bareName(record.name.trimmed().isEmpty() ? record.username : record.name);
    top->addWidget(new kit::Avatar({kit::FacePerson{QLatin1Char('@') + record.username, shown, {}}}, 56));
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    auto *name = new PeopleText(shown, QStringLiteral("lg"), QStringLiteral("app-ink"), 600);
    name->setObjectName(QStringLiteral("profile-name"));
    names->addWidget(name);
    names->addWidget(new PeopleText(QLatin1Char('@') + record.username, QStringLiteral("sm"), QStringLiteral("app-ink-3")));
    // The callback may be unset or may return null; in both cases the gap is left out together
    // with the widget.
    if (QWidget *under = badges && badges->under ? badges->under(record) : nullptr) {
        names->addSpacing(4);
        names->addWidget(under, 0, Qt::AlignLeading);
    }
    top->addLayout(names, 1);
    col->addLayout(top);
    // No badges, no callback and an empty answer all give an empty notice, and so no row.
    if (const QString notice = badges && badges->notice ? badges->notice(record) : QString(); !notice.isEmpty()) {
        auto *said = new PeopleText(notice, QStringLiteral("sm"), QStringLiteral("app-ink-2"), 400, 1.4);
        said->setObjectName(QStringLiteral("profile-name-changed"));
        col->addWidget(said);
    }
    // Trimming only decides whether there is a bio; the text is shown with its spacing as written.
    if (!record.bio.trimmed().isEmpty())
        col->addWidget(new PeopleText(record.bio, QStringLiteral("sm"), QStringLiteral("app-ink-2"), 400, 1.4));
    if (!record.own.isEmpty())
        col->addWidget(ownLinksOf(record, badges));
    if (record.is("yes"))
        col->addWidget(new VouchesLine(buddies, record));
    return card;
}

// The caller's choices come first and the vouch entries after them. With a null buddies no vouch
// entries are added, and profileHead accepts null badges.
void showProfileSheet(QWidget *context, Buddies *buddies, const Buddy &record, QList<kit::Choice> choices) {
    kit::ChoicesOptions o;
    o.header = profileHead(buddies, record, stelvane::view::Scope<ProfileBadges>::peek(context));
    choices.append(vouchEntries(context, buddies, record));
    kit::common::showChoices(context, std::move(choices), o);
}

} // namespace quorvel
