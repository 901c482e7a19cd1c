#include "quorvel_messaging/friends/vouch_choices.h"

#include "quorvel_messaging/friends/buddies.h"

namespace quorvel::vouch_choices {

QString vouchDay(const QDateTime &when) {
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = when.toLocalTime().date();
    return QStringLiteral("%1 %2 %3").arg(d.day()).arg(QLatin1String(months[d.month() - 1])).arg(d.year(), 4, 10,
                                                                                             QLatin1Char('0'));
}

QList<VouchChoice> choicesFor(Buddies &list, const Buddy &record) {
    if (!list.vouchesHere() || !record.is("yes"))
        return {};
    const QString handle = QLatin1Char('@') + record.username;
    const auto runsOut = list.vouchRunsOut(record);
    if (!runsOut)
        return {VouchChoice{QStringLiteral("Vouch for ") + handle, QStringLiteral("user-check"),
                            QStringLiteral("Say this account is really them, for a year. Their friends receive it; "
                                           "only those who are your friends too count it."),
                            true}};
    return {VouchChoice{QStringLiteral("Vouch for ") + handle + QStringLiteral(" again"), QStringLiteral("user-check"),
                        QStringLiteral("Yours runs out ") + vouchDay(*runsOut) +
                            QStringLiteral(". Again, it lasts a year from today"),
                        true},
            VouchChoice{QStringLiteral("Take back your vouch for ") + handle, QStringLiteral("undo-2"),
                        QStringLiteral("Their friends who saw it are told; it stops counting"), false}};
}

QString doneWords(const VouchChoice &choice, const Buddy &record) {
    return (choice.yes ? QStringLiteral("You vouched for @") : QStringLiteral("You took back your vouch for @")) +
           record.username;
}

} // namespace quorvel::vouch_choices
