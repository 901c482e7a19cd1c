#pragma once

// A relay that hosting manages (the one hosted here, or one on another
// device) as the circles' relay offers see it.

#include "quorvel_messaging/circles/relay_offers.h"

#include <QPointer>

namespace quorvel::relay_host {

class ManagedRelay;
class RelayHost;
class RemoteRelay;

class OffersView : public quorvel::ManagedRelay {
public:
    explicit OffersView(RelayHost *host);
    // Addressed by its paired id, and by its relay address only when that
    // ends in "/hub".
    explicit OffersView(RemoteRelay *remote);

    std::optional<QString> relayId() const override;
    std::optional<QString> via() const override;
    std::optional<quorvel::HostLimits> limits() const override;
    QSet<QString> circlesChosen() const override;
    QCoro::Task<void> setGrants(std::vector<stelvane::Json> grants) override;

private:
    QPointer<relay_host::ManagedRelay> _relay;
    QPointer<RelayHost> _host;
    QPointer<RemoteRelay> _remote;
};

} // namespace quorvel::relay_host
