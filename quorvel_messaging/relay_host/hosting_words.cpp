/*
 * Puts numbers, times and relay records into words for people to read. The size functions build on
 * one another: rateWords extends sizeWords, and rateChoice and monthChoice put a word of their own
 * in place of zero. Nothing here keeps state, and whenWords is handed the current moment instead
 * of asking for it. hostStateWords is the odd one out in returning its texts in English, and
 * hostRelaySummary translates what it takes from there.
 */
#include "quorvel_messaging/relay_host/hosting_words.h"

#include "stelvane_base/words.h"


#include <cmath>

namespace quorvel::relay_host::hosting_words {

namespace {

constexpr qint64 kMinuteMs = 60000;
constexpr qint64 kHourMs = 3600000;
constexpr qint64 kDayMs = 86400000;

// The nearest whole number, halves away from zero.
qint64 nearest(double x)
{
    return qint64(std::round(x));
}

QString oneDecimal(double x)
{
    return QString::number(x, 'f', 1);
}

QString t(const char *text)
{
    return stelvane::words::t(QString::fromUtf8(text));
}

// The translation of a text with placeholders in braces, then the values put in.
QString tf(const char *text, std::initializer_list<std::pair<const char *, QString>> values)
{
    QList<std::pair<QString, QString>> filled;
    for (const auto &[name, value] : values)
        filled.append({QString::fromUtf8(name), value});
    return stelvane::words::t(QString::fromUtf8(text), filled);
}

} // namespace

// Sets the name between U+2068 and U+2069, the first strong isolate and its end, so that a Latin
// name keeps its own direction and doesn't reorder the words beside it. Empty names and
// left-to-right interfaces get the name back with no invisible characters added.
QString ownWords(const QString &name)
{
    if (!name.isEmpty() && stelvane::words::rightToLeft())
        return QChar(0x2068) + name + QChar(0x2069);
    return name;
}

// Units are decimal, so 1 KB is 1000 bytes. MB and GB keep one decimal below ten and none above:
// 2540000 gives 2.5 MB and 25400000 gives 25 MB. KB are whole numbers, and TB carry one decimal.
QString sizeWords(qint64 n)
{
    if (n < 1000)
        return QString::number(n) + t(" B");
    if (n < 1000000)
        return QString::number(nearest(double(n) / 1000)) + t(" KB");
    if (n < 1000000000) {
        const double x = double(n) / 1000000;
        return (x < 10 ? oneDecimal(x) : QString::number(nearest(x))) + t(" MB");
    }
    const double x = double(n) / 1000000000;
    if (x >= 1000)
        return oneDecimal(x / 1000) + t(" TB");
    return (x < 10 ? oneDecimal(x) : QString::number(nearest(x))) + t(" GB");
}

QString rateWords(qint64 n)
{
    return sizeWords(n) + t("/s");
}

// Zero means no limit, so it must not reach rateWords, which would show it as 0 B/s.
QString rateChoice(qint64 n)
{
    return n == 0 ? t("Unlimited") : rateWords(n);
}

QString monthChoice(qint64 n)
{
    return n == 0 ? t("No cap") : sizeWords(n);
}

// Takes a fifth of the disk limit, at most 100 GB, as room for history and counts 500 MB for a
// circle. A limit of 200 GB gives 40 GB and so 80 circles; from 500 GB up the answer stays at 200.
// A very small limit still gives 1.
QString holdsWords(const HostLimits &limits)
{
    const qint64 history = std::min<qint64>(limits.disk() * 20 / 100, 100000000000LL);
    const qint64 n = std::max<qint64>(history / 500000000, 1);
    return tf("About a month of history for {n} circles, and {files} of their files.",
              {{"n", QString::number(n)}, {"files", sizeWords(limits.filesBytes())}});
}

QString carriesWords(const HostLimits &limits)
{
    qint64 a = 0;
    // The tighter cap decides, and a zero is passed over because it means no cap: 0 up and 2000000
    // down gives 2000000. If both are zero, a stays 0 and the division below is never reached.
    for (const qint64 cap : {limits.up(), limits.down()})
        if (cap > 0 && (a == 0 || cap < a))
            a = cap;
    if (a == 0)
        return t("As much as your connection carries.");
    // Seconds for 1 GB at that cap, rounded up. A cap of 1000000 gives 1000 seconds, shown as 17
    // minutes, and 1000000 / 25000 = 40 members. Minutes take over at 90 seconds and hours at 90
    // minutes.
    const qint64 s = qint64(std::ceil(1000000000.0 / double(a)));
    QString time;
    if (s < 90)
        time = tf("{n} seconds", {{"n", QString::number(s)}});
    else if (s < 5400)
        time = tf("{n} minutes", {{"n", QString::number(nearest(double(s) / 60))}});
    else
        time = tf("{n} hours", {{"n", QString::number(nearest(double(s) / 3600))}});
    const qint64 members = std::max<qint64>(a / 25000, 1);
    return tf("About {members} members chatting, or one 1 GB file in {time}.", {{"members", QString::number(members)}, {"time", time}});
}

QString circleLine(const HostCircle &c)
{
    const QString members = c.members == 1 ? t("1 member") : tf("{n} members", {{"n", QString::number(c.members)}});
    // Tested before the owner, so the user's own circle says Yours even when an owner's name is
    // set.
    if (c.mine)
        return members + QStringLiteral(" · ") + t("Yours");
    if (!c.owner.isEmpty())
        return members + QStringLiteral(" · ") + tf("Owned by {name}", {{"name", ownWords(c.owner)}});
    return members;
}

// Month and day are padded to two digits, so April is 04. The date is the one in the time zone
// that the given value carries.
QString dayWords(const QDateTime &time)
{
    const QDate d = time.date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString whenWords(const QDateTime &event, const QDateTime &now)
{
    // An event later than now gives a negative span, which also falls under a minute and reads as
    // now. Counts are cut down, not rounded: 119 minutes back is 1 h ago.
    const qint64 d = event.msecsTo(now);
    if (d < kMinuteMs)
        return t("now");
    if (d < kHourMs)
        return tf("{n} min ago", {{"n", QString::number(d / kMinuteMs)}});
    if (d >= kDayMs)
        return dayWords(event);
    return tf("{n} h ago", {{"n", QString::number(d / kHourMs)}});
}

QString forWords(qint64 ms)
{
    if (ms < kMinuteMs)
        return t("less than a minute");
    if (ms < kHourMs)
        return tf("{n} min", {{"n", QString::number(ms / kMinuteMs)}});
    if (ms >= kDayMs)
        return tf("{n} days", {{"n", QString::number(ms / kDayMs)}});
    // The minutes come from what the whole hours leave over: 5430000 ms is 1 h with 1830000 ms
    // remaining, so 1 h 30 min.
    return tf("{h} h {m} min", {{"h", QString::number(ms / kHourMs)}, {"m", QString::number((ms % kHourMs) / kMinuteMs)}});
}

QString hostStateWords(const ManagedRelay &host)
{
    switch (host.state()) {
    case HostState::off:
        // The state and the user's switch are separate: off while switched on is Stopped, off
        // while switched off is Off.
        return host.on() ? QStringLiteral("Stopped") : QStringLiteral("Off");
    case HostState::starting:
        return QStringLiteral("Starting\u2026");
    case HostState::up: {
        const int n = host.connections();
        const QString connected =
            n == 1 ? QStringLiteral("1 install connected") : QStringLiteral("%1 installs connected").arg(n);
        return connected + QStringLiteral(", of 200");
    }
    case HostState::failed:
        return host.problem().value_or(QStringLiteral("It couldn't start"));
    }
    return QString();
}

// The checks narrow step by step, and each relies on the ones before it: no host, not set up,
// switched off, not up, running. Only states other than up reach hostStateWords from here, so its
// text with a connection count is never looked up for translation.
QString hostRelaySummary(const ManagedRelay *host)
{
    if (!host)
        return QString();
    if (!host->setUp())
        return t("Not set up");
    if (!host->on())
        return t("Paused");
    if (host->state() != HostState::up)
        return stelvane::words::t(hostStateWords(*host));
    const qsizetype n = host->circlesChosen().size();
    if (n > 0)
        return tf("Running · {n} circles", {{"n", QString::number(n)}});
    return t("Running");
}

QString activityWords(const RelayActivity &entry)
{
    // An entry without a circle gives an empty name, which does no harm because only circleOn and
    // circleOff use it.
    const QString circle = ownWords(entry.circle.value_or(QString()));
    switch (entry.event) {
    case RelayEvent::started:
        return t("Started");
    case RelayEvent::paused:
        return t("Paused");
    case RelayEvent::capReached:
        return t("Paused live traffic: month's cap reached");
    case RelayEvent::monthStarted:
        return t("A new month: back to full speed");
    case RelayEvent::diskLow:
        return t("Drive nearly full: no new files");
    case RelayEvent::diskOk:
        return t("Room on the drive again");
    case RelayEvent::limitsChanged:
        return t("Limits changed");
    case RelayEvent::circleOn:
        return tf("Offered to {circle}", {{"circle", circle}});
    case RelayEvent::circleOff:
        return tf("Turned off for {circle}", {{"circle", circle}});
    case RelayEvent::offNetwork:
        return t("Paused: no Wi-Fi or Ethernet");
    case RelayEvent::backOnNetwork:
        return t("Back on Wi-Fi or Ethernet");
    }
    // Reached only by a value outside the listed events. Leaving out a default case lets the
    // compiler warn when an event is added without words.
    return QString();
}

QString activityIcon(RelayEvent event)
{
    switch (event) {
    case RelayEvent::started:
        return QStringLiteral("play");
    case RelayEvent::paused:
    case RelayEvent::offNetwork:
        return QStringLiteral("pause");
    case RelayEvent::capReached:
    case RelayEvent::diskLow:
        return QStringLiteral("triangle-alert");
    case RelayEvent::monthStarted:
    case RelayEvent::diskOk:
    case RelayEvent::backOnNetwork:
        return QStringLiteral("circle-check");
    case RelayEvent::limitsChanged:
        return QStringLiteral("sliders-horizontal");
    case RelayEvent::circleOn:
    case RelayEvent::circleOff:
        return QStringLiteral("users");
    }
    return QString();
}

} // namespace quorvel::relay_host::hosting_words
