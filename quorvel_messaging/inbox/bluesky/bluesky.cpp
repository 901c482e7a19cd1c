/*
 * Signs in to Bluesky from a kept session and keeps conversations and messages in memory for the
 * inbox. Chat requests go through chat(), which adds the service header and renews an expired
 * access token once before trying again. JSON answers are turned into rows and messages, merged
 * into the shared lists, and listeners are then told. The access token lives only in memory, while
 * the refresh token goes to the secrets and the rest of the session to the settings. Coroutines
 * that touch the object after a wait first check that it still exists.
 */
#include "quorvel_messaging/inbox/bluesky/bluesky.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/network_json.h"
#include "quorvel_messaging/inbox/polled_messages.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/web_error.h"

#include <QUrlQuery>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using namespace network_json;
using network_http::isoTime;

namespace {

// A failure's text form: a refused answer's own, else its sentence.
QString textForm(const std::exception &e) {
    if (const auto *status = dynamic_cast<const BlueskyStatus *>(&e))
        return status->text();
    return stelvane::errorText(e);
}

} // namespace

// _utf8 is made by text(), which reads the other three fields, so it has to be declared after them
// in the class. Members are initialised in order of declaration, not in the order written here.
BlueskyStatus::BlueskyStatus(int status, std::optional<QString> error, std::optional<QString> message)
    : _status(status), _error(std::move(error)), _message(std::move(message)), _utf8(text().toUtf8()) {}

// Missing parts are left blank and the ends trimmed, so a bare failure reads "Bluesky 500".
QString BlueskyStatus::text() const {
    return (QStringLiteral("Bluesky %1 ").arg(_status) + _error.value_or(QString()) + QLatin1Char(' ') +
            _message.value_or(QString()))
        .trimmed();
}

// The base class is built before _deps, so deps.seen is read while deps is still whole. Moving
// deps into the base's arguments would leave nothing for the field.
Bluesky::Bluesky(Deps deps, QObject *parent)
    : PolledNetwork({20000, 180000, 4000, QStringLiteral("bluesky refresh"), QStringLiteral("bluesky page")}, deps.seen,
                    parent),
      _deps(std::move(deps)) {}

Bluesky::~Bluesky() = default;



// False in two cases: the chat has no entry yet, or its entry is empty because the last page came
// without a cursor.
bool Bluesky::hasOlder(const QString &chatId) const {
    const auto it = _cursors.constFind(chatId);
    return it != _cursors.cend() && it->has_value();
}

// Turns a failure into a sentence for the screen. The known cases run from specific to general,
// and the server's own message is used only when none of them fits. Moving that step up would hide
// the advice about app passwords. It needs no object, so the delete methods can pass it along as a
// plain function.
QString Bluesky::plain(const std::exception &e) {
    if (const auto *s = dynamic_cast<const BlueskyStatus *>(&e)) {
        const QString error = s->error().value_or(QString());
        const QString message = s->message().value_or(QString());
        if (error == QLatin1String("AuthenticationRequired") ||
            (s->status() == 401 && message.contains(QLatin1String("password"))))
            return QStringLiteral("That handle and app password don't match.");
        if (message.toLower().contains(QLatin1String("scope")))
            return QStringLiteral("This app password can't read direct messages. Make a new one with \"Allow access "
                                  "to your direct messages\" ticked.");
        if (error == QLatin1String("AuthFactorTokenRequired"))
            return QStringLiteral("Use an app password here, not your account's password.");
        if (s->status() == 429)
            return QStringLiteral("Bluesky asks to slow down. Try again in a minute.");
        if (!message.isEmpty())
            return message;
        if (!error.isEmpty())
            return error;
        return QStringLiteral("Bluesky answered %1.").arg(s->status());
    }
    if (dynamic_cast<const stelvane::web::WebError *>(&e))
        return QStringLiteral("Bluesky can't be reached just now.");
    return stelvane::errorText(e);
}

// Only the error changes. The state stays as it was, so a network that was ready goes on being
// refreshed.
void Bluesky::setFailure(const std::exception &e) {
    _error = plain(e);
    notifyListeners();
}

