// Discord's servers and Slack's workspaces: channel lists with their short
// cache, members, presence, pins, direct chats, joining, leaving, topic and
// purpose.

#include "quorvel_messaging/inbox/account_helper.h"

#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using network_json::intOf;
using network_json::isTrue;
using network_json::std8;
using network_json::textOf;

namespace {

// An answer of the wrong kind fails the operation.
const Json &listIn(const Json &answer, const QString &service) {
    // The function returns a reference, so the empty list has to outlive the call. For a real list
    // the reference points into the caller's answer, which must therefore be kept in a variable
    // while it is read.
    static const Json empty = Json::array();
    if (answer.is_null())
        return empty;
    if (!answer.is_array())
        throw stelvane::UserError(service + QStringLiteral(" did not answer"));
    return answer;
}

} // namespace

// Reads one channel as the helper sends it. The current time is passed in because a mute with an
// end has to be judged against it, so the "muted" flag is true as of that moment and isn't worked
// out again while the channel sits in the cache.
WorkspaceChannel WorkspaceChannel::of(const Json &m, qint64 nowMs) {
    WorkspaceChannel c;
    c.id = textOf(m, "id");
    c.name = textOf(m, "name");
    c.topic = textOf(m, "topic");
    c.purpose = textOf(m, "purpose");
    c.isPrivate = isTrue(m, "private");
    c.archived = isTrue(m, "archived");
    c.member = isTrue(m, "member");
    c.members = int(intOf(m, "members"));
    c.unread = int(intOf(m, "unread"));
    c.mentions = int(intOf(m, "mentions"));
    if (const qint64 last = intOf(m, "last"); last >= 1)
        c.last = QDateTime::fromMSecsSinceEpoch(last);
    c.category = textOf(m, "category");
    c.categoryId = textOf(m, "category_id");
    // A missing position becomes -1 rather than 0, so it can be told apart from a category that
    // really is first.
    c.categoryPosition = int(intOf(m, "category_position", -1));
    c.position = int(intOf(m, "position"));
    // Sending is allowed unless the answer holds an explicit boolean false. A missing or oddly
    // typed value leaves the channel writable.
    c.canSend = !(m.contains("can_send") && m["can_send"].is_boolean() && !m["can_send"].get<bool>());
    c.slowmode = int(intOf(m, "slowmode"));
    c.nsfw = isTrue(m, "nsfw");
    c.announce = isTrue(m, "announce");
    const auto until = m.find("muted_until");
    c.muted = isTrue(m, "muted") && (until == m.end() || !until->is_number() ||
                                     !mutedRanOut(until->get<double>(), nowMs));
    c.thread = isTrue(m, "thread");
    c.parent = textOf(m, "parent");
    c.parentName = textOf(m, "parent_name");
    return c;
}

// The handle stands in for a blank name, so the name is empty only when both are. The avatar stays
// unset rather than empty, which is what takeMember() tests to see whether a picture is still
// wanted.
WorkspaceMember WorkspaceMember::of(const Json &m) {
    WorkspaceMember p;
    p.id = textOf(m, "id");
    p.handle = textOf(m, "handle");
    const QString name = textOf(m, "name").trimmed();
    p.name = name.isEmpty() ? p.handle : name;
    if (const QString avatar = textOf(m, "avatar"); !avatar.isEmpty())
        p.avatar = avatar;
    p.title = textOf(m, "title");
    p.statusText = textOf(m, "status_text");
    p.statusEmoji = textOf(m, "status_emoji");
    p.tz = textOf(m, "tz");
    p.presence = textOf(m, "presence");
    p.bot = isTrue(m, "bot");
    p.admin = isTrue(m, "admin");
    p.owner = isTrue(m, "owner");
    p.email = textOf(m, "email");
    p.phone = textOf(m, "phone");
    return p;
}

// Gives null both for a network that isn't an account helper and for a helper whose service has no
// workspaces, so callers need just one check. The pointer is borrowed from the caller's network.
AccountHelper *workspacesOf(InboxNetwork *network) {
    auto *helper = qobject_cast<AccountHelper *>(network);
    return helper && helper->service().workspaces ? helper : nullptr;
}

