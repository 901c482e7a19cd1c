#pragma once

// The hosted relay as the circles' relay offers see it.

#include "quorvel_messaging/circles/relay_offers.h"

#include <QPointer>

namespace quorvel::relay_host {

class RelayHost;

class OffersView : public quorvel::ManagedRelay {
public:
    explicit OffersView(RelayHost *host);

    std::optional<QString> relayId() const override;
    std::optional<QString> via() const override;
    std::optional<quorvel::HostLimits> limits() const override;
    QSet<QString> circlesChosen() const override;
    QCoro::Task<void> setGrants(std::vector<stelvane::Json> grants) override;

private:
    QPointer<RelayHost> _host;
};

} // namespace quorvel::relay_host
