#pragma once

// The relay this app hosts, as the network sees it: made once the network
// is up (NetSetup::hostedRelay), asked for its id and its own pass phrase,
// and shut down before the network.

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class HostedRelay {
public:
    virtual ~HostedRelay() = default;

    // Dials of relay addresses go through the host from now on.
    virtual void installDialler() = 0;
    virtual QCoro::Task<void> startIfOn() = 0;
    virtual QCoro::Task<void> shutdown() = 0;
    virtual std::optional<QString> relayId() const = 0;
    // Whether a relay address is this host's own relay.
    virtual bool isMine(const QString &address) const = 0;
    virtual std::optional<QString> ownPass() const = 0;
    // The account signed out here: hosting off and stopped, the pass phrase
    // forgotten.
    virtual QCoro::Task<void> signedOut() = 0;
    // Calls heard whenever hosting may have changed; stateCode tells its
    // state apart.
    virtual void onChanged(std::function<void()> heard) { heard = nullptr; }
    virtual int stateCode() const { return 0; }
};

} // namespace quorvel
