// What each line an account helper writes does to its store: answers go to
// the waiting requests, events change chats, messages, names, receipts,
// reactions, presence and typing.

#include "quorvel_messaging/inbox/account_helper.h"

#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using network_json::detachedTask;
using network_json::intOf;
using network_json::isTrue;
using network_json::sortByTs;
using network_json::std8;
using network_json::textOf;

namespace {

bool isLocalId(const QString &id) {
    return id.startsWith(QLatin1String("local-")) || id.startsWith(QLatin1String("in-"));
}

// A key the helper's lines give as a text or a number: missing or null is
// the empty text or the fallback; another kind ends the line (heard).
QString typedText(const Json &o, const char *key) {
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw Json::type_error::create(302, std::string(key) + " is not a text", nullptr);
    return stelvane::toQString(it->get<std::string>());
}

qint64 typedInt(const Json &o, const char *key, qint64 fallback = 0) {
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return fallback;
    if (!it->is_number())
        throw Json::type_error::create(302, std::string(key) + " is not a number", nullptr);
    return intOf(o, key, fallback);
}

} // namespace

void AccountHelper::heard(const Json &line) {
    if (_calls.heard(line) || !line.is_object())
        return;
    try {
        event(textOf(line, "ev"), line);
    } catch (const Json::exception &e) {
        // A value of the wrong kind ends this line; what it changed stays.
        stelvane::devLog(u"inbox", _service.id + QStringLiteral(": a line was cut short: ") +
                                       QString::fromUtf8(e.what()));
    }
}

void AccountHelper::event(const QString &ev, const Json &line) {
    const bool ready = _state == InboxState::ready;
    if (ev == QLatin1String("linked")) {
        signedIn(line);
    } else if (ev == QLatin1String("unlinked")) {
        unlinked(line);
    } else if (ev == QLatin1String("connected")) {
        if (!ready)
            return;
        tellOff();
        detachedTask(listChats(), _service.id + QStringLiteral(" chats"));
        if (_service.workspaces)
            detachedTask(readWorkspaces(), _service.id + QStringLiteral(" workspaces"));
    } else if (ev == QLatin1String("workspaces")) {
        if (ready)
            detachedTask(readWorkspaces(), _service.id + QStringLiteral(" workspaces"));
    } else if (ev == QLatin1String("muted")) {
        const auto team = line.find("team");
        if (ready)
            detachedTask(mutesChanged(team != line.end() && team->is_string()
                                          ? std::optional<QString>(textOf(line, "team"))
                                          : std::nullopt),
                         _service.id + QStringLiteral(" mutes"));
    } else if (ev == QLatin1String("chat")) {
        takeChat(line);
        save();
        notifyListeners();
    } else if (ev == QLatin1String("name")) {
        takeName(line);
        save();
        notifyListeners();
    } else if (ev == QLatin1String("message")) {
        if (takeMessage(line))
            countTaken(line);
    } else {
        heardMore(ev, line);
    }
}

void AccountHelper::heardMore(const QString &ev, const Json &line) {
    const QString chat = textOf(line, "chat");
    if (ev == QLatin1String("edited")) {
        Json *held = heldMessage(chat, textOf(line, "target"));
        if (!held)
            return;
        (*held)["text"] = std8(typedText(line, "text"));
        (*held)["edited"] = true;
    } else if (ev == QLatin1String("cards")) {
        Json *held = heldMessage(chat, textOf(line, "target"));
        if (!held)
            return;
        const auto cards = line.find("cards");
        if (cards != line.end() && cards->is_array() && !cards->empty())
            (*held)["cards"] = *cards;
        else
            held->erase("cards");
        if (isTrue(line, "cards_only"))
            (*held)["cards_only"] = true;
        else
            held->erase("cards_only");
    } else if (ev == QLatin1String("reaction")) {
        reaction(chat, textOf(line, "target"), textOf(line, "from"), textOf(line, "emoji"), isTrue(line, "remove"));
        return;
    } else if (ev == QLatin1String("receipt")) {
        receipt(line);
        return;
    } else if (ev == QLatin1String("deleted")) {
        const auto list = _messages.find(std8(chat));
        if (list == _messages.end() || !list->is_array())
            return;
        const QString target = textOf(line, "target");
        auto &items = *list;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const Json &m) { return textOf(m, "id") == target; }),
                    items.end());
    } else if (ev == QLatin1String("typing")) {
        heardTyping(line);
        return;
    } else if (ev == QLatin1String("presence")) {
        const QString who = textOf(line, "id");
        if (who.isEmpty())
            return;
        _presence.insert(who, textOf(line, "presence"));
        notifyListeners();
        Q_EMIT presenceChanges();
        return;
    } else if (ev == QLatin1String("left")) {
        const auto held = _chats.find(std8(chat));
        if (held == _chats.end() || !held->is_object())
            return;
        (*held)["member"] = false;
        dropChannels(chat);
    } else {
        return;
    }
    save();
    notifyListeners();
}

