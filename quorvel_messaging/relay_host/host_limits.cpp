/*
 * Keeps the hosted relay's limits for the app, wrapping the relay library's own record so that
 * both share one JSON form and one set of reading rules. Text from the limits file is parsed and
 * checked before it becomes a record, and changes are made on copies. The disk limit is split into
 * byte budgets here, while weights and shares per room are worked out by the library.
 */
#include "quorvel_messaging/relay_host/host_limits.h"

#include "quorvel_messaging/relay_host/hosting_error.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/given.h"
#include "stelvane_base/json.h"

#include <QDir>
#include <QHash>

#include <algorithm>

namespace quorvel::relay_host {

using stelvane::Json;

namespace {
// Both caps take hold at the same disk size: 20% of 500 GB is 100 GB, and 10% is 50 GB.
constexpr qint64 kMostKept = 100000000000LL;
constexpr qint64 kMostHeld = 50000000000LL;
} // namespace

// Copies the fields unchecked, so they must be values the relay's reader accepts; forRelay depends
// on that.
HostLimits::HostLimits(const Fields &f)
{
    _v.disk = f.disk;
    _v.up = f.up;
    _v.down = f.down;
    _v.month = f.month;
    _v.resetDay = f.resetDay;
    _v.wifiOnly = f.wifiOnly;
    _v.drive = f.drive;
    _v.directWhenDown = f.directWhenDown;
    _v.isPublic = f.isPublic;
    _v.shares = f.shares;
}

Json HostLimits::toJson() const
{
    return _v.toJson();
}

QString HostLimits::encode() const
{
    return QString::fromUtf8(_v.encode());
}

std::optional<HostLimits> HostLimits::fromJson(const Json &value)
{
    // The relay's reader holds the same rules; the app keeps its own record.
    auto read = relay::HostLimits::fromJson(value);
    if (!read)
        return std::nullopt;
    return HostLimits(std::move(*read));
}

// Empty text, broken JSON and refused values all give none, so a caller can't tell them apart.
std::optional<HostLimits> HostLimits::decode(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    auto json = stelvane::parseJson(text.toUtf8());
    if (!json)
        return std::nullopt;
    return fromJson(*json);
}

QMap<QString, qint64> HostLimits::sharesOf(const Json &value)
{
    return relay::HostLimits::sharesOf(value);
}

HostLimits HostLimits::copyWith(const Changes &c) const
{
    relay::HostLimits v = _v;
    stelvane::setIfGiven(v.directWhenDown, c.directWhenDown);
    stelvane::setIfGiven(v.disk, c.disk);
    stelvane::setIfGiven(v.down, c.down);
    stelvane::setIfGiven(v.drive, c.drive);
    stelvane::setIfGiven(v.month, c.month);
    stelvane::setIfGiven(v.resetDay, c.resetDay);
    stelvane::setIfGiven(v.shares, c.shares);
    stelvane::setIfGiven(v.up, c.up);
    stelvane::setIfGiven(v.wifiOnly, c.wifiOnly);
    return HostLimits(std::move(v));
}

HostLimits HostLimits::withPublic(bool on) const
{
    relay::HostLimits v = _v;
    v.isPublic = on;
    return HostLimits(std::move(v));
}

// Multiplying before dividing keeps the rounding below one byte.
qint64 HostLimits::keptBudget() const
{
    return std::min(_v.disk * 20 / 100, kMostKept);
}

qint64 HostLimits::heldBudget() const
{
    return std::min(_v.disk * 10 / 100, kMostHeld);
}

// Takes what the other two leave, so the three always add up to the disk: 200 GB gives 40 kept, 20
// held and 140 for files, and 1000 GB gives 100, 50 and 850.
qint64 HostLimits::filesBytes() const
{
    return _v.disk - keptBudget() - heldBudget();
}

qint64 HostLimits::weightOf(const QString &room) const
{
    return _v.weightOf(room);
}

QMap<QString, qint64> HostLimits::shareBytes(const QStringList &rooms) const
{
    QMap<QString, qint64> out;
    for (const auto &[room, bytes] : _v.shareBytes(rooms))
        out.insert(room, bytes);
    return out;
}

relay::HostLimits HostLimits::forRelay() const
{
    // Every record that passed the reader converts.
    return *relay::HostLimits::fromJson(toJson());
}

// Hashes the same text that operator== compares, so equal records get equal hashes.
size_t qHash(const HostLimits &limits, size_t seed)
{
    return ::qHash(limits.encode(), seed);
}

QString relayLimitsFile(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("limits.json"));
}

QString relayUsageFile(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("usage.json"));
}

std::optional<HostLimits> readRelayLimits(const QString &folder)
{
    const auto bytes = stelvane::durable::readAll(relayLimitsFile(folder));
    if (!bytes)
        return std::nullopt;
    return HostLimits::decode(QString::fromUtf8(*bytes));
}

void writeRelayLimits(const QString &folder, const HostLimits &limits)
{
    // The folder has to exist before the file can be written into it.
    if (!stelvane::durable::ensureDir(folder))
        throw HostingError(QStringLiteral("The folder %1 couldn't be made.").arg(QDir::toNativeSeparators(folder)));
    QString error;
    if (!stelvane::durable::writeAtomic(relayLimitsFile(folder), limits.encode().toUtf8(),
                                        stelvane::durable::Access::Normal, &error))
        throw HostingError(error.isEmpty() ? QStringLiteral("The file couldn't be written.") : error);
}

// Expects a label like "2031-12", with the year in the first four characters and the month in the
// sixth and seventh. The day is held to 1 to 28 so that it exists in every month: "2031-12" with
// day 31 gives 28 January 2032.
QDate HostUsage::nextReset(const QString &month, int resetDay)
{
    const int year = month.left(4).toInt();
    const int mon = month.mid(5, 2).toInt();
    const int day = std::clamp(resetDay, 1, 28);
    return mon >= 12 ? QDate(year + 1, 1, day) : QDate(year, mon + 1, day);
}

} // namespace quorvel::relay_host
