#pragma once

// The row of an outside-network chat in the conversation list: a
// conversation row with the network's mark on the chat's face, and the
// list's question before such a chat is deleted.

#include "quorvel_screens/conversation_list/conversation_row.h"
#include "quorvel_screens/conversation_list/list_entry.h"

#include "stelvane_view/element.h"

#include <QPointer>
#include <QWidget>

namespace quorvel {
class Inbox;
}

namespace quorvel::inbox_screens {

// The mark of an inbox network: a disc of the network's first letter at
// size, with a ring of the ground around it in the badge look.
class InboxMark : public QWidget {
    Q_OBJECT
public:
    InboxMark(QString id, QString name, double size, bool badge, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QString networkId() const { return _id; }
    // The hue of its disc: the identity-proof network's of that id, else "blue".
    QString hue() const { return _hue; }
    QString letter() const { return _letter; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString _id;
    QString _hue;
    QString _letter;
    double _size;
    bool _badge;
};

class InboxChatRow : public conversation_list::ConversationRowView {
    Q_OBJECT
public:
    using ConversationRowView::ConversationRowView;
    // selected: the chat is the one open beside the list (props.selected).
    // linkedBadge: a linked chat's mark of where replies go (none: no mark).
    void present(const conversation_list::InboxChat &chat, conversation_list::RowProps props, QString networkName,
                 std::function<void()> onTap, std::function<void()> onMenu,
                 std::function<QWidget *()> linkedBadge = {});
};

// The list's row element for the chat ("inbox-<network>-<chat>").
stelvane::view::Element inboxChatRowOf(QPointer<Inbox> inbox, const conversation_list::InboxChat &chat,
                                       const conversation_list::RowProps &props, std::function<void()> onTap,
                                       std::function<void()> onMenu);

// The list's "Delete" of an outside-network chat: asks, then deletes (slid:
// by a slide, which the user may have told to stop asking).
void deleteInboxChatOf(QWidget *context, Inbox &inbox, const QString &network, const QString &chat, bool slid = false);

} // namespace quorvel::inbox_screens
