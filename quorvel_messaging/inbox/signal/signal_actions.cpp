// What the user does with Signal chats: sending, replying, files, reactions,
// deleting, reading, downloads, blocking, groups and profiles.

#include "quorvel_messaging/inbox/signal/signal.h"

#include "quorvel_messaging/inbox/helper_media.h"
#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvel {

using stelvane::Json;
using namespace network_json;

namespace {

qint64 stampOf(const QString &messageId) {
    bool ok = false;
    const qint64 ts = messageId.toLongLong(&ok);
    if (!ok)
        throw stelvane::UserError(QStringLiteral("That message isn't one Signal knows"));
    return ts;
}

GroupPerson signalPerson(const Json &row, const Json &names) {
    GroupPerson p;
    p.id = textOf(row, "aci");
    const QString number = textOf(row, "number").trimmed();
    if (!number.isEmpty())
        p.number = number;
    QString name = textOf(row, "name").trimmed();
    if (name.isEmpty())
        if (const auto kept = names.find(std8(p.id)); kept != names.end() && kept->is_string())
            name = stelvane::toQString(kept->get<std::string>()).trimmed();
    if (name.isEmpty())
        name = number;
    p.name = name.isEmpty() ? QStringLiteral("Someone on Signal") : name;
    p.admin = isTrue(row, "admin");
    p.me = isTrue(row, "me");
    return p;
}

QList<GroupPerson> signalPeople(const Json &group, const char *key, const Json &names) {
    QList<GroupPerson> out;
    if (const auto rows = group.find(key); rows != group.end() && rows->is_array())
        for (const Json &row : *rows)
            if (row.is_object())
                out.append(signalPerson(row, names));
    return out;
}

} // namespace

GroupDetails signalGroupDetails(const Json &group, const Json &names) {
    GroupDetails d;
    const bool admin = isTrue(group, "admin");
    const QString title = textOf(group, "title").trimmed();
    d.title = title.isEmpty() ? QStringLiteral("Signal group") : title;
    d.description = textOf(group, "description");
    if (group.contains("avatar") && !group["avatar"].is_null())
        d.avatar = textOf(group, "avatar");
    d.timer = int(intOf(group, "timer"));
    d.people = signalPeople(group, "people", names);
    d.pending = signalPeople(group, "pending", names);
    d.requesting = signalPeople(group, "requesting", names);
    d.editInfoAdminsOnly = textOf(group, "edit_info") == QLatin1String("admins");
    d.addPeopleAdminsOnly = textOf(group, "add_members") == QLatin1String("admins");
    d.announcementsOnly = isTrue(group, "announcements_only");
    if (group.contains("invite_link") && !group["invite_link"].is_null())
        d.inviteLink = textOf(group, "invite_link");
    d.features = GroupDetails::everyFeature();
    d.canEditInfo = admin || !d.editInfoAdminsOnly;
    d.canAddPeople = admin || !d.addPeopleAdminsOnly;
    d.canRemovePeople = d.canMakeAdmins = d.canSetRules = admin;
    return d;
}

Json signalGroupChange(const GroupChange &change) {
    Json out = Json::object();
    auto list = [&](const char *key, const QStringList &ids) {
        if (ids.isEmpty())
            return;
        Json a = Json::array();
        for (const QString &id : ids)
            a.push_back(std8(id));
        out[key] = std::move(a);
    };
    if (change.title)
        out["title"] = std8(*change.title);
    if (change.description)
        out["description"] = std8(*change.description);
    if (change.photo)
        out["avatar"] = std8(*change.photo);
    if (change.timer)
        out["timer"] = *change.timer;
    list("add", change.add);
    list("remove", change.remove);
    list("admin", change.admin);
    list("unadmin", change.unadmin);
    if (change.announcementsOnly)
        out["announcements_only"] = *change.announcementsOnly;
    if (change.editInfoAdminsOnly)
        out["edit_info"] = *change.editInfoAdminsOnly ? "admins" : "members";
    if (change.addPeopleAdminsOnly)
        out["add_members"] = *change.addPeopleAdminsOnly ? "admins" : "members";
    if (change.leave)
        out["leave"] = true;
    return out;
}

QString signalMimeOf(const QString &path, bool voice) { return helper_media::sentMimeOf(path, voice); }

Json *Signal::find(const QString &chatId, qint64 ts) {
    const auto list = _kept.messages.find(std8(chatId));
    if (list == _kept.messages.end() || !list->is_array())
        return nullptr;
    for (Json &m : *list)
        if (intOf(m, "ts", -1) == ts)
            return &m;
    return nullptr;
}