void AccountHelper::unlinked(const Json &line) {
    const QString team = textOf(line, "team");
    const QString said = textOf(line, "error").trimmed();
    const bool held = std::any_of(_workspaces.begin(), _workspaces.end(),
                                  [&](const InboxWorkspace &w) { return w.id == team; });
    if (!team.isEmpty() && _workspaces.size() > 1 && held) {
        // One workspace of several went; the account stays.
        dropWorkspace(team);
        _error = said.isEmpty() ? std::nullopt : std::optional<QString>(said);
        notifyListeners();
        return;
    }
    _account.reset();
    _state = InboxState::signedOut;
    _error = said.isEmpty() ? _service.name + QStringLiteral(" signed this session out. Sign in again to carry on.")
                            : said;
    notifyListeners();
}

void AccountHelper::dropWorkspace(const QString &team) {
    _workspaces.removeIf([&](const InboxWorkspace &w) { return w.id == team; });
    _channels.remove(team);
    QStringList gone;
    for (auto it = _chats.begin(); it != _chats.end(); ++it) {
        const QString id = stelvane::toQString(it.key());
        if (teamOf(id, &*it) == team)
            gone.append(id);
    }
    for (const QString &id : gone) {
        _chats.erase(std8(id));
        _messages.erase(std8(id));
    }
    save();
}

void AccountHelper::takeUnread(const QString &id, Json &entry, const Json &m, qint64 last) {
    const auto u = m.find("unread");
    if (u == m.end() || !u->is_number() || _watching == id)
        return;
    qint64 unread = intOf(m, "unread");
    const qint64 readAt = intOf(entry, "read_at");
    if (unread > 0 && last > 0 && readAt >= last) {
        // Read this far already, here: the helper hears of it once.
        unread = 0;
        if (!_toldRead.contains(id) || _toldRead.value(id) != readAt) {
            _toldRead.insert(id, readAt);
            detachedTask(tellRead(id), _service.id + QStringLiteral(" read"));
        }
    }
    entry["unread"] = unread;
}

void AccountHelper::takeWorkspaceFacts(Json &entry, const Json &m) {
    for (const char *key :
         {"team", "kind", "name", "topic", "purpose", "category", "category_id", "parent", "parent_name"})
        if (const auto it = m.find(key); it != m.end() && it->is_string())
            entry[key] = *it;
    for (const char *key : {"archived", "member", "can_send", "nsfw", "announce", "thread"})
        if (const auto it = m.find(key); it != m.end() && it->is_boolean())
            entry[key] = *it;
    if (_service.workspaces)
        if (const auto muted = m.find("muted"); muted != m.end() && muted->is_boolean()) {
            entry["muted_there"] = *muted;
            const qint64 until = intOf(m, "muted_until");
            if (muted->get<bool>() && until >= 1)
                entry["muted_until"] = until;
            else
                entry.erase("muted_until");
        }
    for (const char *key : {"category_position", "position", "slowmode"})
        if (const auto it = m.find(key); it != m.end() && it->is_number())
            entry[key] = intOf(m, key);
}

