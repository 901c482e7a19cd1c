/*
 * Presents the unified inbox's networks to the conversation list, each through an adapter that
 * holds its network weakly and answers with empty values once it is gone. Reads pass through
 * rowsOf, which drops chats folded into a linked chat and adds scam marks, while actions are
 * handed on to the network, whose change signal brings the list back to read again. listNetworksOf
 * builds the adapters, foldedTextsOf does the matching fold for the phone's own conversations, and
 * openInboxChatOf leads from a row to the chat's screen.
 */
#include "quorvel_screens/inbox/inbox_list_network.h"

#include "quorvel_messaging/inbox/account_helper.h"
#include "quorvel_messaging/inbox/chat_links.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/inbox/merged_chats.h"
#include "quorvel_messaging/inbox/scams.h"
#include "quorvel_screens/inbox/inbox_chat_screen.h"

namespace quorvel::inbox_screens {

InboxListNetwork::InboxListNetwork(quorvel::InboxNetwork *network, QObject *parent, MergedChats *folds)
    : conversation_list::InboxNetwork(parent), _network(network), _folds(folds) {
    if (_network)
        connect(_network, &stelvane::Notifier::changed, this, &conversation_list::InboxNetwork::changed);
    // Linking or unlinking alters which rows are left out, so that change must reach the list too.
    // When both pointers are the same object, a second connection would only signal twice.
    if (_folds && _folds != _network)
        connect(_folds, &stelvane::Notifier::changed, this, &conversation_list::InboxNetwork::changed);
}

QList<conversation_list::InboxChat> InboxListNetwork::rowsOf(const QList<InboxChat> &chats, bool fold) const {
    QList<conversation_list::InboxChat> out;
    // The linked chats' own adapter never folds, or it could hide rows of the very list that
    // stands in for the members.
    const bool folding = fold && _folds && _network && _folds != _network;
    const QSet<QString> notSpam = _network ? _network->localList(QStringLiteral("notspam")) : QSet<QString>();
    // A chat that names no network of its own is looked up under this network's id, since the link
    // key needs both parts. With folding off the lookup is skipped and each chat gives a row.
    for (const InboxChat &c : chats)
        if (!folding || !_folds->foldedInto(ChatLinks::chat(c.network.isEmpty() ? _network->id() : c.network, c.id))) {
            conversation_list::InboxChat row = rowOf(c);
            // Chats the user cleared through markNotSpam keep the row's default scam value and are
            // not judged again.
            if (!notSpam.contains(c.id))
                row.scam = scams::scamOf(c);
            out << row;
        }
    return out;
}

bool InboxListNetwork::inWorkspace(const QString &chat) const {
    AccountHelper *helper = _network ? workspacesOf(_network) : nullptr;
    // False both when the network has no workspace helper and when the helper knows no workspace
    // for the chat.
    return helper && helper->workspaceOf(chat);
}

QString InboxListNetwork::id() const { return _network ? _network->id() : QString(); }
QString InboxListNetwork::name() const { return _network ? _network->name() : QString(); }
bool InboxListNetwork::ready() const { return _network && _network->enabled() && _network->state() == InboxState::ready; }
bool InboxListNetwork::starting() const {
    // Signing in at any other step counts as neither starting nor ready.
    return _network && _network->state() == InboxState::signingIn && _network->step() == InboxStep::none;
}

// A plain copy of fields that needs no network, hence static. The scam mark is not set here;
// rowsOf adds it.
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
    r.official = c.official;
    return r;
}

QList<conversation_list::InboxChat> InboxListNetwork::shownChats() const {
    return _network ? rowsOf(_network->shownChats()) : QList<conversation_list::InboxChat>();
}

QList<conversation_list::InboxChat> InboxListNetwork::archivedChats() const {
    return _network ? rowsOf(_network->archivedChats()) : QList<conversation_list::InboxChat>();
}

QList<conversation_list::InboxChat> InboxListNetwork::ownChats(bool archived) const {
    if (!_network)
        return {};
    // Passing false keeps the folded members in, unlike shownChats and archivedChats.
    return rowsOf(archived ? _network->archivedChats() : _network->shownChats(), false);
}

