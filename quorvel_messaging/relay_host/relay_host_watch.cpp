// The hosted relay's watch: every 2 seconds it refreshes the statistics and
// the summary the screens show and looks at the handover; every 30 seconds it
// refreshes the local-network addresses. A second watch stops the relay when
// the device leaves the local network (Wi-Fi only) and starts it again when
// it comes back. And the activity log.

#include "quorvel_messaging/relay_host/relay_build.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/relay_host/relay_thread.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

namespace quorvel::relay_host {

namespace {

const QString kActivity = QStringLiteral("relay_host_activity");
constexpr int kAddressesEvery = 15; // ticks of the watch: every 30 seconds

} // namespace

// Arms one single-shot tick, and each tick arms the next as its last step, so the watch ends by
// itself once a tick finds the relay stopped. A call while a tick is pending replaces that tick.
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
        // A timer that was replaced or stopped no longer matches _watchTimer. Its late timeout is
        // ignored, or it would start a second chain of ticks.
        if (_watchTimer != timer)
            return;
        _watchTimer->deleteLater();
        _watchTimer.clear();
        if (!running())
            return;
        ++_ticks;
        if (_ticks % kAddressesEvery == 0)
            _lookAtAddresses();
        // The task runs up to its first wait right here and carries on by itself after it is
        // dropped. The relay may no longer be running after that first stretch, so running() is
        // asked again.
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
    auto looking = _look();
    Q_UNUSED(looking);
}

QCoro::Task<void> RelayHost::_look()
{
    QPointer<RelayHost> self(this);
    RelayCore *core = _core;
    // Filled on the relay's thread and read here after the wait; shared ownership keeps it alive
    // for whichever side finishes last.
    auto reading = std::make_shared<CoreReading>();
    auto reading_ = _thread->run([core, reading] { *reading = core->read(); });
    co_await std::move(reading_);
    // A reading from a core that was stopped or replaced during the wait is dropped, so it cannot
    // pass for the state of the present one.
    if (!self || _core != core)
        co_return;
    _apply(*reading);
    _notifyIfChanged();
}

// Logs what changed since the last metered reading, not the state itself: capped readings of
// false, true, true log capReached once. Leaving the cap logs nothing, while low disk space is
// logged both when it begins and when it ends.
void RelayHost::_apply(const CoreReading &reading)
{
    _reading = reading;
    // Without metering just the connection count is passed on. The remembered cap, month and disk
    // values stay untouched, so the next metered reading is compared with the last metered one.
    if (!reading.metered) {
        RelayStats bare;
        bare.connections = reading.connections;
        _setStats(std::move(bare));
        return;
    }
    if (reading.capped && !_lastCapped)
        _log(RelayEvent::capReached);
    // An empty _lastMonth means there is no earlier month to compare with, so no new month is
    // logged.
    if (!_lastMonth.isEmpty() && reading.month != _lastMonth)
        _log(RelayEvent::monthStarted);
    if (reading.diskLow != _lastDiskLow)
        _log(reading.diskLow ? RelayEvent::diskLow : RelayEvent::diskOk);
    _lastCapped = reading.capped;
    _lastMonth = reading.month;
    _lastDiskLow = reading.diskLow;

    RelayStats s = reading.stats;
    s.monthCap = _limits ? _limits->month() : 0;
    if (_limits) {
        const QDate reset = HostUsage::nextReset(reading.month, _limits->resetDay());
        // Midnight local time on the reset day; without limits or a valid date, resets is left as
        // the reading had it.
        if (reset.isValid())
            s.resets = QDateTime(reset, QTime(0, 0));
    }
    s.given = _limits ? _limits->disk() : 0;
    _setStats(std::move(s));
}

// Joins the values whose change should make the screens read again. A figure left out of it does
// not bring changed() by itself; the statistics have statsChanged for that.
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
    // An unset _lastSummary equals no string, so the first call after it was unset notifies.
    if (_lastSummary == now)
        return;
    _lastSummary = now;
    _notify();
}

void RelayHost::_lookAtAddresses()
{
    if (!running() || !_doorSeen)
        return;
    const QStringList addresses = _listLan();
    if (!running() || !_doorSeen)
        return;
    QStringList urls;
    for (const QString &a : addresses)
        urls << lanUrl(a, _doorPort);
    if (urls == _lanUrls)
        return;
    _lanUrls = urls;
    // The door stays open on its port; the core just learns the new addresses.
    RelayCore *core = _core;
    _thread->post([core, addresses] { core->setAddresses(addresses); });
    _notifyIfChanged();
}

// ---- the network watch

void RelayHost::_watchNetwork()
{
    // Unlike the statistics watch this timer repeats by itself, so one is enough, and none is made
    // once the host is shut.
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
            // Remembers that this watch stopped the relay. The branch below starts it again just
            // when this is set, so a relay that stopped for another reason is not brought back by
            // a returning address.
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
    // With hosting off or the Wi-Fi only choice gone there is nothing to watch, so the timer
    // removes itself.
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
    // Read from the settings on first use and then kept in memory; _log replaces that copy along
    // with the stored text, so the two agree.
    if (!_activity)
        _activity = RelayActivity::readAll(_setting(kActivity));
    return *_activity;
}

void RelayHost::_log(RelayEvent event, std::optional<QString> circle)
{
    std::vector<RelayActivity> log = activity();
    // Newest first, so cutting the list at kMost drops the oldest entries.
    log.insert(log.begin(), RelayActivity{stelvane::Clock::instance().now(), event, std::move(circle)});
    if (log.size() > size_t(RelayActivity::kMost))
        log.resize(RelayActivity::kMost);
    _activity = log;
    if (_deps.remember)
        _deps.remember(kActivity, RelayActivity::writeAll(log));
}

} // namespace quorvel::relay_host