std::optional<QString> Signal::authorOf(const QString &chatId, qint64 ts) const {
    const auto list = _kept.messages.find(std8(chatId));
    if (list == _kept.messages.end() || !list->is_array())
        return std::nullopt;
    for (const Json &m : *list)
        if (intOf(m, "ts", -1) == ts)
            return isTrue(m, "mine") ? _me : std::optional<QString>(textOf(m, "from"));
    return std::nullopt;
}

void Signal::appendMine(const QString &chatId, const Json &record) {
    Json &list = _kept.messages[std8(chatId)];
    if (!list.is_array())
        list = Json::array();
    list.push_back(record);
    Json &chat = _kept.chats[std8(chatId)];
    if (!chat.is_object())
        chat = Json::object();
    chat["last"] = record["ts"];
}

QCoro::Task<void> Signal::sendOne(QString chatId, QString localTs, Json args) {
    QPointer<Signal> self(this);
    std::optional<qint64> given;
    std::optional<QString> failure;
    try {
        auto asking = ask(QStringLiteral("send"), std::move(args));
        const Json answer = co_await std::move(asking);
        if (answer.is_object() && answer.contains("ts") && answer["ts"].is_number())
            given = intOf(answer, "ts");
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        fail(e);
        failure = _error;
    }
    if (!self)
        co_return;
    // The record is found again: the list may have changed meanwhile.
    if (const auto list = _kept.messages.find(std8(chatId)); list != _kept.messages.end() && list->is_array())
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if (textOf(*it, "ts") != localTs || !isTrue(*it, "mine") || textOf(*it, "state") != QLatin1String("sending"))
                continue;
            if (failure) {
                (*it)["state"] = "failed";
            } else {
                if (given)
                    (*it)["ts"] = *given;
                (*it)["state"] = "sent";
            }
            break;
        }
    if (!failure)
        _error.reset();
    save();
    notifyListeners();
}

QCoro::Task<void> Signal::send(QString chatId, QString text) {
    text = text.trimmed();
    if (text.isEmpty() || _state != InboxState::ready)
        co_return;
    const qint64 ts = stelvane::nowMs();
    appendMine(chatId, Json{{"ts", ts}, {"from", ""}, {"mine", true}, {"text", std8(text)}, {"media", Json::array()},
                            {"state", "sending"}});
    notifyListeners();
    auto sending = sendOne(chatId, QString::number(ts), Json{{"to", std8(chatId)}, {"text", std8(text)}});
    co_await std::move(sending);
}

QCoro::Task<void> Signal::reply(QString chatId, QString replyToId, QString text) {
    text = text.trimmed();
    if (text.isEmpty() || _state != InboxState::ready)
        co_return;
    const qint64 answered = stampOf(replyToId);
    const QString author = authorOf(chatId, answered).value_or(QString());
    const Json *kept = find(chatId, answered);
    const QString quoted = kept ? textOf(*kept, "text") : QString();
    const qint64 ts = stelvane::nowMs();
    appendMine(chatId, Json{{"ts", ts},
                            {"from", ""},
                            {"mine", true},
                            {"text", std8(text)},
                            {"media", Json::array()},
                            {"state", "sending"},
                            {"quote", Json{{"ts", answered}, {"author", std8(author)}, {"text", std8(quoted)}}}});
    notifyListeners();
    auto sending = sendOne(chatId, QString::number(ts),
                           Json{{"to", std8(chatId)},
                                {"text", std8(text)},
                                {"quote", Json{{"ts", answered}, {"author", std8(author)}}}});
    co_await std::move(sending);
}