void AccountHelper::takeChat(const Json &m) {
    const QString id = textOf(m, "id");
    if (id.isEmpty())
        return;
    Json &entry = _chats[std8(id)];
    if (!entry.is_object())
        entry = Json{{"unread", 0}, {"last", 0}};
    if (const QString title = typedText(m, "title").trimmed(); !title.isEmpty())
        entry["title"] = std8(title);
    if (m.contains("group"))
        entry["group"] = isTrue(m, "group");
    if (const auto a = m.find("avatar"); a != m.end() && a->is_string() && !a->get<std::string>().empty())
        entry["avatar"] = *a;
    const qint64 last = typedInt(m, "last");
    if (last > intOf(entry, "listed_at"))
        entry["listed_at"] = last;
    takeUnread(id, entry, m, last);
    if (last > intOf(entry, "last"))
        entry["last"] = last;
    if (const QString snippet = typedText(m, "snippet").trimmed(); !snippet.isEmpty()) {
        entry["snippet"] = std8(snippet);
        entry["snippet_mine"] = isTrue(m, "snippet_mine");
        entry["snippet_at"] = last;
    }
    takeWorkspaceFacts(entry, m);
    if (const auto it = m.find("mentions"); it != m.end() && it->is_number() && _watching != id)
        entry["mentions"] = intOf(m, "mentions");
    if (const auto members = m.find("members"); members != m.end() && members->is_array()) {
        Json kept = Json::array();
        for (const Json &one : *members) {
            const QString who = textOf(one, "id");
            if (!one.is_object() || who.isEmpty())
                continue;
            if (const QString n = textOf(one, "name").trimmed(); !n.isEmpty())
                _names[std8(who)] = std8(n);
            kept.push_back(Json{{"id", std8(who)}});
        }
        if (!kept.empty())
            entry["members"] = kept;
    }
}

void AccountHelper::takeName(const Json &m) {
    const QString id = textOf(m, "id");
    if (id.isEmpty())
        return;
    const QString n = typedText(m, "name").trimmed();
    const QString handle = typedText(m, "handle").trimmed();
    if (!n.isEmpty())
        _names[std8(id)] = std8(n);
    else if (!handle.isEmpty() && !_names.contains(std8(id)))
        _names[std8(id)] = std8(QLatin1Char('@') + handle);
    if (const QString avatar = textOf(m, "avatar"); !avatar.isEmpty())
        _avatars[std8(id)] = std8(avatar);
}

Json AccountHelper::newEntry(const Json &m, const QString &id, qint64 ts) const {
    const bool mine = isTrue(m, "mine");
    Json entry = Json::object();
    entry["id"] = std8(id.isEmpty() ? QStringLiteral("in-%1").arg(ts) : id);
    entry["ts"] = ts;
    entry["from"] = std8(textOf(m, "from"));
    entry["mine"] = mine;
    entry["text"] = std8(textOf(m, "text"));
    entry["media"] = m.contains("media") && m["media"].is_array() ? m["media"] : Json::array();
    entry["state"] = mine ? "sent" : "received";
    if (m.contains("quote") && m["quote"].is_object())
        entry["quote"] = m["quote"];
    if (m.contains("cards") && m["cards"].is_array() && !m["cards"].empty())
        entry["cards"] = m["cards"];
    if (isTrue(m, "cards_only"))
        entry["cards_only"] = true;
    if (const auto r = m.find("reactions"); r != m.end() && r->is_object()) {
        entry["reactions"] = *r;
    } else if (r != m.end() && r->is_array()) {
        Json byPerson = Json::object();
        for (const Json &one : *r)
            if (const QString emoji = textOf(one, "emoji"); one.is_object() && !emoji.isEmpty())
                byPerson[std8(textOf(one, "from"))] = std8(emoji);
        entry["reactions"] = byPerson;
    }
    return entry;
}