// Combines two sources. For a chat held as a channel, its own entry goes first and the team's
// cached list fills the gaps. For anything else, the first match in any team's cached list is
// returned as it is, which covers channels that were listed but are not among the chats.
std::optional<WorkspaceChannel> AccountHelper::channelOf(const QString &chatId) const {
    const auto kind = kindOf(chatId);
    if (kind != WorkspaceChatKind::channel && kind != WorkspaceChatKind::privateChannel) {
        for (const ChannelCache &cache : _channels)
            for (const WorkspaceChannel &c : cache.list)
                if (c.id == chatId)
                    return c;
        return std::nullopt;
    }
    // The lookup can be dereferenced without a check because kindOf() gave a kind, and it does so
    // only for an entry that exists and is an object.
    const Json &e = *_chats.find(std8(chatId));
    std::optional<WorkspaceChannel> cached;
    if (const auto team = teamOf(chatId, &e); team && _channels.contains(*team))
        for (const WorkspaceChannel &c : _channels.value(*team).list)
            if (c.id == chatId)
                cached = c; // the last of several
    const WorkspaceChannel none;
    const WorkspaceChannel &base = cached ? *cached : none;
    // An empty string counts as absent here, so the cached value shows through. setChatWords()
    // drops the team's cached list, and with it the old words a cleared topic would otherwise fall
    // back to.
    auto text = [&](const char *key, const QString &fallback) {
        const QString own = textOf(e, key);
        return own.isEmpty() ? fallback : own;
    };
    // Only a stored boolean counts, and a stored false beats a cached true. Testing the value
    // alone would make false look like a missing key.
    auto flag = [&](const char *key, bool fallback) {
        const auto it = e.find(key);
        return it != e.end() && it->is_boolean() ? it->get<bool>() : fallback;
    };
    auto number = [&](const char *key, int fallback) {
        const auto it = e.find(key);
        return it != e.end() && it->is_number() ? int(intOf(e, key)) : fallback;
    };
    WorkspaceChannel c;
    c.id = chatId;
    c.category = text("category", base.category);
    c.categoryId = text("category_id", base.categoryId);
    c.topic = text("topic", base.topic);
    c.purpose = text("purpose", base.purpose);
    c.parent = text("parent", base.parent);
    c.parentName = text("parent_name", base.parentName);
    c.categoryPosition = number("category_position", base.categoryPosition);
    c.position = number("position", base.position);
    c.slowmode = number("slowmode", base.slowmode);
    c.canSend = flag("can_send", base.canSend);
    c.nsfw = flag("nsfw", base.nsfw);
    c.announce = flag("announce", base.announce);
    c.thread = flag("thread", base.thread);
    // When the entry has the flag at all, mutedThere() decides, taking the mute's end and the
    // workspace's mute into account. Otherwise the cached answer stands.
    c.muted = e.contains("muted_there") && e["muted_there"].is_boolean() ? mutedThere(chatId, e) : base.muted;
    const QString title = textOf(e, "title");
    // The order is the entry's name, then a title such as "#general" without its mark, then the
    // cached name, and last the title as it stands.
    if (const QString name = textOf(e, "name"); !name.isEmpty())
        c.name = name;
    else if (title.startsWith(QLatin1Char('#')))
        c.name = title.mid(1);
    else
        c.name = !base.name.isEmpty() ? base.name : title;
    c.isPrivate = kind == WorkspaceChatKind::privateChannel;
    c.archived = isTrue(e, "archived");
    // A held channel counts as joined unless told otherwise. leave() writes an explicit false
    // here, and join() sets it back to true.
    c.member = flag("member", true);
    // The member count and last time come from the cached list alone, so they fall back to
    // defaults when no list is cached. Unread and mentions come from the chat's entry alone.
    c.members = base.members;
    c.last = base.last;
    c.unread = int(intOf(e, "unread"));
    c.mentions = int(intOf(e, "mentions"));
    return c;
}

// Serves a team's channels from the cache for two minutes, else asks the helper. A failed request
// or an answer of the wrong kind throws to the caller and leaves the cache as it was.
QCoro::Task<QList<WorkspaceChannel>> AccountHelper::channels(QString team, bool all) {
    if (!synced(team))
        co_return QList<WorkspaceChannel>();
    const qint64 now = stelvane::nowMs();
    QList<WorkspaceChannel> list;
    // A full list can answer both kinds of request, but a list read without "all" can't answer one
    // with it. A full list 90 seconds old is used either way; at exactly 120000 ms it is read
    // again.
    if (const auto cached = _channels.constFind(team);
        cached != _channels.constEnd() && now - cached->at < 120000 && (cached->all || !all)) {
        list = cached->list;
    } else {
        QPointer<AccountHelper> self(this);
        auto asking = ask(QStringLiteral("channels"), Json{{"team", std8(team)}, {"all", all}});
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return QList<WorkspaceChannel>();
        for (const Json &one : listIn(answer, _service.name))
            if (one.is_object())
                list.append(WorkspaceChannel::of(one, stelvane::nowMs()));
        // The list is stored as it came, before the filter below. Storing the filtered one under
        // "all" would hide unjoined channels from later requests.
        _channels.insert(team, ChannelCache{all, stelvane::nowMs(), list});
        notifyListeners();
    }
    // This trims only the copy being returned. The cached list keeps its unjoined channels.
    if (!all)
        list.removeIf([](const WorkspaceChannel &c) { return !c.member; });
    co_return list;
}

