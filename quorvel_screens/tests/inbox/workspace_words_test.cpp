// The small texts of workspace pages: counts, typing, times, slow mode, a
// member's local time from the zone data, and status emoji.

#include "quorvel_screens/inbox/workspace_words.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace quorvel::inbox_screens {
namespace {

TEST(WorkspaceWords, CountsAndTyping) {
    // Zero gives the bare plural word without a number, and one takes the singular.
    EXPECT_EQ(membersLabel(0), QStringLiteral("Members"));
    EXPECT_EQ(membersLabel(1), QStringLiteral("1 member"));
    EXPECT_EQ(membersLabel(3), QStringLiteral("3 members"));
    EXPECT_EQ(peopleCount(1, false), QStringLiteral("1 person"));
    EXPECT_EQ(peopleCount(2, true), QStringLiteral("2+ people"));
    EXPECT_EQ(peopleCount(12, false), QStringLiteral("12 people"));
    EXPECT_EQ(typingLine({}), std::nullopt);
    EXPECT_EQ(typingLine({QStringLiteral("Ann")}), std::optional<QString>(QStringLiteral("Ann is typing…")));
    // An empty name is still counted, worded as "Someone". With four names the line stops naming
    // people.
    EXPECT_EQ(typingLine({QStringLiteral("Ann"), QString()}),
              std::optional<QString>(QStringLiteral("Ann and Someone are typing…")));
    EXPECT_EQ(typingLine({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}),
              std::optional<QString>(QStringLiteral("Several people are typing…")));
}

TEST(WorkspaceWords, SlowModeInWords) {
    // Whole minutes and hours move up a unit, so 60 is "1 minute", but 90 stays in seconds because
    // minutes would lose the half. Past an hour seconds are dropped: 3601 gives "60 minutes",
    // while 5400 stays "90 minutes" as it is no whole number of hours.
    const std::pair<int, const char *> cases[] = {{1, "1 second"},     {45, "45 seconds"}, {60, "1 minute"},
                                                  {90, "90 seconds"},  {600, "10 minutes"}, {3600, "1 hour"},
                                                  {3601, "60 minutes"}, {5400, "90 minutes"}, {7200, "2 hours"}};
    for (const auto &[s, words] : cases)
        EXPECT_EQ(slowmodeWords(s), QString::fromUtf8(words)) << s;
}

TEST(WorkspaceWords, ShortWhen) {
    // The present moment is passed in, so the results don't depend on the day the test runs. The
    // same day gives the time, another day of the same year the day and month, and another year
    // adds the year.
    const QDateTime now(QDate(2026, 3, 10), QTime(18, 0));
    EXPECT_EQ(shortWhen(QDateTime(QDate(2026, 3, 10), QTime(9, 5)), now), QStringLiteral("09:05"));
    EXPECT_EQ(shortWhen(QDateTime(QDate(2026, 3, 3), QTime(9, 5)), now), QStringLiteral("3 Mar"));
    EXPECT_EQ(shortWhen(QDateTime(QDate(2023, 3, 3), QTime(9, 5)), now), QStringLiteral("3 Mar 2023"));
}

TEST(WorkspaceWords, LocalTimeComesFromTheZoneDataWithSummerTime) {
    // 12:00 UTC in winter and in summer.
    const QDateTime winter(QDate(2026, 1, 15), QTime(12, 0), QTimeZone::utc());
    const QDateTime summer(QDate(2026, 7, 15), QTime(12, 0), QTimeZone::utc());
    // Sydney runs the other way round: January is its summer, so 12:00 UTC is 23:00 there at +11
    // and 22:00 in July at +10. Kolkata and UTC keep one offset all year.
    struct Case {
        const char *zone;
        const char *winter;
        const char *summer;
    } cases[] = {
        {"Asia/Kolkata", "17:30, Kolkata", "17:30, Kolkata"},
        {"Europe/Paris", "13:00, Paris", "14:00, Paris"},
        {"America/New_York", "07:00, New York", "08:00, New York"},
        {"Australia/Sydney", "23:00, Sydney", "22:00, Sydney"},
        {"UTC", "12:00, UTC", "12:00, UTC"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(localTimeIn(QString::fromUtf8(c.zone), winter), std::optional<QString>(QString::fromUtf8(c.winter))) << c.zone;
        EXPECT_EQ(localTimeIn(QString::fromUtf8(c.zone), summer), std::optional<QString>(QString::fromUtf8(c.summer))) << c.zone;
    }
    EXPECT_EQ(localTimeIn(QStringLiteral("Africa/Nairobi"), winter), std::nullopt); // not one the pages know
    // An empty zone gives no time at all; it does not fall back to UTC.
    EXPECT_EQ(localTimeIn(QString(), winter), std::nullopt);
}

TEST(WorkspaceWords, StatusEmoji) {
    EXPECT_EQ(slackEmoji(QStringLiteral(":palm_tree:")), QString::fromUcs4(U"\U0001F334"));
    // Two code points: the plane sign and the selector U+FE0F, which asks for its emoji form. A
    // result without the selector would not compare equal.
    EXPECT_EQ(slackEmoji(QStringLiteral(":airplane:")), QString::fromUcs4(U"\u2708\uFE0F"));
    EXPECT_EQ(slackEmoji(QStringLiteral(":unknown:")), QStringLiteral(":unknown:"));
    // A known name without its colons is plain text and comes back unchanged.
    EXPECT_EQ(slackEmoji(QStringLiteral("palm_tree")), QStringLiteral("palm_tree"));
}

} // namespace
} // namespace quorvel::inbox_screens