bool InboxListNetwork::isPinned(const QString &chat) const {
    if (!_network)
        return false;
    // The network wants the whole record, so the id is looked up first, by a walk over its chats.
    // An unknown id counts as not pinned.
    for (const InboxChat &c : _network->chats())
        if (c.id == chat)
            return _network->isPinned(c);
    return false;
}

void InboxListNetwork::markRead(const QString &chat) {
    if (!_network)
        return;
    // Started and not waited for; the task runs on after t is dropped.
    auto t = _network->markRead(chat);
    Q_UNUSED(t);
}

void InboxListNetwork::markNotSpam(const QString &chat) {
    // Writes to the same "notspam" list that rowsOf reads, so the two names must stay equal.
    if (_network)
        _network->setLocal(QStringLiteral("notspam"), chat, true);
}

QWidget *InboxListNetwork::emptyState() const { return _network ? inboxEmpty(*_network) : nullptr; }

QCoro::Task<void> InboxListNetwork::pin(QString chat, bool on) {
    // Held in the coroutine's own frame, so nothing of this adapter is touched after the wait.
    // Awaiting, rather than dropping the task, lets a failure reach the caller.
    QPointer<quorvel::InboxNetwork> network = _network;
    if (!network)
        co_return;
    auto t = network->pin(std::move(chat), on);
    co_await std::move(t);
}

QCoro::Task<void> InboxListNetwork::archive(QString chat, bool on) {
    QPointer<quorvel::InboxNetwork> network = _network;
    if (!network)
        co_return;
    auto t = network->archive(std::move(chat), on);
    co_await std::move(t);
}

QList<QPointer<conversation_list::InboxNetwork>> listNetworksOf(Inbox &inbox, QObject *owner) {
    QList<QPointer<conversation_list::InboxNetwork>> out;
    // Null when the inbox has no such network or it is of another type; then nothing is folded and
    // no linked row is added.
    auto *linked = qobject_cast<MergedChats *>(inbox.named(QStringLiteral("linked")));
    for (quorvel::InboxNetwork *n : inbox.networks())
        out << new InboxListNetwork(n, owner, linked);
    if (linked) {
        // Made without folds, so the linked chats are listed whole.
        auto *row = new InboxListNetwork(linked, owner);
        row->keepToMainTab();
        out << row;
    }
    // The Claude chat, listed while its plug-in is on.
    if (quorvel::InboxNetwork *assistant = inbox.named(QStringLiteral("claude"))) {
        auto *row = new InboxListNetwork(assistant, owner);
        row->keepToMainTab();
        out << row;
    }
    return out;
}

QSet<qint64> foldedTextsOf(MergedChats &linked, const QList<conversation_list::ListConversation> &conversations) {
    QList<TextConversation> texts;
    texts.reserve(conversations.size());
    for (const conversation_list::ListConversation &c : conversations) {
        TextConversation t;
        t.thread = c.id;
        t.date = c.date;
        t.people = c.people;
        t.group = c.group;
        t.snippet = c.snippet;
        t.unread = c.unread;
        t.archived = c.archived;
        t.pinned = c.pinned;
        t.muted = c.muted;
        t.name = c.name;
        texts << t;
    }
    // The full set is noted before the first foldsText call, so each answer is given with every
    // conversation known.
    linked.noteTexts(texts);
    QSet<qint64> folded;
    for (const TextConversation &t : texts)
        if (linked.foldsText(t))
            folded.insert(t.thread);
    return folded;
}

void openInboxChatOf(QWidget *context, Inbox &inbox, const QString &network, const QString &chat,
                     InboxScreenServices services) {
    quorvel::InboxNetwork *n = inbox.named(network);
    if (!n)
        return;
    // A minimal record that still opens a chat the network does not list. A match below replaces
    // it whole, bringing the title and the other fields.
    InboxChat record;
    record.network = network;
    record.id = chat;
    for (const InboxChat &c : n->chats())
        if (c.id == chat)
            record = c;
    // An inbox the caller already set is kept.
    if (!services.inbox)
        services.inbox = &inbox;
    openInboxChat(context, n, record, std::move(services));
}

} // namespace quorvel::inbox_screens