// Sends a single request with no retry. A status of 400 or more is thrown as BlueskyStatus, even
// when the body can't be read, in which case it carries the status alone. No field is used after
// the wait, so the object may be gone by then.
QCoro::Task<Json> Bluesky::call(QByteArray method, QString url, std::optional<Json> body, bool proxy,
                                std::optional<QString> token) {
    const QUrl address(url);
    // The bearer token never goes out in the clear.
    if (!network_http::mayCarryToken(address))
        throw stelvane::UserError(QStringLiteral("Bluesky's server has to be reached over https"));
    stelvane::web::HttpRequest request;
    request.method = method;
    request.headers.set("accept", "application/json");
    // A token passed in replaces the access token, even when it is an empty string. Renewing and
    // signing out use this to send the refresh token instead.
    const std::optional<QString> bearer = token ? token : _access;
    if (bearer)
        request.headers.set("authorization", "Bearer " + bearer->toUtf8());
    if (proxy)
        request.headers.set("atproto-proxy", _deps.chatService.toUtf8() + "#bsky_chat");
    auto fetching = network_http::sendJson(address, std::move(request), std::move(body));
    const stelvane::web::HttpResponse answer = co_await std::move(fetching);
    const auto decoded = network_http::answerJson(answer.body);
    if (answer.status >= 400) {
        const Json o = decoded && decoded->is_object() ? *decoded : Json();
        auto member = [&](const char *key) -> std::optional<QString> {
            if (!o.is_object() || !o.contains(key) || o[key].is_null())
                return std::nullopt;
            return textOf(o, key);
        };
        throw BlueskyStatus(answer.status, member("error"), member("message"));
    }
    // A successful answer that isn't an object becomes an empty one, so callers can look for keys
    // straight away.
    Json result = Json::object();
    if (decoded && decoded->is_object())
        result = *decoded;
    co_return result;
}

// Wraps call() for the chat requests. After a 401 or "ExpiredToken" it gets a fresh token and
// sends the same request once more. Other refusals go straight to the caller.
QCoro::Task<Json> Bluesky::chat(QByteArray method, QString xrpc, QList<std::pair<QString, QString>> query,
                                std::optional<Json> body) {
    QPointer<Bluesky> self(this);
    QUrl url(_pds.value_or(QString()) + QStringLiteral("/xrpc/") + xrpc);
    if (!query.isEmpty()) {
        QUrlQuery q;
        for (const auto &[k, v] : query)
            q.addQueryItem(k, v);
        url.setQuery(q);
    }
    const QString target = url.toString(QUrl::FullyEncoded);
    // The token is noted before sending so that, after a refusal, it can be told whether another
    // request has replaced it in the meantime.
    const std::optional<QString> used = _access;
    bool expired = false;
    try {
        // The body is copied, not moved, because the second attempt below needs it again.
        auto calling = call(method, target, body, true, std::nullopt);
        Json answer = co_await std::move(calling);
        co_return answer;
    } catch (const BlueskyStatus &s) {
        if (s.status() != 401 && s.error() != QStringLiteral("ExpiredToken"))
            throw;
        // A coroutine can't wait inside a catch block, so the handler only sets a flag and the
        // renewal happens after it.
        expired = true;
    }
    if (!self)
        throw stelvane::UserError(QStringLiteral("Bluesky was closed"));
    // Renewed meanwhile by another request: its new token serves this one.
    if (expired && _access == used) {
        auto renewing = renew();
        co_await std::move(renewing);
        if (!self)
            throw stelvane::UserError(QStringLiteral("Bluesky was closed"));
    }
    // This attempt has no handler of its own. A second refusal reaches the caller, so the method
    // can't go round in circles.
    auto again = call(method, target, body, true, std::nullopt);
    Json answer = co_await std::move(again);
    co_return answer;
}

// Both start() and chat() come here instead of calling refreshSession() themselves, so renewals
// pass through _renewal. The lambda holds a guarded pointer because it may run after the object
// has gone.
QCoro::Task<void> Bluesky::renew() {
    QPointer<Bluesky> self(this);
    auto running = _renewal.run([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto renewing = self->refreshSession();
        co_await std::move(renewing);
    });
    co_await std::move(running);
}

// The refresh token is sent as the bearer in place of the access token. An empty one is still
// passed, which keeps call() from falling back to the old access token.
QCoro::Task<void> Bluesky::refreshSession() {
    QPointer<Bluesky> self(this);
    auto calling = call("POST", _pds.value_or(QString()) + QStringLiteral("/xrpc/com.atproto.server.refreshSession"),
                        std::nullopt, false, _refresh.value_or(QString()));
    const Json answer = co_await std::move(calling);
    if (!self)
        co_return;
    // The access token is replaced by whatever the answer holds, even nothing. The other three
    // keep their earlier value when the answer leaves them out.
    _access = textOrNone(answer, "accessJwt");
    if (const auto t = textOrNone(answer, "refreshJwt"))
        _refresh = t;
    if (const auto t = textOrNone(answer, "did"))
        _did = t;
    if (const auto t = textOrNone(answer, "handle"))
        _handle = t;
    // The answer may have brought a new refresh token, so it is stored at once; the next start()
    // reads it from there.
    auto keeping = keep();
    co_await std::move(keeping);
}

