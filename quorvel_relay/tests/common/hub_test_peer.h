/*
 * Lets tests read the inner state of a Hub, forwarding every call to the hub's own members and
 * keeping no copy, so an answer is current at the time of the call. It holds only a reference, so
 * the Hub has to outlive it. The methods are const, yet several hand out references through which
 * a test can change the hub.
 */
#pragma once

// What tests read of the relay core that its callers never need.

#include "quorvel_relay/accounts/pass_phrase.h"
#include "quorvel_relay/accounts/sign_in_records.h"
#include "quorvel_relay/hub/hub.h"

namespace quorvel::relay {

class HubTestPeer {
public:
    explicit HubTestPeer(Hub &hub) : _hub(hub) {}

    bool stopped() const { return _hub._stopped; }
    int openCount() const { return _hub._places.open(); }
    qint64 startedAt() const { return _hub._startedAt; }
    // The three members behind pointers are dereferenced unchecked, so the hub must have created
    // them by then.
    MovesView &moves() const { return *_hub._moves; }
    PassPhrase &passPhrase() const { return *_hub._pass; }
    SignInRecords &signInRecords() const { return *_hub._records; }
    Presence &presence() const { return _hub._presence; }
    bool knows(const QString &account) const { return _hub._presence.knows(account, false); }

    int toRead(const QString &account) const { return _hub._held.toRead(account); }
    int heldFor(const QString &account) const { return _hub._held.heldFor(account); }
    int heldCount() const { return _hub._held.count(); }
    qint64 heldBytes() const { return _hub._held.bytes(); }
    qint64 heldInMemory() const { return _hub._keeping.mailInMemory(); }

    int roomCount() const { return _hub._rooms.count(); }
    int keptCount() const { return _hub._kept.count(); }

private:
    Hub &_hub;
};

} // namespace quorvel::relay
