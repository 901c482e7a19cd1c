/*
 * Restores a stored Google sign-in, sends the adapter's HTTP requests and turns their failures
 * into messages, pauses or a sign-out. A request enters at call(), which gets a bearer from
 * token(), and both end in raw(), where an answer of 400 or more becomes a GoogleChatStatus.
 * setError() sorts such exceptions: a 429 opens a pause, and a GoogleChatRevoked drops the session
 * through forget(). Coroutines that use members after a wait check a QPointer first, since the
 * adapter may be destroyed meanwhile.
 */
#include "quorvel_messaging/inbox/google_chat/google_chat.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/network_http.h"
#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/web_error.h"

#include <QUrlQuery>

namespace quorvel {

using stelvane::Json;
using namespace network_json;

namespace {

// The settings hold the session as JSON with "me" and "scopes", the secret store holds the refresh
// token; start() needs both to restore a sign-in.
const QString kSessionKey = QStringLiteral("googlechat_session");
const QString kRefreshName = QStringLiteral("googlechat_refresh");

// Takes an integer or a string of digits, so both 3599 and "3599" give 3599. Null or a fraction
// ends in the fallback, because the empty string used for non-strings fails to parse.
qint64 wholeOf(const Json &v, qint64 fallback) {
    if (v.is_number_integer())
        return v.get<qint64>();
    bool ok = false;
    const qint64 n = (v.is_string() ? stelvane::toQString(v.get<std::string>()) : QString()).toLongLong(&ok);
    return ok ? n : fallback;
}

// Spaces are left out of the percent-encoding and then turned into plus signs, as form encoding
// wants. A real plus is already %2B by then, so "a b+c" becomes "a+b%2Bc" without a clash.
QByteArray formBody(const QList<std::pair<QString, QString>> &fields) {
    auto encoded = [](const QString &s) { return QUrl::toPercentEncoding(s, " ").replace(' ', '+'); };
    QByteArray body;
    for (const auto &[k, v] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += encoded(k) + '=' + encoded(v);
    }
    return body;
}

} // namespace

// _utf8 is declared last and so initialised last: text() reads _status and _message, which have to
// be set by then. what() points into _utf8.
GoogleChatStatus::GoogleChatStatus(int status, std::optional<QString> message, std::optional<qint64> retryAfterSeconds)
    : _status(status), _message(std::move(message)), _retryAfter(retryAfterSeconds), _utf8(text().toUtf8()) {}

QString GoogleChatStatus::text() const {
    return (QStringLiteral("Google Chat %1 ").arg(_status) + _message.value_or(QString())).trimmed();
}

GoogleChat::GoogleChat(Deps deps, QObject *parent) : InboxNetwork(parent), _deps(std::move(deps)) {}

GoogleChat::~GoogleChat() = default;

InboxStep GoogleChat::step() const {
    return _state == InboxState::signingIn ? InboxStep::elsewhere : InboxStep::none;
}

std::optional<QString> GoogleChat::error() const {
    if (_deps.clientId.isEmpty())
        return QStringLiteral("This build has no Google app id yet, so Google Chat can't sign in here.");
    return _lastError;
}

bool GoogleChat::threadsIn(const QString &chatId) const {
    const auto it = std::find_if(_chats.begin(), _chats.end(), [&](const InboxChat &c) { return c.id == chatId; });
    return it != _chats.end() && it->group;
}

std::optional<QString> GoogleChat::faceOf(const QString &personId) const {
    const auto it = _faces.constFind(personId);
    return it == _faces.cend() ? std::nullopt : std::optional<QString>(*it);
}

void GoogleChat::setChats(QList<InboxChat> chats) {
    for (InboxChat &c : chats)
        c.network = id();
    _chats = std::move(chats);
    notifyListeners();
}

QCoro::Task<void> GoogleChat::start(AppState *appState) {
    _settings = appState;
    // Without an app of our own at Google there is no sign-in to restore.
    if (_deps.clientId.isEmpty() || !appState || !_deps.secrets.read)
        co_return;
    const auto session = stelvane::parseJson(appState->choice(kSessionKey, QString()).toUtf8());
    if (!session || !session->is_object() || textOf(*session, "me").isEmpty())
        co_return;
    QPointer<GoogleChat> self(this);
    auto reading = _deps.secrets.read(kRefreshName);
    const auto refresh = co_await std::move(reading);
    if (!self || !refresh || refresh->isEmpty())
        co_return;
    // Nothing is sent to Google here: the stored data alone makes the state ready, and the first
    // call() fetches an access token. A refresh token revoked meanwhile shows only then.
    _refresh = *refresh;
    _me = textOf(*session, "me");
    _scopes.clear();
    if (const auto scopes = session->find("scopes"); scopes != session->end() && scopes->is_array())
        for (const Json &s : *scopes)
            if (s.is_string())
                _scopes.insert(stelvane::toQString(s.get<std::string>()));
    _state = InboxState::ready;
    notifyListeners();
}

// Sends one request without retrying and uses no member of the adapter, which lets revokeQuietly()
// leave it running. A status below 400 returns whatever was decoded, possibly nullopt.
QCoro::Task<std::optional<Json>> GoogleChat::raw(QByteArray method, QUrl url, std::optional<QString> bearer,
                                                 std::optional<Json> body,
                                                 std::optional<QList<std::pair<QString, QString>>> form) {
    // Tokens and the app's secret never cross a network in the clear.
    if (!network_http::mayCarryToken(url))
        throw stelvane::UserError(QStringLiteral("Google has to be reached over https."));
    stelvane::web::HttpRequest request;
    request.method = method;
    request.headers.set("accept", "application/json");
    if (bearer)
        request.headers.set("authorization", "Bearer " + bearer->toUtf8());
    if (form) {
        request.headers.set("content-type", "application/x-www-form-urlencoded; charset=utf-8");
        request.body = formBody(*form);
    } else if (body) {
        request.headers.set("content-type", "application/json; charset=utf-8");
        request.body = stelvane::dumpJson(*body);
    } else if (method == "POST" || method == "PATCH") {
        request.headers.set("content-length", "0");
    }
    const stelvane::web::HttpClientOptions options = network_http::serviceOptions(20000);
    auto fetching = stelvane::web::httpFetch(url, std::move(request), options);
    const stelvane::web::HttpResponse answer = co_await std::move(fetching);
    const std::optional<Json> decoded = network_http::answerJson(answer.body);
    if (answer.status < 400)
        co_return decoded;
    const Json o = decoded && decoded->is_object() ? *decoded : Json::object();
    std::optional<QString> message;
    // Two error shapes are read. API answers nest the text, as in {"error": {"message": "…"}},
    // while the OAuth endpoint sends a string in "error", often with "error_description". For
    // {"error": "invalid_grant", "error_description": "Expired"} the message is "Expired"; without
    // the description it is "invalid_grant".
    if (const auto e = o.find("error"); e != o.end() && e->is_object()) {
        if (e->contains("message") && !(*e)["message"].is_null())
            message = textOf(*e, "message");
    } else if (o.contains("error_description") && !o["error_description"].is_null()) {
        message = textOf(o, "error_description");
    } else if (e != o.end() && !e->is_null()) {
        message = textOf(o, "error");
    }
    std::optional<qint64> retryAfter;
    bool whole = false;
    // Only the seconds form of Retry-After is taken: "120" gives 120, while the date form fails to
    // parse and leaves nullopt, so nextBackoff() picks the pause itself.
    const qint64 seconds = answer.header("retry-after").trimmed().toLongLong(&whole);
    if (whole)
        retryAfter = seconds;
    throw GoogleChatStatus(answer.status, message, retryAfter);
}

QCoro::Task<Json> GoogleChat::form(QString url, QList<std::pair<QString, QString>> fields) {
    auto asking = raw("POST", QUrl(url), std::nullopt, std::nullopt, std::move(fields));
    const auto answer = co_await std::move(asking);
    co_return answer && answer->is_object() ? *answer : Json::object();
}

// Gives the held access token while it lasts and otherwise trades the refresh token for a new one.
// force skips the held token, which call() uses after Google has refused it.
QCoro::Task<QString> GoogleChat::token(bool force) {
    if (!force && _access && stelvane::Clock::instance().now() < _accessUntil) {
        const QString held = *_access;
        co_return held;
    }
    if (!_refresh)
        throw GoogleChatRevoked();
    QPointer<GoogleChat> self(this);
    Json answer;
    try {
        auto asking = form(_deps.tokenUrl, {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                            {QStringLiteral("refresh_token"), *_refresh},
                                            {QStringLiteral("client_id"), _deps.clientId},
                                            {QStringLiteral("client_secret"), _deps.clientSecret}});
        answer = co_await std::move(asking);
    } catch (const GoogleChatStatus &s) {
        // A 400 or 401 here means the refresh token no longer works, and load() signs out on
        // GoogleChatRevoked. Other statuses, such as a 503, pass on unchanged and keep the
        // sign-in.
        if (s.status() == 400 || s.status() == 401)
            throw GoogleChatRevoked();
        throw;
    }
    if (!self)
        throw GoogleChatRevoked();
    if (answer.contains("access_token") && answer["access_token"].is_string())
        _access = textOf(answer, "access_token");
    else
        _access.reset();
    const qint64 lasts = wholeOf(answer.contains("expires_in") ? answer["expires_in"] : Json(), 3600);
    // Ends a minute early, so a request isn't sent with a token about to lapse. With no usable
    // expires_in the lifetime counts as 3600 s and the token is reused for 3540 s.
    _accessUntil = stelvane::Clock::instance().now().addSecs(lasts - 60);
    if (!_access)
        throw GoogleChatRevoked();
    const QString fresh = *_access;
    co_return fresh;
}

// Gives the answer as an object, empty if the body held none. A first 401 is swallowed and the
// loop asks token() for a forced refresh; a second 401, or another status, goes to the caller.
QCoro::Task<Json> GoogleChat::call(QByteArray method, QString url, std::optional<Json> body,
                                   QList<std::pair<QString, QString>> query) {
    QUrl address(url);
    if (!query.isEmpty()) {
        // Keys given in query replace the same keys in the address. New values are percent-encoded
        // here, so "createTime desc" goes out as "createTime%20desc" and an ampersand inside a
        // value can't split it.
        QUrlQuery fields(address);
        for (const auto &[k, v] : query)
            fields.removeAllQueryItems(k);
        QStringList encoded;
        for (const auto &item : fields.queryItems(QUrl::FullyEncoded))
            encoded.append(item.first + QLatin1Char('=') + item.second);
        for (const auto &[k, v] : query)
            encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v)));
        address.setQuery(encoded.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    QPointer<GoogleChat> self(this);
    for (int attempt = 0;; ++attempt) {
        auto tokening = token(attempt > 0);
        const QString bearer = co_await std::move(tokening);
        if (!self)
            throw stelvane::UserError(QStringLiteral("Google Chat was closed."));
        try {
            auto asking = raw(method, address, bearer, body, std::nullopt);
            const auto answer = co_await std::move(asking);
            co_return answer && answer->is_object() ? *answer : Json::object();
        } catch (const GoogleChatStatus &s) {
            if (s.status() != 401 || attempt > 0)
                throw;
        }
        if (!self)
            throw stelvane::UserError(QStringLiteral("Google Chat was closed."));
    }
}