bool AccountHelper::takeMessage(const Json &m) {
    const QString chat = textOf(m, "chat");
    if (chat.isEmpty())
        return false;
    const QString from = textOf(m, "from");
    const QString n = typedText(m, "name").trimmed();
    const bool mine = isTrue(m, "mine");
    if (!n.isEmpty() && !mine && !from.isEmpty() && !_names.contains(std8(from)))
        _names[std8(from)] = std8(n);
    Json &list = _messages[std8(chat)];
    if (!list.is_array())
        list = Json::array();
    const QString id = textOf(m, "id");
    const qint64 ts = m.contains("ts") && !m["ts"].is_null() ? typedInt(m, "ts") : stelvane::nowMs();
    const QString text = typedText(m, "text");
    if (!id.isEmpty()) {
        for (Json &held : list)
            if (textOf(held, "id") == id) {
                // A copy again: it may only bring the cards the first lacked.
                const auto cards = m.find("cards");
                if (cards != m.end() && cards->is_array() && !cards->empty() && !held.contains("cards")) {
                    held["cards"] = *cards;
                    if (isTrue(m, "cards_only"))
                        held["cards_only"] = true;
                    save();
                    notifyListeners();
                }
                return false;
            }
        if (mine)
            for (Json &held : list)
                if (textOf(held, "state") == QLatin1String("sending") && textOf(held, "text") == text) {
                    held["id"] = std8(id);
                    held["ts"] = ts;
                    held["state"] = "sent";
                    // The service's time may put it before messages heard meanwhile.
                    sortByTs(list);
                    return true;
                }
    }
    Json entry = newEntry(m, id, ts);
    const bool threaded = inThread(entry);
    list.push_back(std::move(entry));
    sortByTs(list);
    Json &chatEntry = _chats[std8(chat)];
    if (!chatEntry.is_object())
        chatEntry = Json{{"unread", 0}, {"last", 0}};
    if (m.contains("group") && !chatEntry.contains("group"))
        chatEntry["group"] = isTrue(m, "group");
    if (!threaded && ts > intOf(chatEntry, "last"))
        chatEntry["last"] = ts;
    return true;
}

void AccountHelper::countTaken(const Json &m) {
    if (!isTrue(m, "mine")) {
        const QString chat = textOf(m, "chat");
        Json &entry = _chats[std8(chat)];
        const auto ts = m.find("ts");
        if (_watching == chat)
            _newsWhileWatched.insert(chat);
        else if (!(ts != m.end() && ts->is_number() && intOf(entry, "read_at") >= intOf(m, "ts")))
            entry["unread"] = intOf(entry, "unread") + 1;
    }
    save();
    notifyListeners();
}

Json *AccountHelper::heldMessage(const QString &chatId, const QString &messageId) {
    const auto list = _messages.find(std8(chatId));
    if (list == _messages.end() || !list->is_array())
        return nullptr;
    for (Json &m : *list)
        if (textOf(m, "id") == messageId)
            return &m;
    return nullptr;
}

void AccountHelper::reaction(const QString &chatId, const QString &target, const QString &from,
                             const QString &emoji, bool remove) {
    Json *held = heldMessage(chatId, target);
    if (!held)
        return;
    Json reactions = held->contains("reactions") && (*held)["reactions"].is_object() ? (*held)["reactions"]
                                                                                       : Json::object();
    if (!remove && !emoji.isEmpty())
        reactions[std8(from)] = std8(emoji);
    else
        reactions.erase(std8(from));
    (*held)["reactions"] = std::move(reactions);
    save();
    notifyListeners();
}

void AccountHelper::receipt(const Json &m) {
    const QString chat = textOf(m, "chat");
    const QString from = textOf(m, "from");
    if (_me && from == *_me) {
        // The user read the chat on another device.
        const auto entry = _chats.find(std8(chat));
        if (entry == _chats.end() || !entry->is_object() || intOf(*entry, "unread") == 0)
            return;
        (*entry)["unread"] = 0;
        readTo(*entry, chat);
        save();
        notifyListeners();
        return;
    }
    const QString id = textOf(m, "id");
    std::optional<qint64> upto;
    if (const Json *held = heldMessage(chat, id))
        upto = intOf(*held, "ts");
    else if (const auto ts = m.find("ts"); ts != m.end() && ts->is_number())
        upto = intOf(m, "ts");
    const char *state = textOf(m, "kind") == QLatin1String("read") ? "read" : "delivered";
    if (const auto list = _messages.find(std8(chat)); list != _messages.end() && list->is_array())
        for (Json &one : *list) {
            const QString now = textOf(one, "state");
            if (!isTrue(one, "mine") || now == QLatin1String("read") || now == QLatin1String("sending") ||
                now == QLatin1String("failed"))
                continue;
            if ((!upto && textOf(one, "id") == id) || (upto && intOf(one, "ts") <= *upto))
                one["state"] = state;
        }
    save();
    notifyListeners();
}

