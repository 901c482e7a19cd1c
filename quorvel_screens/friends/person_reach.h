#pragma once

// The other ways to reach a person met in one place: a text to their number,
// a chat on the network when that number is a friend's, or a chat on another
// outside network where they are a contact; and the choices that name them.

#include "quorvel_messaging/inbox/people.h"
#include "quorvel_messaging/invites/contact_search.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace quorvel {
class Inbox;
class InboxNetwork;
struct InboxChat;
} // namespace quorvel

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

// What opening a way needs: the phone thread of an address and how it opens
// (in the shell, or as a page), the inbox and how one of its chats opens.
struct ReachOpeners {
    ContactSearch::ThreadFor threadFor;
    std::function<void(QWidget *context, qint64 thread, QStringList addresses)> openThread;
    QPointer<Inbox> inbox;
    std::function<void(QWidget *context, InboxNetwork *network, InboxChat chat)> openChat;
};

// The chat with an outside network's contact: the network's chat, or a new
// record when it does not list it yet. A network with no such chat, or a
// failure, toasts over context. Nothing when the network is unknown.
QCoro::Task<void> openOn(QPointer<QWidget> context, ReachOpeners with, InboxContact contact);
// Opens the chat a choice of reachChoices names: the phone thread of an
// address, or the outside network's chat with the contact.
QCoro::Task<void> openReach(QPointer<QWidget> context, ReachOpeners with, QString name, Reach reach);

} // namespace quorvel::person_reach
