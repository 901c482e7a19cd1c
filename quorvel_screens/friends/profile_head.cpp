#include "quorvel_screens/friends/profile_head.h"

#include "quorvel_screens/friends/people_parts.h"
#include "quorvel_screens/friends/vouches_line.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_messaging/me/handles.h"
#include "stelvane_view/scope.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvel {

using people_parts::PeopleText;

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
    kit::common::showChoices(context, std::move(choices), o);
}

} // namespace quorvel
