/*
 * Presents the direct conversations of a Mastodon account as inbox chats, using the server's HTTP
 * API. refresh() reads the conversation list, and conversation() notes for each chat the id of its
 * newest status in _lastStatus and the other people's handles in _people; load() and send() need
 * these to find the thread and to address a reply. Requests pass through raw(), or through call()
 * where an object is expected, and plain() turns failures into the sentence kept in _error.
 * Coroutines that use members after waiting for an answer first check a QPointer to the network.
 */
#include "quorvel_messaging/inbox/mastodon/mastodon.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/network_http.h"
#include "quorvel_messaging/inbox/network_json.h"
#include "quorvel_messaging/inbox/polled_messages.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/web_error.h"

#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using namespace network_json;
using network_http::isoTime;

namespace {

QString accountIdOf(const Json &status) {
    // The key is tested first because reading an absent key with [] from a const Json is not
    // allowed. A status without an account gives an empty id.
    return status.contains("account") ? textOf(status["account"], "id") : QString();
}

// Ids come from the server's answers: each stays one path segment.
QString segment(const QString &id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

} // namespace

MastodonStatus::MastodonStatus(int status, std::optional<QString> error)
    : _status(status), _error(std::move(error)), _utf8(text().toUtf8()) {}

QString MastodonStatus::text() const {
    // Trimming removes the blank left at the end when the server gave no error text: "Mastodon
    // 500".
    return (QStringLiteral("Mastodon %1 ").arg(_status) + _error.value_or(QString())).trimmed();
}

// Reduces a status's HTML to plain text. "<p><span>@ann</span> Hi &amp; bye</p><p>Ok</p>" becomes
// "@ann Hi & bye", a blank line and "Ok"; then the leading handle is cut, leaving "Hi & bye" as
// the first line.
QString mastodonWords(const Json &status) {
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"));
    static const QRegularExpression paragraphs(QStringLiteral("</p>\\s*<p>"));
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    static const QRegularExpression mentions(QStringLiteral("^(\\s*@[A-Za-z0-9_.\\-]+(@[A-Za-z0-9_.\\-]+)?\\s*)+"));
    QString text = textOf(status, "content");
    // Breaks and paragraph borders become newlines before the tags are removed; afterwards nothing
    // would show where the lines ended.
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(paragraphs, QStringLiteral("\n\n"));
    text.remove(tags);
    // Entities are decoded only after the tags are gone, so text the writer typed as "<b>", sent
    // as "&lt;b&gt;", survives instead of being removed as a tag.
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    // Cuts only the run of handles at the very start, the kind send() puts there to address
    // people. A handle later in the text stays.
    if (const auto m = mentions.match(text); m.hasMatch())
        text.remove(m.capturedStart(), m.capturedLength());
    text = text.trimmed();
    if (!text.isEmpty())
        return text;
    // Reached only when no words remain, for instance a status of just handles and attachments:
    // one attachment gives "Picture", three give "3 pictures", none gives an empty string.
    const auto media = status.find("media_attachments");
    const qsizetype n = media != status.end() && media->is_array() ? qsizetype(media->size()) : 0;
    if (n == 0)
        return {};
    return n == 1 ? QStringLiteral("Picture") : QStringLiteral("%1 pictures").arg(n);
}

// deps.seen is read here before deps is moved into _deps, because a base class is initialised
// before the members.
Mastodon::Mastodon(Deps deps, QObject *parent)
    : PolledNetwork({30000, 180000, 6000, QStringLiteral("mastodon refresh"), QStringLiteral("mastodon thread")},
                    deps.seen, parent),
      _deps(std::move(deps)) {}

Mastodon::~Mastodon() = default;



// Puts a failure into words for the user. For 401 and 403 the server's own text is preferred; for
// 404 and 429 the fixed sentence is used even if the server sent one; any other status, say 500
// without a text, gives "Mastodon answered 500."
QString Mastodon::plain(const std::exception &e) {
    if (const auto *s = dynamic_cast<const MastodonStatus *>(&e)) {
        const QString error = s->error().value_or(QString());
        if (s->status() == 401 || s->status() == 403)
            return !error.isEmpty() ? error : QStringLiteral("Mastodon did not let Stelvane in. Sign in again.");
        if (s->status() == 404)
            return QStringLiteral("That server doesn't look like a Mastodon server.");
        if (s->status() == 429)
            return QStringLiteral("Mastodon asks to slow down. Try again in a minute.");
        return !error.isEmpty() ? error : QStringLiteral("Mastodon answered %1.").arg(s->status());
    }
    if (dynamic_cast<const stelvane::web::WebError *>(&e))
        return QStringLiteral("That server can't be reached just now.");
    return stelvane::errorText(e);
}

// Sends one request and returns the decoded answer whatever its JSON type. Throws a UserError
// before sending if the address may not carry the token, and MastodonStatus for an answer of 400
// or above.
QCoro::Task<Json> Mastodon::raw(QByteArray method, QString path, std::optional<Json> body) {
    const QUrl address(_server.value_or(QString()) + path);
    // The token never goes out in the clear.
    if (!network_http::mayCarryToken(address))
        throw stelvane::UserError(QStringLiteral("The Mastodon server has to be reached over https"));
    stelvane::web::HttpRequest request;
    request.method = method;
    request.headers.set("accept", "application/json");
    if (_token)
        request.headers.set("authorization", "Bearer " + _token->toUtf8());
    auto fetching = network_http::sendJson(address, std::move(request), std::move(body));
    const stelvane::web::HttpResponse answer = co_await std::move(fetching);
    const auto decoded = network_http::answerJson(answer.body);
    if (answer.status >= 400) {
        std::optional<QString> error;
        // The error text is optional: an undecodable body, a missing "error" or a null one leaves
        // it unset, and plain() then supplies its own wording.
        if (decoded && decoded->is_object() && decoded->contains("error") && !(*decoded)["error"].is_null())
            error = textOf(*decoded, "error");
        throw MastodonStatus(answer.status, error);
    }
    // Stays null when a successful answer has no readable JSON, so callers have to check the type
    // they get.
    Json result;
    if (decoded)
        result = *decoded;
    co_return result;
}

// Replaces an answer that is not an object with an empty one, so callers can look up keys without
// checking. The conversation list is an array and would be lost here, which is why refresh() uses
// raw().
QCoro::Task<Json> Mastodon::call(QByteArray method, QString path, std::optional<Json> body) {
    auto asking = raw(std::move(method), std::move(path), std::move(body));
    Json answer = co_await std::move(asking);
    if (!answer.is_object())
        answer = Json::object();
    co_return answer;
}

QCoro::Task<void> Mastodon::start(AppState *appState) {
    QPointer<Mastodon> self(this);
    // Kept for signOut(), which needs it to forget the stored session.
    _settings = appState;
    useState(appState);
    const QString stored = appState ? appState->choice(QStringLiteral("mastodon_session"), QString()) : QString();
    if (stored.isEmpty())
        co_return;
    try {
        const auto parsed = stelvane::parseJson(stored.toUtf8());
        if (!parsed || !parsed->is_object())
            co_return;
        const auto server = textOrNone(*parsed, "server");
        const auto me = textOrNone(*parsed, "me");
        const auto handle = textOrNone(*parsed, "handle");
        std::optional<QString> token = textOrNone(*parsed, "token");
        // A token found inside the stored session is moved to the secret store. keep() is awaited
        // before the session is rewritten, so if it throws, the stored session still has its
        // token.
        if (token) {
            if (_deps.secrets.keep) {
                auto keeping = _deps.secrets.keep(QStringLiteral("mastodon_token"), *token);
                co_await std::move(keeping);
                if (!self)
                    co_return;
            }
            Json without = *parsed;
            without.erase("token");
            // appState cannot be null here: without it stored would have been empty and the method
            // would have returned.
            appState->set(QStringLiteral("mastodon_session"), QString::fromUtf8(stelvane::dumpJson(without)));
        } else if (_deps.secrets.read) {
            auto reading = _deps.secrets.read(QStringLiteral("mastodon_token"));
            token = co_await std::move(reading);
            if (!self)
                co_return;
            if (token && token->isEmpty())
                token.reset();
        }
        // Server and token are both required. A missing "me" is accepted; messages are then not
        // recognised as the user's own.
        if (!server || !token)
            co_return;
        // The members are set together only after everything has been read, so an unreadable
        // session leaves the network as it was, and ready() runs with all of them in place.
        _server = server;
        _me = me;
        _handle = handle;
        _token = token;
        ready();
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", QStringLiteral("mastodon: the kept session is not readable: ") + stelvane::errorText(e));
    }
}



// Builds the chat record and, as a side effect, updates _lastStatus and _people for it. With you,
// Ann and Ben in the conversation the title is "Ann, Ben" and it is a group; with only Ann it is
// not a group and takes her picture.
InboxChat Mastodon::conversation(const Json &entity) {
    InboxChat c;
    c.network = id();
    c.id = textOf(entity, "id");
    QStringList names;
    QStringList people;
    // Points into entity, so the pointers are valid only as long as the caller's JSON is; they are
    // not kept beyond this call.
    QList<const Json *> others;
    if (const auto accounts = entity.find("accounts"); accounts != entity.end() && accounts->is_array())
        for (const Json &a : *accounts) {
            // The user's own account is left out of the title, the handles and the count of
            // others. While _me is unset, nobody is left out.
            if (!a.is_object() || (_me && textOf(a, "id") == *_me))
                continue;
            others.append(&a);
            const QString display = textOf(a, "display_name").trimmed();
            names.append(!display.isEmpty() ? display : QLatin1Char('@') + textOf(a, "acct"));
            people.append(textOf(a, "acct"));
        }
    c.title = names.isEmpty() ? QStringLiteral("Just you") : names.join(QStringLiteral(", "));
    // The epoch stands in when there is no last status or its time cannot be read, which puts the
    // chat at the end of a newest-first list.
    c.at = QDateTime::fromMSecsSinceEpoch(0);
    const Json last = entity.contains("last_status") && entity["last_status"].is_object() ? entity["last_status"] : Json();
    if (last.is_object()) {
        if (const auto at = isoTime(textOf(last, "created_at")))
            c.at = *at;
        c.last = mastodonWords(last);
        c.mine = _me && accountIdOf(last) == *_me;
        // Written only when there is a last status with it; otherwise an id noted earlier for this
        // chat stays.
        _lastStatus.insert(c.id, textOf(last, "id"));
    }
    _people.insert(c.id, people);
    // The server's answer is read as a yes or no, so the count is 0 or 1, not a number of
    // messages.
    c.unread = isTrue(entity, "unread") ? 1 : 0;
    c.group = others.size() >= 2;
    if (others.size() == 1 && others[0]->contains("avatar_static") && (*others[0])["avatar_static"].is_string())
        c.avatar = textOf(*others[0], "avatar_static");
    return c;
}

InboxMessage Mastodon::message(const Json &status) const {
    InboxMessage m;
    m.id = textOf(status, "id");
    m.text = mastodonWords(status);
    // A missing or unreadable time is replaced by the current time of the app's clock, so the
    // message still has a place in the order.
    m.at = isoTime(textOf(status, "created_at")).value_or(stelvane::Clock::instance().now());
    m.mine = _me && accountIdOf(status) == *_me;
    const Json account = status.contains("account") ? status["account"] : Json();
    const QString display = textOf(account, "display_name");
    m.sender = !display.trimmed().isEmpty() ? display : QLatin1Char('@') + textOf(account, "acct");
    return m;
}

QCoro::Task<void> Mastodon::refresh() {
    if (_state != InboxState::ready)
        co_return;
    QPointer<Mastodon> self(this);
    try {
        auto asking = raw("GET", QStringLiteral("/api/v1/conversations?limit=40"), std::nullopt);
        const Json list = co_await std::move(asking);
        if (!self)
            co_return;
        QList<InboxChat> fresh;
        if (list.is_array())
            for (const Json &entity : list) {
                // One malformed entry gives up the whole refresh. _chats is replaced only after
                // the loop, so the list shown before stays.
                if (!entity.is_object())
                    throw stelvane::UserError(QStringLiteral("A conversation was not an object"));
                fresh.append(conversation(entity));
            }
        sortNewestFirst(fresh);
        // Worked out before _chats and _error are overwritten. An error that was showing counts as
        // a difference, so listeners are told it is gone even when the chats are unchanged.
        const bool same = !_error && sameChats(_chats, fresh);
        _chats = std::move(fresh);
        _error.reset();
        if (!same)
            notifyListeners();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _error = plain(e);
        notifyListeners();
    }
}

QCoro::Task<void> Mastodon::load(QString chatId, bool older) {
    Q_UNUSED(older); // a conversation is one thread
    // Needs an entry that conversation() or send() has put in _lastStatus; for an unknown chat
    // nothing is requested.
    if (_state != InboxState::ready || !_lastStatus.contains(chatId))
        co_return;
    QPointer<Mastodon> self(this);
    // Copied because _lastStatus may move on while the two requests run, and both must concern the
    // same status.
    const QString last = _lastStatus.value(chatId);
    try {
        auto asking = call("GET", QStringLiteral("/api/v1/statuses/%1/context").arg(segment(last)));
        const Json context = co_await std::move(asking);
        if (!self)
            co_return;
        auto one = call("GET", QStringLiteral("/api/v1/statuses/%1").arg(segment(last)));
        const Json status = co_await std::move(one);
        if (!self)
            co_return;
        QList<Json> thread;
        // The context answer holds what comes before and after the status but not the status
        // itself, so that is fetched separately and placed between the two lists. An absent list
        // adds nothing.
        auto take = [&](const char *key) {
            if (const auto list = context.find(key); list != context.end() && list->is_array())
                for (const Json &s : *list) {
                    if (!s.is_object())
                        throw stelvane::UserError(QStringLiteral("A status was not an object"));
                    thread.append(s);
                }
        };
        take("ancestors");
        thread.append(status);
        take("descendants");
        QList<InboxMessage> page;
        // A thread can also hold statuses that were not sent as direct messages; those are left
        // out, so a private reply to a public post shows without that post.
        for (const Json &s : thread)
            if (textOf(s, "visibility") == QLatin1String("direct"))
                page.append(message(s));
        // Reached only when both requests succeeded, so a failure halfway leaves the messages held
        // so far untouched.
        mergePage(_messages, chatId, page);
        _error.reset();
        notifyListeners();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _error = plain(e);
        notifyListeners();
    }
}



QCoro::Task<void> Mastodon::send(QString chatId, QString text) {
    text = text.trimmed();
    if (text.isEmpty() || _state != InboxState::ready)
        co_return;
    QPointer<Mastodon> self(this);
    // The message is shown before the server has answered. Its local id is what settleSend() later
    // receives along with the server's version; on failure failSend() gets the same record.
    const InboxMessage local = addSending(_messages, chatId, text, _counter);
    notifyListeners();
    QStringList mentions;
    for (const QString &acct : _people.value(chatId))
        mentions.append(QLatin1Char('@') + acct);
    // A direct status reaches the accounts it mentions, so the handles are part of the text:
    // "hello" to ann and ben is posted as "@ann @ben hello". mastodonWords() takes them off again
    // for display.
    Json body{{"status", std8(mentions.isEmpty() ? text : mentions.join(QLatin1Char(' ')) + QLatin1Char(' ') + text)},
              {"visibility", "direct"}};
    // Replying to the newest known status keeps the message in the same thread. Without one it is
    // posted on its own.
    if (_lastStatus.contains(chatId))
        body["in_reply_to_id"] = std8(_lastStatus.value(chatId));
    try {
        auto posting = call("POST", QStringLiteral("/api/v1/statuses"), body);
        const Json answer = co_await std::move(posting);
        if (!self)
            co_return;
        const InboxMessage sent = message(answer);
        // Recorded at once, so a second message sent before the next refresh replies to this one.
        _lastStatus.insert(chatId, sent.id);
        settleSend(_messages, _chats, chatId, local.id, sent, text);
        _error.reset();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        failSend(_messages, chatId, local);
        _error = plain(e);
    }
    // Runs after success and failure alike, since both change the message's state.
    notifyListeners();
}

QCoro::Task<void> Mastodon::markRead(QString chatId) {
    // clearUnread() returning false ends the method, so no request is made. Otherwise the chat
    // shows as read before the server has agreed.
    if (_state != InboxState::ready || !clearUnread(_chats, chatId))
        co_return;
    notifyListeners();
    try {
        auto asking = call("POST", QStringLiteral("/api/v1/conversations/%1/read").arg(segment(chatId)));
        co_await std::move(asking);
    } catch (const std::exception &e) {
        // A failure is only logged and the local change is not undone here; the next successful
        // refresh takes the server's unread flag again. No member is used after the wait, so no
        // QPointer is needed.
        stelvane::devLog(u"inbox", QStringLiteral("mastodon read: ") + stelvane::errorText(e));
    }
}

QCoro::Task<void> Mastodon::deleteMessage(QString chatId, QString messageId, bool forEveryone) {
    Q_UNUSED(forEveryone);
    const QList<InboxMessage> held = _messages.value(chatId);
    // Counts as own only if the message is among those held for this chat and marked as mine; an
    // id not loaded here is treated like somebody else's.
    const bool own = std::any_of(held.begin(), held.end(), [&](const InboxMessage &m) { return m.id == messageId && m.mine; });
    if (!own) {
        // Somebody else's status cannot be deleted on the server, so the base class handles it,
        // with forEveryone passed as false.
        auto hiding = InboxNetwork::deleteMessage(chatId, messageId, false);
        co_await std::move(hiding);
        co_return;
    }
    QPointer<Mastodon> self(this);
    // failureOf() delivers a failure as the sentence made by plain() instead of throwing, so no
    // try block is needed around the wait.
    auto asking =
        network_http::failureOf(call("DELETE", QStringLiteral("/api/v1/statuses/%1").arg(segment(messageId))), &Mastodon::plain);
    const std::optional<QString> failure = co_await std::move(asking);
    if (!self)
        co_return;
    // The message leaves the list only after the server's answer, and only if agreedTo() returns
    // true; it also receives _error to update.
    if (network_http::agreedTo(failure, _error))
        removeMessage(_messages, chatId, messageId);
    notifyListeners();
}

// Follows the same order as deleting a message: the server is asked first, and the chat and its
// messages are removed locally only when agreedTo() accepts the outcome.
QCoro::Task<void> Mastodon::deleteChat(QString chatId) {
    QPointer<Mastodon> self(this);
    auto asking =
        network_http::failureOf(call("DELETE", QStringLiteral("/api/v1/conversations/%1").arg(segment(chatId))), &Mastodon::plain);
    const std::optional<QString> failure = co_await std::move(asking);
    if (!self)
        co_return;
    if (network_http::agreedTo(failure, _error))
        removeChat(_chats, _messages, chatId);
    notifyListeners();
}

QCoro::Task<void> Mastodon::signOut() {
    QPointer<Mastodon> self(this);
    // The timers stop first so that they start no new polling for an account being cleared.
    network_http::stopTimer(_refreshTimer);
    network_http::stopTimer(_watchTimer);
    _handle.reset();
    _me.reset();
    _token.reset();
    _server.reset();
    _chats.clear();
    _messages.clear();
    _lastStatus.clear();
    _people.clear();
    // Set before the wait below, so a refresh(), load() or send() called meanwhile sees signedOut
    // and returns without a request.
    _state = InboxState::signedOut;
    _error.reset();
    auto forgetting = network_http::forgetSession(_settings, _deps.secrets, QStringLiteral("mastodon_session"),
                                                  QStringLiteral("mastodon_token"));
    co_await std::move(forgetting);
    if (!self)
        co_return;
    // Listeners hear of the sign-out only once forgetSession() has finished.
    notifyListeners();
}

} // namespace quorvel
