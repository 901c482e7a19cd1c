/*
 * Builds the vouching entries of a friend's menu and the words shown afterwards. choicesFor() asks
 * the list whether a vouch is running and offers either a first vouch or a renewal and a
 * withdrawal; the yes flag of the chosen entry later selects the sentence in doneWords().
 */
#include "quorvel_messaging/friends/vouch_choices.h"

#include "quorvel_messaging/friends/buddies.h"
#include "stelvane_base/words.h"

namespace quorvel::vouch_choices {

QString vouchDay(const QDateTime &when) {
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The day is the local one, so one moment can show different dates in different time zones.
    // The time must be valid, since its month picks the table entry: 12 reads months[11].
    const QDate d = when.toLocalTime().date();
    return QStringLiteral("%1 %2 %3").arg(d.day()).arg(QLatin1String(months[d.month() - 1])).arg(d.year(), 4, 10,
                                                                                             QLatin1Char('0'));
}

namespace {

// A sentence of the menu looked up whole, the handle or day put in after.
QString vouchWords(const QString &english, const QString &mark, const QString &value) {
    // Translates while the mark is still in place, so the lookup finds the fixed sentence and a
    // translation may put the handle or day anywhere.
    return stelvane::words::t(english).replace(mark, value);
}

} // namespace

QList<VouchChoice> choicesFor(Buddies &list, const Buddy &record) {
    if (!list.vouchesHere() || !record.is("yes"))
        return {};
    const QString handle = QLatin1Char('@') + record.username;
    const QString h = QStringLiteral("{handle}");
    const auto runsOut = list.vouchRunsOut(record);
    // No end date means no running vouch, so there is nothing to renew or take back.
    if (!runsOut)
        return {VouchChoice{vouchWords(QStringLiteral("Vouch for {handle}"), h, handle), QStringLiteral("user-check"),
                            stelvane::words::t(QStringLiteral("Say this account is really them, for a year. Their friends "
                                                              "receive it; only those who are your friends too count it.")),
                            true}};
    // Both entries carry the same handle; only the flag at the end tells renewing from taking
    // back.
    return {VouchChoice{vouchWords(QStringLiteral("Vouch for {handle} again"), h, handle), QStringLiteral("user-check"),
                        vouchWords(QStringLiteral("Yours runs out {day}. Again, it lasts a year from today"),
                             QStringLiteral("{day}"), vouchDay(*runsOut)),
                        true},
            VouchChoice{vouchWords(QStringLiteral("Take back your vouch for {handle}"), h, handle), QStringLiteral("undo-2"),
                        stelvane::words::t(QStringLiteral("Their friends who saw it are told; it stops counting")), false}};
}

QString doneWords(const VouchChoice &choice, const Buddy &record) {
    return vouchWords(choice.yes ? QStringLiteral("You vouched for {handle}") : QStringLiteral("You took back your vouch for {handle}"),
                QStringLiteral("{handle}"), QLatin1Char('@') + record.username);
}

} // namespace quorvel::vouch_choices
