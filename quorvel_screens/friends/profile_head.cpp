#include "quorvel_screens/friends/profile_head.h"

#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/friends/vouches_line.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/common.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/vouch_choices.h"
#include "quorvel_messaging/me/handles.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_view/scope.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace quorvel {

using people_parts::PeopleText;

namespace {

// A vouch chosen on the card: made and sent, then said in a toast over the
// screen the card was opened from, while it is still there.
QCoro::Task<void> vouchFromCard(QPointer<QWidget> context, QPointer<Buddies> buddies, Buddy record, VouchChoice choice) {
    if (!buddies)
        co_return;
    try {
        auto vouching = buddies->vouch(record, choice.yes);
        co_await std::move(vouching);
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
    QPointer<QWidget> at(context);
    QPointer<Buddies> list(buddies);
    for (const VouchChoice &c : vouch_choices::choicesFor(*buddies, record)) {
        kit::Choice entry{c.label, c.yes ? stelvane::icons::lucide::userCheck : stelvane::icons::lucide::undo2,
                          [at, list, record, c] {
                              auto t = vouchFromCard(at, list, record, c);
                              Q_UNUSED(t);
                          }};
        entry.detail = c.detail;
        entry.key = c.yes ? QStringLiteral("vouch-yes") : QStringLiteral("vouch-no");
        out.append(std::move(entry));
    }
    return out;
}

} // namespace

QWidget *profileHead(Buddies *buddies, const Buddy &record, const ProfileBadges *badges) {
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("profile-head"));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(16, 8, 16, 8);
    col->setSpacing(8);
    auto *top = new QHBoxLayout;
    const QString shown = names::bareName(record.name.trimmed().isEmpty() ? record.username : record.name);
    top->addWidget(new kit::Avatar({kit::FacePerson{QLatin1Char('@') + record.username, shown, {}}}, 56));
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    auto *name = new PeopleText(shown, QStringLiteral("lg"), QStringLiteral("app-ink"), 600);
    name->setObjectName(QStringLiteral("profile-name"));
    names->addWidget(name);
    names->addWidget(new PeopleText(QLatin1Char('@') + record.username, QStringLiteral("sm"), QStringLiteral("app-ink-3")));
    if (QWidget *under = badges && badges->under ? badges->under(record) : nullptr) {
        names->addSpacing(4);
        names->addWidget(under, 0, Qt::AlignLeading);
    }
    top->addLayout(names, 1);
    col->addLayout(top);
    if (const QString notice = badges && badges->notice ? badges->notice(record) : QString(); !notice.isEmpty()) {
        auto *said = new PeopleText(notice, QStringLiteral("sm"), QStringLiteral("app-ink-2"), 400, 1.4);
        said->setObjectName(QStringLiteral("profile-name-changed"));
        col->addWidget(said);
    }
    if (!record.bio.trimmed().isEmpty())
        col->addWidget(new PeopleText(record.bio, QStringLiteral("sm"), QStringLiteral("app-ink-2"), 400, 1.4));
    if (record.is("yes"))
        col->addWidget(new VouchesLine(buddies, record));
    return card;
}

void showProfileSheet(QWidget *context, Buddies *buddies, const Buddy &record, QList<kit::Choice> choices) {
    kit::ChoicesOptions o;
    o.header = profileHead(buddies, record, stelvane::view::Scope<ProfileBadges>::peek(context));
    choices.append(vouchEntries(context, buddies, record));
    kit::common::showChoices(context, std::move(choices), o);
}

} // namespace quorvel
