#pragma once

// The built-ins' small readings of a text: sign-in codes, things to act on,
// a guess at who a stranger is, a spam judge, canned replies, promises and
// the catch-up of what came in. Plain rules, no model.

#include "quorvel_messaging/plugins/plugin_slots.h"

#include <QDateTime>

namespace quorvel {

struct MessageAction {
    QString kind; // "code", "track", "event", "map", "call"
    QString label;
    QString value;
    qint64 time = 0; // ms, for an event
    bool allDay = false;
    bool operator==(const MessageAction &) const = default;
};

namespace codes {
// A sign-in code: 4 to 8 digits (a "-" or blank may split them in two) in a
// text that names a code, a PIN or a sign-in; the digits alone.
std::optional<QString> signInCode(const QString &text);
} // namespace codes

namespace actions {
// In order: a sign-in code, a UPS, USPS or FedEx tracking number, a date
// and time (not all day today; only without a code), a street address and
// a North American phone number (only without a code or tracking number).
QList<MessageAction> actionsIn(const QString &text, const QDateTime &now);
// "Today", "Tomorrow", a weekday within the week, else "Mar 3"; then the time.
QString eventLabel(const QDateTime &at, bool allDay, const QDateTime &now);
} // namespace actions

namespace spam {
// Judged by the words of prizes, pressure, money and links; strictness
// "relaxed", "balanced" (default), "strict" or "strictest" lowers the bar.
bool looksLikeSpam(const QString &text, const QString &level = QStringLiteral("balanced"));
} // namespace spam

namespace strangers {
// "spam", "business" or "person".
QString strangerGuess(const QString &address, const QString &text);
} // namespace strangers

namespace replies {
struct Promise {
    qint64 at = 0; // ms
    QString label; // "Later", else the day and time of the reminder
    bool operator==(const Promise &) const = default;
};
struct CatchUp {
    int count = 0;
    bool one = false;
    QString text;
    bool operator==(const CatchUp &) const = default;
};
// The kind of a message: thanks, howareyou, where, callme, love, congrats,
// sorry, yesno, plan, question, other.
QString kindOf(const QString &text);
// Three canned replies for the message's kind.
QStringList repliesFor(const QString &text);
std::optional<Promise> promiseIn(const QString &text, const QDateTime &now);
// From the newest backwards, at most 20, stopping at the user's own.
std::optional<CatchUp> catchUpOf(const QList<RecentLine> &recentOldestFirst);
} // namespace replies

} // namespace quorvel
