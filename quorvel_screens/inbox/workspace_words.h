#pragma once

// The small texts of team workspace pages: counts of members and people,
// the typing line, message times, slow mode, a member's local time and the
// emoji of a status shortcode.

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace quorvel::inbox_screens {

// "Members" for no count, "1 member", "<n> members".
QString membersLabel(int count);
// "<n> person" / "<n> people", with "+" when more may follow ("12+ people").
QString peopleCount(int shown, bool more);
// None for nobody; one, two, or "Several people are typing…".
std::optional<QString> typingLine(const QStringList &names);
// "09:05" today; "3 Mar" this year; "3 Mar 2023" before.
QString shortWhen(const QDateTime &time, const QDateTime &now = QDateTime::currentDateTime());
// The slow-mode interval: "1 second", "90 seconds", "10 minutes", "2 hours".
QString slowmodeWords(int seconds);
// "HH:mm, <city>" in the member's zone, taken from the system's zone data
// (summer time included) for the zones the pages know; none for others.
std::optional<QString> localTimeIn(const QString &zone, const QDateTime &nowUtc = QDateTime::currentDateTimeUtc());
// The emoji of a status shortcode the pages know; any other text as it is.
QString slackEmoji(const QString &shortcode);

} // namespace quorvel::inbox_screens
