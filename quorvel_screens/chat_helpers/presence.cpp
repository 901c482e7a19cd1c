/*
 * Answers whether someone is online by asking two places, the app's own relay and the inbox's
 * outside networks, and choosing one of the two reports. An address is first turned into an
 * account id where possible, the relay is asked by that id, and the inbox is asked by the address
 * itself. Nothing is cached: change signals from both services are passed on, and listeners look
 * up again.
 */
#include "quorvel_screens/chat_helpers/presence.h"

#include "quorvel_messaging/friends/buddies.h"
#include "quorvel_messaging/friends/friends_port.h"
#include "quorvel_messaging/net/net.h"

namespace quorvel::chat_helpers {

// The lambdas capture guarded pointers, so a lookup made after a service is destroyed finds
// nothing instead of reaching a dead object.
Presence::Sources Presence::of(Net &net, Buddies &buddies, Friends &friends, InboxPresences &inbox) {
    QPointer<Buddies> b(&buddies);
    QPointer<Friends> f(&friends);
    Sources s;
    s.idOfUsername = [b](const QString &username) -> std::optional<QString> {
        const auto friendRecord = b ? b->standingFor(username) : std::nullopt;
        return friendRecord ? std::optional(friendRecord->id) : std::nullopt;
    };
    s.idOfAddress = [f](const QString &address) { return f ? f->idOf(address) : std::nullopt; };
    s.beyondFederation = [b](const QString &id) {
        const auto friendRecord = b ? b->byId(id) : std::nullopt;
        // An unknown id counts as not beyond, so the relay is still asked about it.
        return friendRecord && b->apart(*friendRecord);
    };
    QPointer<Net> n(&net);
    s.relay = [n](const QString &id) { return n ? n->presenceOfId(id) : std::nullopt; };
    s.net = &net;
    s.inbox = &inbox;
    return s;
}

Presence::Presence(Sources sources, QObject *parent) : kit::PresenceLookup(parent), _sources(std::move(sources)) {
    if (_sources.net)
        connect(_sources.net, &Net::presenceTicked, this, &Presence::changes);
    if (_sources.inbox)
        connect(_sources.inbox, &InboxPresences::presenceChanges, this, &Presence::changes);
}

// "@ann" is looked up as the username "ann"; an address without a colon goes to the address
// lookup. Any other address holding a colon has no id here, which leaves of() with the inbox
// alone. The "@" test comes first, so it wins when both signs are present.
std::optional<QString> Presence::quorvelIdOf(const QString &address) const {
    if (address.startsWith(u'@'))
        return _sources.idOfUsername ? _sources.idOfUsername(address.mid(1)) : std::nullopt;
    if (!address.contains(u':'))
        return _sources.idOfAddress ? _sources.idOfAddress(address) : std::nullopt;
    return std::nullopt;
}

std::optional<InboxPresence> Presence::ofId(const QString &id) const {
    if (_sources.beyondFederation && _sources.beyondFederation(id))
        return std::nullopt; // the relay cannot know
    const auto p = _sources.relay ? _sources.relay(id) : std::nullopt;
    if (!p)
        return std::nullopt;
    InboxPresence out;
    out.network = network;
    out.online = p->online;
    out.away = p->away;
    out.busy = p->busy;
    if (p->lastSeen)
        out.lastSeen = QDateTime::fromMSecsSinceEpoch(*p->lastSeen);
    return out;
}

// An active own report wins outright, then an outside one that is online. With neither, the later
// last-seen time decides: own 10:05 against outside 10:00 gives own, while equal times give
// outside.
std::optional<InboxPresence> Presence::of(const QString &address) const {
    const auto id = quorvelIdOf(address);
    const auto own = id ? ofId(*id) : std::nullopt;
    if (own && (own->online || own->busy || own->away))
        return own;
    const auto outside = _sources.inbox ? _sources.inbox->presenceOfAddress(address) : std::nullopt;
    if ((outside && outside->online) || !own)
        return outside;
    if (!outside)
        return own;
    // Without a time of its own the relay's report cannot win the comparison, even when the
    // outside one lacks a time too.
    if (!own->lastSeen)
        return outside;
    if (!outside->lastSeen)
        return own;
    return *own->lastSeen > *outside->lastSeen ? own : outside;
}

std::optional<kit::PresenceShown> Presence::shownOf(const QString &address) const {
    const auto p = of(address);
    if (!p)
        return std::nullopt;
    // The values go in by position, busy before online, so this order must match PresenceShown.
    // The last-seen time is not passed on.
    return kit::PresenceShown{p->busy, p->online, p->away, p->network};
}

} // namespace quorvel::chat_helpers
