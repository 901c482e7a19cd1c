// What the user does to Google Chat messages: sending and replying with a
// local echo, reactions, deleting and marking a space read.

#include "quorvel_messaging/inbox/google_chat/google_chat.h"

#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

namespace quorvel {

using stelvane::Json;
using namespace network_json;

QCoro::Task<void> GoogleChat::send(QString chatId, QString text) {
    auto posting = post(std::move(chatId), std::move(text), std::nullopt);
    co_await std::move(posting);
}

// The thread comes from _threadOf, which message() fills as it converts resources. A message
// without a known thread is answered with a plain new message.
QCoro::Task<void> GoogleChat::reply(QString chatId, QString replyToId, QString text) {
    const auto thread = _threadOf.constFind(replyToId);
    auto posting = post(std::move(chatId), std::move(text),
                        thread != _threadOf.cend() ? std::optional<QString>(*thread) : std::nullopt);
    co_await std::move(posting);
}

// Adds a local echo and tells the listeners before the request goes out, so the message shows
// without waiting. The answer or the failure is then tied back to that echo. Blank text, or a
// state other than ready, sends nothing.
QCoro::Task<void> GoogleChat::post(QString chatId, QString text, std::optional<QString> thread) {
    text = text.trimmed();
    if (text.isEmpty() || _state != InboxState::ready)
        co_return;
    QPointer<GoogleChat> self(this);
    const InboxMessage local = addSending(_messages, chatId, text, _localCount);
    notifyListeners();
    Json body{{"text", std8(text)}};
    QList<std::pair<QString, QString>> query;
    if (thread) {
        body["thread"] = Json{{"name", std8(*thread)}};
        // If the thread can't take the reply, Google starts a new one with it instead of refusing
        // the message.
        query.append({QStringLiteral("messageReplyOption"), QStringLiteral("REPLY_MESSAGE_FALLBACK_TO_NEW_THREAD")});
    }
    try {
        auto posting = call("POST", resource(chatId) + QStringLiteral("/messages"), body, query);
        const Json answer = co_await std::move(posting);
        if (!self)
            co_return;
        // message() also notes the thread of the new message, which withReplies() below needs to
        // give it its quote. An answer without a name makes it throw, and the send is then treated
        // as failed.
        const InboxMessage sent = message(answer);
        settleSend(_messages, _chats, chatId, local.id, sent, text);
        _messages.insert(chatId, withReplies(_messages.value(chatId)));
        _last.insert(chatId, sent);
        _lastError.reset();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        failSend(_messages, chatId, local);
        // Goes straight to _lastError, not through setError(), so a 429 on sending opens no pause
        // in the polling.
        _lastError = plain(e);
    }
    notifyListeners();
}

// Works on a copy and touches no state. With a count of 3, adding gives 4 with the flag on and
// removing gives 2 with it off; removing at a count of 1 drops the entry.
InboxMessage GoogleChat::reacted(const InboxMessage &message, const QString &emoji, bool remove) {
    InboxMessage out = message;
    const auto it =
        std::find_if(out.reactions.begin(), out.reactions.end(), [&](const InboxReaction &r) { return r.emoji == emoji; });
    if (!remove) {
        if (it == out.reactions.end())
            out.reactions.append(InboxReaction{emoji, 1, true});
        else
            *it = InboxReaction{emoji, it->count + 1, true};
    } else if (it != out.reactions.end()) {
        if (it->count > 1)
            *it = InboxReaction{emoji, it->count - 1, false};
        else
            out.reactions.erase(it);
    }
    return out;
}

// The held messages change only after Google has accepted the request. Failures aren't caught
// here: they reach the caller and leave the list as it was.
QCoro::Task<void> GoogleChat::react(QString chatId, QString messageId, QString emoji, bool remove) {
    QPointer<GoogleChat> self(this);
    const QString reactions = resource(messageId) + QStringLiteral("/reactions");
    if (!remove) {
        auto adding = call("POST", reactions, Json{{"emoji", {{"unicode", std8(emoji)}}}});
        co_await std::move(adding);
    } else {
        // The filter names the emoji inside quotes: one that holds a quote
        // or a backslash could change it, and no emoji does.
        if (emoji.contains(QLatin1Char('"')) || emoji.contains(QLatin1Char('\\')))
            throw stelvane::UserError(QStringLiteral("That isn't an emoji"));
        // A reaction is deleted by its own resource name, which isn't kept locally, so it is
        // looked up first. The filter narrows the search to this user's reactions with this emoji.
        auto finding = call("GET", reactions, std::nullopt,
                            {{QStringLiteral("filter"), QStringLiteral("emoji.unicode = \"%1\" AND user.name = \"users/me\"")
                                                            .arg(emoji)}});
        const Json found = co_await std::move(finding);
        if (!self)
            co_return;
        QStringList names;
        if (const auto list = found.find("reactions"); list != found.end() && list->is_array())
            for (const Json &r : *list)
                if (const QString name = textOf(r, "name"); !name.isEmpty())
                    names.append(name);
        for (const QString &name : names) {
            auto taking = call("DELETE", resource(name));
            co_await std::move(taking);
            if (!self)
                co_return;
        }
    }
    if (!self)
        co_return;
    // Read afresh after the waits, since a poll may have replaced the list meanwhile. A message no
    // longer in it is simply not matched.
    QList<InboxMessage> list = _messages.value(chatId);
    for (InboxMessage &m : list)
        if (m.id == messageId)
            m = reacted(m, emoji, remove);
    _messages.insert(chatId, list);
    notifyListeners();
}

QCoro::Task<void> GoogleChat::deleteMessage(QString chatId, QString messageId, bool forEveryone) {
    const QList<InboxMessage> held = _messages.value(chatId);
    // Only a held message marked as mine is deleted at Google; someone else's, or one not held,
    // goes to the base class.
    const bool own = std::any_of(held.begin(), held.end(), [&](const InboxMessage &m) { return m.id == messageId && m.mine; });
    if (!own) {
        auto hiding = InboxNetwork::deleteMessage(chatId, messageId, forEveryone);
        co_await std::move(hiding);
        co_return;
    }
    QPointer<GoogleChat> self(this);
    try {
        auto asking = call("DELETE", resource(messageId));
        co_await std::move(asking);
        if (!self)
            co_return;
        removeMessage(_messages, chatId, messageId);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _lastError = plain(e);
    }
    notifyListeners();
}

QCoro::Task<void> GoogleChat::markRead(QString chatId) {
    if (_state != InboxState::ready)
        co_return;
    const auto it = std::find_if(_chats.begin(), _chats.end(), [&](const InboxChat &c) { return c.id == chatId; });
    if (it == _chats.end() || it->unread <= 0)
        co_return;
    const QDateTime now = stelvane::Clock::instance().now();
    _readAt.insert(chatId, now);
    // Marked read locally before Google is asked, and a failed request is only logged, so the
    // unread count isn't put back. The iterator isn't used past this point, as the list may change
    // during the wait.
    it->unread = 0;
    notifyListeners();
    try {
        // For "spaces/AAA" the address ends in "users/me/spaces/AAA/spaceReadState". The mask
        // names the one field to write, and the time goes out in UTC.
        auto asking = call("PATCH", resource(QStringLiteral("users/me/") + chatId) + QStringLiteral("/spaceReadState"),
                           Json{{"lastReadTime", std8(now.toUTC().toString(Qt::ISODateWithMs))}},
                           {{QStringLiteral("updateMask"), QStringLiteral("lastReadTime")}});
        co_await std::move(asking);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", QStringLiteral("googlechat read: ") + stelvane::errorText(e));
    }
}

} // namespace quorvel