// Learns from a person and completes them at the same time. Name, avatar and presence go into the
// shared tables first, so other screens can use them. What this answer lacked is then filled in
// from what earlier answers left there.
WorkspaceMember AccountHelper::takeMember(const Json &m) {
    WorkspaceMember p = WorkspaceMember::of(m);
    if (!p.name.isEmpty())
        _names[std8(p.id)] = std8(p.name);
    if (p.avatar)
        _avatars[std8(p.id)] = std8(*p.avatar);
    if (!p.presence.isEmpty())
        _presence.insert(p.id, p.presence);
    // Built a second time only when a gap may be filled. A presence given in the answer is passed
    // on unchanged; a missing one is looked up, and stays empty if none is known.
    if ((!p.avatar && faceOf(p.id)) || p.presence.isEmpty()) {
        Json copy = m;
        if (!p.avatar)
            if (const auto held = faceOf(p.id))
                copy["avatar"] = std8(*held);
        copy["presence"] = std8(p.presence.isEmpty() ? _presence.value(p.id) : p.presence);
        p = WorkspaceMember::of(copy);
    }
    return p;
}

QCoro::Task<QList<WorkspaceMember>> AccountHelper::members(QString team, QString query) {
    QPointer<AccountHelper> self(this);
    auto asking = ask(QStringLiteral("people"), Json{{"team", std8(team)}, {"query", std8(query)}});
    const Json answer = co_await std::move(asking);
    QList<WorkspaceMember> out;
    // The check has to come before listIn(), whose second argument is read from this object and
    // would be gone with it.
    if (!self)
        co_return out;
    for (const Json &one : listIn(answer, _service.name))
        if (one.is_object())
            out.append(takeMember(one));
    co_return out;
}

// Reads one page of members. The second half of the result is the answer's "next", meant to be
// passed back as the cursor. An empty cursor is left out of the request altogether.
QCoro::Task<std::pair<QList<WorkspaceMember>, QString>> AccountHelper::channelMembers(QString chatId, QString cursor) {
    QPointer<AccountHelper> self(this);
    Json args{{"to", std8(chatId)}};
    if (!cursor.isEmpty())
        args["cursor"] = std8(cursor);
    auto asking = ask(QStringLiteral("channel_members"), std::move(args));
    Json answer = co_await std::move(asking);
    std::pair<QList<WorkspaceMember>, QString> out;
    if (!self)
        co_return out;
    if (answer.is_null())
        answer = Json::object();
    if (!answer.is_object())
        throw stelvane::UserError(_service.name + QStringLiteral(" did not answer"));
    // Held here: the list is read out of it after this line.
    const Json members = answer.contains("members") ? answer["members"] : Json();
    for (const Json &one : listIn(members, _service.name))
        if (one.is_object())
            out.first.append(takeMember(one));
    out.second = textOf(answer, "next");
    co_return out;
}

// An answer that isn't an object means no profile here, not an error as in the list requests. A
// failed request still throws.
QCoro::Task<std::optional<WorkspaceMember>> AccountHelper::profile(QString team, QString who) {
    QPointer<AccountHelper> self(this);
    auto asking = ask(QStringLiteral("profile"), Json{{"team", std8(team)}, {"who", std8(who)}});
    const Json answer = co_await std::move(asking);
    if (!self || !answer.is_object())
        co_return std::nullopt;
    co_return takeMember(answer);
}

// Asks about the first 50 people at most. Given 60 ids, the last ten are left out of the request,
// so a caller with more has to split them. An empty list returns at once without asking.
QCoro::Task<QHash<QString, QString>> AccountHelper::presence(QString team, QStringList who) {
    QHash<QString, QString> out;
    if (who.isEmpty())
        co_return out;
    Json ids = Json::array();
    for (const QString &one : who.mid(0, 50))
        ids.push_back(std8(one));
    QPointer<AccountHelper> self(this);
    auto asking = ask(QStringLiteral("presence"), Json{{"team", std8(team)}, {"who", ids}});
    const Json answer = co_await std::move(asking);
    if (!self)
        co_return out;
    if (!answer.is_null() && !answer.is_object())
        throw stelvane::UserError(_service.name + QStringLiteral(" did not answer"));
    if (answer.is_object())
        for (auto it = answer.begin(); it != answer.end(); ++it) {
            // A value that isn't text is kept in its JSON form, so a plain true is stored as the
            // word "true".
            const QString word = it->is_string() ? stelvane::toQString(it->get<std::string>())
                                                 : QString::fromUtf8(stelvane::dumpJson(*it));
            out.insert(stelvane::toQString(it.key()), word);
            _presence.insert(stelvane::toQString(it.key()), word);
        }
    notifyListeners();
    co_return out;
}