QCoro::Task<void> Signal::sendFiles(QString chatId, QStringList paths, QString caption, bool sticker, bool voice) {
    if (_state != InboxState::ready)
        co_return;
    QPointer<Signal> self(this);
    // A file answered after a sign-out belongs to the account that left.
    const int signOuts = _signOuts;
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        const QString mime = signalMimeOf(path, voice);
        const QString name = helper_media::bareName(path);
        const QString text = i == paths.size() - 1 ? caption : QString();
        try {
            auto asking = ask(QStringLiteral("send_media"), Json{{"to", std8(chatId)},
                                                                 {"path", std8(path)},
                                                                 {"mime", std8(mime)},
                                                                 {"name", std8(name)},
                                                                 {"text", std8(text)}});
            const Json answer = co_await std::move(asking);
            if (!self || signOuts != _signOuts)
                co_return;
            const qint64 ts = answer.is_object() && answer.contains("ts") && answer["ts"].is_number()
                                  ? intOf(answer, "ts")
                                  : stelvane::nowMs();
            const QString local = helper_media::keepSent(filesFolder(), path, ts, i, name);
            const Json pointer = answer.is_object() && answer.contains("pointer") && answer["pointer"].is_object()
                                     ? answer["pointer"]
                                     : Json{{"local", std8(local)}};
            Json media{{"local", std8(local)}, {"mime", std8(mime)}, {"name", std8(name)}, {"pointer", pointer}};
            if (sticker)
                media["sticker"] = true;
            appendMine(chatId, Json{{"ts", ts},
                                    {"from", ""},
                                    {"mine", true},
                                    {"text", std8(text)},
                                    {"state", "sent"},
                                    {"media", Json::array({media})}});
            _files.insert(helper_media::mediaIdOf(pointer), local);
        } catch (const std::exception &e) {
            if (!self || signOuts != _signOuts)
                co_return;
            fail(e);
            break;
        }
    }
    save();
    notifyListeners();
}

QCoro::Task<void> Signal::react(QString chatId, QString messageId, QString emoji, bool remove) {
    if (_state != InboxState::ready)
        throw stelvane::UserError(QStringLiteral("Signal isn't connected"));
    const qint64 ts = stampOf(messageId);
    const auto author = authorOf(chatId, ts);
    if (!author || author->isEmpty())
        throw stelvane::UserError(QStringLiteral("That message isn't one Signal can react to"));
    QPointer<Signal> self(this);
    auto asking = ask(QStringLiteral("react"), Json{{"to", std8(chatId)},
                                                    {"author", std8(*author)},
                                                    {"ts", ts},
                                                    {"emoji", std8(emoji)},
                                                    {"remove", remove}});
    co_await std::move(asking);
    if (!self)
        co_return;
    if (reaction(Json{{"chat", std8(chatId)},
                      {"target_ts", ts},
                      {"from", std8(_me.value_or(QString()))},
                      {"emoji", std8(emoji)},
                      {"remove", remove}})) {
        save();
        notifyListeners();
    }
}

QCoro::Task<void> Signal::deleteMessage(QString chatId, QString messageId, bool forEveryone) {
    QPointer<Signal> self(this);
    if (forEveryone) {
        try {
            const qint64 ts = stampOf(messageId);
            auto asking = ask(QStringLiteral("delete"), Json{{"to", std8(chatId)}, {"ts", ts}});
            co_await std::move(asking);
        } catch (const std::exception &e) {
            if (!self)
                co_return;
            fail(e);
        }
        if (!self)
            co_return;
    }
    if (const auto list = _kept.messages.find(std8(chatId)); list != _kept.messages.end() && list->is_array())
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [&](const Json &m) { return textOf(m, "ts") == messageId; }),
                    list->end());
    save();
    notifyListeners();
}

QCoro::Task<void> Signal::markRead(QString chatId) {
    const auto chat = _kept.chats.find(std8(chatId));
    if (chat == _kept.chats.end() || !chat->is_object() || intOf(*chat, "unread") == 0)
        co_return;
    (*chat)["unread"] = 0;
    save();
    notifyListeners();
    // The newest 20 messages of others, by author in the order first met.
    QStringList authors;
    QHash<QString, Json> stamps;
    if (const auto list = _kept.messages.find(std8(chatId)); list != _kept.messages.end() && list->is_array()) {
        int taken = 0;
        for (auto it = list->rbegin(); it != list->rend() && taken < 20; ++it) {
            if (isTrue(*it, "mine"))
                continue;
            ++taken;
            const QString from = textOf(*it, "from");
            if (!stamps.contains(from)) {
                authors.append(from);
                stamps.insert(from, Json::array());
            }
            stamps[from].push_back(intOf(*it, "ts"));
        }
    }
    QPointer<Signal> self(this);
    for (const QString &author : authors) {
        try {
            auto asking = ask(QStringLiteral("read"),
                              Json{{"to", std8(chatId)}, {"author", std8(author)}, {"ts", stamps.value(author)}});
            co_await std::move(asking);
        } catch (const std::exception &e) {
            if (self)
                stelvane::devLog(u"inbox", QStringLiteral("signal read: ") + stelvane::errorText(e));
        }
        if (!self)
            co_return;
    }
}

