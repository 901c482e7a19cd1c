#include "quorvel_screens/conversation_list/merged_list.h"

#include "quorvel_screens/chat_helpers/snoozed.h"
#include "quorvel_screens/conversation_list/inbox_network.h"
#include "quorvel_messaging/plugins/message_sense.h"

namespace quorvel::conversation_list {

QString inboxTab(const QString &network) { return QStringLiteral("*inbox-") + network; }

std::optional<QString> networkOfTab(const std::optional<QString> &tab) {
    if (!tab || !tab->startsWith(QLatin1String("*inbox-")))
        return std::nullopt;
    return tab->mid(7);
}

QList<ListConversation> shownConversations(const ListSources &sources, const ListQuery &q) {
    QList<ListConversation> picked;
    const bool searching = !q.query.trimmed().isEmpty();
    for (const ListConversation &c : sources.conversations) {
        if (c.archived != q.archived)
            continue;
        // A text folded into a linked person stands in the linked chat on the
        // main tab; elsewhere on its own.
        if (q.mainTab() && sources.foldedTexts.contains(c.id))
            continue;
        // Without plug-in sections the main tab has them all, other tabs none.
        if (!q.archived && sources.pluginShows) {
            if (!sources.pluginShows(c, q.tab, searching))
                continue;
        } else if (!q.archived && q.tab) {
            continue;
        }
        picked.append(c);
    }
    if (q.mainTab()) {
        std::stable_partition(picked.begin(), picked.end(), [](const ListConversation &c) { return c.pinned; });
    }
    const ConversationSearch search(q.query);
    if (search.empty())
        return picked;
    QList<ListConversation> out;
    for (const ListConversation &c : picked)
        if (search.matches(c))
            out.append(c);
    return out;
}

std::optional<QString> inboxCodeOf(const InboxChat &chat) {
    if (!chat.official || chat.outgoing)
        return std::nullopt;
    return codes::signInCode(chat.lastText);
}

namespace {

// Whether an outside chat that passed the search stands under the query's
// tab: codes and flagged chats keep to their own tabs.
bool inboxChatEnters(const ListSources &sources, const ListQuery &q, const InboxNetwork &n, const InboxChat &chat) {
    if (q.archived)
        return true;
    const bool code = sources.codesOn && inboxCodeOf(chat);
    const bool spam = sources.spamOn && chat.scam.has_value();
    const auto network = networkOfTab(q.tab);
    if (network)
        return *network == n.id() && !(spam && q.query.isEmpty());
    if (q.tab && *q.tab == u"codes" && code)
        return true;
    if (q.tab && *q.tab == u"spam" && spam)
        return true;
    if (code || spam)
        return false;
    // Elsewhere the plug-ins' sections say; without them only the main tab.
    if (sources.pluginShowsChat)
        return sources.pluginShowsChat(chat, q.tab, !q.query.trimmed().isEmpty());
    return q.mainTab();
}

} // namespace

QList<ListEntry> gatherEntries(const ListSources &sources, const ListQuery &q) {
    const QString &query = q.query;
    const auto network = networkOfTab(q.tab);
    QList<ListEntry> entries;
    entries.reserve(sources.conversations.size() + 64);
    for (const ListConversation &c : shownConversations(sources, q)) {
        std::optional<bool> unread;
        if (sources.openThread && *sources.openThread == c.id)
            unread = false;
        entries.append(ListEntry::of(c, std::nullopt, q.mainTab() && c.pinned, unread));
    }
    const qsizetype phoneCount = entries.size();
    for (InboxNetwork *n : sources.networks) {
        if (!n || !n->ready())
            continue;
        // Outside chats join their own network's tab, the archive view, the
        // codes and spam tabs, and the main tab or a plug-in's tab as the
        // plug-ins' sections say.
        if (!q.archived && network && network != n->id())
            continue;
        if (n->mainTabOnly() && !q.mainTab())
            continue;
        // A chat folded into a linked person leaves its network's rows on the
        // main tab only.
        const QList<InboxChat> chats =
            q.mainTab() ? (q.archived ? n->archivedChats() : n->shownChats()) : n->ownChats(q.archived);
        for (const InboxChat &chat : chats) {
            // A workspace's channels and chats stand on its network's tab and
            // its pages; elsewhere only an archive view or a search finds them.
            if (!q.archived && query.isEmpty() && !network && n->inWorkspace(chat.id))
                continue;
            if (!query.isEmpty() && !chat.title.contains(query, Qt::CaseInsensitive) &&
                !chat.lastText.contains(query, Qt::CaseInsensitive))
                continue;
            if (!inboxChatEnters(sources, q, *n, chat))
                continue;
            entries.append(ListEntry::of(chat, std::nullopt, q.mainTab() && n->isPinned(chat.id)));
        }
    }
    if (q.mainTab()) {
        for (const ListSpace &s : sources.spaces) {
            if (s.grouped || s.archived != q.archived)
                continue;
            if (!query.isEmpty() && !s.name.contains(query, Qt::CaseInsensitive) &&
                !s.lastSummary.contains(query, Qt::CaseInsensitive))
                continue;
            entries.append(ListEntry::of(s, s.at));
        }
        // Circles stand among the chats of the main list, never archived.
        for (const ListCircle &c : q.archived ? QList<ListCircle>() : sources.circles) {
            if (!query.isEmpty() && !c.record.title().contains(query, Qt::CaseInsensitive) &&
                !c.record.snippet.contains(query, Qt::CaseInsensitive))
                continue;
            entries.append(ListEntry::of(c));
        }
    }
    const std::optional<qint64> floor = q.mainTab() ? sources.floor : std::nullopt;
    if (floor) {
        QList<ListEntry> kept = entries.mid(0, phoneCount);
        for (qsizetype i = phoneCount; i < entries.size(); ++i) {
            const ListEntry &e = entries[i];
            if (e.pinned || e.unread || e.at >= *floor)
                kept.append(e);
        }
        return kept;
    }
    return entries;
}

QList<ListEntry> circlesTabEntries(const ListSources &sources) {
    QList<ListEntry> out;
    for (const ListCircle &c : sources.circles)
        out << ListEntry::of(c);
    return out;
}

QList<ListEntry> mergedList(const ListSources &sources, const ListQuery &q, ListHold &hold) {
    QList<ListEntry> entries = gatherEntries(sources, q);
    const QSet<QString> held = hold.follow(entries);
    return arranged(std::move(entries), held);
}

std::optional<QString> snoozeKeyOf(const ListItem &item) {
    if (const auto *c = std::get_if<ListConversation>(&item))
        return Snoozed::text(c->id);
    if (const auto *s = std::get_if<ListSpace>(&item))
        return Snoozed::space(s->room);
    return std::nullopt;
}

QList<ListEntry> snoozing(QList<ListEntry> entries, const Snoozed &snoozed, const ListQuery &q) {
    if (q.archived)
        return entries;
    QList<ListEntry> woken;
    QList<ListEntry> rest;
    bool any = snoozed.count() > 0;
    for (const ListEntry &e : entries) {
        const auto key = snoozeKeyOf(e.item);
        if (key && snoozed.woken(*key))
            any = true;
    }
    if (!any)
        return entries;
    for (ListEntry &e : entries) {
        const auto key = snoozeKeyOf(e.item);
        if (key && snoozed.hides(*key) && q.query.isEmpty())
            continue;
        if (key && snoozed.woken(*key))
            woken.append(std::move(e));
        else
            rest.append(std::move(e));
    }
    return woken + rest;
}

qint64 spaceTime(bool live, std::optional<qint64> lastMessageAt, std::optional<qint64> lastActive, qint64 nowMs) {
    if (live)
        return nowMs;
    return std::max(lastMessageAt.value_or(0), lastActive.value_or(0));
}

} // namespace quorvel::conversation_list
