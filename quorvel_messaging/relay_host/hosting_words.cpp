#include "quorvel_messaging/relay_host/hosting_words.h"

#include <QGuiApplication>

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

} // namespace

QString ownWords(const QString &name)
{
    if (QGuiApplication::layoutDirection() == Qt::RightToLeft)
        return QChar(0x2068) + name + QChar(0x2069);
    return name;
}

QString sizeWords(qint64 n)
{
    if (n < 1000)
        return QString::number(n) + QStringLiteral(" B");
    if (n < 1000000)
        return QString::number(nearest(double(n) / 1000)) + QStringLiteral(" KB");
    if (n < 1000000000) {
        const double x = double(n) / 1000000;
        return (x < 10 ? oneDecimal(x) : QString::number(nearest(x))) + QStringLiteral(" MB");
    }
    const double x = double(n) / 1000000000;
    if (x >= 1000)
        return oneDecimal(x / 1000) + QStringLiteral(" TB");
    return (x < 10 ? oneDecimal(x) : QString::number(nearest(x))) + QStringLiteral(" GB");
}

QString rateWords(qint64 n)
{
    return sizeWords(n) + QStringLiteral("/s");
}

QString rateChoice(qint64 n)
{
    return n == 0 ? QStringLiteral("Unlimited") : rateWords(n);
}

QString monthChoice(qint64 n)
{
    return n == 0 ? QStringLiteral("No cap") : sizeWords(n);
}

QString holdsWords(const HostLimits &limits)
{
    const qint64 history = std::min<qint64>(limits.disk() * 20 / 100, 100000000000LL);
    const qint64 n = std::max<qint64>(history / 500000000, 1);
    return QStringLiteral("About a month of history for %1 circles, and %2 of their files.")
        .arg(n)
        .arg(sizeWords(limits.filesBytes()));
}

QString carriesWords(const HostLimits &limits)
{
    qint64 a = 0;
    for (const qint64 cap : {limits.up(), limits.down()})
        if (cap > 0 && (a == 0 || cap < a))
            a = cap;
    if (a == 0)
        return QStringLiteral("As much as your connection carries.");
    const qint64 s = qint64(std::ceil(1000000000.0 / double(a)));
    QString time;
    if (s < 90)
        time = QStringLiteral("%1 seconds").arg(s);
    else if (s < 5400)
        time = QStringLiteral("%1 minutes").arg(nearest(double(s) / 60));
    else
        time = QStringLiteral("%1 hours").arg(nearest(double(s) / 3600));
    const qint64 members = std::max<qint64>(a / 25000, 1);
    return QStringLiteral("About %1 members chatting, or one 1 GB file in %2.").arg(members).arg(time);
}

QString circleLine(const HostCircle &c)
{
    const QString members = c.members == 1 ? QStringLiteral("1 member") : QStringLiteral("%1 members").arg(c.members);
    if (c.mine)
        return members + QStringLiteral(" · ") + QStringLiteral("Yours");
    if (!c.owner.isEmpty())
        return members + QStringLiteral(" · ") + QStringLiteral("Owned by %1").arg(ownWords(c.owner));
    return members;
}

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
    const qint64 d = event.msecsTo(now);
    if (d < kMinuteMs)
        return QStringLiteral("now");
    if (d < kHourMs)
        return QStringLiteral("%1 min ago").arg(d / kMinuteMs);
    if (d >= kDayMs)
        return dayWords(event);
    return QStringLiteral("%1 h ago").arg(d / kHourMs);
}

QString forWords(qint64 ms)
{
    if (ms < kMinuteMs)
        return QStringLiteral("less than a minute");
    if (ms < kHourMs)
        return QStringLiteral("%1 min").arg(ms / kMinuteMs);
    if (ms >= kDayMs)
        return QStringLiteral("%1 days").arg(ms / kDayMs);
    return QStringLiteral("%1 h %2 min").arg(ms / kHourMs).arg((ms % kHourMs) / kMinuteMs);
}

QString hostStateWords(const ManagedRelay &host)
{
    switch (host.state()) {
    case HostState::off:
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

QString hostRelaySummary(const ManagedRelay *host)
{
    if (!host)
        return QString();
    if (!host->setUp())
        return QStringLiteral("Not set up");
    if (!host->on())
        return QStringLiteral("Paused");
    if (host->state() != HostState::up)
        return hostStateWords(*host);
    const qsizetype n = host->circlesChosen().size();
    if (n > 0)
        return QStringLiteral("Running · %1 circles").arg(n);
    return QStringLiteral("Running");
}

QString activityWords(const RelayActivity &entry)
{
    const QString circle = ownWords(entry.circle.value_or(QString()));
    switch (entry.event) {
    case RelayEvent::started:
        return QStringLiteral("Started");
    case RelayEvent::paused:
        return QStringLiteral("Paused");
    case RelayEvent::capReached:
        return QStringLiteral("Paused live traffic: month's cap reached");
    case RelayEvent::monthStarted:
        return QStringLiteral("A new month: back to full speed");
    case RelayEvent::diskLow:
        return QStringLiteral("Drive nearly full: no new files");
    case RelayEvent::diskOk:
        return QStringLiteral("Room on the drive again");
    case RelayEvent::limitsChanged:
        return QStringLiteral("Limits changed");
    case RelayEvent::circleOn:
        return QStringLiteral("Offered to %1").arg(circle);
    case RelayEvent::circleOff:
        return QStringLiteral("Turned off for %1").arg(circle);
    case RelayEvent::offNetwork:
        return QStringLiteral("Paused: no Wi-Fi or Ethernet");
    case RelayEvent::backOnNetwork:
        return QStringLiteral("Back on Wi-Fi or Ethernet");
    }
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
