#pragma once

// Relay addresses as the user types them, the words for the relay in use,
// and the check a relay passes before the device moves to it.

#include "quorvel_messaging/net/tunnel.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel {

class HubLink;

// Where a relay says it is.
struct RelayPlace {
    QString city; // trimmed, at most 60 characters
    double lat = 0;
    double lon = 0;

    static std::optional<RelayPlace> from(const stelvane::Json &value);
    bool operator==(const RelayPlace &) const = default;
};

// The outcome of a relay check; problem none when it passed.
struct RelayCheck {
    std::optional<QString> problem;
    std::optional<HubRelay> relay;
    bool hosted = false;
    bool pass = false;
    std::optional<RelayPlace> place;
    std::optional<qint64> tookMs; // set when it passed

    static RelayCheck failed(const QString &problem) { return RelayCheck{problem, {}, false, false, {}, {}}; }
};

namespace address {
bool isQuorvelRelay(const QString &text);
// The relay inside a "quorvelmsg://relay?a=..." link, or none. A relay on
// the public internet is never taken from a link by its plain URL.
std::optional<QString> relayFromLink(const QString &text);
// The app link of a relay address.
QString relayLink(const QString &address);
// A plain ws:// address on this device or the local network.
bool isLocalNetworkHub(const QString &url);
} // namespace address

namespace market_api {
// Whether the address's host is one of the network's own hosts.
bool marketIsOwn(const QString &address);
} // namespace market_api

namespace relay_choice {

constexpr qint64 checkWithinMs = 8000;

// The canonical address to store and dial; "" for the default relay; none
// when the text is not a relay address.
std::optional<QString> tidyRelayAddress(const QString &typed);
// Whether a stored relay address can be dialled as it stands: "" (the
// default relay), a hosted relay's address, or a ws:// or wss:// URL with a
// host and no user part.
bool usableHub(const QString &address);
std::optional<QString> relayHostForLinks(const QString &hub);
// Which relay an address names, and the name that goes into its words: the
// site's host, the city, the first 8 characters of the relay id, or the
// host and port.
struct RelayInUse {
    enum class Kind { home, official, onThisDevice, inSomeonesApp, network, own };
    Kind kind = Kind::home;
    QString name;
};
// hostedHere: the id of the relay this app hosts.
RelayInUse relayInUse(const QString &hub, const std::optional<QString> &hostedHere = std::nullopt);
// The words naming a relay, in the table's language with the name put in.
QString relayInUseWords(const QString &hub, const std::optional<QString> &hostedHere = std::nullopt);
// Dials the relay through way, reads its hello and says whether it can be
// used; never fails (without a way out the check fails).
QCoro::Task<RelayCheck> checkRelay(Tunnel *way, QString address);
// The first line of a dial problem, cut to 120 characters.
QString shortProblem(const QString &problem);


} // namespace relay_choice
} // namespace quorvel
