#pragma once

// The other ways to reach a person met in one place: a text to their number,
// a chat on the network when that number is a friend's, or a chat on another
// outside network where they are a contact; and the choices that name them.

#include "quorvel_messaging/inbox/people.h"
#include "quorvel_messaging/invites/contact_search.h"

#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

namespace quorvel::person_reach {

// Whom it is about: the outside network (none for a phone number), their id
// there (or the phone address) and their shown name.
struct ReachTarget {
    std::optional<QString> network;
    QString id;
    QString name;
};

struct ReachWorld {
    // The contacts of every ready outside network, network after network.
    QList<std::pair<QString, QList<InboxContact>>> networks;
    // The phone link is the phone's own: its contacts can be searched by name.
    bool phoneBuild = false;
    ContactSearch::Search searchContacts;
};

// Empty when the person is not found.
QCoro::Task<QList<Reach>> otherReaches(ReachWorld world, ReachTarget target);

struct ReachChoice {
    QString title;
    QString subtitle;
    std::optional<QString> network; // the network's mark, when it is known
    Reach reach;
};
// One choice per reach, in order. friendDigits: the comparable forms of the
// accepted friends' addresses; networkName: a network's name, empty when unknown.
QList<ReachChoice> reachChoices(const QList<Reach> &reaches, const QSet<QString> &friendDigits,
                                const std::function<QString(const QString &)> &networkName);

} // namespace quorvel::person_reach
