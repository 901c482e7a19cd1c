#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace quorvel::chat_chrome {

// A suggested send time of the "Send later" menu.
struct ScheduleSuggestion {
    QString label;
    QDateTime time;
    bool operator==(const ScheduleSuggestion &) const = default;
};

// From the local time now: "In 1 hour" (cut to the minute), "This evening"
// before 17:00, "Tomorrow morning", and "Monday morning" from Friday to Sunday.
std::vector<ScheduleSuggestion> scheduleSuggestions(const QDateTime &now);
// "Today, 9:00 AM", "Tomorrow, …", a weekday two to six days ahead, else "Mar 4, …".
QString scheduleWhen(const QDateTime &time, const QDateTime &now);

// The state of the "Pick a time" page: the chosen time against the time
// now (taken again at every build).
class ScheduleTime {
public:
    // Starts at from, or at the next whole hour after now.
    ScheduleTime(const QDateTime &now, const std::optional<QDateTime> &from = std::nullopt);

    const QDateTime &at() const { return _at; }
    void setNow(const QDateTime &now) { _now = now; }

    struct Day {
        QString label; // "Today", "Tomorrow", else "Wed 5"
        QString key;   // "schedule-day-<i>"
        QDate date;
        bool chosen = false;
    };
    std::vector<Day> days() const;
    void chooseDay(int i);
    QString hourText() const;   // "9 AM", "12 PM"
    QString minuteText() const; // ":05"
    void earlierHour() { _at = _at.addSecs(-3600); }
    void laterHour() { _at = _at.addSecs(3600); }
    void earlierMinutes() { _at = _at.addSecs(-300); }
    void laterMinutes() { _at = _at.addSecs(300); }
    bool canSchedule() const { return _at > _now; }
    // "Sends <label>", or that the time has passed.
    QString status() const;

private:
    QDateTime _now;
    QDateTime _at;
};

} // namespace quorvel::chat_chrome
