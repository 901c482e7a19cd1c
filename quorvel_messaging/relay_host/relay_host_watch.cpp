// The hosted relay's watch: every 2 seconds it refreshes the statistics and
// the summary the screens show and looks at the handover; every 30 seconds it
// refreshes the local-network addresses. A second watch stops the relay when
// the device leaves the local network (Wi-Fi only) and starts it again when
// it comes back. And the activity log.

#include "quorvel_messaging/relay_host/lan_door.h"
#include "quorvel_messaging/relay_host/relay_build.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/web/http_server.h"

namespace quorvel::relay_host {

namespace {

const QString kActivity = QStringLiteral("relay_host_activity");
constexpr int kAddressesEvery = 15; // ticks of the watch: every 30 seconds

} // namespace

void RelayHost::_watch()
{
    if (_watchTimer) {
        _watchTimer->stop();
        _watchTimer->deleteLater();
    }
    _watchTimer = stelvane::Clock::instance().createTimer(this);
    _watchTimer->setSingleShot(true);
    QPointer<stelvane::Timer> timer = _watchTimer;
    connect(_watchTimer, &stelvane::Timer::timeout, this, [this, timer] {
        if (_watchTimer != timer)
            return;
        _watchTimer->deleteLater();
        _watchTimer.clear();
        if (!running())
            return;
        ++_ticks;
        if (_ticks % kAddressesEvery == 0)
            _lookAtAddresses();
        auto look = lookAtHandover();
        Q_UNUSED(look);
        if (!running())
            return;
        lookAtStats();
        _notifyIfChanged();
        _watch();
    });
    _watchTimer->start(kWatchMs);
}

void RelayHost::_stopWatch()
{
    if (_watchTimer) {
        _watchTimer->stop();
        _watchTimer->deleteLater();
        _watchTimer.clear();
    }
}

void RelayHost::_setStats(RelayStats stats)
{
    _stats = std::move(stats);
    emit statsChanged();
}

void RelayHost::lookAtStats()
{
    if (!running())
        return;
    relay::Traffic *traffic = _build->traffic.get();
    if (!traffic) {
        RelayStats bare;
        bare.connections = _build->hub->connected();
        _setStats(std::move(bare));
        return;
    }
    // Disk by room: the relay core's kept history joined with the file
    // service's spaces.
    relay::Hub *hub = _build->hub.get();
    QMap<QString, qint64> byRoom;
    const QHash<QString, qint64> history = hub->keptByRoom();
    for (auto it = history.begin(); it != history.end(); ++it)
        byRoom[it.key()] += it.value();
    if (_build->files)
        for (const auto &[space, bytes] : _build->files->usedBySpace())
            byRoom[space] += bytes;
    std::vector<std::pair<QString, qint64>> kept;
    kept.reserve(size_t(byRoom.size()));
    for (auto it = byRoom.begin(); it != byRoom.end(); ++it)
        kept.emplace_back(it.key(), it.value());
    traffic->roomsKeep(kept);

    const relay::HostUsage &usage = traffic->usage();
    const bool capped = traffic->capped();
    const bool diskLow = traffic->driveLow();
    if (capped && !_lastCapped)
        _log(RelayEvent::capReached);
    if (!_lastMonth.isEmpty() && usage.month != _lastMonth)
        _log(RelayEvent::monthStarted);
    if (diskLow != _lastDiskLow)
        _log(diskLow ? RelayEvent::diskLow : RelayEvent::diskOk);
    _lastCapped = capped;
    _lastMonth = usage.month;
    _lastDiskLow = diskLow;

    RelayStats s;
    const auto rate = traffic->rate();
    s.up = rate.first;
    s.down = rate.second;
    s.minute = traffic->series(relay::TrafficSpan::minute);
    s.hour = traffic->series(relay::TrafficSpan::hour);
    s.day = traffic->series(relay::TrafficSpan::day);
    s.month = usage.month;
    s.monthUp = usage.up;
    s.monthDown = usage.down;
    s.monthCap = _limits ? _limits->month() : 0;
    if (_limits) {
        const QDate reset = HostUsage::nextReset(usage.month, _limits->resetDay());
        if (reset.isValid())
            s.resets = QDateTime(reset, QTime(0, 0));
    }
    const auto kinds = traffic->kinds();
    s.messages = kinds[size_t(relay::TrafficKind::messages)];
    s.files = kinds[size_t(relay::TrafficKind::files)];
    s.hops = kinds[size_t(relay::TrafficKind::hops)];
    s.history = kinds[size_t(relay::TrafficKind::history)];
    s.given = _limits ? _limits->disk() : 0;
    s.historyBytes = hub->keptBytes();
    s.filesBytes = _build->files ? _build->files->stored() : 0;
    s.heldBytes = hub->heldBytes();
    if (const auto oldest = hub->oldestKept())
        s.oldestKept = QDateTime::fromMSecsSinceEpoch(*oldest);
    for (const auto &[room, use] : usage.byRoom()) {
        if (use.disk >= 1)
            s.diskByRoom.insert(room, use.disk);
        if (use.up + use.down >= 1)
            s.trafficByRoom.insert(room, use.up + use.down);
    }
    if (const auto &drive = traffic->drive()) {
        s.driveFree = drive->free;
        s.driveTotal = drive->total;
    }
    s.diskLow = diskLow;
    s.capped = capped;
    s.connections = hub->connected();
    _setStats(std::move(s));
}

QString RelayHost::_summary() const
{
    const ViaLink link = viaLink();
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(connections())
        .arg(viaKindName(link.kind), link.reason.value_or(QString()), directUrl().value_or(QString()),
             _lanUrls.join(u' '));
}

void RelayHost::_notifyIfChanged()
{
    const QString now = _summary();
    if (_lastSummary == now)
        return;
    _lastSummary = now;
    _notify();
}

void RelayHost::_lookAtAddresses()
{
    if (!running() || !_door)
        return;
    const QStringList addresses = _listLan();
    if (!running() || !_door)
        return;
    const quint16 bound = _door->port();
    QStringList urls;
    for (const QString &a : addresses)
        urls << lanUrl(a, bound);
    if (urls == _lanUrls)
        return;
    _lanSet = QSet<QString>(addresses.begin(), addresses.end());
    _lanUrls = urls;
    // Names are only ever added while the relay runs.
    _build->hub->addNames(_lanHosts(addresses, bound));
    _notifyIfChanged();
}

// ---- the network watch

void RelayHost::_watchNetwork()
{
    if (_networkTimer || _shut)
        return;
    _networkTimer = stelvane::Clock::instance().createTimer(this);
    connect(_networkTimer, &stelvane::Timer::timeout, this, [this] { lookAtNetwork(); });
    _networkTimer->start(kNetworkWatchMs);
}

void RelayHost::lookAtNetwork()
{
    if (on() && _limits && _limits->wifiOnly()) {
        const bool some = !_listLan().isEmpty();
        if (!some && running()) {
            _offNetwork = true;
            _log(RelayEvent::offNetwork);
            auto stopping = _stop();
            Q_UNUSED(stopping);
        } else if (some && _offNetwork && !running()) {
            _offNetwork = false;
            _log(RelayEvent::backOnNetwork);
            auto starting = _start();
            Q_UNUSED(starting);
        }
        return;
    }
    if (_networkTimer) {
        _networkTimer->stop();
        _networkTimer->deleteLater();
        _networkTimer.clear();
    }
    _offNetwork = false;
}

// ---- the activity log

std::vector<RelayActivity> RelayHost::activity() const
{
    if (!_activity)
        _activity = RelayActivity::readAll(_setting(kActivity));
    return *_activity;
}

void RelayHost::_log(RelayEvent event, std::optional<QString> circle)
{
    std::vector<RelayActivity> log = activity();
    log.insert(log.begin(), RelayActivity{stelvane::Clock::instance().now(), event, std::move(circle)});
    if (log.size() > size_t(RelayActivity::kMost))
        log.resize(RelayActivity::kMost);
    _activity = log;
    if (_deps.remember)
        _deps.remember(kActivity, RelayActivity::writeAll(log));
}

} // namespace quorvel::relay_host
