#include "quorvel_messaging/relay_host/offers_view.h"

#include "quorvel_messaging/relay_host/relay_host.h"

namespace quorvel::relay_host {

OffersView::OffersView(RelayHost *host) : _host(host) {}

std::optional<QString> OffersView::relayId() const
{
    return _host ? _host->relayId() : std::nullopt;
}

std::optional<QString> OffersView::via() const
{
    if (!_host)
        return std::nullopt;
    return _host->canonicalVia();
}

std::optional<quorvel::HostLimits> OffersView::limits() const
{
    if (!_host || !_host->limits())
        return std::nullopt;
    const HostLimits &mine = *_host->limits();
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
    return _host ? _host->circlesChosen() : QSet<QString>();
}

QCoro::Task<void> OffersView::setGrants(std::vector<stelvane::Json> grants)
{
    if (!_host)
        co_return;
    auto keeping = _host->setGrants(std::move(grants));
    co_await std::move(keeping);
}

} // namespace quorvel::relay_host