// Reshapes a message from an answer into the form the store uses, then lets inboxOf() read it. The
// message itself isn't added to the chat's history. The sender's name is learned only when none is
// held, so a known name isn't overwritten.
InboxMessage AccountHelper::foundOf(const QString &chatId, const Json &m) {
    const QString from = textOf(m, "from");
    if (const QString name = textOf(m, "name").trimmed(); !name.isEmpty() && !_names.contains(std8(from)))
        _names[std8(from)] = std8(name);
    Json e{{"id", std8(textOf(m, "id"))},
           {"ts", intOf(m, "ts")},
           {"from", std8(from)},
           {"mine", isTrue(m, "mine") || (_me && from == *_me)},
           {"text", std8(textOf(m, "text"))},
           {"media", m.contains("media") && m["media"].is_array() ? m["media"] : Json::array()},
           {"state", "received"}};
    if (m.contains("quote") && m["quote"].is_object())
        e["quote"] = m["quote"];
    if (isTrue(m, "edited"))
        e["edited"] = true;
    if (m.contains("cards") && m["cards"].is_array())
        e["cards"] = m["cards"];
    if (isTrue(m, "cards_only"))
        e["cards_only"] = true;
    // The answer lists reactions one by one, while the store's form maps a person to an emoji. Two
    // reactions from the same person therefore leave only the later one.
    if (const auto r = m.find("reactions"); r != m.end() && r->is_array()) {
        Json byPerson = Json::object();
        for (const Json &one : *r)
            if (const QString emoji = textOf(one, "emoji"); one.is_object() && !emoji.isEmpty())
                byPerson[std8(textOf(one, "from"))] = std8(emoji);
        e["reactions"] = byPerson;
    }
    return inboxOf(chatId, e);
}

// The pinned messages are only returned, not put into the chat's history, so looking at pins
// doesn't change what messagesOf() gives.
QCoro::Task<QList<InboxMessage>> AccountHelper::pins(QString chatId) {
    QPointer<AccountHelper> self(this);
    auto asking = ask(QStringLiteral("pins"), Json{{"to", std8(chatId)}});
    Json answer = co_await std::move(asking);
    QList<InboxMessage> out;
    if (!self)
        co_return out;
    if (answer.is_null())
        answer = Json::object();
    if (!answer.is_object())
        throw stelvane::UserError(_service.name + QStringLiteral(" did not answer"));
    const Json messages = answer.contains("messages") ? answer["messages"] : Json();
    for (const Json &one : listIn(messages, _service.name))
        if (one.is_object())
            out.append(foundOf(chatId, one));
    co_return out;
}

// Nothing of this object is used after the wait, which is why no check for its destruction is
// needed. The helper's answer is returned unread.
QCoro::Task<Json> AccountHelper::pinMessage(QString chatId, QString target, bool remove) {
    auto asking = ask(QStringLiteral("pin"), Json{{"to", std8(chatId)}, {"target", std8(target)}, {"remove", remove}});
    Json answer = co_await std::move(asking);
    co_return answer;
}

// Opens a direct chat and puts it in the store before returning its id, so the caller can show it
// at once. An answer without an id gives nothing and changes nothing.
QCoro::Task<std::optional<QString>> AccountHelper::directWith(QString team, QString who) {
    QPointer<AccountHelper> self(this);
    auto asking = ask(QStringLiteral("open"), Json{{"who", std8(who)}, {"team", std8(team)}});
    const Json answer = co_await std::move(asking);
    const QString chatId = answer.is_object() ? textOf(answer, "id") : QString();
    if (!self || chatId.isEmpty())
        co_return std::nullopt;
    Json chat = answer;
    if (offers(WorkspaceFeature::dms))
        chat["team"] = std8(team);
    const QString kind = textOf(answer, "kind");
    // Without a kind in the answer the chat is stored as "dm", so kindOf() doesn't have to guess
    // from the title or the group flag.
    chat["kind"] = std8(kind.isEmpty() ? QStringLiteral("dm") : kind);
    takeChat(chat);
    // The person's name is also filed under the chat's id, where titleOf() looks when the entry
    // has no title and no named members. A name already held is kept.
    if (const auto name = nameOf(who); name && !_names.contains(std8(chatId)))
        _names[std8(chatId)] = std8(*name);
    notifyListeners();
    co_return chatId;
}

