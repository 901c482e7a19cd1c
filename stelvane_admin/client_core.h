#pragma once

// The client's services, made once by start-up in their order and handed
// on to whatever needs them: nothing reaches a service through the process.
// A test can make two, each on its own folder.

#include <QPointer>
#include <QString>

#include <memory>

namespace quorvel {
class AppLock;
class AppSeen;
class AppState;
class AutoRelay;
class CircleFallback;
class LookupBudget;
class NameWatch;
class Net;
class OfficialRelays;
class Scheduled;
class Sms;
class Tunnel;
namespace wallet {
class Wallet;
}
} // namespace quorvel

namespace stelvane::admin {

struct ClientCore {
    ClientCore();
    ~ClientCore();
    ClientCore(const ClientCore &) = delete;
    ClientCore &operator=(const ClientCore &) = delete;

    // The data folder everything below keeps its files in.
    QString folder;
    // The phone link, answered by the standalone store on this folder.
    QPointer<quorvel::Sms> phone;
    // Whether the application is seen, and in front.
    QPointer<quorvel::AppSeen> seen;
    // The settings, loaded at start.
    QPointer<quorvel::AppState> state;
    // The scheduled messages, kept in the settings.
    QPointer<quorvel::Scheduled> scheduled;
    // The app lock, in the phone link's secrets.
    QPointer<quorvel::AppLock> lock;
    // The wallet, on the phone link's secrets; tied to the account once it starts.
    QPointer<quorvel::wallet::Wallet> wallet;
    // The way out every connection of this client leaves by: the core's own
    // (makeTunnel), or the process's one while features still reach that one.
    QPointer<quorvel::Tunnel> tunnel;
    std::unique_ptr<quorvel::Tunnel> ownTunnel;
    // The network this client speaks through: the core's own (makeNet), or
    // one the caller put in place.
    QPointer<quorvel::Net> net;
    std::unique_ptr<quorvel::Net> ownNet;
    // The username lookups the relay allows, shared by the friend list, the
    // username watch and signing out.
    std::unique_ptr<quorvel::LookupBudget> lookups;
    // The official relays' status, the move to the fastest of them and the
    // circles' fallback relays, on the network above (makeRelayChoice).
    std::unique_ptr<quorvel::OfficialRelays> officials;
    std::unique_ptr<quorvel::AutoRelay> autoRelay;
    std::unique_ptr<quorvel::CircleFallback> fallback;
    // The username watch, once the account has started.
    std::unique_ptr<quorvel::NameWatch> names;

    // Lives as long as the core; a task that runs on checks it after each wait.
    std::weak_ptr<int> alive() const { return _alive; }

    // Makes the core's own way out, off until used, and puts the core on it; once.
    quorvel::Tunnel &makeTunnel();
    // Makes the core's own network and puts the core on it; once.
    quorvel::Net &makeNet();
    // Makes the relay choice's three services on net and the way out; once.
    void makeRelayChoice();

private:
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace stelvane::admin