// Starts the revocation and lets it run unawaited. It uses raw() because call() would need the
// refresh token that signOut() has just forgotten. Neither lambda captures anything: their
// arguments live in the coroutine frames, so both tasks can outlast this function.
void GoogleChat::revokeQuietly(QString refresh) {
    auto revoking = [](GoogleChat *self, QString url, QString token) -> QCoro::Task<void> {
        // Nothing of the adapter is touched once the request is out.
        auto asking = self->raw("POST", QUrl(url), std::nullopt, std::nullopt,
                                QList<std::pair<QString, QString>>{{QStringLiteral("token"), token}});
        co_await std::move(asking);
    };
    auto running = [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception &) {
            // A revocation that fails changes nothing here: the sign-in is gone.
            stelvane::devLog(u"inbox", QStringLiteral("googlechat: the revocation did not go through"));
        }
    };
    auto going = running(revoking(this, _deps.revokeUrl, std::move(refresh)));
    Q_UNUSED(going);
}

// Drops the session from memory, then from the settings and the secret store, so that a later
// start() finds nothing to restore. _lastError stays as it is: signOut() clears it, whereas
// setError() fills it afterwards.
void GoogleChat::forget() {
    _me.reset();
    _access.reset();
    _refresh.reset();
    _scopes.clear();
    _chats.clear();
    _messages.clear();
    _threadOf.clear();
    _readAt.clear();
    _nextPage.clear();
    _last.clear();
    _state = InboxState::signedOut;
    if (_settings)
        _settings->set(kSessionKey, QString());
    if (_deps.secrets.keep)
        detachedTask(_deps.secrets.keep(kRefreshName, QString()), QStringLiteral("googlechat forget"));
}