// Splits the session: server, id and handle go to the settings, the refresh token to the secrets.
// The access token is not written anywhere. Before start() has supplied the settings, this does
// nothing.
QCoro::Task<void> Bluesky::keep() {
    if (!_settings)
        co_return;
    Json session{{"pds", std8(_pds.value_or(QString()))},
                 {"did", std8(_did.value_or(QString()))},
                 {"handle", std8(_handle.value_or(QString()))}};
    _settings->set(QStringLiteral("bsky_session"), QString::fromUtf8(stelvane::dumpJson(session)));
    if (_deps.secrets.keep) {
        auto keeping = _deps.secrets.keep(QStringLiteral("bsky_refresh"), _refresh.value_or(QString()));
        co_await std::move(keeping);
    }
}

QCoro::Task<void> Bluesky::start(AppState *appState) {
    QPointer<Bluesky> self(this);
    // Set even when no session is kept, because keep() and signOut() both write through it later.
    _settings = appState;
    useState(appState);
    const QString stored = appState ? appState->choice(QStringLiteral("bsky_session"), QString()) : QString();
    if (stored.isEmpty())
        co_return;
    try {
        const auto parsed = stelvane::parseJson(stored.toUtf8());
        if (!parsed || !parsed->is_object())
            throw stelvane::UserError(QStringLiteral("The kept Bluesky session is not readable"));
        _pds = textOrNone(*parsed, "pds");
        _did = textOrNone(*parsed, "did");
        _handle = textOrNone(*parsed, "handle");
        std::optional<QString> refresh = textOrNone(*parsed, "refresh");
        if (refresh) {
            // An older kept form held the token itself: it moves to the secrets.
            if (_deps.secrets.keep) {
                // The token is stored in the secrets before it is erased from the settings. If
                // storing it throws, the settings still have it and the next start can try again.
                auto keeping = _deps.secrets.keep(QStringLiteral("bsky_refresh"), *refresh);
                co_await std::move(keeping);
                if (!self)
                    co_return;
            }
            Json without = *parsed;
            without.erase("refresh");
            appState->set(QStringLiteral("bsky_session"), QString::fromUtf8(stelvane::dumpJson(without)));
        } else if (_deps.secrets.read) {
            auto reading = _deps.secrets.read(QStringLiteral("bsky_refresh"));
            refresh = co_await std::move(reading);
            if (!self)
                co_return;
            // An empty secret counts as none, so no renewal is attempted with a blank token.
            if (refresh && refresh->isEmpty())
                refresh.reset();
        }
        _refresh = refresh;
        if (!_pds || !_refresh)
            co_return;
        // ready() is reached only when a renewal has come back without an error. A kept session
        // alone isn't enough, since its token may have been refused by now.
        auto renewing = renew();
        co_await std::move(renewing);
        if (!self)
            co_return;
        ready();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // The kept session isn't wiped here, so a later start() can try it again.
        _error = QStringLiteral("Sign in to Bluesky again: ") + textForm(e);
        _state = InboxState::signedOut;
        notifyListeners();
    }
}



// Makes a row from one conversation, or nothing when it has no text id. The pointers in "others"
// lead into the view, so they are good only while this call runs.
std::optional<InboxChat> Bluesky::convo(const Json &view) const {
    if (!view.is_object() || !view.contains("id") || !view["id"].is_string())
        return std::nullopt;
    InboxChat c;
    c.network = id();
    c.id = textOf(view, "id");
    QStringList names;
    QList<const Json *> others;
    if (const auto members = view.find("members"); members != view.end() && members->is_array())
        for (const Json &m : *members) {
            // The user is left out of the names and the count. As long as _did isn't known, nobody
            // can be recognised as the user and all members count as others.
            if (!m.is_object() || (_did && textOf(m, "did") == *_did))
                continue;
            others.append(&m);
            const QString display = textOf(m, "displayName").trimmed();
            const QString handle = textOf(m, "handle");
            names.append(!display.isEmpty() ? display : !handle.isEmpty() ? handle : QStringLiteral("Someone"));
        }
    c.title = names.isEmpty() ? QStringLiteral("Just you") : names.join(QStringLiteral(", "));
    const Json last = view.contains("lastMessage") && view["lastMessage"].is_object() ? view["lastMessage"] : Json();
    // A conversation without a last message, or with an unreadable time, keeps the epoch, so its
    // date is still a valid one.
    c.at = QDateTime::fromMSecsSinceEpoch(0);
    if (last.is_object()) {
        if (const auto at = isoTime(textOf(last, "sentAt")))
            c.at = *at;
        if (last.contains("text") && last["text"].is_string())
            c.last = textOf(last, "text");
        else if (textOf(last, "$type") == QLatin1String("chat.bsky.convo.defs#deletedMessageView"))
            c.last = QStringLiteral("Message deleted");
        c.mine = _did && last.contains("sender") && textOf(last["sender"], "did") == *_did;
    }
    c.unread = int(intOf(view, "unreadCount"));
    // Two others make a group, so three people including the user. Only with exactly one other
    // person is that person's picture used for the row.
    c.group = others.size() >= 2;
    if (others.size() == 1 && others[0]->contains("avatar") && (*others[0])["avatar"].is_string())
        c.avatar = textOf(*others[0], "avatar");
    return c;
}