void Signal::dropChat(const QString &chatId) {
    _kept.chats.erase(std8(chatId));
    _kept.messages.erase(std8(chatId));
    save();
    notifyListeners();
}

QCoro::Task<void> Signal::deleteChat(QString chatId) {
    dropChat(chatId);
    co_return;
}

std::optional<QString> Signal::downloadName(qint64 mediaId, const Json &media) const {
    const Json &pointer = media.at("pointer");
    if (!pointer.contains("key") || pointer["key"].is_null())
        return std::nullopt;
    const auto ext = helper_media::extensionOf(textOf(media, "name"));
    return QString::number(mediaId) + (ext ? QLatin1Char('.') + *ext : QString());
}

QCoro::Task<std::optional<GroupDetails>> Signal::groupDetails(QString chatId) {
    if (_state != InboxState::ready || !_kept.isGroup(chatId))
        co_return std::nullopt;
    QPointer<Signal> self(this);
    auto asking = ask(QStringLiteral("group_info"), Json{{"to", std8(chatId)}});
    const Json group = co_await std::move(asking);
    if (!self || !group.is_object())
        co_return std::nullopt;
    takeGroup(group);
    co_return signalGroupDetails(group, _kept.names);
}

QCoro::Task<std::optional<GroupDetails>> Signal::changeGroup(QString chatId, GroupChange change) {
    if (_state != InboxState::ready)
        throw stelvane::UserError(QStringLiteral("Signal isn't connected"));
    if (change.isEmpty()) {
        auto details = groupDetails(chatId);
        co_return co_await std::move(details);
    }
    QPointer<Signal> self(this);
    auto asking = ask(QStringLiteral("group_update"), Json{{"to", std8(chatId)}, {"change", signalGroupChange(change)}});
    const Json answer = co_await std::move(asking);
    if (!self)
        co_return std::nullopt;
    if (!change.leave && answer.is_object() && !isTrue(answer, "left")) {
        takeGroup(answer);
        notifyListeners();
        co_return signalGroupDetails(answer, _kept.names);
    }
    if (!change.leave && answer.is_null()) {
        // No answer is no change: the group and its messages stay.
        auto details = groupDetails(chatId);
        co_return co_await std::move(details);
    }
    dropChat(chatId);
    co_return std::nullopt;
}

QCoro::Task<std::optional<InboxProfile>> Signal::profileOf(QString user, QString username) {
    Q_UNUSED(username);
    if (user.isEmpty() || _state != InboxState::ready)
        co_return std::nullopt;
    const qint64 now = stelvane::nowMs();
    if (const auto cached = _profiles.constFind(user); cached != _profiles.cend() && now - cached->first < 300000)
        co_return cached->second;
    QPointer<Signal> self(this);
    Json answer;
    try {
        auto asking = ask(QStringLiteral("who"), Json{{"aci", std8(user)}, {"profile", true}});
        answer = co_await std::move(asking);
    } catch (const std::exception &e) {
        if (self)
            stelvane::devLog(u"inbox", QStringLiteral("signal profile: ") + stelvane::errorText(e));
        answer = Json();
    }
    if (!self)
        co_return std::nullopt;
    const bool answered = answer.is_object();
    if (answered) {
        takeName(answer);
        save();
    }
    const QString name = nameOf(user).value_or(QString()).trimmed();
    QString number = answered ? textOf(answer, "number").trimmed() : QString();
    if (number.isEmpty())
        number = numberOf(user).value_or(contactNumber(user).value_or(QString()));
    std::optional<InboxProfile> profile;
    if (answered || !name.isEmpty() || !number.isEmpty()) {
        InboxProfile p;
        p.user = user;
        p.name = name == number ? QString() : name;
        p.bio = textOf(answer, "about").trimmed();
        p.status = textOf(answer, "aboutEmoji").trimmed();
        if (answered && answer.contains("avatar") && answer["avatar"].is_string())
            p.avatar = textOf(answer, "avatar");
        else
            p.avatar = faceOf(user);
        p.phone = number;
        profile = p;
    }
    _profiles.insert(user, {now, profile});
    co_return profile;
}

QCoro::Task<std::optional<InboxProfile>> Signal::ownProfile() {
    if (!_me || _me->isEmpty())
        co_return std::nullopt;
    _profiles.remove(*_me);
    auto asking = profileOf(*_me, QString());
    co_return co_await std::move(asking);
}

} // namespace quorvel