void GoogleChat::stopTimers() {
    if (_watchTimer)
        _watchTimer->cancel();
    _watchTimer.reset();
}

QCoro::Task<void> GoogleChat::cancel() {
    // A sign-in would hold its listener here; this build starts none.
    if (!_listening)
        co_return;
    _listening = false;
    if (_state == InboxState::signingIn)
        _state = InboxState::signedOut;
    notifyListeners();
}

QCoro::Task<void> GoogleChat::signOut() {
    QPointer<GoogleChat> self(this);
    auto cancelling = cancel();
    co_await std::move(cancelling);
    if (!self)
        co_return;
    stopTimers();
    // Copied before forget() empties it. The local sign-out is complete before Google is told, so
    // a failed revocation can't keep the user signed in here.
    const std::optional<QString> refresh = _refresh;
    forget();
    _lastError.reset();
    notifyListeners();
    if (refresh)
        revokeQuietly(*refresh);
}

// Without Retry-After the pauses run 30, 60, 120, 240, 480 and then 600 s, as 960 is capped. A
// Retry-After value is taken as it stands, even above 600.
qint64 GoogleChat::nextBackoff(qint64 currentSeconds, std::optional<qint64> retryAfterSeconds) {
    if (retryAfterSeconds)
        return *retryAfterSeconds;
    if (currentSeconds == 0)
        return 30;
    return std::min<qint64>(currentSeconds * 2, 600);
}

