/*
 * Checks the arithmetic and wording of send times: the suggestions, the labels for a chosen time,
 * and the state behind the page. The current time is passed in as a fixed local time, so no result
 * depends on when the tests run. Edges such as 17:00, midnight and the turn of the year are picked
 * on purpose.
 */
#include "quorvel_screens/chat_chrome/schedule_times.h"

#include <gtest/gtest.h>

namespace quorvel::chat_chrome {
namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

QStringList labelsOf(const std::vector<ScheduleSuggestion> &s) {
    QStringList out;
    for (const auto &x : s)
        out << x.label;
    return out;
}

// 2026-12-24 is a Thursday.
TEST(ScheduleTimes, Suggestions) {
    const auto thu = scheduleSuggestions(local(2026, 12, 24, 10, 7, 45));
    EXPECT_EQ(labelsOf(thu), QStringList({"In 1 hour", "This evening", "Tomorrow morning"}));
    // The seconds are dropped: an hour after 10:07:45 is 11:07:00.
    EXPECT_EQ(thu[0].time, local(2026, 12, 24, 11, 7, 0));
    EXPECT_EQ(thu[1].time, local(2026, 12, 24, 18, 0));
    EXPECT_EQ(thu[2].time, local(2026, 12, 25, 9, 0));

    EXPECT_TRUE(labelsOf(scheduleSuggestions(local(2026, 12, 24, 16, 59))).contains("This evening"));
    // The evening is offered up to 16:59 and no longer from 17:00 on.
    EXPECT_FALSE(labelsOf(scheduleSuggestions(local(2026, 12, 24, 17, 0))).contains("This evening"));

    struct Monday {
        int day;     // of December 2026
        int ahead;   // days to the Monday offered
    };
    // From Friday the 25th, Monday is 3 days off, and from Saturday 2. On Sunday the 27th the next
    // day is itself a Monday, so the one offered is a week later, January 4.
    for (const Monday m : {Monday{25, 3}, Monday{26, 2}, Monday{27, 8}}) {
        const auto s = scheduleSuggestions(local(2026, 12, m.day, 12, 0));
        ASSERT_EQ(s.back().label, "Monday morning") << m.day;
        EXPECT_EQ(s.back().time, local(2026, 12, m.day, 9, 0).addDays(m.ahead)) << m.day;
        EXPECT_EQ(s.back().time.date().dayOfWeek(), 1);
    }
}

TEST(ScheduleTimes, Labels) {
    const QDateTime now = local(2026, 12, 24, 10, 0);
    struct Case {
        QDateTime time;
        const char *label;
    };
    // Weekday names serve two to six days ahead, here up to Wednesday the 30th. The 31st is a
    // Thursday again, like today, so it gets a date, and so does a day that has passed.
    const Case cases[] = {
        {local(2026, 12, 24, 21, 30), "Today, 9:30 PM"},
        {local(2026, 12, 25, 0, 5), "Tomorrow, 12:05 AM"},
        {local(2026, 12, 26, 12, 0), "Saturday, 12:00 PM"},
        {local(2026, 12, 30, 9, 0), "Wednesday, 9:00 AM"},
        {local(2026, 12, 31, 9, 0), "Dec 31, 9:00 AM"},
        {local(2026, 12, 23, 9, 0), "Dec 23, 9:00 AM"},
        {local(2027, 1, 2, 9, 0), "Jan 2, 9:00 AM"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scheduleWhen(c.time, now), c.label);
}

TEST(ScheduleTimes, ThePage) {
    ScheduleTime late(local(2026, 12, 24, 23, 30));
    // Given only the current time, the page picks its own start. From 23:30 that is midnight,
    // which moves the day on as well, so the second day is the chosen one below.
    EXPECT_EQ(late.at(), local(2026, 12, 25, 0, 0));
    EXPECT_EQ(late.hourText(), "12 AM");
    EXPECT_EQ(late.status(), "Sends Tomorrow, 12:00 AM");
    const auto days = late.days();
    ASSERT_EQ(days.size(), 8u);
    EXPECT_EQ(days[0].label, "Today");
    EXPECT_EQ(days[1].label, "Tomorrow");
    EXPECT_TRUE(days[1].chosen);
    EXPECT_EQ(days[2].label, "Sat 26");
    EXPECT_EQ(days[7].key, "schedule-day-7");

    // The first argument is the current time and the second the time to start from.
    ScheduleTime t(local(2026, 12, 24, 8, 0), local(2026, 12, 24, 10, 3));
    t.earlierMinutes();
    EXPECT_EQ(t.minuteText(), ":58");
    EXPECT_EQ(t.hourText(), "9 AM");
    ScheduleTime noon(local(2026, 12, 24, 8, 0), local(2026, 12, 24, 12, 0));
    EXPECT_EQ(noon.hourText(), "12 PM");
    noon.chooseDay(3);
    // Day 3 is counted from today as 0, so 24 + 3 gives the 27th; the time of day is kept.
    EXPECT_EQ(noon.at(), local(2026, 12, 27, 12, 0));

    ScheduleTime past(local(2026, 12, 24, 8, 0), local(2026, 12, 24, 7, 0));
    EXPECT_FALSE(past.canSchedule());
    EXPECT_EQ(past.status(), "That time has passed. Pick a later one.");
    // The first step only reaches 8:00, which is the current time itself; the second gets to 9:00,
    // clearly ahead.
    past.laterHour();
    past.laterHour();
    EXPECT_TRUE(past.canSchedule());
}

} // namespace
} // namespace quorvel::chat_chrome
