/*
 * Keeps the messages held of each chat in step with fetched pages and with the user's own sends. A
 * send enters through addSending under a local id, and settleSend or failSend later finds it by
 * that id and overwrites it. Until it is settled, mergePage carries it past the pages by its state
 * alone. Nothing is stored here: the message map, the chat list and the counter belong to the
 * caller and are changed in place.
 */
#include "quorvel_messaging/inbox/polled_messages.h"

#include "stelvane_base/clock.h"

#include <algorithm>

namespace quorvel {

void mergePage(ChatMessages &all, const QString &chatId, const QList<InboxMessage> &page, const QSet<QString> &named) {
    QList<InboxMessage> merged;
    QList<InboxMessage> pending;
    QHash<QString, qsizetype> at;
    for (const InboxMessage &m : all.value(chatId)) {
        // Tested before `named`, so a page can't drop a send that is still going or failed.
        if (m.state != QLatin1String("sent")) {
            pending.append(m);
            continue;
        }
        if (named.contains(m.id))
            continue;
        // The positions hold because merged only grows until the sort, and they aren't used after
        // it. Held a at time 1 and b at 3, with a page of b and c at 2, end as a, c, b, with b in
        // the page's form.
        at.insert(m.id, merged.size());
        merged.append(m);
    }
    for (const InboxMessage &m : page) {
        if (const auto it = at.constFind(m.id); it != at.cend()) {
            merged[*it] = m;
        } else {
            at.insert(m.id, merged.size());
            merged.append(m);
        }
    }
    std::stable_sort(merged.begin(), merged.end(), [](const InboxMessage &a, const InboxMessage &b) { return a.at < b.at; });
    merged.append(pending);
    all.insert(chatId, merged);
}

InboxMessage addSending(ChatMessages &all, const QString &chatId, const QString &text, qint64 &counter) {
    InboxMessage local;
    local.id = QStringLiteral("local-%1").arg(++counter);
    local.text = text;
    local.at = stelvane::Clock::instance().now();
    local.mine = true;
    local.state = QStringLiteral("sending");
    all[chatId].append(local);
    return local;
}

void settleSend(ChatMessages &all, QList<InboxChat> &chats, const QString &chatId, const QString &localId,
                const InboxMessage &sent, const QString &text) {
    replaceMessage(all, chatId, localId, sent);
    for (InboxChat &c : chats)
        if (c.id == chatId) {
            c.at = sent.at;
            c.last = text;
            c.mine = true;
        }
    // Runs after the new time is set, since the order goes by it alone.
    sortNewestFirst(chats);
}

void failSend(ChatMessages &all, const QString &chatId, const InboxMessage &local) {
    InboxMessage failed = local;
    failed.state = QStringLiteral("failed");
    replaceMessage(all, chatId, local.id, failed);
}

void sortNewestFirst(QList<InboxChat> &chats) {
    std::stable_sort(chats.begin(), chats.end(), [](const InboxChat &a, const InboxChat &b) { return a.at > b.at; });
}

// The whole message is replaced, id included, so a settled send no longer answers to its local id.
// Looking up with find, not operator[], keeps a chat removed during the send from coming back as a
// list.
void replaceMessage(ChatMessages &all, const QString &chatId, const QString &id, const InboxMessage &by) {
    const auto list = all.find(chatId);
    if (list == all.end())
        return;
    for (InboxMessage &m : *list)
        if (m.id == id)
            m = by;
}

void removeMessage(ChatMessages &all, const QString &chatId, const QString &id) {
    if (const auto list = all.find(chatId); list != all.end())
        list->removeIf([&](const InboxMessage &m) { return m.id == id; });
}

void removeChat(QList<InboxChat> &chats, ChatMessages &all, const QString &chatId) {
    chats.removeIf([&](const InboxChat &c) { return c.id == chatId; });
    all.remove(chatId);
}

bool clearUnread(QList<InboxChat> &chats, const QString &chatId) {
    const auto it = std::find_if(chats.begin(), chats.end(), [&](const InboxChat &c) { return c.id == chatId; });
    if (it == chats.end() || it->unread <= 0)
        return false;
    it->unread = 0;
    return true;
}

std::unique_ptr<stelvane::PacedTimer> watchChat(const std::optional<QString> &chatId, bool ready, qint64 ms,
                                                std::function<void(QString)> reload, stelvane::Visibility seen) {
    if (!chatId || !ready)
        return nullptr;
    // The callback keeps its own copy of the id, so showing another chat takes a new timer.
    return std::make_unique<stelvane::PacedTimer>(
        ms, std::nullopt, [watched = *chatId, reload = std::move(reload)] { reload(watched); }, std::move(seen));
}

} // namespace quorvel
