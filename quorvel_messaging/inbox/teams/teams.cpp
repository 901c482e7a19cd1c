/*
 * Shows and changes Microsoft Teams chats through Microsoft Graph. JSON requests go through
 * call(), which gets its bearer from token(); that renews a lapsed one with form() and took(), and
 * save() keeps the sign-in for start() to resume. load() and sendText() turn Graph's JSON into
 * InboxMessage values with message() and put them into _messages, and message() also notes the
 * picture addresses fileOf() can later download. A coroutine that touches members after a wait
 * holds a QPointer and checks it first, since the object may have gone meanwhile. plain() words
 * failures for the user.
 */
#include "quorvel_messaging/inbox/teams/teams.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/inbox/helper_media.h"
#include "quorvel_messaging/inbox/network_http.h"
#include "quorvel_messaging/inbox/network_json.h"
#include "quorvel_messaging/inbox/polled_messages.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/web_error.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using namespace network_json;

namespace {

// Shared by tokenError() and plain(), because such an account can be turned away at sign-in or
// later by a 403 from Graph.
const QString kPersonal = QStringLiteral(
    "Microsoft Teams works with work and school accounts only. Personal Microsoft accounts (Teams free) can't be read "
    "by other apps.");

// Takes a JSON integer or a string holding one, so 3599 and "3599" both give 3599. A null, a
// fraction or other text gives the fallback; null gets there because an empty string fails to
// parse.
qint64 wholeOf(const Json &v, qint64 fallback) {
    if (v.is_number_integer())
        return v.get<qint64>();
    bool ok = false;
    const qint64 n = (v.is_string() ? stelvane::toQString(v.get<std::string>()) : QString()).toLongLong(&ok);
    return ok ? n : fallback;
}

// None for a value that isn't a string, which leaves the substitute to the caller; message() takes
// the current time.
std::optional<QDateTime> dateOf(const Json &v) {
    if (!v.is_string())
        return std::nullopt;
    return network_http::isoTime(stelvane::toQString(v.get<std::string>()));
}

QString escaped(QString text) {
    // The ampersand has to go first. Done last, it would also hit the entities made here, and "<"
    // would end up as "&amp;lt;".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    text.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return text;
}

QString emojiOf(const QString &reactionType) {
    static const QHash<QString, QString> classic{
        {QStringLiteral("like"), QString::fromUtf8("\xF0\x9F\x91\x8D")},
        {QStringLiteral("heart"), QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F")},
        {QStringLiteral("laugh"), QString::fromUtf8("\xF0\x9F\x98\x82")},
        {QStringLiteral("surprised"), QString::fromUtf8("\xF0\x9F\x98\xAE")},
        {QStringLiteral("sad"), QString::fromUtf8("\xF0\x9F\x98\xA2")},
        {QStringLiteral("angry"), QString::fromUtf8("\xF0\x9F\x98\xA1")}};
    // A type not in the table comes back unchanged, so a reaction that already arrives as an
    // emoji, the form react() sends, keeps its own text.
    return classic.value(reactionType, reactionType);
}

// The line an event message shows (people joined or left, a rename, a call);
// none for an event not shown.
std::optional<QString> eventText(const Json &detail) {
    if (!detail.is_object())
        return std::nullopt;
    // Just the end of the type name is compared below, so whatever namespace stands in front of it
    // doesn't matter.
    const QString odata = textOf(detail, "@odata.type");
    // A member without a name still counts: Ada and a nameless one give "Ada, Someone", to which
    // the caller adds " joined" or " left".
    auto members = [&] {
        QStringList names;
        if (detail.contains("members") && detail["members"].is_array())
            for (const Json &p : detail["members"]) {
                const QString n = textOf(p, "displayName");
                names.append(n.isEmpty() ? QStringLiteral("Someone") : n);
            }
        return names.join(QStringLiteral(", "));
    };
    if (odata.endsWith(QLatin1String("membersAddedEventMessageDetail")))
        return members() + QStringLiteral(" joined");
    if (odata.endsWith(QLatin1String("membersDeletedEventMessageDetail")))
        return members() + QStringLiteral(" left");
    // Trimming drops the trailing space that an empty chat name would leave.
    if (odata.endsWith(QLatin1String("chatRenamedEventMessageDetail")))
        return (QStringLiteral("Chat renamed to ") + textOf(detail, "chatDisplayName")).trimmed();
    if (odata.endsWith(QLatin1String("callEndedEventMessageDetail")))
        return QStringLiteral("Call ended");
    if (odata.endsWith(QLatin1String("callStartedEventMessageDetail")))
        return QStringLiteral("Call started");
    return std::nullopt;
}

// A message reference attachment: what the message replies to and its quote.
void takeQuote(InboxMessage &m, const Json &a) {
    // The content is JSON text inside a JSON string, so it needs a second parse. Absent content is
    // read as an empty object, which leads to the attachment's own id further down; text that
    // doesn't parse to an object gives that same id and clears the quote.
    const auto ref = stelvane::parseJson(
        (a.contains("content") && a["content"].is_string() ? textOf(a, "content") : QStringLiteral("{}")).toUtf8());
    if (!ref || !ref->is_object()) {
        m.replyTo = textOf(a, "id");
        m.quoteText.reset();
        m.quoteFrom.reset();
        return;
    }
    const QString id = textOf(*ref, "messageId");
    m.replyTo = !id.isEmpty() ? id : textOf(a, "id");
    m.quoteText = ref->contains("messagePreview") && (*ref)["messagePreview"].is_string()
                      ? std::optional(textOf(*ref, "messagePreview"))
                      : std::nullopt;
    // A missing level becomes a null value instead of an early return, so a reference without a
    // sender or a user still keeps its id and preview and merely lacks a name.
    const Json sender = ref->contains("messageSender") ? (*ref)["messageSender"] : Json();
    const Json who = sender.is_object() && sender.contains("user") ? sender["user"] : Json();
    m.quoteFrom = who.is_object() && who.contains("displayName") && who["displayName"].is_string()
                      ? std::optional(textOf(who, "displayName"))
                      : std::nullopt;
}

// The reactions, one per emoji with its count and whether one is own.
void takeReactions(InboxMessage &m, const Json &g, const std::optional<QString> &me) {
    const auto reactions = g.find("reactions");
    if (reactions == g.end() || !reactions->is_array())
        return;
    for (const Json &r : *reactions) {
        const QString emoji = emojiOf(textOf(r, "reactionType"));
        // An app's or a guest's reaction has no person inside its "user".
        const Json outer = r.contains("user") && r["user"].is_object() ? r["user"] : Json();
        const Json who = outer.contains("user") ? outer["user"] : Json();
        // Until the own id is known no reaction counts as own.
        const bool mine = me && textOf(who, "id") == *me;
        // Entries are matched by the emoji after emojiOf(), so "like" and a literal thumbs up
        // share one. Two likes and a heart become a thumbs up with count 2 and a heart with count
        // 1.
        auto found = std::find_if(m.reactions.begin(), m.reactions.end(),
                                  [&](const InboxReaction &x) { return x.emoji == emoji; });
        if (found == m.reactions.end()) {
            m.reactions.append(InboxReaction{emoji, 1, mine});
        } else {
            ++found->count;
            // Once an own reaction is met the flag stays set, whoever comes later in the list.
            found->mine = found->mine || mine;
        }
    }
}

} // namespace

// The text is built from the three members before it, so _utf8 has to be declared after them in
// the class; members are initialised in declaration order.
TeamsStatus::TeamsStatus(int status, std::optional<QString> code, std::optional<QString> message)
    : _status(status), _code(std::move(code)), _message(std::move(message)), _utf8(text().toUtf8()) {}

// Code and message are optional: a 404 with neither gives "Microsoft Graph 404", as trimming takes
// off the separators left over.
QString TeamsStatus::text() const {
    return (QStringLiteral("Microsoft Graph %1 ").arg(_status) + _code.value_or(QString()) + QLatin1Char(' ') +
            _message.value_or(QString()))
        .trimmed();
}

Teams::Teams(Deps deps, QObject *parent) : InboxNetwork(parent), _deps(std::move(deps)) {}

Teams::~Teams() = default;

// While the app id is empty the stored _state doesn't count, and error() likewise gives its fixed
// sentence instead of _lastError.
InboxState Teams::state() const { return _deps.appId.isEmpty() ? InboxState::unavailable : _state; }

std::optional<QString> Teams::error() const {
    if (_deps.appId.isEmpty())
        return QStringLiteral("This build has no Microsoft app id yet, so Teams can't sign in here.");
    return _lastError;
}

// The first six are the same strings emojiOf() yields, the heart's variation selector included.
// react() and takeReactions() compare emoji as plain strings, so a differing form of the same
// picture would make a second entry.
QStringList Teams::reactionChoices() const {
    return {QString::fromUtf8("\xF0\x9F\x91\x8D"), QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F"),
            QString::fromUtf8("\xF0\x9F\x98\x82"), QString::fromUtf8("\xF0\x9F\x98\xAE"),
            QString::fromUtf8("\xF0\x9F\x98\xA2"), QString::fromUtf8("\xF0\x9F\x98\xA1"),
            QString::fromUtf8("\xF0\x9F\x99\x8F"), QString::fromUtf8("\xF0\x9F\x94\xA5"),
            QString::fromUtf8("\xF0\x9F\x8E\x89")};
}

QString Teams::segment(const QString &id) {
    QString s = QString::fromLatin1(QUrl::toPercentEncoding(id));
    s.replace(QStringLiteral("%3A"), QStringLiteral(":"));
    s.replace(QStringLiteral("%40"), QStringLiteral("@"));
    return s;
}

// Reads the tid claim from the middle one of a token's three dot-separated parts. A token of
// another shape, or one whose middle isn't a JSON object with that claim as a string, gives none,
// and callers go on without a tenant.
std::optional<QString> Teams::tenantOf(const QString &accessToken) {
    const QStringList parts = accessToken.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    // By default Qt skips characters that aren't base64 and decodes the rest. Aborting makes a
    // malformed part count as no tenant instead of passing on garbled bytes.
    const auto decoded = QByteArray::fromBase64Encoding(parts[1].toLatin1(),
                                                        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const auto json = stelvane::parseJson(*decoded);
    if (!json || !json->is_object() || !json->contains("tid") || !(*json)["tid"].is_string())
        return std::nullopt;
    return textOf(*json, "tid");
}

// Turns a refused token request into a sentence. The order of the tests matters, since several can
// fit one answer: invalid_grant with code 65001 gives the admin approval sentence, and only an
// invalid_grant that none of the earlier tests knows asks for a new sign-in.
QString Teams::tokenError(const Json &answer) {
    const QString error = textOf(answer, "error");
    const QString description = textOf(answer, "error_description");
    QStringList codes;
    // The codes may be numbers or strings. Both become bare text, so 65001 and "65001" compare
    // equal to the wanted code; dumping a string would have kept its quotes.
    if (const auto list = answer.find("error_codes"); list != answer.end() && list->is_array())
        for (const Json &c : *list)
            codes.append(c.is_string() ? stelvane::toQString(c.get<std::string>()) : QString::fromUtf8(stelvane::dumpJson(c)));
    auto has = [&](std::initializer_list<const char *> wanted) {
        return std::any_of(wanted.begin(), wanted.end(), [&](const char *w) { return codes.contains(QString::fromLatin1(w)); });
    };
    // Searches the description as well, for answers that name the error there and carry no
    // error_codes. The search is case-sensitive.
    auto says = [&](std::initializer_list<const char *> wanted) {
        return std::any_of(wanted.begin(), wanted.end(), [&](const char *w) { return description.contains(QString::fromLatin1(w)); });
    };
    if (has({"65001", "90094", "90095"}) ||
        says({"AADSTS65001", "AADSTS90094", "AADSTS90095", "admin approval", "needs permission"}))
        return QStringLiteral("Your organisation needs its IT admin to approve Stelvane before you can sign in. Ask them to "
                              "allow it in Microsoft Entra, then try again.");
    if (error == QLatin1String("expired_token") || has({"70020"}) || says({"AADSTS70020"}))
        return QStringLiteral("The code ran out before it was used. Ask for a new one.");
    if (error == QLatin1String("authorization_declined") || has({"70019", "65004"}) || says({"AADSTS70019", "AADSTS65004"}))
        return QStringLiteral("Sign-in was declined on Microsoft's page.");
    if (has({"50020", "9002331"}) || says({"AADSTS50020", "AADSTS9002331", "Microsoft Account", "personal"}))
        return kPersonal;
    if (has({"700016"}) || says({"AADSTS700016"}))
        return QStringLiteral("Microsoft doesn't know this build's app id. It needs to be registered in Microsoft Entra.");
    if (error == QLatin1String("invalid_grant"))
        return QStringLiteral("Microsoft wants you to sign in again.");
    // Only the part before the first CRLF is shown; the lines after it are dropped.
    if (!description.isEmpty())
        return description.section(QStringLiteral("\r\n"), 0, 0);
    return QStringLiteral("Microsoft refused the sign-in (%1).").arg(error);
}

// Picks the sentence for a failure by its type. A TeamsSaid already carries its wording, a
// TeamsStatus is worded by its number and Graph's message, and a WebError means there was no
// usable connection. Any other exception goes to errorText().
QString Teams::plain(const std::exception &e) {
    if (const auto *said = dynamic_cast<const TeamsSaid *>(&e))
        return said->sentence();
    if (const auto *s = dynamic_cast<const TeamsStatus *>(&e)) {
        const QString message = s->message().value_or(QString());
        switch (s->status()) {
        case 401:
            return QStringLiteral("Microsoft did not let Stelvane in. Sign in to Teams again.");
        case 403:
            // A 403 whose message names MSA, or the word personal in upper or lower case, is about
            // the kind of account, which gets its own sentence. Otherwise Graph's message is
            // shown, or a general one if it is empty.
            if (message.contains(QLatin1String("MSA")) || message.contains(QLatin1String("personal"), Qt::CaseInsensitive))
                return kPersonal;
            return !message.isEmpty() ? message : QStringLiteral("Microsoft says this account may not do that.");
        case 404:
            return QStringLiteral("Teams can't find that chat or message any more.");
        case 429:
            return QStringLiteral("Microsoft asks Stelvane to slow down. It will try again shortly.");
        default:
            return !message.isEmpty() ? message : QStringLiteral("Microsoft Graph answered %1.").arg(s->status());
        }
    }
    if (dynamic_cast<const stelvane::web::WebError *>(&e))
        return QStringLiteral("Microsoft can't be reached just now.");
    return stelvane::errorText(e);
}

// Reduces message HTML to plain text. The steps depend on their order: line breaks in the source
// go first, tags become breaks or vanish next, entities are decoded after that, and blank space is
// tidied at the end.
QString Teams::plainOf(const QString &html) {
    using RE = QRegularExpression;
    const auto ci = RE::CaseInsensitiveOption;
    QString t = html;
    // A line break in HTML source is mere white space. It must become a space before the tags
    // below add the breaks that count.
    t.replace(RE(QStringLiteral("\\r?\\n")), QStringLiteral(" "));
    t.remove(RE(QStringLiteral("<attachment[^>]*>\\s*</attachment>"), ci));
    t.remove(RE(QStringLiteral("<img[^>]*>"), ci));
    t.replace(RE(QStringLiteral("<br\\s*/?>"), ci), QStringLiteral("\n"));
    t.replace(RE(QStringLiteral("<li[^>]*>"), ci), QString::fromUtf8("\n\xE2\x80\xA2 "));
    t.replace(RE(QStringLiteral("</(p|div|ul|ol|h[1-6]|blockquote|tr)>"), ci), QStringLiteral("\n"));
    // Remaining tags go before the entities are decoded. The other way round, "&lt;b&gt;", which
    // the sender meant as visible text, would turn into a tag and be removed.
    t.remove(RE(QStringLiteral("<[^>]+>")));
    t.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    t.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    t.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    t.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    t.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    t.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    static const RE decimal(QStringLiteral("&#(\\d+);"));
    QString decoded;
    qsizetype at = 0;
    // Copies the text between matches and decodes each number. For "a&#233;b" it takes "a", adds
    // the character 233, sets at to 7, and the remainder "b" is added after the loop.
    for (auto it = decimal.globalMatch(t); it.hasNext();) {
        const auto m = it.next();
        decoded += t.mid(at, m.capturedStart() - at);
        bool ok = false;
        // Digits too large for 32 bits leave ok false, so they stay as written, as do surrogates
        // and values past 0x10FFFF.
        const uint code = m.captured(1).toUInt(&ok);
        // A number that names no character stays as written.
        if (ok && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
            decoded += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        else
            decoded += m.captured(0);
        at = m.capturedEnd();
    }
    decoded += t.mid(at);
    // The ampersand comes last so that nothing is decoded twice: "&amp;lt;" becomes the visible
    // text "&lt;" and not "<".
    decoded.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    QStringList lines = decoded.split(QLatin1Char('\n'));
    static const RE blanks(QStringLiteral("[ \\t]+"));
    // Working line by line keeps the breaks while runs of blanks shrink to one. Lines holding
    // nothing but blanks become empty, which the two patterns below need to recognise them.
    for (QString &line : lines)
        line = line.replace(blanks, QStringLiteral(" ")).trimmed();
    QString out = lines.join(QLatin1Char('\n'));
    // A block's end and a bullet's start each add a break. "<p>Hi</p><ul><li>a</li></ul>" gives
    // "Hi", an empty line and the bullet; this removes the empty line so the list follows its text
    // directly.
    out.replace(RE(QString::fromUtf8("\\n\\n+(?=\xE2\x80\xA2 )")), QStringLiteral("\n"));
    // Elsewhere at most one empty line is left between two lines.
    out.replace(RE(QStringLiteral("\\n{3,}")), QStringLiteral("\n\n"));
    return out.trimmed();
}

bool Teams::pictureAllowed(const QUrl &url) const {
    // The token goes only to the Graph host itself, never to a host a sender
    // wrote into a message.
    const QUrl graph(_deps.graph);
    // Scheme, host and port must all agree with the Graph address, and both addresses must pass
    // mayCarryToken(). A port left out counts as 443 for https and 80 otherwise, so an https
    // address that spells out 443 still matches one that doesn't.
    return network_http::mayCarryToken(url) && network_http::mayCarryToken(graph) &&
           url.scheme().toLower() == graph.scheme().toLower() && url.host().toLower() == graph.host().toLower() &&
           url.port(url.scheme() == QLatin1String("https") ? 443 : 80) ==
               graph.port(graph.scheme() == QLatin1String("https") ? 443 : 80);
}

// Posts a form and gives the answer as an object. With throwOnError false an error status also
// comes back as JSON, which lets token() drop the old access token before it throws.
QCoro::Task<Json> Teams::form(QString url, QList<std::pair<QString, QString>> fields, bool throwOnError) {
    const QUrl address(url);
    // Checked before the request is built, since the fields can hold the refresh token.
    if (!network_http::mayCarryToken(address))
        throw TeamsSaid(QStringLiteral("Microsoft's sign-in has to be reached over https."));
    QByteArray body;
    for (const auto &[k, v] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Names and values are encoded separately, so an "&" or "=" within a token can't start
        // another field. The scope's spaces become "%20".
        body += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
    }
    stelvane::web::HttpRequest request;
    request.method = "POST";
    request.headers.set("accept", "application/json");
    request.headers.set("content-type", "application/x-www-form-urlencoded; charset=utf-8");
    request.body = body;
    const stelvane::web::HttpClientOptions options = network_http::serviceOptions(20000);
    auto fetching = stelvane::web::httpFetch(address, std::move(request), options);
    const stelvane::web::HttpResponse answer = co_await std::move(fetching);
    std::optional<Json> decoded;
    try {
        decoded = network_http::answerJson(answer.body);
    } catch (const stelvane::UserError &) {
        decoded.reset(); // not text: counts as no answer
    }
    // Anything but an object becomes an empty one, so callers can look up keys without testing the
    // type first.
    Json o = decoded && decoded->is_object() ? *decoded : Json::object();
    if (answer.status < 400 || !throwOnError)
        co_return o;
    // An error status without a usable body still needs something to say: 503 becomes the error
    // "http_503", which tokenError() words as "Microsoft refused the sign-in (http_503)."
    if (o.empty())
        o = Json{{"error", std8(QStringLiteral("http_%1").arg(answer.status))}};
    throw TeamsSaid(tokenError(o));
}

// Stores a token answer in memory. The caller must have made sure that access_token is there, as
// token() does.
void Teams::took(const Json &answer) {
    _access = textOf(answer, "access_token");
    // An answer needn't bring a new refresh token. The one held then stays, or the next renewal
    // would have nothing to offer.
    if (answer.contains("refresh_token") && answer["refresh_token"].is_string())
        _refresh = textOf(answer, "refresh_token");
    // The token is treated as lapsed 60 seconds early, so that one doesn't run out on the way to
    // the server. The 3600 seconds assumed when expires_in is missing give 3540 seconds of use.
    const qint64 lasts = wholeOf(answer.contains("expires_in") ? answer["expires_in"] : Json(), 3600);
    _accessUntil = stelvane::Clock::instance().now().addSecs(lasts - 60);
}

// The session's names go to the settings as JSON and the refresh token goes to the secret store.
// Before start() has set _settings there is nowhere to keep them, and nothing is saved.
QCoro::Task<void> Teams::save() {
    if (!_settings)
        co_return;
    // A missing value is written as null, which start() reads back as none because it accepts only
    // strings.
    auto textOrNull = [](const std::optional<QString> &v) { return v ? Json(std8(*v)) : Json(); };
    const Json session{{"me", textOrNull(_me)}, {"tenant", textOrNull(_tenant)}, {"account", textOrNull(_account)}};
    _settings->set(QStringLiteral("teams_session"), QString::fromUtf8(stelvane::dumpJson(session)));
    if (_deps.secrets.keep) {
        // Without a refresh token an empty string is kept; start() treats that as no sign-in.
        auto keeping = _deps.secrets.keep(QStringLiteral("teams_refresh"), _refresh.value_or(QString()));
        co_await std::move(keeping);
    }
}

// Gives an access token that is still current, renewing it first if needed. It throws if there is
// no refresh token or the renewal brings nothing, so a caller that gets a string can use it.
QCoro::Task<QString> Teams::token() {
    if (_access && stelvane::Clock::instance().now() < _accessUntil) {
        const QString held = *_access; // a member named in co_return is moved out
        co_return held;
    }
    if (!_refresh)
        throw TeamsSaid(QStringLiteral("Sign in to Microsoft Teams again."));
    // The object may be destroyed while the renewal waits, so the lambda holds this guarded
    // pointer and looks at it again after the request.
    QPointer<Teams> self(this);
    auto running = _renewal.run([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto asking = self->form(self->_deps.authority + QStringLiteral("/oauth2/v2.0/token"),
                                 {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                  {QStringLiteral("client_id"), self->_deps.appId},
                                  {QStringLiteral("refresh_token"), self->_refresh.value_or(QString())},
                                  {QStringLiteral("scope"),
                                   QStringLiteral("offline_access User.Read Chat.ReadWrite ChatMessage.Send")}},
                                 false);
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        // A refusal drops the access token but keeps the refresh token, so a later call tries the
        // renewal again, for instance after a passing server error.
        if (!answer.contains("access_token") || !answer["access_token"].is_string()) {
            self->_access.reset();
            throw TeamsSaid(tokenError(answer));
        }
        self->took(answer);
        // The tenant is read from the token once; a value from the kept session or an earlier
        // renewal stays.
        if (!self->_tenant)
            self->_tenant = tenantOf(*self->_access);
        // took() may have replaced the refresh token. Saving at once keeps the next start() from
        // picking up the one before it.
        auto saving = self->save();
        co_await std::move(saving);
    });
    co_await std::move(running);
    // Covers both an object gone during the wait and a renewal that ended without a token.
    if (!self || !_access)
        throw TeamsSaid(QStringLiteral("Sign in to Microsoft Teams again."));
    const QString fresh = *_access;
    co_return fresh;
}

// Sends one JSON request to Graph and gives the answer as an object, or throws TeamsStatus for an
// error status. With again true, a 401 is met with one renewal and one repeat.
QCoro::Task<Json> Teams::call(QByteArray method, QString url, std::optional<Json> body, bool again) {
    QPointer<Teams> self(this);
    const QUrl address(url);
    // The address is checked before token() runs, so no bearer is fetched for one that may not
    // carry it.
    if (!network_http::mayCarryToken(address))
        throw TeamsSaid(QStringLiteral("Microsoft Graph has to be reached over https."));
    auto tokening = token();
    const QString bearer = co_await std::move(tokening);
    if (!self)
        throw TeamsSaid(QStringLiteral("Teams was closed."));
    stelvane::web::HttpRequest request;
    request.method = method;
    request.headers.set("accept", "application/json");
    request.headers.set("authorization", "Bearer " + bearer.toUtf8());
    if (body) {
        request.headers.set("content-type", "application/json; charset=utf-8");
        request.body = stelvane::dumpJson(*body);
    } else if (method == "POST") {
        request.headers.set("content-length", "0");
    }
    const stelvane::web::HttpClientOptions options = network_http::serviceOptions(20000);
    auto fetching = stelvane::web::httpFetch(address, std::move(request), options);
    const stelvane::web::HttpResponse answer = co_await std::move(fetching);
    if (!self)
        throw TeamsSaid(QStringLiteral("Teams was closed."));
    const auto decoded = network_http::answerJson(answer.body);
    // Graph can refuse a token the clock still calls current. Clearing _access forces token() to
    // renew it, and again is false on the repeat, so a second 401 falls through to the throw below
    // instead of looping.
    if (answer.status == 401 && again) {
        _access.reset();
        auto retry = call(method, url, body, false);
        Json second = co_await std::move(retry);
        co_return second;
    }
    // Sets how long load() keeps quiet: a retry-after of 12 means 12 seconds, and a missing header
    // or one that isn't a whole number means 30. This request still fails with TeamsStatus, and
    // sends aren't held back by _quietUntil.
    if (answer.status == 429) {
        bool ok = false;
        const int wait = answer.header("retry-after").trimmed().toInt(&ok);
        _quietUntil = stelvane::Clock::instance().now().addSecs(ok ? wait : 30);
    }
    // Success with an empty body, or one that isn't an object, gives an empty object, so callers
    // can search it for keys.
    if (answer.status < 400) {
        Json result = Json::object();
        if (decoded && decoded->is_object())
            result = *decoded;
        co_return result;
    }
    // Graph puts code and message inside an "error" object. If the answer has another shape both
    // stay empty and plain() has just the status to go by.
    std::optional<QString> code, message;
    if (decoded && decoded->is_object() && decoded->contains("error") && (*decoded)["error"].is_object()) {
        const Json &e = (*decoded)["error"];
        if (e.contains("code") && e["code"].is_string())
            code = textOf(e, "code");
        if (e.contains("message") && e["message"].is_string())
            message = textOf(e, "message");
    }
    throw TeamsStatus(answer.status, code, message);
}

// Resumes a kept sign-in without asking Microsoft. If the refresh token is no longer accepted,
// that shows at the first request, such as in load(), which puts it into _lastError.
QCoro::Task<void> Teams::start(AppState *appState) {
    QPointer<Teams> self(this);
    _settings = appState;
    useState(appState);
    if (_deps.appId.isEmpty() || !appState)
        co_return;
    // A kept sign-in carries on where it was.
    const auto kept = stelvane::parseJson(appState->choice(QStringLiteral("teams_session"), QString()).toUtf8());
    // Without a readable session or a way to read secrets the state is left as it was, and the
    // user has to sign in.
    if (!kept || !kept->is_object() || !_deps.secrets.read)
        co_return;
    auto reading = _deps.secrets.read(QStringLiteral("teams_refresh"));
    const auto refresh = co_await std::move(reading);
    if (!self || !refresh || refresh->isEmpty())
        co_return;
    // Access tokens aren't kept between runs. The first token() call finds _access empty and
    // trades this one for a new one.
    _refresh = refresh;
    auto textOrNone = [&](const char *key) -> std::optional<QString> {
        return kept->contains(key) && (*kept)[key].is_string() ? std::optional(textOf(*kept, key)) : std::nullopt;
    };
    _me = textOrNone("me");
    _tenant = textOrNone("tenant");
    _account = textOrNone("account");
    _state = InboxState::ready;
    notifyListeners();
}

QCoro::Task<void> Teams::signOut() {
    QPointer<Teams> self(this);
    // Polling stops and the memory is cleared before the first wait. Code that runs while the
    // secret store is busy already finds signedOut, so load() and sendText() return at once.
    network_http::stopTimer(_watchTimer);
    _account.reset();
    _tenant.reset();
    _me.reset();
    _access.reset();
    _refresh.reset();
    _chats.clear();
    _messages.clear();
    _nextLinks.clear();
    _state = InboxState::signedOut;
    _lastError.reset();
    // The screens hear of the sign-out whatever the secret store says.
    std::exception_ptr failure;
    try {
        auto forgetting = network_http::forgetSession(_settings, _deps.secrets, QStringLiteral("teams_session"),
                                                      QStringLiteral("teams_refresh"));
        co_await std::move(forgetting);
    } catch (...) {
        // The failure is held back until the listeners have been told, then thrown on to the
        // caller.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    notifyListeners();
    if (failure)
        std::rethrow_exception(failure);
}

void Teams::setChats(QList<InboxChat> chats) {
    // Sorting comes before the notice, so listeners don't meet the list in the order it was handed
    // in.
    sortNewestFirst(chats);
    _chats = std::move(chats);
    notifyListeners();
}

// Builds an inbox message from Graph's JSON, for load() as well as for the answer to a send. None
// means there is nothing to show: no string id, a deletion date that isn't null, or an event
// eventText() doesn't know.
std::optional<InboxMessage> Teams::message(const Json &g) {
    if (!g.is_object() || !g.contains("id") || !g["id"].is_string() ||
        (g.contains("deletedDateTime") && !g["deletedDateTime"].is_null()))
        return std::nullopt;
    InboxMessage m;
    m.id = textOf(g, "id");
    m.at = dateOf(g.contains("createdDateTime") ? g["createdDateTime"] : Json()).value_or(stelvane::Clock::instance().now());
    // A missing or null type counts as an ordinary message. Other types are shown as a single
    // event line, without author, pictures or reactions.
    const QString type = g.contains("messageType") && !g["messageType"].is_null() ? textOf(g, "messageType") : QStringLiteral("message");
    if (type != QLatin1String("message")) {
        const auto said = eventText(g.contains("eventDetail") ? g["eventDetail"] : Json());
        if (!said)
            return std::nullopt;
        m.text = *said;
        m.event = true;
        return m;
    }
    // A message from something other than a person may have no "user". The author id is then
    // empty, and the test below keeps an empty id from counting as own.
    const Json user = g.contains("from") && g["from"].is_object() && g["from"].contains("user") ? g["from"]["user"] : Json();
    m.from = textOf(user, "id");
    m.mine = _me && !m.from.isEmpty() && m.from == *_me;
    // Own messages carry no sender name, which is why sendText() takes _account when it quotes
    // one.
    if (!m.mine)
        m.sender = textOf(user, "displayName");
    const Json body = g.contains("body") ? g["body"] : Json();
    const QString content = textOf(body, "content");
    const QString text = textOf(body, "contentType") == QLatin1String("html") ? plainOf(content) : content.trimmed();
    // Pictures are looked for in the raw content, since plainOf() removes the image tags. Only
    // sources with "hostedContents/" in their path are picked up.
    static const QRegularExpression images(QStringLiteral("<img[^>]*src=\"([^\"]*hostedContents/[^\"]*)\""));
    for (auto it = images.globalMatch(content); it.hasNext();) {
        QString url = it.next().captured(1);
        // The attribute is HTML, so its "&amp;" must become "&" before the address is compared,
        // turned into an id and requested.
        url.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        // A picture elsewhere than on Graph is never fetched with the token.
        if (!pictureAllowed(QUrl(url)))
            continue;
        InboxMedia item;
        item.kind = QStringLiteral("photo");
        item.id = helper_media::mediaIdOf(Json(std8(url)));
        // The id is made from the address, and this map is how fileOf() gets back from one to the
        // other. An id that isn't in it can't be downloaded.
        _pictureUrls.insert(item.id, url);
        // Each load() builds its messages anew, so a picture downloaded earlier gets its path
        // again here.
        if (const auto file = _pictureFiles.constFind(item.id); file != _pictureFiles.cend())
            item.path = *file;
        item.name = QStringLiteral("Picture");
        m.media.append(item);
    }
    QStringList listed;
    if (const auto attachments = g.find("attachments"); attachments != g.end() && attachments->is_array())
        for (const Json &a : *attachments) {
            // Cards are tested before files because their type also starts with "application/" and
            // would otherwise be listed as a file. A message reference becomes the quote and adds
            // no line to the text.
            const QString kind = textOf(a, "contentType");
            if (kind == QLatin1String("messageReference")) {
                takeQuote(m, a);
            } else if (kind.startsWith(QLatin1String("application/vnd.microsoft.card"))) {
                listed.append(QStringLiteral("a card"));
            } else if (kind == QLatin1String("reference") || kind.startsWith(QLatin1String("image/")) ||
                       kind.startsWith(QLatin1String("application/"))) {
                const QString name = textOf(a, "name");
                listed.append(name.isEmpty() ? QStringLiteral("a file") : name);
            }
        }
    m.text = text;
    if (!listed.isEmpty()) {
        // Attachments follow the text on lines of their own: "See this" with plan.pdf becomes "See
        // this", a line break and "[plan.pdf]". An empty text adds no blank line in front.
        QStringList lines;
        if (!text.isEmpty())
            lines.append(text);
        for (const QString &l : listed)
            lines.append(QLatin1Char('[') + l + QLatin1Char(']'));
        m.text = lines.join(QLatin1Char('\n'));
    }
    // A message with neither text nor pictures gets a placeholder; a picture alone needs none.
    if (m.text.isEmpty() && m.media.isEmpty())
        m.text = QStringLiteral("[a message Stelvane can't show]");
    takeReactions(m, g, _me);
    return m;
}

// Fetches the newest page of a chat, or with older true the page after the oldest one fetched so
// far. It does nothing when not signed in or while _quietUntil lies ahead. Its failures go to
// _lastError and don't reach the caller.
QCoro::Task<void> Teams::load(QString chatId, bool older) {
    if (_state != InboxState::ready || stelvane::Clock::instance().now() < _quietUntil)
        co_return;
    QString url;
    if (older) {
        const auto next = _nextLinks.value(chatId);
        // None stands both for a chat not loaded yet and for one whose last page has been reached.
        if (!next)
            co_return;
        url = *next;
    } else {
        url = _deps.graph + QStringLiteral("/chats/") + segment(chatId) + QStringLiteral("/messages?$top=50");
    }
    QPointer<Teams> self(this);
    try {
        auto asking = call("GET", url);
        const Json page = co_await std::move(asking);
        if (!self)
            co_return;
        const Json value = page.contains("value") ? page["value"] : Json::array();
        // Thrown inside the try, so it ends up in _lastError like a failed request and the
        // messages already held stay.
        if (!value.is_array())
            throw stelvane::UserError(QStringLiteral("A page of messages was not a list"));
        QList<InboxMessage> fetched;
        QSet<QString> named;
        for (const Json &g : value) {
            // Collects the id of each entry on the newest page, including those message() turns
            // down, such as deleted ones, which fetched alone wouldn't reveal. For older pages the
            // set stays empty.
            if (!older && g.is_object() && g.contains("id") && g["id"].is_string())
                named.insert(textOf(g, "id"));
            if (const auto m = message(g))
                fetched.append(*m);
        }
        // The newest page is loaded over and over, and its link always leads to the second page.
        // Storing it each time would throw the reader's place back after older pages were read, so
        // it is taken only the first time. A stored none also counts as known, which keeps the end
        // of the history remembered.
        if (older || !_nextLinks.contains(chatId))
            _nextLinks.insert(chatId, page.contains("@odata.nextLink") && page["@odata.nextLink"].is_string()
                                          ? std::optional(textOf(page, "@odata.nextLink"))
                                          : std::nullopt);
        mergePage(_messages, chatId, fetched, named);
        _lastError.reset();
        notifyListeners();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _lastError = plain(e);
        notifyListeners();
    }
}

void Teams::watching(const std::optional<QString> &chatId) {
    _watched = chatId;
    // The former timer has to be cancelled before its handle is overwritten, or the chat left
    // behind would go on being polled.
    if (_watchTimer)
        _watchTimer->cancel();
    // The callback is a plain function and can't wait for load(), so it starts it detached.
    _watchTimer = watchChat(
        chatId, _state == InboxState::ready, 6000,
        [this](QString watched) { detachedTask(load(watched, false), QStringLiteral("teams page")); }, _deps.seen);
}

// Shows the message at once as a local echo, posts it, and then settles the echo with Graph's
// answer or marks it failed. Blank text is dropped without a word.
QCoro::Task<void> Teams::sendText(QString chatId, QString text, std::optional<QString> replyTo) {
    text = text.trimmed();
    if (text.isEmpty() || _state != InboxState::ready)
        co_return;
    QPointer<Teams> self(this);
    InboxMessage echo;
    // The counter gives each echo an id of its own, "local-1" then "local-2", so two sends under
    // way at once can be settled separately.
    echo.id = QStringLiteral("local-%1").arg(++_localCount);
    echo.text = text;
    echo.at = stelvane::Clock::instance().now();
    echo.mine = true;
    echo.state = QStringLiteral("sending");
    // The quote needs the text and author of the original, so it must be among the messages held.
    // If it isn't, the reply goes out as an ordinary message.
    std::optional<InboxMessage> quoted;
    if (replyTo)
        for (const InboxMessage &m : _messages.value(chatId))
            if (m.id == *replyTo) {
                quoted = m;
                break;
            }
    if (quoted) {
        echo.replyTo = quoted->id;
        echo.quoteText = quoted->text;
        echo.quoteFrom = quoted->sender;
    }
    // Appended before the first wait, so the listeners see it while the request is under way.
    _messages[chatId].append(echo);
    notifyListeners();
    Json body;
    if (quoted) {
        // The preview sent along is cut at 200 characters; the echo shows the whole quote.
        const QString preview = quoted->text.size() > 200 ? quoted->text.left(200) : quoted->text;
        const QString sender = quoted->mine ? _account.value_or(QString()) : quoted->sender;
        const Json reference{{"messageId", std8(quoted->id)},
                             {"messagePreview", std8(preview)},
                             {"messageSender", {{"user", {{"displayName", std8(sender)}, {"userIdentityType", "aadUser"}}}}}};
        // The tag in the HTML and the entry in attachments belong together through the same id.
        // The reference travels as JSON text within a string, the form takeQuote() reads. Since
        // the body is HTML, the text is escaped first and its line breaks replaced afterwards:
        // "a<b", a break and "c" become "a&lt;b<br>c".
        body = Json{{"body",
                     {{"contentType", "html"},
                      {"content", std8(QStringLiteral("<attachment id=\"") + escaped(quoted->id) +
                                       QStringLiteral("\"></attachment>") +
                                       escaped(text).replace(QLatin1Char('\n'), QStringLiteral("<br>")))}}},
                    {"attachments", Json::array({{{"id", std8(quoted->id)},
                                                  {"contentType", "messageReference"},
                                                  {"content", stelvane::dumpJson(reference).toStdString()}}})}};
    } else {
        // Declared as text, so it goes out without escaping.
        body = Json{{"body", {{"contentType", "text"}, {"content", std8(text)}}}};
    }
    try {
        auto posting = call("POST", _deps.graph + QStringLiteral("/chats/") + segment(chatId) + QStringLiteral("/messages"), body);
        const Json answer = co_await std::move(posting);
        if (!self)
            co_return;
        InboxMessage sent;
        if (const auto m = message(answer)) {
            sent = *m;
        } else {
            // An answer message() can't use doesn't undo the send, so the message is rebuilt from
            // what was sent. Without an id in the answer it keeps the echo's.
            sent.id = textOf(answer, "id").isEmpty() ? echo.id : textOf(answer, "id");
            sent.text = text;
            sent.at = stelvane::Clock::instance().now();
            sent.mine = true;
        }
        // The echo's id goes along so that the temporary entry can be found, as the sent message
        // usually has another one.
        settleSend(_messages, _chats, chatId, echo.id, sent, text);
        _lastError.reset();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // Takes the echo's place under the same id with its text and time, so the user's words
        // aren't lost when the request fails.
        InboxMessage failed;
        failed.id = echo.id;
        failed.text = echo.text;
        failed.at = echo.at;
        failed.mine = true;
        failed.state = QStringLiteral("failed");
        replaceMessage(_messages, chatId, echo.id, failed);
        _lastError = plain(e);
    }
    notifyListeners();
}

// Shares sendText() with reply() and differs only in passing no message to quote.
QCoro::Task<void> Teams::send(QString chatId, QString text) {
    auto sending = sendText(std::move(chatId), std::move(text), std::nullopt);
    co_await std::move(sending);
}

QCoro::Task<void> Teams::reply(QString chatId, QString replyToId, QString text) {
    auto sending = sendText(std::move(chatId), std::move(text), std::move(replyToId));
    co_await std::move(sending);
}

// Sets or removes one's own reaction. The held messages change only after Graph has agreed; a
// failure isn't caught here and reaches the caller, unlike in sendText().
QCoro::Task<void> Teams::react(QString chatId, QString messageId, QString emoji, bool remove) {
    QPointer<Teams> self(this);
    auto asking = call("POST",
                       _deps.graph + QStringLiteral("/chats/") + segment(chatId) + QStringLiteral("/messages/") +
                           segment(messageId) + (remove ? QStringLiteral("/unsetReaction") : QStringLiteral("/setReaction")),
                       Json{{"reactionType", std8(emoji)}});
    co_await std::move(asking);
    if (!self)
        co_return;
    QList<InboxMessage> list = _messages.value(chatId);
    for (InboxMessage &m : list) {
        if (m.id != messageId)
            continue;
        QList<InboxReaction> changed;
        bool met = false;
        for (const InboxReaction &r : m.reactions) {
            // Other emoji are carried over as they are; the one concerned is counted up or down.
            if (r.emoji != emoji) {
                changed.append(r);
                continue;
            }
            met = true;
            // Removing one's own from a count of 3 leaves 2 that aren't own, and from a count of 1
            // the entry disappears. If the flag already matches, because a load() finished during
            // the wait, the entry stays as it is and nothing is counted twice.
            if (remove && r.mine) {
                if (r.count > 1)
                    changed.append(InboxReaction{r.emoji, r.count - 1, false});
            } else if (!remove && !r.mine) {
                changed.append(InboxReaction{r.emoji, r.count + 1, true});
            } else {
                changed.append(r);
            }
        }
        // Nobody had used this emoji yet, so it starts with a count of 1.
        if (!remove && !met)
            changed.append(InboxReaction{emoji, 1, true});
        m.reactions = changed;
    }
    _messages.insert(chatId, list);
    notifyListeners();
}

bool Teams::canDeleteForEveryone(const QString &chatId, const InboxMessage &message) const {
    Q_UNUSED(chatId);
    // Messages in the "sending" or "failed" state are left out: their ids are local ones that
    // Graph doesn't know.
    return message.mine && message.state == QLatin1String("sent");
}

QCoro::Task<void> Teams::deleteMessage(QString chatId, QString messageId, bool forEveryone) {
    const QList<InboxMessage> held = _messages.value(chatId);
    const bool own = std::any_of(held.begin(), held.end(), [&](const InboxMessage &m) { return m.id == messageId && m.mine; });
    // Deleting for everyone needs a held message of one's own and the own id for the address. In
    // other cases the request goes to the base class with forEveryone false, and Graph isn't
    // asked.
    if (!forEveryone || !own || !_me) {
        auto hiding = InboxNetwork::deleteMessage(chatId, messageId, false);
        co_await std::move(hiding);
        co_return;
    }
    QPointer<Teams> self(this);
    try {
        auto asking = call("POST", _deps.graph + QStringLiteral("/users/") + segment(*_me) + QStringLiteral("/chats/") +
                                       segment(chatId) + QStringLiteral("/messages/") + segment(messageId) +
                                       QStringLiteral("/softDelete"));
        co_await std::move(asking);
        if (!self)
            co_return;
        // Removed only after Graph has accepted; on failure the message stays in the chat and
        // _lastError tells why.
        removeMessage(_messages, chatId, messageId);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _lastError = plain(e);
    }
    notifyListeners();
}

// Clears the unread count at once and tells Graph afterwards. If that fails it is merely logged,
// and the count here stays at zero.
QCoro::Task<void> Teams::markRead(QString chatId) {
    if (_state != InboxState::ready)
        co_return;
    const auto it = std::find_if(_chats.begin(), _chats.end(), [&](const InboxChat &c) { return c.id == chatId; });
    // A chat that is unknown or already read makes no request.
    if (it == _chats.end() || it->unread <= 0)
        co_return;
    // The iterator is used before the wait only, because setChats() may replace the list during
    // it.
    it->unread = 0;
    notifyListeners();
    Json body{{"user", {{"id", std8(_me.value_or(QString()))}}}};
    // The tenant is sent only if known; tenantOf() may have found none.
    if (_tenant)
        body["user"]["tenantId"] = std8(*_tenant);
    try {
        auto asking = call("POST", _deps.graph + QStringLiteral("/chats/") + segment(chatId) + QStringLiteral("/markChatReadForUser"),
                           body);
        co_await std::move(asking);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", QStringLiteral("teams read: ") + plain(e));
    }
}

// Gives the local path of a picture, looking first in memory, then in the picture folder, and only
// then on Graph. None means it can't be had now; nothing is recorded about the failure, so a later
// call tries again.
QCoro::Task<std::optional<QString>> Teams::fileOf(qint64 mediaId) {
    if (const auto known = _pictureFiles.constFind(mediaId); known != _pictureFiles.cend())
        co_return *known;
    const auto url = _pictureUrls.constFind(mediaId);
    if (url == _pictureUrls.cend() || _state != InboxState::ready)
        co_return std::nullopt;
    // Copied out of the map before the waits, as message() may add entries meanwhile and leave the
    // iterator invalid.
    const QUrl address(*url);
    if (!pictureAllowed(address))
        co_return std::nullopt;
    const QString dir = _deps.pictureDir;
    const QString path = QDir(dir).filePath(QString::number(mediaId) + QStringLiteral(".img"));
    // A picture from an earlier run is used again. A file under this name is taken to be complete,
    // which the rename further down provides for.
    if (QFile::exists(path)) {
        _pictureFiles.insert(mediaId, path);
        co_return path;
    }
    QPointer<Teams> self(this);
    try {
        // call() expects JSON, so the picture's bytes are fetched directly with the same bearer.
        auto tokening = token();
        const QString bearer = co_await std::move(tokening);
        if (!self)
            co_return std::nullopt;
        stelvane::web::HttpRequest request;
        request.headers.set("authorization", "Bearer " + bearer.toUtf8());
        const stelvane::web::HttpClientOptions options = network_http::serviceOptions(30000);
        auto fetching = stelvane::web::httpFetch(address, std::move(request), options);
        const stelvane::web::HttpResponse answer = co_await std::move(fetching);
        if (!self || answer.status > 399)
            co_return std::nullopt;
        // The pictures are the user's: a folder and files only they can read.
        if (!QDir().mkpath(dir))
            co_return std::nullopt;
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Written under another name and renamed when complete, so an interrupted download isn't
        // taken for the picture: 42 is written as "42.img.part" and becomes "42.img".
        const QString part = path + QStringLiteral(".part");
        QFile out(part);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            co_return std::nullopt;
        // Set before any bytes are written, so the content doesn't lie there with wider
        // permissions first.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A short write, as on a full disk, counts as a failure, and the partial file is removed.
        const bool written = out.write(answer.body) == answer.body.size();
        out.close();
        if (!written || !QFile::rename(part, path)) {
            QFile::remove(part);
            co_return std::nullopt;
        }
        _pictureFiles.insert(mediaId, path);
        // The same picture may occur in several messages or chats, as itself or as a thumbnail, so
        // all those held are gone through and given the path before the listeners are told.
        for (auto chat = _messages.begin(); chat != _messages.end(); ++chat)
            for (InboxMessage &m : *chat)
                for (InboxMedia &item : m.media) {
                    if (item.id == mediaId)
                        item.path = path;
                    if (item.thumb == mediaId)
                        item.thumbPath = path;
                }
        notifyListeners();
        co_return path;
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", QStringLiteral("teams picture: ") + plain(e));
    }
    co_return std::nullopt;
}

void Teams::wantFile(qint64 mediaId) {
    // The object and the id are passed as parameters, not captured. The lambda is gone when
    // wantFile() returns while its coroutine may still be running; parameters are copied into the
    // coroutine, captures would go with the lambda.
    auto wanting = [](Teams *self, qint64 id) -> QCoro::Task<void> {
        auto fetching = self->fileOf(id);
        co_await std::move(fetching);
    };
    // The path isn't handed back here; listeners learn of a new picture from the notice fileOf()
    // sends.
    detachedTask(wanting(this, mediaId), QStringLiteral("teams picture"));
}

} // namespace quorvel