// Needs both an id and text. Entries without text, deleted messages among them, are dropped from
// the page. The sender is the account's id, not a display name, and a missing or unreadable time
// becomes the present.
std::optional<InboxMessage> Bluesky::message(const Json &view) const {
    if (!view.is_object() || !view.contains("id") || !view["id"].is_string() || !view.contains("text") ||
        !view["text"].is_string())
        return std::nullopt;
    InboxMessage m;
    m.id = textOf(view, "id");
    m.text = textOf(view, "text");
    m.at = isoTime(textOf(view, "sentAt")).value_or(stelvane::Clock::instance().now());
    const QString sender = view.contains("sender") ? textOf(view["sender"], "did") : QString();
    m.mine = _did && sender == *_did;
    m.sender = sender;
    return m;
}

// Replaces the whole list with the 50 conversations asked for. On failure the old rows stay and
// only the error changes.
QCoro::Task<void> Bluesky::refresh() {
    if (_state != InboxState::ready)
        co_return;
    QPointer<Bluesky> self(this);
    try {
        auto asking = chat("GET", QStringLiteral("chat.bsky.convo.listConvos"), {{QStringLiteral("limit"), QStringLiteral("50")}},
                           std::nullopt);
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        QList<InboxChat> fresh;
        if (answer.contains("convos") && answer["convos"].is_array())
            for (const Json &view : answer["convos"])
                if (const auto c = convo(view))
                    fresh.append(*c);
        sortNewestFirst(fresh);
        // An earlier error makes the result count as changed even if the rows are equal, because
        // the listeners still have to learn that the error is gone.
        const bool same = !_error && sameChats(_chats, fresh);
        _chats = std::move(fresh);
        _error.reset();
        if (!same)
            notifyListeners();
    } catch (const std::exception &e) {
        if (self)
            setFailure(e);
    }
}

// Reads the newest page, or the one before the stored cursor when older is set. If there is no
// cursor to go back from, an older request reads the newest page too.
QCoro::Task<void> Bluesky::load(QString chatId, bool older) {
    if (_state != InboxState::ready)
        co_return;
    QPointer<Bluesky> self(this);
    QList<std::pair<QString, QString>> query{{QStringLiteral("convoId"), chatId}, {QStringLiteral("limit"), QStringLiteral("50")}};
    // The double dereference goes through the iterator and then the optional. hasOlder() has just
    // confirmed that both hold something.
    if (older && hasOlder(chatId))
        query.append({QStringLiteral("cursor"), **_cursors.constFind(chatId)});
    try {
        auto asking = chat("GET", QStringLiteral("chat.bsky.convo.getMessages"), query, std::nullopt);
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        QList<InboxMessage> fetched;
        if (answer.contains("messages") && answer["messages"].is_array())
            for (const Json &view : answer["messages"])
                if (const auto m = message(view))
                    fetched.append(*m);
        mergePage(_messages, chatId, fetched);
        const std::optional<QString> cursor =
            answer.contains("cursor") && answer["cursor"].is_string() ? std::optional(textOf(answer, "cursor")) : std::nullopt;
        // Reading the newest page again must not move the cursor once there is one. If paging back
        // has got as far as "c3" and the newest page returns "c1", taking "c1" would fetch pages
        // already held.
        if (older || !hasOlder(chatId))
            _cursors.insert(chatId, cursor);
        _error.reset();
        notifyListeners();
    } catch (const std::exception &e) {
        if (self)
            setFailure(e);
    }
}



