// An account helper's store as the inbox screens read it: chat rows with
// their title, time and preview, message records with quotes, media and
// reactions, older history page by page, and where a chat belongs.

#include "quorvel_messaging/inbox/account_helper.h"

#include "quorvel_messaging/inbox/helper_media.h"
#include "quorvel_messaging/inbox/network_json.h"
#include "quorvel_messaging/inbox/signal/signal.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"

#include <QDir>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using network_json::intOf;
using network_json::isTrue;
using network_json::std8;
using network_json::textOf;

namespace {

// Decides by the prefix before the slash alone, so "image/png" and "image/webp" both read "Photo".
// A mime that is empty or matches none of the three prefixes becomes "File", so the result is
// never empty.
QString snippetOfMime(const QString &mime) {
    if (mime.startsWith(QLatin1String("image/")))
        return QStringLiteral("Photo");
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("Video");
    if (mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("Voice message");
    return QStringLiteral("File");
}

// Text wins once trimmed. Only then does the first attachment speak for the message, however many
// follow it. A message with neither gives an empty string, which quoted() takes as a sign to try
// the quote's own mime.
QString snippetOf(const Json &message) {
    if (const QString text = textOf(message, "text").trimmed(); !text.isEmpty())
        return text;
    const auto media = message.find("media");
    if (media == message.end() || !media->is_array() || media->empty())
        return {};
    return snippetOfMime(textOf(media->front(), "mime"));
}

// Ids with these prefixes are passed over by load() when it picks the message to page back from,
// so neither kind is ever sent to the helper as "before".
bool isLocalId(const QString &id) {
    return id.startsWith(QLatin1String("local-")) || id.startsWith(QLatin1String("in-"));
}

} // namespace

// A message belongs to a thread when it quotes some other message, and the quoted id is the
// thread's root. Message "7" quoting "3" gives "3", while "3" quoting itself gives nothing and
// stays in the main line. On services without threads a quote is just a reply, so the answer there
// is always empty.
std::optional<QString> AccountHelper::threadOf(const Json &message) const {
    if (!_service.threads)
        return std::nullopt;
    const auto quote = message.find("quote");
    if (quote == message.end() || !quote->is_object())
        return std::nullopt;
    const QString root = textOf(*quote, "id");
    if (root.isEmpty() || root == textOf(message, "id"))
        return std::nullopt;
    return root;
}

bool AccountHelper::inThread(const Json &message) const { return threadOf(message).has_value(); }

// Falls from the chat's own title to the known names of its members, then to a name held for the
// chat id, then to a generic label. Members without a known name are left out, so of three members
// with two known the title might be "Ann, Bo". The last step makes sure a chat without any names
// still gets a title.
QString AccountHelper::titleOf(const QString &chatId, const Json &entry) const {
    if (const QString title = textOf(entry, "title").trimmed(); !title.isEmpty())
        return title;
    QStringList names;
    if (const auto members = entry.find("members"); members != entry.end() && members->is_array())
        for (const Json &one : *members)
            if (const auto n = nameOf(textOf(one, "id")); n && !n->isEmpty())
                names.append(*n);
    if (!names.isEmpty())
        return names.join(QStringLiteral(", "));
    if (const auto n = nameOf(chatId); n && !n->isEmpty())
        return *n;
    return _service.name + (isTrue(entry, "group") ? QStringLiteral(" group") : QStringLiteral(" chat"));
}

// The chat's own mute is tried first and holds when "muted_until" is missing or not a number,
// since it then has no end. A mute that has run out does not settle the matter: the code goes on
// to the workspace, whose mute can still silence the chat. A team not found among the workspaces
// counts as unmuted.
bool AccountHelper::mutedThere(const QString &chatId, const Json &entry) const {
    const qint64 now = stelvane::nowMs();
    if (isTrue(entry, "muted_there")) {
        const auto until = entry.find("muted_until");
        if (until == entry.end() || !until->is_number() || !mutedRanOut(until->get<double>(), now))
            return true;
    }
    if (!_service.workspaces)
        return false;
    const auto team = teamOf(chatId, &entry);
    if (!team)
        return false;
    for (const InboxWorkspace &w : _workspaces)
        if (w.id == *team)
            return w.mutedNow(now);
    return false;
}

// Builds one row from the chat's entry and its message list, which may be null when no messages
// are held. The list is read from its end, so it has to be kept oldest first. Thread replies are
// skipped, which keeps them out of the preview. The raw time goes out through atMs so that chats()
// can sort on it.
InboxChat AccountHelper::rowOf(const QString &chatId, const Json &entry, const Json *list, qint64 *atMs) const {
    const Json *newest = nullptr;
    if (list && list->is_array())
        for (auto it = list->rbegin(); it != list->rend(); ++it)
            if (!inThread(*it)) {
                newest = &*it;
                break;
            }
    const QString snippet = textOf(entry, "snippet");
    // The stored snippet replaces the newest held message only when strictly later. With a message
    // at 1000, a snippet at 1000 loses and one at 1001 wins. The same decision picks both the
    // preview and the "mine" flag below, so the two always describe the same message.
    const bool snippetWins = !snippet.isEmpty() && (newest ? intOf(*newest, "ts") : 0) < intOf(entry, "snippet_at");
    QString other;
    // Set only when exactly one other member is listed, because that person's picture can then
    // stand for the chat. With several members the row gets no picture unless the entry has its
    // own.
    if (const auto members = entry.find("members");
        members != entry.end() && members->is_array() && members->size() == 1 && (*members)[0].is_object())
        other = textOf((*members)[0], "id");
    InboxChat c;
    c.network = _service.id;
    c.id = chatId;
    c.title = titleOf(chatId, entry);
    qint64 at = intOf(entry, "last");
    // With threads, "last" gives way to the later of the newest main-line message and "listed_at".
    // For example, with "last" 900, a main-line message at 700 and "listed_at" 500, the row is
    // dated 700. "last" stays only when neither of the two gives a time of at least 1.
    if (_service.threads) {
        const qint64 a = std::max(newest ? intOf(*newest, "ts") : 0, intOf(entry, "listed_at"));
        if (a >= 1)
            at = a;
    }
    c.at = localAt(at);
    if (atMs)
        *atMs = at;
    c.last = snippetWins || !newest ? snippet : snippetOf(*newest);
    c.unread = int(intOf(entry, "unread"));
    c.group = isTrue(entry, "group");
    if (const QString avatar = textOf(entry, "avatar"); !avatar.isEmpty())
        c.avatar = avatar;
    else if (!other.isEmpty())
        c.avatar = faceOf(other);
    c.mine = snippetWins || !newest ? isTrue(entry, "snippet_mine") : isTrue(*newest, "mine");
    c.muted = mutedThere(chatId, entry);
    return c;
}

// Remembers converted times, as the same ones are asked for again whenever the rows are rebuilt.
// The table is emptied in one go at 20000 entries, which bounds its size and costs no more than
// converting again.
QDateTime AccountHelper::localAt(qint64 ms) const {
    if (const auto known = _times.constFind(ms); known != _times.constEnd())
        return *known;
    if (_times.size() >= 20000)
        _times.clear();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    _times.insert(ms, at);
    return at;
}

// Rows are rebuilt only when revision() differs from the one they were made at. A change to the
// store that should show in a row therefore has to move the revision, or this keeps returning the
// earlier list.
QList<InboxChat> AccountHelper::chats() const {
    if (_rowsAt == revision())
        return _rows;
    const QStringList off = _service.workspaces ? this->off() : QStringList();
    // Keyed lookups in the store walk it: index the message lists once.
    QHash<QString, const Json *> lists;
    // The table holds pointers into _messages, so nothing in the loops below may add to or remove
    // from that store.
    lists.reserve(qsizetype(_messages.size()));
    for (auto it = _messages.begin(); it != _messages.end(); ++it)
        lists.insert(stelvane::toQString(it.key()), &*it);
    QList<std::pair<qint64, InboxChat>> rows;
    rows.reserve(qsizetype(_chats.size()));
    for (auto it = _chats.begin(); it != _chats.end(); ++it) {
        if (!it->is_object())
            continue;
        const QString id = stelvane::toQString(it.key());
        // A chat is hidden only when its team is known and switched off. One whose team can't be
        // told stays in the list.
        if (!off.isEmpty())
            if (const auto team = teamOf(id, &*it); team && off.contains(*team))
                continue;
        qint64 at = 0;
        InboxChat row = rowOf(id, *it, lists.value(id), &at);
        rows.append({at, std::move(row)});
    }
    // Sorted on the raw milliseconds, newest first. Being stable, the sort leaves chats with equal
    // times in store order, so they don't trade places between rebuilds.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<InboxChat> out;
    out.reserve(rows.size());
    for (auto &[at, row] : rows)
        out.append(std::move(row));
    _rows = out;
    _rowsAt = revision();
    return out;
}

// Besides converting the entry, this files it in _media under its id, so reading messages has that
// side effect even though the method is const. The path is filled only when a local file is
// already known for that id.
InboxMedia AccountHelper::mediaOf(const Json &entry) const {
    InboxMedia item;
    item.id = helper_media::mediaIdOf(entry.contains("pointer") ? entry["pointer"] : Json());
    _media.insert(item.id, entry);
    item.kind = InboxMedia::kindOf(textOf(entry, "mime"), isTrue(entry, "sticker"));
    if (const auto known = _localFiles.constFind(item.id); known != _localFiles.constEnd())
        item.path = *known;
    if (entry.contains("name") && entry["name"].is_string())
        item.name = textOf(entry, "name");
    item.size = intOf(entry, "size");
    item.width = int(intOf(entry, "width"));
    item.height = int(intOf(entry, "height"));
    return item;
}

// Finds the words and the name to show above a reply. The quote's own text comes first, then the
// held original's preview, then a word for the mime. For the author the held original comes first,
// as its "from" and "mine" are the stored ones. Either half of the pair may be empty.
std::pair<std::optional<QString>, std::optional<QString>> AccountHelper::quoted(const QString &chatId,
                                                                                const Json &quote) const {
    if (!quote.is_object())
        return {};
    const Json *held = const_cast<AccountHelper *>(this)->heldMessage(chatId, textOf(quote, "id"));
    QString text = textOf(quote, "text").trimmed();
    if (text.isEmpty() && held)
        text = snippetOf(*held);
    if (const QString mime = textOf(quote, "mime"); text.isEmpty() && !mime.isEmpty())
        text = snippetOfMime(mime);
    QString author = held ? textOf(*held, "from") : QString();
    if (author.isEmpty())
        author = textOf(quote, "from");
    if (author.isEmpty())
        author = textOf(quote, "author");
    // Without the original at hand, ownership rests on comparing ids, and an empty author must not
    // count as the user.
    const bool own = held ? isTrue(*held, "mine") : !author.isEmpty() && _me && author == *_me;
    std::optional<QString> name;
    if (own)
        name = QStringLiteral("You");
    else if (const auto n = nameOf(author); n && !n->isEmpty())
        name = *n;
    else if (const QString given = textOf(quote, "name").trimmed(); !given.isEmpty())
        name = given;
    return {text.isEmpty() ? std::nullopt : std::optional<QString>(text), name};
}

// Turns one stored record into what the screens show. foundOf() also relies on it after building a
// record of the same shape, so a key renamed here has to be renamed there too.
InboxMessage AccountHelper::inboxOf(const QString &chatId, const Json &e) const {
    InboxMessage m;
    m.id = textOf(e, "id");
    m.text = textOf(e, "text");
    m.at = QDateTime::fromMSecsSinceEpoch(intOf(e, "ts"));
    m.mine = isTrue(e, "mine");
    m.from = textOf(e, "from");
    if (!m.mine)
        m.sender = nameOf(m.from).value_or(QString());
    const QString state = textOf(e, "state");
    // Only "sending" and "failed" pass through. Anything else, such as the "received" that
    // foundOf() writes, reads as "sent".
    m.state = state == QLatin1String("sending") || state == QLatin1String("failed") ? state : QStringLiteral("sent");
    if (const auto media = e.find("media"); media != e.end() && media->is_array())
        for (const Json &one : *media)
            if (one.is_object())
                m.media.append(mediaOf(one));
    if (const auto r = e.find("reactions"); r != e.end() && r->is_object())
        m.reactions = signalReactions(*r, _me);
    if (const auto quote = e.find("quote"); quote != e.end() && quote->is_object()) {
        if (const QString id = textOf(*quote, "id"); !id.isEmpty())
            m.replyTo = id;
        std::tie(m.quoteText, m.quoteFrom) = quoted(chatId, *quote);
    }
    m.edited = isTrue(e, "edited");
    m.thread = threadOf(e);
    m.cards = InboxCard::listOf(e.contains("cards") ? e["cards"] : Json());
    m.cardsOnly = isTrue(e, "cards_only");
    return m;
}

QList<InboxMessage> AccountHelper::messagesOf(const QString &chatId) const {
    QList<InboxMessage> out;
    const auto it = _messages.find(std8(chatId));
    if (it == _messages.end() || !it->is_array())
        return out;
    out.reserve(qsizetype(it->size()));
    for (const Json &e : *it)
        out.append(inboxOf(chatId, e));
    return out;
}

// Fetches one page of history and hands each message to takeMessage(). Failures don't reach the
// caller: they end up in _error and the listeners are told. The chat id is taken by value because
// the coroutine goes on after the caller's own string may be gone.
QCoro::Task<void> AccountHelper::load(QString chatId, bool older) {
    if (_state != InboxState::ready || _loading.contains(chatId))
        co_return;
    const auto list = _messages.find(std8(chatId));
    const qsizetype held = list != _messages.end() && list->is_array() ? qsizetype(list->size()) : 0;
    // Opening a chat asks for nothing when 20 or more messages are held, while 19 still cause a
    // request. Paging back stops for good once the start has been reached.
    if ((!older && held >= 20) || (older && _reachedStart.contains(chatId)))
        co_return;
    Json args{{"chat", std8(chatId)}};
    // The first message with an id that isn't local is the oldest one the page can be counted
    // from. If all held ids are local, no "before" is sent and the request has no boundary.
    if (older && held > 0)
        for (const Json &m : *list)
            if (!isLocalId(textOf(m, "id"))) {
                args["before"] = std8(textOf(m, "id"));
                args["before_ts"] = intOf(m, "ts");
                break;
            }
    QPointer<AccountHelper> self(this);
    // Marked before the first wait, so a second call for this chat returns at the top while the
    // first is under way. Both the normal and the failing path must reach the removal at the end,
    // or the chat could not load again.
    _loading.insert(chatId);
    int taken = 0;
    try {
        auto asking = ask(QStringLiteral("history"), std::move(args));
        Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        // A null answer is treated as an empty page. With no "more" in it, the chat is then marked
        // as having reached its start.
        if (answer.is_null())
            answer = Json::object();
        if (!answer.is_object())
            throw stelvane::UserError(_service.name + QStringLiteral(" did not answer"));
        const Json messages = answer.contains("messages") ? answer["messages"] : Json::array();
        if (!messages.is_array())
            throw stelvane::UserError(_service.name + QStringLiteral(" did not answer"));
        for (const Json &one : messages) {
            if (!one.is_object())
                throw stelvane::UserError(_service.name + QStringLiteral(" did not answer"));
            Json copy = one;
            copy["chat"] = std8(chatId);
            if (takeMessage(copy))
                ++taken;
        }
        // An older page from which nothing was taken also counts as the start, even if the helper
        // says there is more. Otherwise the same request would be repeated on each further scroll.
        if (!isTrue(answer, "more") || (older && taken == 0))
            _reachedStart.insert(chatId);
        if (taken > 0) {
            save();
            notifyListeners();
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _error = stelvane::errorText(e);
        notifyListeners();
    }
    _loading.remove(chatId);
}

std::optional<QString> AccountHelper::teamOf(const QString &chatId) const {
    const auto entry = _chats.find(std8(chatId));
    return teamOf(chatId, entry != _chats.end() ? &*entry : nullptr);
}

// Tries the entry's own "team", then the shape of the id. "guild:12:34" gives "12", and outside
// Discord "T1-C2" gives "T1". The search for the dash starts at the second character, so an id
// like "-55" has no team rather than an empty one.
std::optional<QString> AccountHelper::teamOf(const QString &chatId, const Json *entry) const {
    if (entry)
        if (const QString team = textOf(*entry, "team"); !team.isEmpty())
            return team;
    if (chatId.startsWith(QLatin1String("guild:"))) {
        const QStringList parts = chatId.split(QLatin1Char(':'));
        if (parts.size() == 3 && !parts[1].isEmpty())
            return parts[1];
    }
    if (_service.id != QLatin1String("discord")) {
        const qsizetype dash = chatId.indexOf(QLatin1Char('-'), 1);
        if (dash > 0)
            return chatId.left(dash);
    }
    return std::nullopt;
}

std::optional<InboxWorkspace> AccountHelper::workspaceOf(const QString &chatId) const {
    if (!_service.workspaces)
        return std::nullopt;
    const auto team = teamOf(chatId);
    if (!team)
        return std::nullopt;
    for (const InboxWorkspace &w : _workspaces)
        if (w.id == *team)
            return w;
    return std::nullopt;
}

// An unknown or missing "kind" falls back to the title, where a leading "#" means a channel, and
// then to the "group" flag. Only a chat that isn't in the store gives no kind, which channelOf()
// depends on.
std::optional<WorkspaceChatKind> AccountHelper::kindOf(const QString &chatId) const {
    const auto entry = _chats.find(std8(chatId));
    if (entry == _chats.end() || !entry->is_object())
        return std::nullopt;
    const QString kind = textOf(*entry, "kind");
    if (kind == QLatin1String("channel"))
        return WorkspaceChatKind::channel;
    if (kind == QLatin1String("private"))
        return WorkspaceChatKind::privateChannel;
    if (kind == QLatin1String("dm"))
        return WorkspaceChatKind::dm;
    if (kind == QLatin1String("group"))
        return WorkspaceChatKind::group;
    if (textOf(*entry, "title").startsWith(QLatin1Char('#')))
        return WorkspaceChatKind::channel;
    return isTrue(*entry, "group") ? WorkspaceChatKind::group : WorkspaceChatKind::dm;
}

} // namespace quorvel
