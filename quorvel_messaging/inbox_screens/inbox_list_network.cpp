#include "quorvel_messaging/inbox_screens/inbox_list_network.h"

#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/inbox_screens/inbox_chat_screen.h"

namespace quorvel::inbox_screens {

InboxListNetwork::InboxListNetwork(quorvel::InboxNetwork *network, QObject *parent)
    : conversation_list::InboxNetwork(parent), _network(network) {
    if (_network)
        connect(_network, &stelvane::view::Notifier::changed, this, &conversation_list::InboxNetwork::changed);
}

QString InboxListNetwork::id() const { return _network ? _network->id() : QString(); }
QString InboxListNetwork::name() const { return _network ? _network->name() : QString(); }
bool InboxListNetwork::ready() const { return _network && _network->enabled() && _network->state() == InboxState::ready; }
bool InboxListNetwork::starting() const {
    return _network && _network->state() == InboxState::signingIn && _network->step() == InboxStep::none;
}

conversation_list::InboxChat InboxListNetwork::rowOf(const InboxChat &c) {
    conversation_list::InboxChat r;
    r.network = c.network;
    r.id = c.id;
    r.title = c.title;
    r.lastText = c.last;
    r.lastAt = c.at.toMSecsSinceEpoch();
    r.unreadCount = c.unread;
    r.muted = c.muted;
    r.group = c.group;
    r.outgoing = c.mine;
    return r;
}

QList<conversation_list::InboxChat> InboxListNetwork::shownChats() const {
    QList<conversation_list::InboxChat> out;
    if (_network)
        for (const InboxChat &c : _network->shownChats())
            out << rowOf(c);
    return out;
}

QList<conversation_list::InboxChat> InboxListNetwork::archivedChats() const {
    QList<conversation_list::InboxChat> out;
    if (_network)
        for (const InboxChat &c : _network->archivedChats())
            out << rowOf(c);
    return out;
}

bool InboxListNetwork::isPinned(const QString &chat) const {
    if (!_network)
        return false;
    for (const InboxChat &c : _network->chats())
        if (c.id == chat)
            return _network->isPinned(c);
    return false;
}

void InboxListNetwork::markRead(const QString &chat) {
    if (!_network)
        return;
    auto t = _network->markRead(chat);
    Q_UNUSED(t);
}

QList<QPointer<conversation_list::InboxNetwork>> listNetworksOf(Inbox &inbox, QObject *owner) {
    QList<QPointer<conversation_list::InboxNetwork>> out;
    for (quorvel::InboxNetwork *n : inbox.networks())
        out << new InboxListNetwork(n, owner);
    return out;
}

void openInboxChatOf(QWidget *context, Inbox &inbox, const QString &network, const QString &chat,
                     InboxScreenServices services) {
    quorvel::InboxNetwork *n = inbox.named(network);
    if (!n)
        return;
    InboxChat record;
    record.network = network;
    record.id = chat;
    for (const InboxChat &c : n->chats())
        if (c.id == chat)
            record = c;
    openInboxChat(context, n, record, std::move(services));
}

} // namespace quorvel::inbox_screens
