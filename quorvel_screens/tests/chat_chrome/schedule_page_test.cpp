/*
 * Works the page for picking a send time through its buttons, direct calls and the Escape key, and
 * records what it hands back. The callback gets a time on confirming and an empty optional on
 * leaving. Each page fills a list of its own, so the number of calls is checked as well as their
 * values.
 */
#include "quorvel_screens/chat_chrome/schedule_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::chat_chrome {
namespace {

TEST(SchedulePage, StepsConfirmsAndLeavesOnEscape) {
    std::vector<std::optional<QDateTime>> results;
    // Two days ahead stays in the future at whatever hour the test runs.
    const QDateTime ahead = QDateTime::currentDateTime().addDays(2);
    ScheduleTimePage page(QDateTime(ahead.date(), QTime(10, 3)), [&](std::optional<QDateTime> at) { results.push_back(at); });
    page.resize(420, 700);
    page.show();
    auto *minute = page.findChild<QLabel *>("schedule-minute");
    auto *hour = page.findChild<QLabel *>("schedule-hour");
    ASSERT_TRUE(minute && hour);
    // Five minutes off 10:03 crosses the hour, so both labels have to change.
    page.findChild<QAbstractButton *>("schedule-minute-less")->click();
    EXPECT_EQ(minute->text(), ":58");
    EXPECT_EQ(hour->text(), "9 AM");
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(page.findChild<QAbstractButton *>(QStringLiteral("schedule-day-%1").arg(i)));
    EXPECT_TRUE(page.findChild<QWidget *>("schedule-confirm")->isEnabled());
    page.confirm();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], QDateTime(ahead.date(), QTime(9, 58)));

    // In the past: "Schedule" is off; Escape leaves without a time.
    std::vector<std::optional<QDateTime>> left;
    ScheduleTimePage past(QDateTime::currentDateTime().addDays(-1), [&](std::optional<QDateTime> at) { left.push_back(at); });
    past.show();
    EXPECT_FALSE(past.findChild<QWidget *>("schedule-confirm")->isEnabled());
    EXPECT_EQ(past.findChild<QLabel *>("schedule-status")->text(), "That time has passed. Pick a later one.");
    // Called directly, past the disabled button: confirm() itself has to refuse a time that has
    // gone by.
    past.confirm();
    EXPECT_TRUE(left.empty());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&past, &esc);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(left[0]);
    past.leave(); // once only
    EXPECT_EQ(left.size(), 1u);
}

} // namespace
} // namespace quorvel::chat_chrome