void AccountHelper::heardTyping(const Json &m) {
    const QString chat = textOf(m, "chat");
    const QString from = textOf(m, "from");
    if (chat.isEmpty() || from.isEmpty() || (_me && from == *_me))
        return;
    auto &typers = _typing[chat];
    if (!typers.contains(from))
        _typingOrder.append({chat, from});
    typers.insert(from, stelvane::nowMs());
    if (!_typingSweep) {
        _typingSweep = stelvane::Clock::instance().createTimer(this);
        connect(_typingSweep, &stelvane::Timer::timeout, this, &AccountHelper::sweepTyping);
    }
    if (!_typingSweep->isActive())
        _typingSweep->start(1000);
    notifyListeners();
}

void AccountHelper::sweepTyping() {
    const qint64 now = stelvane::nowMs();
    bool removed = false;
    for (auto chat = _typing.begin(); chat != _typing.end();) {
        for (auto who = chat->begin(); who != chat->end();) {
            if (now - who.value() > 5000) {
                _typingOrder.removeAll(std::pair(chat.key(), who.key()));
                who = chat->erase(who);
                removed = true;
            } else {
                ++who;
            }
        }
        chat = chat->isEmpty() ? _typing.erase(chat) : std::next(chat);
    }
    if (_typing.isEmpty() && _typingSweep)
        _typingSweep->stop();
    if (removed)
        notifyListeners();
}

QStringList AccountHelper::typingIn(const QString &chatId) const {
    QStringList out;
    for (const auto &[chat, who] : _typingOrder)
        if (chat == chatId) {
            const auto n = nameOf(who);
            out.append(n && !n->isEmpty() ? *n : QStringLiteral("Someone"));
        }
    return out;
}

void AccountHelper::readTo(Json &entry, const QString &chatId) {
    qint64 mark = std::max(intOf(entry, "read_at"), intOf(entry, "listed_at"));
    if (const auto list = _messages.find(std8(chatId)); list != _messages.end() && list->is_array())
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if (isLocalId(textOf(*it, "id")))
                continue;
            mark = std::max(mark, intOf(*it, "ts"));
            break;
        }
    entry["read_at"] = mark;
}

QCoro::Task<void> AccountHelper::markRead(QString chatId) {
    const auto entry = _chats.find(std8(chatId));
    if (entry == _chats.end() || !entry->is_object())
        co_return;
    const bool news = _newsWhileWatched.remove(chatId);
    if (!news && intOf(*entry, "unread") == 0)
        co_return;
    (*entry)["unread"] = 0;
    readTo(*entry, chatId);
    save();
    notifyListeners();
    auto telling = tellRead(chatId);
    co_await std::move(telling);
}

QCoro::Task<void> AccountHelper::tellRead(QString chatId) {
    Json args{{"to", std8(chatId)}};
    if (const auto list = _messages.find(std8(chatId)); list != _messages.end() && list->is_array())
        for (auto it = list->rbegin(); it != list->rend(); ++it)
            if (!isTrue(*it, "mine")) {
                args["upto"] = std8(textOf(*it, "id"));
                break;
            }
    const QString service = _service.id;
    try {
        auto asking = ask(QStringLiteral("read"), std::move(args));
        co_await std::move(asking);
    } catch (const std::exception &e) {
        // The mark stays here; the helper hears of it next time.
        stelvane::devLog(u"inbox", service + QStringLiteral(" read: ") + stelvane::errorText(e));
    }
}

} // namespace quorvel
