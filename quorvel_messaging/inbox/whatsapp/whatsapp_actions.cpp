// What the user does with WhatsApp chats: texts, replies, files, reactions,
// deleting, reading, downloads, blocking and group details.

#include "quorvel_messaging/inbox/whatsapp/whatsapp.h"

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

QCoro::Task<void> WhatsApp::sendText(QString chatId, QString text, Json quote) {
    text = text.trimmed();
    if (text.isEmpty() || _state != InboxState::ready)
        co_return;
    QPointer<WhatsApp> self(this);
    const qint64 ms = stelvane::nowMs();
    const QString localId = QStringLiteral("local-%1").arg(ms);
    Json record{{"id", std8(localId)}, {"ts", ms},           {"from", std8(_me.value_or(QString()))},
                {"mine", true},        {"text", std8(text)}, {"media", Json::array()},
                {"state", "sending"}};
    Json args{{"to", std8(chatId)}, {"text", std8(text)}};
    if (quote.is_object()) {
        record["quote"] = quote;
        args["quote"] = quote;
    }
    Json &list = _kept.messages[std8(chatId)];
    if (!list.is_array())
        list = Json::array();
    list.push_back(record);
    Json &entry = _kept.chats[std8(chatId)];
    if (!entry.is_object())
        entry = Json{{"unread", 0}};
    entry["last"] = ms;
    notifyListeners();
    Json answer;
    std::optional<QString> failed;
    try {
        auto asking = ask(QStringLiteral("send"), args);
        answer = co_await std::move(asking);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        fail(e);
        failed = _error;
    }
    if (!self)
        co_return;
    if (Json *sent = find(chatId, localId)) {
        if (failed) {
            (*sent)["state"] = "failed";
        } else {
            if (answer.is_object() && answer.contains("id") && !answer["id"].is_null())
                (*sent)["id"] = std8(textOf(answer, "id"));
            if (answer.is_object() && answer.contains("ts") && answer["ts"].is_number())
                (*sent)["ts"] = intOf(answer, "ts");
            (*sent)["state"] = "sent";
        }
        _idCache.remove(chatId);
    }
    if (!failed)
        _error.reset();
    save();
    notifyListeners();
}

QCoro::Task<void> WhatsApp::send(QString chatId, QString text) {
    auto sending = sendText(std::move(chatId), std::move(text), Json());
    co_await std::move(sending);
}

QCoro::Task<void> WhatsApp::reply(QString chatId, QString replyToId, QString text) {
    Json quote;
    if (const Json *answered = find(chatId, replyToId))
        quote = Json{{"id", std8(replyToId)},
                     {"author", std8(isTrue(*answered, "mine") ? _me.value_or(QString()) : textOf(*answered, "from"))},
                     {"text", std8(textOf(*answered, "text"))}};
    auto sending = sendText(std::move(chatId), std::move(text), std::move(quote));
    co_await std::move(sending);
}

