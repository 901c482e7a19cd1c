#pragma once

// Someone's presence now, merged from the app's own network (the relay's
// report) and the inbox's outside networks. Holds no state: every answer is
// a lookup over the services it is given.

#include "quorvel_messaging/inbox/inbox_presence.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_messaging/net/net.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace quorvel {

class Buddies;
class Friends;
namespace chat_helpers {

// (In its own namespace: quorvel::Presence is the relay's report of one account.)
class Presence : public kit::PresenceLookup {
    Q_OBJECT
public:
    // What the lookups read; each may be left empty.
    struct Sources {
        // The app network's id of a friend known by username.
        std::function<std::optional<QString>(const QString &username)> idOfUsername;
        // The end-to-end id of a friend at an address, while that is on.
        std::function<std::optional<QString>(const QString &address)> idOfAddress;
        // Whether the friend with this id lies beyond a federated relay.
        std::function<bool(const QString &id)> beyondFederation;
        // The relay's report of an account (Net::presenceOfId).
        std::function<std::optional<quorvel::Presence>(const QString &id)> relay;
        // Whose presence signals tell of changes.
        QPointer<Net> net;
        QPointer<InboxPresences> inbox;
    };
    // The sources of the client's services.
    static Sources of(Net &net, Buddies &buddies, Friends &friends, InboxPresences &inbox);

    explicit Presence(Sources sources, QObject *parent = nullptr);

    std::optional<InboxPresence> of(const QString &address) const;
    std::optional<InboxPresence> ofId(const QString &id) const;
    std::optional<QString> quorvelIdOf(const QString &address) const;

    std::optional<kit::PresenceShown> shownOf(const QString &address) const override;

    static inline const QString network = QStringLiteral("Stelvane");

private:
    Sources _sources;
};

} // namespace chat_helpers
} // namespace quorvel
