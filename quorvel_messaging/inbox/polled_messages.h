#pragma once

// What the networks that poll a web service (Bluesky, Mastodon, Teams) do
// alike with the messages they hold of each chat: pages merged in by id,
// the user's sends shown at once and settled in place, and the chat on show
// read again while it is watched.

#include "quorvel_messaging/inbox/inbox_model.h"

#include "stelvane_base/paced_timer.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

using ChatMessages = QHash<QString, QList<InboxMessage>>;

// Merges a fetched page into the chat: a message held already takes its new
// form; all are in time order, with the user's sends still going or failed
// (not "sent") kept last.
// `named`: kept sent messages the page names, deleted ones included; they
// go before the page is put in (a newest page drops what was deleted).
void mergePage(ChatMessages &all, const QString &chatId, const QList<InboxMessage> &page, const QSet<QString> &named = {});

// Shows a send at once as "sending" under the next local id ("local-<n>");
// gives it.
InboxMessage addSending(ChatMessages &all, const QString &chatId, const QString &text, qint64 &counter);

// Settles a send: the sent message takes the local one's place, and its chat
// moves up with the text as its last words.
void settleSend(ChatMessages &all, QList<InboxChat> &chats, const QString &chatId, const QString &localId,
                const InboxMessage &sent, const QString &text);
// A send that failed stays, marked "failed".
void failSend(ChatMessages &all, const QString &chatId, const InboxMessage &local);

// Newest first; chats of the same time keep their order.
void sortNewestFirst(QList<InboxChat> &chats);

void replaceMessage(ChatMessages &all, const QString &chatId, const QString &id, const InboxMessage &by);
void removeMessage(ChatMessages &all, const QString &chatId, const QString &id);
// A chat the server let go of, with the messages held of it.
void removeChat(QList<InboxChat> &chats, ChatMessages &all, const QString &chatId);
// Shows the chat as read at once; false when it is not held or had nothing
// unread (nothing to tell the server).
bool clearUnread(QList<InboxChat> &chats, const QString &chatId);

// Reads the chat on show again every `ms` while the app is seen; none when
// no chat is on show or the network is not ready.
std::unique_ptr<stelvane::PacedTimer> watchChat(const std::optional<QString> &chatId, bool ready, qint64 ms,
                                                std::function<void(QString)> reload,
                                                stelvane::Visibility seen);

} // namespace quorvel