QCoro::Task<void> WhatsApp::sendFiles(QString chatId, QStringList paths, QString caption, bool sticker, bool voice) {
    if (_state != InboxState::ready)
        co_return;
    QPointer<WhatsApp> self(this);
    // A file answered after a sign-out belongs to the account that left.
    const int signOuts = _signOuts;
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        const QString mime = whatsAppMimeOf(path, voice);
        const QString text = i == paths.size() - 1 ? caption : QString();
        const QString name = helper_media::bareName(path);
        try {
            auto asking = ask(QStringLiteral("send_media"), Json{{"to", std8(chatId)},
                                                                 {"path", std8(path)},
                                                                 {"mime", std8(mime)},
                                                                 {"name", std8(name)},
                                                                 {"text", std8(text)}});
            Json answer = co_await std::move(asking);
            if (!self || signOuts != _signOuts)
                co_return;
            if (!answer.is_object())
                answer = Json::object();
            const qint64 ts = answer.contains("ts") && answer["ts"].is_number() ? intOf(answer, "ts") : stelvane::nowMs();
            const QString local = helper_media::keepSent(filesFolder(), path, ts, i, name);
            const Json pointer = answer.contains("pointer") && answer["pointer"].is_object()
                                     ? answer["pointer"]
                                     : Json{{"local", std8(local)}};
            Json media{{"local", std8(local)}, {"mime", std8(mime)}, {"name", std8(name)}, {"pointer", pointer}};
            if (sticker)
                media["sticker"] = true;
            const QString id = answer.contains("id") && !answer["id"].is_null()
                                   ? textOf(answer, "id")
                                   : QStringLiteral("local-%1-%2").arg(ts).arg(i);
            Json &list = _kept.messages[std8(chatId)];
            if (!list.is_array())
                list = Json::array();
            list.push_back(Json{{"id", std8(id)},
                                {"ts", ts},
                                {"from", std8(_me.value_or(QString()))},
                                {"mine", true},
                                {"text", std8(text)},
                                {"media", Json::array({media})},
                                {"state", "sent"}});
            _files.insert(helper_media::mediaIdOf(pointer), local);
            Json &entry = _kept.chats[std8(chatId)];
            if (!entry.is_object())
                entry = Json{{"unread", 0}};
            entry["last"] = ts;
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

QCoro::Task<void> WhatsApp::react(QString chatId, QString messageId, QString emoji, bool remove) {
    if (_state != InboxState::ready)
        throw stelvane::UserError(QStringLiteral("WhatsApp isn't connected"));
    const Json *record = find(chatId, messageId);
    if (!record)
        throw stelvane::UserError(QStringLiteral("That message isn't one WhatsApp can react to"));
    const QString author = isTrue(*record, "mine") ? QString() : textOf(*record, "from");
    QPointer<WhatsApp> self(this);
    auto asking = ask(QStringLiteral("react"), Json{{"to", std8(chatId)},
                                                    {"author", std8(author)},
                                                    {"target", std8(messageId)},
                                                    {"emoji", std8(emoji)},
                                                    {"remove", remove}});
    co_await std::move(asking);
    if (!self)
        co_return;
    if (reaction(Json{{"chat", std8(chatId)},
                      {"target_id", std8(messageId)},
                      {"from", std8(_me.value_or(QString()))},
                      {"emoji", std8(emoji)},
                      {"remove", remove}})) {
        save();
        notifyListeners();
    }
}

QCoro::Task<void> WhatsApp::deleteMessage(QString chatId, QString messageId, bool forEveryone) {
    QPointer<WhatsApp> self(this);
    if (forEveryone) {
        try {
            auto asking = ask(QStringLiteral("delete"), Json{{"to", std8(chatId)}, {"target", std8(messageId)}});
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
                                   [&](const Json &m) { return textOf(m, "id") == messageId; }),
                    list->end());
    _idCache.remove(chatId);
    save();
    notifyListeners();
}

bool WhatsApp::canDeleteForEveryone(const QString &chatId, const InboxMessage &message) const {
    Q_UNUSED(chatId);
    return message.mine;
}

QCoro::Task<void> WhatsApp::markRead(QString chatId) {
    const auto chat = _kept.chats.find(std8(chatId));
    if (chat == _kept.chats.end() || !chat->is_object() || intOf(*chat, "unread") == 0)
        co_return;
    (*chat)["unread"] = 0;
    save();
    notifyListeners();
    QStringList senders;
    QHash<QString, Json> ids;
    if (const auto list = _kept.messages.find(std8(chatId)); list != _kept.messages.end() && list->is_array()) {
        int taken = 0;
        for (auto it = list->rbegin(); it != list->rend() && taken < 20; ++it) {
            if (isTrue(*it, "mine"))
                continue;
            ++taken;
            const QString from = textOf(*it, "from");
            if (!ids.contains(from)) {
                senders.append(from);
                ids.insert(from, Json::array());
            }
            ids[from].push_back(std8(textOf(*it, "id")));
        }
    }
    QPointer<WhatsApp> self(this);
    for (const QString &sender : senders) {
        try {
            auto asking = ask(QStringLiteral("read"),
                              Json{{"to", std8(chatId)}, {"author", std8(sender)}, {"ids", ids.value(sender)}});
            co_await std::move(asking);
        } catch (const std::exception &e) {
            if (self)
                stelvane::devLog(u"inbox", QStringLiteral("whatsapp read: ") + stelvane::errorText(e));
        }
        if (!self)
            co_return;
    }
}

QCoro::Task<void> WhatsApp::deleteChat(QString chatId) {
    _kept.chats.erase(std8(chatId));
    _kept.messages.erase(std8(chatId));
    _idCache.remove(chatId);
    save();
    notifyListeners();
    co_return;
}

std::optional<QString> WhatsApp::downloadName(qint64 mediaId, const Json &entry) const {
    const Json &pointer = entry.at("pointer");
    if (!pointer.contains("kind") || pointer["kind"].is_null())
        return std::nullopt;
    return QString::number(mediaId) + helper_media::extensionFor(textOf(entry, "mime"), textOf(entry, "name"));
}

QCoro::Task<std::optional<GroupDetails>> WhatsApp::groupDetails(QString chatId) {
    if (_state != InboxState::ready || !_kept.isGroup(chatId))
        co_return std::nullopt;
    QPointer<WhatsApp> self(this);
    auto asking = ask(QStringLiteral("group_info"), Json{{"to", std8(chatId)}});
    const Json info = co_await std::move(asking);
    if (!self || !info.is_object())
        co_return std::nullopt;
    takeGroup(info);
    co_return whatsAppGroupDetails(info, _kept.names);
}

QCoro::Task<std::optional<QString>> WhatsApp::chatWith(InboxContact contact) {
    if (_state != InboxState::ready)
        co_return std::nullopt;
    co_return contact.id;
}

} // namespace quorvel
