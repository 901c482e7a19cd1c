/*
 * Works out send times and their wording from a now that the caller passes in. ScheduleTime keeps
 * that now beside the chosen time: the day choice and the steppers move the chosen time freely,
 * even into the past, and canSchedule then judges it. Its status line words the time through
 * scheduleWhen, which the send menu uses too, so both read alike.
 */
#include "quorvel_screens/chat_chrome/schedule_times.h"

#include "quorvel_screens/kit/common.h"
#include "stelvane_base/words.h"

namespace quorvel::chat_chrome {

namespace {
const char *const kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QDateTime atTime(const QDate &d, int hour, const QDateTime &) {
    return QDateTime(d, QTime(hour, 0));
}
} // namespace

std::vector<ScheduleSuggestion> scheduleSuggestions(const QDateTime &now) {
    std::vector<ScheduleSuggestion> out;
    const QDate today = now.date();
    // Dropping the seconds makes 14:37:42 give 15:37:00.
    const QDateTime minute(today, QTime(now.time().hour(), now.time().minute()));
    out.push_back({QStringLiteral("In 1 hour"), minute.addSecs(3600)});
    if (now.time().hour() < 17)
        out.push_back({QStringLiteral("This evening"), atTime(today, 18, now)});
    const QDateTime tomorrow = atTime(today.addDays(1), 9, now);
    out.push_back({QStringLiteral("Tomorrow morning"), tomorrow});
    const int weekday = today.dayOfWeek(); // 1 Monday … 7 Sunday
    // Monday is 3 days from Friday, 2 from Saturday and 1 from Sunday. On Sunday it equals
    // tomorrow at 9:00, which is already listed, so it moves a week on.
    if (weekday >= 5) {
        QDateTime monday = atTime(today.addDays((8 - weekday) % 7), 9, now);
        if (monday <= tomorrow)
            monday = monday.addDays(7);
        out.push_back({QStringLiteral("Monday morning"), monday});
    }
    return out;
}

QString scheduleWhen(const QDateTime &time, const QDateTime &now) {
    // Counts calendar dates, not spans of 24 hours: 23:50 to 00:10 is one day. A time seven days
    // ahead would repeat today's weekday name, so it gets month and day, as past dates do.
    const qint64 days = now.date().daysTo(time.date());
    QString day;
    if (days == 0)
        day = stelvane::words::t(QStringLiteral("Today"));
    else if (days == 1)
        day = stelvane::words::t(QStringLiteral("Tomorrow"));
    else if (days >= 2 && days <= 6)
        day = stelvane::words::t(QString::fromLatin1(kWeekdays[time.date().dayOfWeek() - 1]));
    else
        day = stelvane::words::t(QString::fromLatin1(kMonths[time.date().month() - 1])) + u' ' +
              QString::number(time.date().day());
    return day + QStringLiteral(", ") + kit::common::clock(time);
}

ScheduleTime::ScheduleTime(const QDateTime &now, const std::optional<QDateTime> &from) : _now(now) {
    if (from) {
        _at = *from;
    } else {
        // Today at the hour after this one: past 23:00 that is tomorrow's midnight.
        _at = QDateTime(now.date(), QTime(now.time().hour(), 0)).addSecs(3600);
    }
}

std::vector<ScheduleTime::Day> ScheduleTime::days() const {
    std::vector<Day> out;
    for (int i = 0; i < 8; ++i) {
        const QDate d = _now.date().addDays(i);
        QString label;
        if (i == 0)
            label = stelvane::words::t(QStringLiteral("Today"));
        else if (i == 1)
            label = stelvane::words::t(QStringLiteral("Tomorrow"));
        else
            label = stelvane::words::t(QString::fromLatin1(kWeekdays[d.dayOfWeek() - 1]).left(3)) + u' ' +
                    QString::number(d.day());
        // No day is marked once the steppers carry the time outside the eight listed dates.
        out.push_back({label, QStringLiteral("schedule-day-%1").arg(i), d, d == _at.date()});
    }
    return out;
}

void ScheduleTime::chooseDay(int i) {
    if (i < 0 || i > 7)
        return;
    // The clock time stays: choosing today at 15:00 with 9:00 set gives a passed time, which
    // canSchedule refuses.
    _at = QDateTime(_now.date().addDays(i), _at.time());
}

QString ScheduleTime::hourText() const {
    const int h = _at.time().hour();
    // Hour 0 reads 12 AM, 12 reads 12 PM and 13 reads 1 PM.
    return QString::number(h % 12 == 0 ? 12 : h % 12) + (h >= 12 ? QStringLiteral(" PM") : QStringLiteral(" AM"));
}

QString ScheduleTime::minuteText() const {
    return QStringLiteral(":%1").arg(_at.time().minute(), 2, 10, QLatin1Char('0'));
}

QString ScheduleTime::status() const {
    if (canSchedule())
        return stelvane::words::t(QStringLiteral("Sends {label}"), {{QStringLiteral("label"), scheduleWhen(_at, _now)}});
    return stelvane::words::t(QStringLiteral("That time has passed. Pick a later one."));
}

} // namespace quorvel::chat_chrome