// Shows the message at once as a local copy, then either settles it with the server's version or
// marks it failed. Blank text is dropped before anything is added.
QCoro::Task<void> Bluesky::send(QString chatId, QString text) {
    text = text.trimmed();
    if (text.isEmpty() || _state != InboxState::ready)
        co_return;
    QPointer<Bluesky> self(this);
    const InboxMessage local = addSending(_messages, chatId, text, _counter);
    notifyListeners();
    try {
        auto asking = chat("POST", QStringLiteral("chat.bsky.convo.sendMessage"), {},
                           Json{{"convoId", std8(chatId)}, {"message", {{"text", std8(text)}}}});
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        InboxMessage sent;
        // If the answer can't be read as a message, the request has still succeeded, so the local
        // copy is kept and marked "sent" with the present time.
        if (const auto m = message(answer)) {
            sent = *m;
        } else {
            sent = local;
            sent.at = stelvane::Clock::instance().now();
            sent.state = QStringLiteral("sent");
        }
        settleSend(_messages, _chats, chatId, local.id, sent, text);
        _error.reset();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        failSend(_messages, chatId, local);
        _error = plain(e);
    }
    notifyListeners();
}

// The count is cleared on screen first, and nothing is sent when there was nothing to clear. A
// failure is only logged; the next refresh() brings the server's count back. No field is used
// after the wait, hence no check on the object.
QCoro::Task<void> Bluesky::markRead(QString chatId) {
    if (_state != InboxState::ready || !clearUnread(_chats, chatId))
        co_return;
    notifyListeners();
    try {
        auto asking = chat("POST", QStringLiteral("chat.bsky.convo.updateRead"), {}, Json{{"convoId", std8(chatId)}});
        co_await std::move(asking);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", QStringLiteral("bluesky read: ") + textForm(e));
    }
}

// The message leaves the list only after the server has agreed. Otherwise it stays, and the
// listeners are told either way so that the error can show.
QCoro::Task<void> Bluesky::deleteMessage(QString chatId, QString messageId, bool forEveryone) {
    Q_UNUSED(forEveryone); // always for the user alone
    QPointer<Bluesky> self(this);
    auto asking = network_http::failureOf(chat("POST", QStringLiteral("chat.bsky.convo.deleteMessageForSelf"), {},
                                               Json{{"convoId", std8(chatId)}, {"messageId", std8(messageId)}}),
                                          &Bluesky::plain);
    const std::optional<QString> failure = co_await std::move(asking);
    if (!self)
        co_return;
    if (network_http::agreedTo(failure, _error))
        removeMessage(_messages, chatId, messageId);
    notifyListeners();
}

// On Bluesky, deleting a chat means leaving the conversation. As with a single message, the local
// copy goes only when the server has agreed.
QCoro::Task<void> Bluesky::deleteChat(QString chatId) {
    QPointer<Bluesky> self(this);
    auto asking = network_http::failureOf(
        chat("POST", QStringLiteral("chat.bsky.convo.leaveConvo"), {}, Json{{"convoId", std8(chatId)}}), &Bluesky::plain);
    const std::optional<QString> failure = co_await std::move(asking);
    if (!self)
        co_return;
    if (network_http::agreedTo(failure, _error))
        removeChat(_chats, _messages, chatId);
    notifyListeners();
}

// Clears everything here before asking the server to end the session, so the user is signed out
// even when Bluesky can't be reached. The timers stop first, so that no new poll starts in the
// middle.
QCoro::Task<void> Bluesky::signOut() {
    QPointer<Bluesky> self(this);
    network_http::stopTimer(_refreshTimer);
    network_http::stopTimer(_watchTimer);
    // Copied before the fields are reset, since the last request still needs the address and the
    // refresh token.
    const std::optional<QString> pds = _pds;
    const std::optional<QString> refresh = _refresh;
    _refresh.reset();
    _access.reset();
    _handle.reset();
    _did.reset();
    _pds.reset();
    _chats.clear();
    _messages.clear();
    _cursors.clear();
    _state = InboxState::signedOut;
    _error.reset();
    // The kept session is forgotten before the request to the server, so a slow or failing answer
    // can't leave it behind for the next start().
    auto forgetting = network_http::forgetSession(_settings, _deps.secrets, QStringLiteral("bsky_session"),
                                                  QStringLiteral("bsky_refresh"));
    co_await std::move(forgetting);
    if (!self)
        co_return;
    notifyListeners();
    if (!pds || !refresh)
        co_return;
    try {
        // The refresh token is passed explicitly because the access token has already been
        // cleared. A failure here is only logged, as the sign-out on this side is already
        // complete.
        auto ending = call("POST", *pds + QStringLiteral("/xrpc/com.atproto.server.deleteSession"), std::nullopt, false,
                           *refresh);
        co_await std::move(ending);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", QStringLiteral("bluesky sign-out: ") + textForm(e));
    }
}

} // namespace quorvel
