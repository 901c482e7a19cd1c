/*
 * Shows the circles' relay offers one managed relay, hosted here or on another device. What both
 * kinds share is asked through _relay, while the id and address come from whichever of _host and
 * _remote was set. All three are QPointers, so once the relay is destroyed the answers turn empty.
 */
#include "quorvel_messaging/relay_host/offers_view.h"

#include "quorvel_messaging/net/home_record.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/relay_host/remote_relay.h"

namespace quorvel::relay_host {

OffersView::OffersView(RelayHost *host) : _relay(host), _host(host) {}

OffersView::OffersView(RemoteRelay *remote) : _relay(remote), _remote(remote) {}

std::optional<QString> OffersView::relayId() const
{
    if (_remote)
        return _remote->paired().relay;
    return _host ? _host->relayId() : std::nullopt;
}

std::optional<QString> OffersView::via() const
{
    if (_remote) {
        const auto canonical = home_record::canonicalHub(_remote->paired().via);
        // An address of another form is withheld, which leaves the remote relay to be known by its
        // id alone.
        if (canonical && canonical->endsWith(QLatin1String("/hub")))
            return canonical;
        return std::nullopt;
    }
    if (!_host)
        return std::nullopt;
    return _host->canonicalVia();
}

std::optional<quorvel::HostLimits> OffersView::limits() const
{
    if (!_relay || !_relay->limits())
        return std::nullopt;
    // Two types are named HostLimits, one in each namespace, so the values are copied field by
    // field. A new limit reaches the offers only when it is copied here as well.
    const HostLimits &mine = *_relay->limits();
    quorvel::HostLimits out;
    out.disk = mine.disk();
    out.up = mine.up();
    out.down = mine.down();
    out.directWhenDown = mine.directWhenDown();
    out.isPublic = mine.isPublic();
    for (auto it = mine.shares().begin(); it != mine.shares().end(); ++it)
        out.shares.emplace(it.key(), it.value());
    return out;
}

QSet<QString> OffersView::circlesChosen() const
{
    return _relay ? _relay->circlesChosen() : QSet<QString>();
}

QCoro::Task<void> OffersView::setGrants(std::vector<stelvane::Json> grants)
{
    if (!_relay)
        co_return;
    auto keeping = _relay->setGrants(std::move(grants));
    co_await std::move(keeping);
}

} // namespace quorvel::relay_host
