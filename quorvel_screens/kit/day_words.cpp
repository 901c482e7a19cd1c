/*
 * Turns a millisecond timestamp into a day and month in local time, with English month names
 * whatever the locale.
 */
#include "quorvel_screens/kit/day_words.h"

#include <QDateTime>

namespace quorvel::network {

QString dayWords(qint64 atMs) {
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate day = QDateTime::fromMSecsSinceEpoch(atMs).toLocalTime().date();
    // QDate counts months from 1, so March, month 3, reads months[2].
    return QString::number(day.day()) + u' ' + QString::fromLatin1(months[day.month() - 1]);
}

} // namespace quorvel::network
