#pragma once

// An outside network's chats as the conversation list reads them. No outside
// network is part of this build; the list takes whatever networks it is
// handed, in their order.

#include "quorvel_screens/conversation_list/list_entry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QWidget>
#include <QString>

namespace quorvel::conversation_list {

class InboxNetwork : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString id() const = 0;
    virtual QString name() const = 0;
    virtual bool ready() const = 0;
    // Signing in on its own, with no step waiting for the user.
    virtual bool starting() const { return false; }
    virtual QList<InboxChat> shownChats() const = 0;
    virtual QList<InboxChat> archivedChats() const { return {}; }
    // The chats as the network itself lists them, those folded into a linked
    // person too: off the main tab they stand on their own.
    virtual QList<InboxChat> ownChats(bool archived) const { return archived ? archivedChats() : shownChats(); }
    // Read on the main tab only (the linked chats, the assistant's chat).
    virtual bool mainTabOnly() const { return false; }
    virtual bool isPinned(const QString &chat) const {
        Q_UNUSED(chat);
        return false;
    }
    // The chat belongs to one of the network's workspaces, whose own pages count it.
    virtual bool inWorkspace(const QString &chat) const {
        Q_UNUSED(chat);
        return false;
    }
    virtual void markRead(const QString &chat) = 0;
    // Moves a chat the scam check flagged back among the others.
    virtual void markNotSpam(const QString &chat) { Q_UNUSED(chat); }
    // The network's own empty state for its tab; none: the list's.
    virtual QWidget *emptyState() const { return nullptr; }
    // Pins or archives one chat (on: pin, archive; off: undo it); a refusal throws.
    virtual QCoro::Task<void> pin(QString chat, bool on) {
        Q_UNUSED(chat);
        Q_UNUSED(on);
        co_return;
    }
    virtual QCoro::Task<void> archive(QString chat, bool on) {
        Q_UNUSED(chat);
        Q_UNUSED(on);
        co_return;
    }

Q_SIGNALS:
    void changed();
};

} // namespace quorvel::conversation_list
