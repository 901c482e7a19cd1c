/*
 * Matches Telegram requests with their answers and runs the sign-in steps on top of that. ask tags
 * a request with a fresh id, parks a pending answer in _pending and hands the request to the
 * attached _td. heard takes what comes back: an object with "@extra" completes its pending entry,
 * one without goes to takeUpdate. Failures travel as error objects, which auth turns into _error
 * and askLoginLink into an exception. Coroutines that touch members after a wait check a QPointer
 * first, since the object may be gone by then.
 */
#include "quorvel_messaging/inbox/telegram/telegram.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"

namespace quorvel {

using stelvane::Json;
using namespace network_json;

namespace {

const QString kNotHere = QStringLiteral("Telegram isn't in this build of the app.");

// Has the "@type" and "message" of a TDLib error, so isError and plain treat local failures like
// remote ones.
Json errorObject(const char *message) { return Json{{"@type", "error"}, {"message", message}}; }

bool isError(const Json &answer) { return textOf(answer, "@type") == QLatin1String("error"); }

} // namespace

Telegram::Telegram(QObject *parent) : InboxNetwork(parent) {}

Telegram::~Telegram() = default;

// Keeps only the app state; no request is sent and _state stays as it was.
QCoro::Task<void> Telegram::start(AppState *appState) {
    _settings = appState;
    useState(appState);
    co_return;
}

// Sets the state to unavailable whatever it was before, so askLoginLink calls it only when no
// client is attached.
QCoro::Task<void> Telegram::begin() {
    _state = InboxState::unavailable;
    _error = kNotHere;
    notifyListeners();
    co_return;
}

void Telegram::attach(Send send) { _td = std::move(send); }

void Telegram::heard(const Json &object) {
    const QString extra = textOf(object, "@extra");
    if (extra.isEmpty()) {
        takeUpdate(object);
        return;
    }
    // TDLib copies a request's "@extra" into its answer, so the id finds the request that is
    // waiting.
    const auto it = _pending.find(extra);
    if (it == _pending.end())
        return; // not asked, or its wait ran out
    // The pointer is copied out because erase destroys the map's entry. Erasing before completing
    // means a second answer with this id finds nothing.
    const auto waiting = *it;
    _pending.erase(it);
    waiting->complete(object);
}

// A link that comes before askLoginLink has set _loginLink is dropped.
void Telegram::offerLink(const QString &link) {
    if (_loginLink)
        _loginLink->complete(link);
}

QCoro::Task<Json> Telegram::ask(Json request, qint64 waitMs) {
    if (!_td)
        co_return errorObject("Telegram isn't running");
    const QString id = QStringLiteral("q%1").arg(++_askCount);
    auto waiting = std::make_shared<stelvane::Pending<Json>>();
    // Registered before sending, so an answer that arrives while _td is still running finds its
    // entry.
    _pending.insert(id, waiting);
    Json sent = std::move(request);
    // Replaces an "@extra" the caller may have set; the first request carries "q1", the next "q2".
    sent["@extra"] = std8(id);
    _td(sent);
    QPointer<Telegram> self(this);
    stelvane::Clock::instance().singleShot(waitMs, this, [self, id, waiting] {
        // Once heard has taken the entry, value(id) is null and differs from waiting, so the timer
        // leaves an answered request alone.
        if (!self || self->_pending.value(id) != waiting)
            return;
        self->_pending.remove(id);
        waiting->complete(errorObject("Telegram took too long to answer"));
    });
    auto answering = stelvane::outcome<Json>(waiting);
    Json answer = co_await std::move(answering);
    co_return answer;
}

// Known codes match whole, the two wait refusals by their start, so "FLOOD_WAIT_30" matches too.
// Other text is shown unchanged, and an empty message gets the last sentence.
QString Telegram::plain(const Json &answer) {
    const QString message = textOf(answer, "message");
    if (message == QLatin1String("PHONE_NUMBER_INVALID"))
        return QStringLiteral("That phone number isn't one Telegram knows. Include the country code, like +1.");
    if (message == QLatin1String("PHONE_CODE_INVALID"))
        return QStringLiteral("That code isn't right.");
    if (message == QLatin1String("PHONE_CODE_EXPIRED"))
        return QStringLiteral("That code has run out. Ask for a new one.");
    if (message == QLatin1String("PASSWORD_HASH_INVALID"))
        return QStringLiteral("That password isn't right.");
    if (message == QLatin1String("PHONE_NUMBER_BANNED"))
        return QStringLiteral("Telegram has banned this number.");
    if (message == QLatin1String("API_ID_INVALID") || message == QLatin1String("API_ID_PUBLISHED_FLOOD"))
        return QStringLiteral("This build's Telegram app id was refused.");
    if (message == QLatin1String("CHAT_WRITE_FORBIDDEN") || message == QLatin1String("USER_IS_BLOCKED"))
        return QStringLiteral("You can't write in this chat.");
    if (message.startsWith(QLatin1String("Too Many Requests")) || message.startsWith(QLatin1String("FLOOD_WAIT")))
        return QStringLiteral("Telegram asks to wait before trying again.");
    if (!message.isEmpty())
        return message;
    return QStringLiteral("Telegram said no.");
}

// Clears the old error before asking, so a retry doesn't show the previous refusal. A good answer
// changes nothing more here.
QCoro::Task<void> Telegram::auth(Json request) {
    QPointer<Telegram> self(this);
    _error.reset();
    notifyListeners();
    auto asking = ask(std::move(request));
    const Json answer = co_await std::move(asking);
    if (!self || !isError(answer))
        co_return;
    _error = plain(answer);
    notifyListeners();
}

QCoro::Task<void> Telegram::sendPhone(QString number) {
    auto sending = auth(Json{{"@type", "setAuthenticationPhoneNumber"}, {"phone_number", std8(number.trimmed())}});
    co_await std::move(sending);
}

QCoro::Task<void> Telegram::sendCode(QString code) {
    auto sending = auth(Json{{"@type", "checkAuthenticationCode"}, {"code", std8(code.trimmed())}});
    co_await std::move(sending);
}

QCoro::Task<void> Telegram::sendPassword(QString password) {
    // A password is sent exactly as typed, blanks and all.
    auto sending = auth(Json{{"@type", "checkAuthenticationPassword"}, {"password", std8(password)}});
    co_await std::move(sending);
}

QCoro::Task<QString> Telegram::askLoginLink() {
    QPointer<Telegram> self(this);
    if (!_td) {
        auto beginning = begin();
        co_await std::move(beginning);
        if (!self)
            throw stelvane::UserError(QStringLiteral("Telegram isn't running"));
    }
    auto link = std::make_shared<stelvane::Pending<QString>>();
    // Set before the request goes out, because offerLink may deliver the link before the answer
    // arrives.
    _loginLink = link;
    auto asking = ask(Json{{"@type", "requestQrCodeAuthentication"}, {"other_user_ids", Json::array()}});
    const Json answer = co_await std::move(asking);
    if (isError(answer)) {
        // A later call may have put its own pending link here, and that one must stay.
        if (self && _loginLink == link)
            _loginLink.reset();
        throw stelvane::UserError(plain(answer));
    }
    // These 20 s start after the answer, which has its own 30 s limit in ask.
    auto waiting = stelvane::within<QString>(20000, stelvane::outcome<QString>(link));
    const std::optional<QString> given = co_await std::move(waiting);
    if (!given)
        throw stelvane::UserError(QStringLiteral("Telegram didn't give a login link"));
    co_return *given;
}

void Telegram::forget() {
    _tdChats.clear();
    _mainList.clear();
    _userNames.clear();
    _messages.clear();
    // With this empty, hasOlder is true again for each chat.
    _atStart.clear();
    _contactIds.clear();
    _chats.clear();
    _account.reset();
}

QCoro::Task<void> Telegram::signOut() {
    QPointer<Telegram> self(this);
    if (_settings)
        _settings->set(QStringLiteral("tg_used"), QStringLiteral("off"));
    // The result of logOut isn't looked at: after a refusal or a timeout the local data is still
    // cleared.
    if (_td && _state == InboxState::ready) {
        // At most 10 s here; the request keeps its own wait.
        auto leaving = stelvane::within<Json>(10000, ask(Json{{"@type", "logOut"}}));
        co_await std::move(leaving);
        if (!self)
            co_return;
    }
    forget();
    _state = InboxState::unavailable;
    _step = InboxStep::none;
    notifyListeners();
}

QCoro::Task<std::optional<QString>> Telegram::chatWith(InboxContact contact) {
    bool whole = false;
    // The whole id must be a number: "12ab" or an empty id gives no chat.
    const qint64 user = contact.id.toLongLong(&whole);
    if (!whole || _state != InboxState::ready)
        co_return std::nullopt;
    auto asking = ask(Json{{"@type", "createPrivateChat"}, {"user_id", user}, {"force", false}});
    const Json answer = co_await std::move(asking);
    if (textOf(answer, "@type") != QLatin1String("chat") || !answer.contains("id"))
        co_return std::nullopt;
    co_return textOf(answer, "id");
}

QCoro::Task<std::optional<qint64>> Telegram::myId() {
    if (_myId)
        co_return _myId;
    QPointer<Telegram> self(this);
    auto asking = ask(Json{{"@type", "getMe"}});
    const Json answer = co_await std::move(asking);
    if (!self)
        co_return std::nullopt;
    // An error answer leaves _myId unset, so the next call asks again.
    if (answer.contains("id") && answer["id"].is_number_integer())
        _myId = answer["id"].get<qint64>();
    co_return _myId;
}

} // namespace quorvel