// Drops the whole team's list, not just one channel, so the next channels() call asks the helper
// again. A chat without a team leaves the cache alone.
void AccountHelper::dropChannels(const QString &chatId) {
    if (const auto team = teamOf(chatId))
        _channels.remove(*team);
}

// "member" is set to true whatever the answer says about it. If the answer is no object, the chat
// isn't touched, but the cached list is still dropped so that the next one reflects the change.
QCoro::Task<void> AccountHelper::join(QString chatId) {
    QPointer<AccountHelper> self(this);
    auto asking = ask(QStringLiteral("join"), Json{{"to", std8(chatId)}});
    const Json answer = co_await std::move(asking);
    if (!self)
        co_return;
    if (answer.is_object()) {
        Json chat = answer;
        chat["member"] = true;
        takeChat(chat);
    }
    dropChannels(chatId);
    save();
    notifyListeners();
}

// The chat and its messages stay in the store and only "member" turns false. As the request is
// awaited first, a refusal throws before anything changes here.
QCoro::Task<void> AccountHelper::leave(QString chatId) {
    QPointer<AccountHelper> self(this);
    auto asking = ask(QStringLiteral("leave"), Json{{"to", std8(chatId)}});
    co_await std::move(asking);
    if (!self)
        co_return;
    if (const auto held = _chats.find(std8(chatId)); held != _chats.end() && held->is_object())
        (*held)["member"] = false;
    dropChannels(chatId);
    save();
    notifyListeners();
}

// A channel's topic or purpose: asked of the helper, then kept on the chat.
QCoro::Task<void> AccountHelper::setChatWords(QString op, QString chatId, QString text) {
    QPointer<AccountHelper> self(this);
    auto asking = ask(op, Json{{"to", std8(chatId)}, {"text", std8(text)}});
    co_await std::move(asking);
    if (!self)
        co_return;
    // The operation's name is also the key on the entry: "topic" and "purpose" are the same words
    // channelOf() reads. A new operation sent through here would be stored under its own name.
    if (const auto held = _chats.find(std8(chatId)); held != _chats.end() && held->is_object())
        (*held)[std8(op)] = std8(text);
    dropChannels(chatId);
    notifyListeners();
}

QCoro::Task<void> AccountHelper::setTopic(QString chatId, QString text) {
    return setChatWords(QStringLiteral("topic"), std::move(chatId), std::move(text));
}

QCoro::Task<void> AccountHelper::setPurpose(QString chatId, QString text) {
    return setChatWords(QStringLiteral("purpose"), std::move(chatId), std::move(text));
}

// Reads the workspaces first, since mutedThere() consults their mutes, then refreshes the cached
// channel lists. Without a team all cached lists are read again, otherwise just that team's.
QCoro::Task<void> AccountHelper::mutesChanged(std::optional<QString> team) {
    QPointer<AccountHelper> self(this);
    try {
        auto reading = readWorkspaces();
        co_await std::move(reading);
    } catch (const std::exception &e) {
        // The channels are still read again with their own mutes.
        stelvane::devLog(u"inbox", QStringLiteral("workspaces after a mute change: ") + stelvane::errorText(e));
    }
    if (!self)
        co_return;
    // Every cached channel list (or the one team's) is read again.
    QList<std::pair<QString, bool>> again;
    // The teams are noted before any request because channels() writes to _channels while this
    // waits, which would spoil an open iterator. Keeping "all" means a full list is read back as a
    // full one.
    for (auto it = _channels.constBegin(); it != _channels.constEnd(); ++it)
        if (!team || it.key() == *team)
            again.append({it.key(), it->all});
    // The lists have to go first. One younger than two minutes would otherwise be served from the
    // cache with its old mutes.
    for (const auto &[id, all] : again)
        _channels.remove(id);
    for (const auto &[id, all] : again) {
        // Each team has its own try, so one failing request doesn't keep the rest from being read.
        try {
            auto listing = channels(id, all);
            co_await std::move(listing);
        } catch (const std::exception &e) {
            stelvane::devLog(u"inbox", QStringLiteral("channels after a mute change: ") + stelvane::errorText(e));
        }
        if (!self)
            co_return;
    }
    if (!again.isEmpty())
        notifyListeners();
}

} // namespace quorvel