// The text is stored after forget(), so the user still sees why the sign-in ended. Errors such as
// a lost connection leave the session and the pause alone.
void GoogleChat::setError(const std::exception &e) {
    if (const auto *s = dynamic_cast<const GoogleChatStatus *>(&e); s && s->status() == 429) {
        _backoffSeconds = nextBackoff(_backoffSeconds, s->retryAfterSeconds());
        _quietUntil = stelvane::Clock::instance().now().addSecs(_backoffSeconds);
    }
    if (dynamic_cast<const GoogleChatRevoked *>(&e)) {
        stopTimers();
        forget();
    }
    _lastError = plain(e);
    notifyListeners();
}

// Called after a page has loaded, so the next 429 starts again at 30 s instead of doubling the
// earlier pause.
void GoogleChat::calm() {
    _backoffSeconds = 0;
    _quietUntil.reset();
}

bool GoogleChat::paused() const { return _quietUntil && stelvane::Clock::instance().now() < *_quietUntil; }

QString GoogleChat::plain(const std::exception &e) {
    if (dynamic_cast<const GoogleChatRevoked *>(&e))
        return QStringLiteral("Google no longer lets Stelvane into your Google Chat (the access was removed or ran out). "
                              "Sign in again.");
    if (const auto *s = dynamic_cast<const GoogleChatStatus *>(&e)) {
        const QString message = s->message().value_or(QString());
        switch (s->status()) {
        case 401:
            return QStringLiteral("Google did not let Stelvane in. Sign in again.");
        case 403:
            return !message.isEmpty() ? message
                                      : QStringLiteral("Google Chat refused. Your organisation may not allow Stelvane, or "
                                                       "this isn't a Google Workspace account.");
        case 429:
            return QStringLiteral("Google Chat asks to slow down. Stelvane will try again shortly.");
        default:
            return !message.isEmpty() ? message : QStringLiteral("Google answered %1.").arg(s->status());
        }
    }
    if (dynamic_cast<const stelvane::web::WebError *>(&e))
        return QStringLiteral("Google can't be reached just now.");
    return stelvane::errorText(e);
}

void GoogleChat::watching(const std::optional<QString> &chatId) {
    _watched = chatId;
    if (_watchTimer)
        _watchTimer->cancel();
    // Each tick asks for the newest page through load(), which returns at once during a pause, so
    // the timer needn't be stopped for a 429.
    _watchTimer = watchChat(
        chatId, _state == InboxState::ready, 6000,
        [this](QString watched) { detachedTask(load(watched, false), QStringLiteral("googlechat page")); }, _deps.seen);
}

// Splits before encoding, because encoding the whole name would turn its slashes into %2F.
// "spaces/a?b" thus ends in "spaces/a%3Fb", and the question mark can't start a query.
QString GoogleChat::resource(const QString &name) const {
    // Names come from Google's answers: each part stays one path segment.
    QStringList parts = name.split(QLatin1Char('/'));
    for (QString &p : parts)
        p = QString::fromLatin1(QUrl::toPercentEncoding(p));
    return _deps.chatApi + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

} // namespace quorvel
