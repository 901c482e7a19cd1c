/*
 * Turns counts, names, times and status shortcodes into short English texts. The functions don't
 * call one another and keep nothing between calls except constant tables, so the result depends on
 * the arguments and, for a local time, on the system's zone data. typingLine and localTimeIn give
 * no value when there is nothing to show, while membersLabel and slackEmoji fall back to a plain
 * text. The current time comes in as an argument, so one moment can serve a whole page.
 */
#include "quorvel_screens/inbox/workspace_words.h"

#include "stelvane_base/words.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

namespace quorvel::inbox_screens {

QString membersLabel(int count) {
    // Zero and negative counts give the bare heading, so an unknown count never reads as "0
    // members".
    if (count < 1)
        return QStringLiteral("Members");
    return count == 1 ? QStringLiteral("1 member") : QStringLiteral("%1 members").arg(count);
}

QString peopleCount(int shown, bool more) {
    // The singular needs exactly one person and nothing more to follow: 1 gives "1 person", but 1
    // with more gives "1+ people", and 0 gives "0 people".
    return QString::number(shown) + (more ? QStringLiteral("+") : QString()) +
           (shown == 1 && !more ? QStringLiteral(" person") : QStringLiteral(" people"));
}

std::optional<QString> typingLine(const QStringList &names) {
    if (names.isEmpty())
        return std::nullopt;
    const auto named = [](const QString &n) { return n.isEmpty() ? QStringLiteral("Someone") : n; };
    if (names.size() == 1)
        return named(names[0]) + QStringLiteral(" is typing…");
    if (names.size() == 2)
        return named(names[0]) + QStringLiteral(" and ") + named(names[1]) + QStringLiteral(" are typing…");
    return stelvane::words::t(QStringLiteral("Several people are typing…"));
}

QString shortWhen(const QDateTime &time, const QDateTime &now) {
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The dates are compared as each value carries them, without converting zones, so both times
    // should be in the same zone for "today" to hold.
    const QDate d = time.date(), today = now.date();
    if (d == today)
        return QStringLiteral("%1:%2").arg(time.time().hour(), 2, 10, QLatin1Char('0')).arg(time.time().minute(), 2, 10, QLatin1Char('0'));
    QString out = QString::number(d.day()) + QLatin1Char(' ') + QString::fromLatin1(months[d.month() - 1]);
    // Any other year is written out, a later one as well as an earlier one.
    if (d.year() != today.year())
        out += QLatin1Char(' ') + QString::number(d.year());
    return out;
}

QString slowmodeWords(int seconds) {
    const auto unit = [](int n, const char *one) {
        return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(one) + (n == 1 ? QString() : QStringLiteral("s"));
    };
    // Below an hour, a value that is not whole minutes stays in seconds: 90 gives "90 seconds",
    // while 120 falls through to "2 minutes".
    if (seconds < 60 || (seconds < 3600 && seconds % 60 != 0))
        return unit(seconds, "second");
    // Only whole hours are named as hours: 7200 gives "2 hours", but 5400 goes on to the last line
    // as "90 minutes".
    if (seconds >= 3600 && seconds % 3600 == 0)
        return unit(seconds / 3600, "hour");
    return unit(seconds / 60, "minute");
}

std::optional<QString> localTimeIn(const QString &zone, const QDateTime &nowUtc) {
    static const QSet<QString> known{
        "Europe/London",    "Europe/Dublin",     "Europe/Lisbon",   "Europe/Paris",       "Europe/Berlin",
        "Europe/Madrid",    "Europe/Rome",       "Europe/Amsterdam", "Europe/Stockholm",  "Europe/Warsaw",
        "Europe/Athens",    "Europe/Kiev",       "Europe/Kyiv",     "Europe/Istanbul",    "Europe/Moscow",
        "Asia/Dubai",       "UTC",               "Asia/Kolkata",    "Asia/Calcutta",      "Asia/Singapore",
        "Asia/Shanghai",    "Asia/Hong_Kong",    "Asia/Tokyo",      "Asia/Seoul",         "Australia/Sydney",
        "Pacific/Auckland", "America/New_York",  "America/Toronto", "America/Chicago",    "America/Denver",
        "America/Phoenix",  "America/Los_Angeles", "America/Sao_Paulo", "America/Mexico_City"};
    if (zone.isEmpty() || !known.contains(zone))
        return std::nullopt;
    // The system's zone data knows half-hour offsets and summer time.
    const QTimeZone tz(zone.toUtf8());
    // A zone in the list can still be absent from this system's zone data, and then there is no
    // time to show.
    if (!tz.isValid())
        return std::nullopt;
    const QDateTime there = nowUtc.toTimeZone(tz);
    // The city is the part after the last slash, with spaces for underscores: "America/New_York"
    // gives "New York", and "UTC", having no slash, stays whole.
    const QString city = zone.section(QLatin1Char('/'), -1).replace(QLatin1Char('_'), QLatin1Char(' '));
    return QStringLiteral("%1:%2, %3")
        .arg(there.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(there.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(city);
}

QString slackEmoji(const QString &shortcode) {
    static const QHash<QString, QString> table{
        {":palm_tree:", QString::fromUcs4(U"\U0001F334")},
        {":spiral_calendar_pad:", QString::fromUcs4(U"\U0001F5D3\uFE0F")},
        {":calendar:", QString::fromUcs4(U"\U0001F4C6")},
        {":house_with_garden:", QString::fromUcs4(U"\U0001F3E1")},
        {":house:", QString::fromUcs4(U"\U0001F3E0")},
        {":car:", QString::fromUcs4(U"\U0001F697")},
        {":bus:", QString::fromUcs4(U"\U0001F68C")},
        {":face_with_thermometer:", QString::fromUcs4(U"\U0001F912")},
        {":headphones:", QString::fromUcs4(U"\U0001F3A7")},
        {":coffee:", QString::fromUcs4(U"\u2615")},
        {":hamburger:", QString::fromUcs4(U"\U0001F354")},
        {":airplane:", QString::fromUcs4(U"\u2708\uFE0F")},
        {":speech_balloon:", QString::fromUcs4(U"\U0001F4AC")},
        {":no_entry:", QString::fromUcs4(U"\u26D4")},
        {":zzz:", QString::fromUcs4(U"\U0001F4A4")},
        {":computer:", QString::fromUcs4(U"\U0001F4BB")},
        {":thumbsup:", QString::fromUcs4(U"\U0001F44D")},
        {":wave:", QString::fromUcs4(U"\U0001F44B")},
        {":tada:", QString::fromUcs4(U"\U0001F389")},
        {":eyes:", QString::fromUcs4(U"\U0001F440")},
        {":white_check_mark:", QString::fromUcs4(U"\u2705")},
        {":red_circle:", QString::fromUcs4(U"\U0001F534")},
        {":large_green_circle:", QString::fromUcs4(U"\U0001F7E2")},
    };
    // The shortcode is also the default value, so an unlisted one comes back unchanged, colons
    // included.
    return table.value(shortcode, shortcode);
}

} // namespace quorvel::inbox_screens
