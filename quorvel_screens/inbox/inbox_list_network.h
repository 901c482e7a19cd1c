#pragma once

// An outside network's chats as the conversation list reads them, over the
// unified inbox's network, and the opener that the list's inbox rows use.

#include "quorvel_screens/conversation_list/inbox_network.h"
#include "quorvel_messaging/inbox/inbox_model.h"
#include "quorvel_screens/inbox/inbox_services.h"

#include <QPointer>

namespace quorvel {
class Inbox;
class InboxNetwork;
class MergedChats;
}

namespace quorvel::inbox_screens {

class InboxListNetwork : public conversation_list::InboxNetwork {
    Q_OBJECT
public:
    // folds: the linked chats, whose members this list leaves out.
    explicit InboxListNetwork(quorvel::InboxNetwork *network, QObject *parent = nullptr,
                              MergedChats *folds = nullptr);
    QString id() const override;
    QString name() const override;
    bool ready() const override;
    bool starting() const override;
    QList<conversation_list::InboxChat> shownChats() const override;
    QList<conversation_list::InboxChat> archivedChats() const override;
    QList<conversation_list::InboxChat> ownChats(bool archived) const override;
    bool mainTabOnly() const override { return _mainTabOnly; }
    void keepToMainTab() { _mainTabOnly = true; }
    bool isPinned(const QString &chat) const override;
    bool inWorkspace(const QString &chat) const override;
    void markRead(const QString &chat) override;
    void markNotSpam(const QString &chat) override;
    QWidget *emptyState() const override;
    QCoro::Task<void> pin(QString chat, bool on) override;
    QCoro::Task<void> archive(QString chat, bool on) override;
    quorvel::InboxNetwork *network() const { return _network; }

    static conversation_list::InboxChat rowOf(const quorvel::InboxChat &chat);

private:
    QList<conversation_list::InboxChat> rowsOf(const QList<InboxChat> &chats, bool fold = true) const;

    QPointer<quorvel::InboxNetwork> _network;
    QPointer<MergedChats> _folds;
    bool _mainTabOnly = false;
};

// Every network of the inbox for the list, then the linked chats and the
// assistant's chat (these two on the main tab only), made under owner.
QList<QPointer<conversation_list::InboxNetwork>> listNetworksOf(Inbox &inbox, QObject *owner);

// Notes the phone's conversations with the linked chats; the threads folded into one.
QSet<qint64> foldedTextsOf(MergedChats &linked, const QList<conversation_list::ListConversation> &conversations);

// Opens "inbox:<network>:<chat>" from the list: the chat as its network
// lists it, else a record of its id.
void openInboxChatOf(QWidget *context, Inbox &inbox, const QString &network, const QString &chat,
                     InboxScreenServices services);

} // namespace quorvel::inbox_screens
