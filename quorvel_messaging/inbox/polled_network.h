#pragma once

// The networks that poll a web service for their chats (Bluesky, Mastodon):
// the state and the chats they hold, the chat list read again at a pace,
// and the chat on show read more often while it is watched.

#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/inbox/polled_messages.h"

#include "stelvane_base/paced_timer.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace quorvel {

class PolledNetwork : public InboxNetwork {
    Q_OBJECT
public:
    struct Pace {
        qint64 listSeenMs;   // the chat list while the app is seen
        qint64 listUnseenMs; // and while it is not
        qint64 watchMs;      // the chat on show
        QString listTask;    // the log's names of the two reads
        QString watchTask;
    };

    InboxState state() const override { return _state; }
    InboxStep step() const override;
    std::optional<QString> error() const override { return _error; }
    QList<InboxChat> chats() const override { return _chats; }
    QList<InboxMessage> messagesOf(const QString &chatId) const override { return _messages.value(chatId); }
    bool canReact() const override { return false; }
    void watching(const std::optional<QString> &chatId) override;

    // Reads the chat list again.
    virtual QCoro::Task<void> refresh() = 0;

protected:
    PolledNetwork(Pace pace, stelvane::Visibility seen, QObject *parent);
    // Signed in: the list is read now and then at the pace, and the chat on
    // show is watched again.
    void ready();

    InboxState _state = InboxState::signedOut;
    std::optional<QString> _error;
    QList<InboxChat> _chats;
    ChatMessages _messages;
    std::unique_ptr<stelvane::PacedTimer> _refreshTimer;
    std::unique_ptr<stelvane::PacedTimer> _watchTimer;
    std::optional<QString> _watching;
    qint64 _counter = 0; // the last local id of a send

private:
    Pace _pace;
    stelvane::Visibility _seen;
};

} // namespace quorvel
