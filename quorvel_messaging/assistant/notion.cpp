/*
 * Recognises Notion links in text and reads what they point to into small cards for display.
 * NotionLink finds the id and guesses page or board; Notion::card() then serves a recent copy,
 * joins a read already under way or starts one through read(), which calls page() or board().
 * Their web calls go through request(), which turns bad statuses and failed sends into a
 * NotionError kind. Finished cards and running reads are held per id inside each Notion, and
 * NotionReaders hands out one Notion per token.
 */
#include "quorvel_messaging/assistant/notion.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/web_error.h"

#include <QHostAddress>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace quorvel {

using stelvane::Json;

namespace {

// The sentence shown to people. Only the last kind uses the detail: "no answer" gives "Notion
// could not be read: no answer."
QString problemWords(NotionProblem kind, const QString &detail) {
    switch (kind) {
    case NotionProblem::token:
        return QStringLiteral("This circle's Notion token was refused. Whoever set Notion up here can put in a new one.");
    case NotionProblem::notShared:
        return QStringLiteral("Not shared with this circle's Notion. In Notion, open the page's ••• menu, Connections, and add the circle's integration.");
    case NotionProblem::busy:
        return QStringLiteral("Notion is busy. Try again in a moment.");
    case NotionProblem::other:
        break;
    }
    return QStringLiteral("Notion could not be read") + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail) + QStringLiteral(".");
}

const char *problemName(NotionProblem kind) {
    switch (kind) {
    case NotionProblem::token:
        return "token";
    case NotionProblem::notShared:
        return "notShared";
    case NotionProblem::busy:
        return "busy";
    case NotionProblem::other:
        break;
    }
    return "other";
}

// Expects exactly 32 hex digits and splits them 8-4-4-4-12, the usual written form of a UUID.
QString dash(const QString &h) {
    return h.mid(0, 8) + QLatin1Char('-') + h.mid(8, 4) + QLatin1Char('-') + h.mid(12, 4) + QLatin1Char('-') + h.mid(16, 4) + QLatin1Char('-')
        + h.mid(20, 12);
}

// Passes the outcome on unchanged, failures included, so the waiting side can still tell one kind
// of exception from another.
QCoro::Task<void> notionSettle(std::shared_ptr<stelvane::Pending<NotionAnswer>> into, QCoro::Task<NotionAnswer> task) {
    try {
        NotionAnswer a = co_await std::move(task);
        into->complete(std::move(a));
    } catch (...) {
        into->fail(std::current_exception());
    }
}

} // namespace

// The text of what() is a technical form such as "NotionError(other, no answer)"; words() gives
// the readable one.
NotionError::NotionError(NotionProblem kind, QString detail)
    : std::runtime_error((QStringLiteral("NotionError(") + QString::fromLatin1(problemName(kind))
                          + (detail.isEmpty() ? QString() : QStringLiteral(", ") + detail) + QStringLiteral(")"))
                             .toStdString()),
      _kind(kind), _detail(std::move(detail)) {}

QString NotionError::words() const {
    return problemWords(_kind, _detail);
}

// Looks for the id at the very end, after any title: "Plan-" followed by 32 hex digits yields
// those digits. Lower case and one dashed form for both spellings let ids be compared as plain
// strings.
std::optional<QString> NotionLink::idIn(const QString &text) {
    static const QRegularExpression plain(QStringLiteral("([0-9a-f]{32})$"));
    static const QRegularExpression dashed(QStringLiteral("([0-9a-f]{8})-([0-9a-f]{4})-([0-9a-f]{4})-([0-9a-f]{4})-([0-9a-f]{12})$"));
    const QString t = text.toLower();
    if (auto m = plain.match(t); m.hasMatch())
        return dash(m.captured(1));
    if (auto m = dashed.match(t); m.hasMatch())
        return dash(m.captured(1) + m.captured(2) + m.captured(3) + m.captured(4) + m.captured(5));
    return std::nullopt;
}

// Gives a link only for an https address on a Notion host that carries an id; anything else is
// none.
std::optional<NotionLink> NotionLink::of(const QString &given) {
    const QString text = given.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return std::nullopt;
    // At most one label may come before the domain, and anchoring both ends rejects a longer host
    // that merely contains one of these names.
    static const QRegularExpression hosts(QStringLiteral("^([a-z0-9-]+\\.)?(notion\\.so|notion\\.site|notion\\.com)\\z"));
    if (!hosts.match(url.host().toLower()).hasMatch())
        return std::nullopt;
    const QUrlQuery query(url);
    // An id in "p" wins over the one in the path and is taken as a page, even if the path names a
    // board. Without a usable id there, the path is tried.
    if (query.hasQueryItem(QStringLiteral("p")))
        if (auto id = idIn(query.queryItemValue(QStringLiteral("p"))))
            return NotionLink{*id, text, false};
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return std::nullopt;
    // A "v" parameter marks the link as a board. This is only a first guess, as read() tries the
    // other type if Notion does not find it.
    if (auto id = idIn(segments.last()))
        return NotionLink{*id, text, query.hasQueryItem(QStringLiteral("v"))};
    return std::nullopt;
}

// Collects up to three links with different ids, in the order they stand in the text.
QList<NotionLink> NotionLink::allIn(const QString &text) {
    // Brackets end a link, so "(https://…)" is found without them; any case of the scheme counts.
    static const QRegularExpression links(QStringLiteral("https://[^\\s<>()\\[\\]\"]+"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QList<NotionLink> found;
    auto it = links.globalMatch(text);
    // The limit counts links accepted, so other sites' addresses and repeats do not use up a
    // place.
    while (it.hasNext() && found.size() < 3) {
        QString candidate = it.next().captured(0);
        // Punctuation that closes a sentence is matched as part of the address and would hide the
        // id, which must come last.
        while (!candidate.isEmpty() && QStringLiteral(".,;:!?").contains(candidate.back()))
            candidate.chop(1);
        if (auto link = of(candidate)) {
            // Compared by id, so two spellings of one link count once and the first is kept.
            const bool seen = std::any_of(found.begin(), found.end(), [&](const NotionLink &l) { return l.id == link->id; });
            if (!seen)
                found.append(*link);
        }
    }
    return found;
}

Notion::Notion(QString token, Send send, QString base) : _token(std::move(token)), _send(std::move(send)), _base(std::move(base)) {}

// Sends one call and returns the decoded JSON object. The path is relative to the v1 root, and a
// body is sent as JSON.
QCoro::Task<Json> Notion::request(QByteArray method, QString path, std::optional<Json> body) {
    QMap<QByteArray, QByteArray> headers;
    headers.insert("Authorization", "Bearer " + _token.toUtf8());
    headers.insert("Notion-Version", "2022-06-28");
    std::optional<QString> text;
    if (body) {
        headers.insert("Content-Type", "application/json");
        text = QString::fromUtf8(stelvane::dumpJson(*body));
    }
    // The send and the timer below both settle this one slot, so a sender that never answers
    // cannot hold the caller forever.
    auto answer = std::make_shared<stelvane::Pending<NotionAnswer>>();
    // The callback may throw before it returns a task; catching that here sends it through the
    // same error handling as a failure during the send.
    try {
        auto sending = notionSettle(answer, _send(method, _base + QStringLiteral("/v1/") + path, headers, text));
        Q_UNUSED(sending);
    } catch (...) {
        answer->fail(std::current_exception());
    }
    // Captures the slot alone, not this, so it can fire after the reader has been destroyed.
    stelvane::Clock::instance().singleShot(20000, nullptr, [answer] {
        answer->fail(std::make_exception_ptr(NotionError(NotionProblem::other, QStringLiteral("no answer"))));
    });
    NotionAnswer got;
    // A NotionError keeps its kind, such as the timer's "no answer". Other standard exceptions are
    // reported as a lost connection.
    try {
        auto waiting = stelvane::outcome(answer);
        got = co_await std::move(waiting);
    } catch (const NotionError &) {
        throw;
    } catch (const std::exception &) {
        throw NotionError(NotionProblem::other, QStringLiteral("no connection"));
    }
    if (got.status == 401 || got.status == 403)
        throw NotionError(NotionProblem::token);
    // Both statuses become notShared, the kind that read() takes as its cue to try the id as the
    // other type.
    if (got.status == 400 || got.status == 404)
        throw NotionError(NotionProblem::notShared);
    if (got.status == 429)
        throw NotionError(NotionProblem::busy);
    if (got.status >= 200 && got.status <= 299) {
        auto decoded = stelvane::parseJson(got.body.toUtf8());
        // Insisting on an object lets callers use value() on the result directly, which throws on
        // arrays and plain values.
        if (!decoded || !decoded->is_object())
            throw NotionError(NotionProblem::other, QStringLiteral("an answer that could not be read"));
        co_return *decoded;
    }
    throw NotionError(NotionProblem::other, QStringLiteral("Notion answered %1").arg(got.status));
}

// Tries the token against the service: a refused one throws from request(), an accepted one gives
// the integration's name, or a general label if that is missing or blank.
QCoro::Task<QString> Notion::check() {
    auto asking = request("GET", QStringLiteral("users/me"));
    const Json me = co_await std::move(asking);
    if (me.contains("name") && me["name"].is_string()) {
        const QString name = stelvane::toQString(me["name"].get<std::string>()).trimmed();
        if (!name.isEmpty())
            co_return name;
    }
    co_return QStringLiteral("Notion integration");
}

// Performs a real web request with the arguments that request() hands to its sender.
QCoro::Task<NotionAnswer> Notion::http(QByteArray method, QString url, QMap<QByteArray, QByteArray> headers, std::optional<QString> body) {
    const QUrl address(url);
    // A host name does not parse as an IP address and leaves this null, which is why "localhost"
    // is compared by name.
    const QHostAddress literal(address.host());
    const bool loopback = address.host() == QLatin1String("localhost") || (!literal.isNull() && literal.isLoopback());
    // The token goes only over https, or to this computer.
    if (address.scheme() != QLatin1String("https") && !(address.scheme() == QLatin1String("http") && loopback))
        throw NotionError(NotionProblem::other, QStringLiteral("no connection"));
    stelvane::web::HttpRequest request;
    request.method = method;
    for (auto it = headers.begin(); it != headers.end(); ++it)
        request.headers.set(it.key(), it.value());
    if (body) {
        request.body = body->toUtf8();
        // Counts the bytes after UTF-8 encoding, not the characters: "é" is one character but two
        // bytes.
        request.headers.set("Content-Length", QByteArray::number(request.body.size()));
    }
    stelvane::web::HttpClientOptions options;
    // 2097152 bytes is 2 MiB. The whole fetch has the same 20 seconds as the timer in request(),
    // and connecting may use 15 of them.
    options.limits.bodyBytes = 2097152;
    options.timeoutMs = 20000;
    options.connectTimeoutMs = 15000;
    auto fetching = stelvane::web::httpFetch(address, std::move(request), options);
    stelvane::web::HttpResponse response;
    // Translated here because request() would otherwise report an oversized answer as a lost
    // connection.
    try {
        response = co_await std::move(fetching);
    } catch (const stelvane::web::WebTooLong &) {
        throw NotionError(NotionProblem::other, QStringLiteral("an answer too long to read"));
    }
    co_return NotionAnswer{QString::fromUtf8(response.body), response.status};
}

Notion::~Notion() = default;

// Adds up the rows over all columns, so columns of 2 and 3 rows give 5. A page card has no columns
// and gives 0.
int NotionCard::count() const {
    int n = 0;
    if (columns)
        for (const NotionColumn &c : *columns)
            n += int(c.rows.size());
    return n;
}

namespace {

// Five minutes. A card of exactly this age already counts as too old in kept().
constexpr qint64 kKeptMs = 300000;

QString cardText(const Json &obj, const char *key) {
    if (!obj.is_object())
        return {};
    return stelvane::jsonText(obj, key).value_or(QString());
}

// The value under a key of an object; null for anything else.
Json cardField(const Json &obj, const QString &key) {
    if (!obj.is_object())
        return Json();
    return obj.value(stelvane::toStd(key), Json());
}

// Joins the pieces of a rich text with nothing between them, as a formatting change can fall
// inside a word: "Road" and "map " become "Roadmap". Only the ends of the whole are trimmed.
QString cardPlain(const Json &rich) {
    if (!rich.is_array())
        return {};
    QString out;
    for (const Json &piece : rich)
        out += cardText(piece, "plain_text");
    return out.trimmed();
}

// The title is searched for by type because its property key is a column name that people can
// change.
QString cardTitle(const Json &page) {
    const Json props = page.is_object() ? page.value("properties", Json()) : Json();
    if (props.is_object())
        for (const Json &value : props)
            if (value.is_object() && cardText(value, "type") == QLatin1String("title")) {
                const QString t = cardPlain(value.value("title", Json()));
                if (!t.isEmpty())
                    return t;
            }
    return QStringLiteral("Untitled");
}

// Only emoji icons are taken; an icon of another type gives none.
std::optional<QString> cardIcon(const Json &object) {
    const Json icon = object.is_object() ? object.value("icon", Json()) : Json();
    if (icon.is_object() && cardText(icon, "type") == QLatin1String("emoji") && icon.contains("emoji") && icon["emoji"].is_string())
        return stelvane::toQString(icon["emoji"].get<std::string>());
    return std::nullopt;
}

QString cardUrl(const Json &object, const NotionLink &link) {
    if (object.is_object() && object.contains("url") && object["url"].is_string())
        return stelvane::toQString(object["url"].get<std::string>());
    return link.url;
}

// The limit must be at least 1, since it is compared after a name is added and 0 would never
// match. Entries without a name do not count towards it.
QString namesOf(const Json &list, int most) {
    QStringList names;
    if (list.is_array())
        for (const Json &one : list)
            if (one.is_object() && one.contains("name") && one["name"].is_string()) {
                names << stelvane::toQString(one["name"].get<std::string>());
                if (names.size() == most)
                    break;
            }
    return names.join(QStringLiteral(", "));
}

// Notion stores a property's value under a key named after its type, as in type "checkbox" with
// the value under "checkbox". The property must be an object; types not handled below give none.
std::optional<NotionFact> factOf(const QString &label, const Json &property) {
    const QString type = cardText(property, "type");
    const Json value = property.value(stelvane::toStd(type), Json());
    NotionFact f;
    f.label = label;
    if (type == QLatin1String("status") || type == QLatin1String("select")) {
        if (!value.is_object() || !value.contains("name") || !value["name"].is_string())
            return std::nullopt;
        f.value = stelvane::toQString(value["name"].get<std::string>());
        if (value.contains("color") && value["color"].is_string())
            f.color = stelvane::toQString(value["color"].get<std::string>());
    } else if (type == QLatin1String("multi_select") || type == QLatin1String("people")) {
        // Shows at most three people or four options.
        f.value = namesOf(value, type == QLatin1String("people") ? 3 : 4);
    } else if (type == QLatin1String("date")) {
        if (!value.is_object() || !value.contains("start") || !value["start"].is_string())
            return std::nullopt;
        // The first ten characters of an ISO date are the year, month and day, so a time and zone
        // are cut off.
        f.value = stelvane::toQString(value["start"].get<std::string>()).left(10);
        if (value.contains("end") && value["end"].is_string())
            f.value += QStringLiteral(" to ") + stelvane::toQString(value["end"].get<std::string>()).left(10);
    } else if (type == QLatin1String("checkbox")) {
        // An unticked box gives no fact, so it does not take one of the card's few places.
        if (!(value.is_boolean() && value.get<bool>()))
            return std::nullopt;
        f.value = QStringLiteral("Yes");
    } else if (type == QLatin1String("number")) {
        // Whole numbers are tried first to keep them exact, since a double cannot hold every
        // 64-bit integer.
        if (value.is_number_integer())
            f.value = QString::number(value.get<qint64>());
        else if (value.is_number())
            f.value = QString::number(value.get<double>(), 'f', QLocale::FloatingPointShortest); // never "1.2e+06"
        else
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Reached with nothing to show when, for example, a list of options or people is empty.
    if (f.value.isEmpty())
        return std::nullopt;
    return f;
}

// Builds a short preview from the blocks' text. Blocks without text, such as dividers, are
// skipped.
QString openingOf(const Json &blocks) {
    QStringList kept;
    const Json results = blocks.is_object() ? blocks.value("results", Json()) : Json();
    if (results.is_array())
        for (const Json &b : results) {
            if (!b.is_object())
                continue;
            const Json inner = b.value(stelvane::toStd(cardText(b, "type")), Json());
            const QString t = inner.is_object() ? cardPlain(inner.value("rich_text", Json())) : QString();
            if (t.isEmpty())
                continue;
            kept << t;
            // Stops gathering once there is more than will be shown; the length includes the
            // joining spaces.
            if (kept.join(QLatin1Char(' ')).size() > 280)
                break;
        }
    QString text = kept.join(QLatin1Char(' '));
    if (text.size() > 280) {
        // Text of exactly 280 characters stays whole, while 281 is cut to 277 plus the ellipsis,
        // 278 at most. Spaces at the cut are removed so the ellipsis follows a word directly.
        text = text.left(277);
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        text += QStringLiteral("…");
    }
    return text;
}

} // namespace

// An expired card is ignored but left in place until the next successful read overwrites it.
std::optional<NotionCard> Notion::kept(const NotionLink &link) const {
    auto it = _kept.find(link.id);
    if (it == _kept.end() || stelvane::nowMs() - it->second.first >= kKeptMs)
        return std::nullopt;
    return it->second.second;
}

// Tries a recent card, then a read already running, and only then starts a new one. Two callers
// asking for the same id at once therefore cause one read and get the same card or the same error.
QCoro::Task<NotionCard> Notion::card(NotionLink link) {
    if (auto held = kept(link))
        co_return *held;
    std::shared_ptr<stelvane::Pending<NotionCard>> slot;
    if (auto it = _reading.find(link.id); it != _reading.end()) {
        slot = it->second;
    } else {
        slot = std::make_shared<stelvane::Pending<NotionCard>>();
        // Entered before the read starts, because the coroutine runs at once: if it finished
        // without suspending, adding the entry afterwards would leave a finished read listed as
        // running.
        _reading[link.id] = slot;
        // Everything is passed as parameters, which live in the coroutine's frame, while captures
        // would go with the lambda at the end of this block.
        auto reading = [](Notion *reader, std::weak_ptr<bool> alive, NotionLink l,
                          std::shared_ptr<stelvane::Pending<NotionCard>> into) -> QCoro::Task<void> {
            try {
                auto t = reader->read(l);
                NotionCard made = co_await std::move(t);
                // The maps belong to the reader and are touched only while it exists; the slot is
                // completed either way. Storing and erasing come first, so a waiter that resumes
                // and asks again finds the kept card.
                if (!alive.expired()) {
                    reader->_kept[l.id] = {stelvane::nowMs(), made};
                    reader->_reading.erase(l.id);
                }
                into->complete(std::move(made));
            } catch (...) {
                // A failed read is removed and not kept, so the next request tries again.
                if (!alive.expired())
                    reader->_reading.erase(l.id);
                into->fail(std::current_exception());
            }
        };
        auto started = reading(this, _alive, link, slot);
        Q_UNUSED(started);
    }
    auto waiting = stelvane::outcome<NotionCard>(slot);
    co_return co_await std::move(waiting);
}

// Reads the link as the type it appears to be and, if that id is not found, as the other. If both
// fail, the second error is the one reported.
QCoro::Task<NotionCard> Notion::read(NotionLink link) {
    // C++ forbids co_await inside a catch handler, so the handler leaves this empty and the second
    // attempt is made after it.
    std::optional<NotionCard> first;
    try {
        if (link.board) {
            auto t = board(link);
            first = co_await std::move(t);
        } else {
            auto t = page(link);
            first = co_await std::move(t);
        }
    } catch (const NotionError &e) {
        // A refused token or a busy service says nothing about the type of the id, so those errors
        // end the read at once.
        if (e.kind() != NotionProblem::notShared)
            throw;
    }
    if (first)
        co_return *first;
    if (link.board) {
        auto t = page(link);
        co_return co_await std::move(t);
    }
    auto t = board(link);
    co_return co_await std::move(t);
}

QCoro::Task<NotionCard> Notion::page(NotionLink link) {
    auto getting = request("GET", QStringLiteral("pages/") + link.id);
    const Json got = co_await std::move(getting);
    NotionCard card;
    const Json props = got.value("properties", Json());
    // Status properties go in first, in a pass of their own, so that four other facts cannot crowd
    // them out.
    std::vector<std::pair<QString, Json>> ordered;
    if (props.is_object()) {
        for (auto it = props.begin(); it != props.end(); ++it)
            if (it.value().is_object() && cardText(it.value(), "type") == QLatin1String("status"))
                ordered.push_back({stelvane::toQString(it.key()), it.value()});
        for (auto it = props.begin(); it != props.end(); ++it)
            if (it.value().is_object() && cardText(it.value(), "type") != QLatin1String("status"))
                ordered.push_back({stelvane::toQString(it.key()), it.value()});
    }
    for (const auto &[label, property] : ordered) {
        // Counts facts accepted, not properties tried, so empty or unhandled ones do not shorten
        // the list.
        if (card.facts.size() == 4)
            break;
        if (auto f = factOf(label, property))
            card.facts << *f;
    }
    // The page itself has been read by now, so only the preview is lost if this call fails. The
    // first twelve blocks are asked for.
    try {
        auto listing = request("GET", QStringLiteral("blocks/") + link.id + QStringLiteral("/children?page_size=12"));
        const Json blocks = co_await std::move(listing);
        card.text = openingOf(blocks);
    } catch (const NotionError &) {
        card.text.clear(); // the card goes on without its opening text
    }
    card.title = cardTitle(got);
    card.url = cardUrl(got, link);
    card.icon = cardIcon(got);
    co_return card;
}

// Reads the database's own description first, to learn its grouping, then one batch of rows, and
// sorts these into columns.
QCoro::Task<NotionCard> Notion::board(NotionLink link) {
    auto getting = request("GET", QStringLiteral("databases/") + link.id);
    const Json db = co_await std::move(getting);
    std::optional<QString> group;
    QString groupType;
    Json options = Json::array();
    const Json props = db.value("properties", Json());
    // A select property is used for grouping only when there is no status property; within a type
    // the first one found wins.
    for (const char *wanted : {"status", "select"}) {
        if (group || !props.is_object())
            break;
        for (auto it = props.begin(); it != props.end(); ++it)
            if (it.value().is_object() && cardText(it.value(), "type") == QLatin1String(wanted)) {
                group = stelvane::toQString(it.key());
                groupType = QString::fromLatin1(wanted);
                const Json inner = it.value().value(wanted, Json());
                if (inner.is_object() && inner.contains("options") && inner["options"].is_array())
                    options = inner["options"];
                break;
            }
    }
    Json body = Json::object();
    // One query of up to 60 rows is made and no further batch is fetched; the card's more flag
    // says whether rows remain.
    body["page_size"] = 60;
    auto querying = request("POST", QStringLiteral("databases/") + link.id + QStringLiteral("/query"), body);
    const Json answer = co_await std::move(querying);
    QList<NotionRow> ungrouped;
    // byValue sorts its keys by name, so this list remembers the order in which values were first
    // seen.
    QStringList met;
    std::map<QString, QList<NotionRow>> byValue;
    const Json results = answer.value("results", Json());
    if (results.is_array())
        for (const Json &r : results) {
            if (!r.is_object())
                continue;
            NotionRow row{cardTitle(r), cardIcon(r)};
            std::optional<QString> value;
            if (group) {
                // Either step may find nothing, and cardField() passes a null along, so a row
                // lacking the property ends up ungrouped.
                const Json prop = cardField(r.value("properties", Json()), *group);
                const Json inner = cardField(prop, groupType);
                if (inner.is_object() && inner.contains("name") && inner["name"].is_string())
                    value = stelvane::toQString(inner["name"].get<std::string>());
            }
            if (!value) {
                ungrouped << row;
                continue;
            }
            if (!met.contains(*value))
                met << *value;
            byValue[*value] << row;
        }
    // Columns follow the board's option order. With options To do, Doing and Done and rows Done,
    // Doing, Done and one unset, the result is Doing with 1, Done with 2 and "No status" with 1,
    // if the property is called Status.
    QList<NotionColumn> columns;
    QStringList optionNames;
    for (const Json &o : options) {
        if (!o.is_object() || !o.contains("name") || !o["name"].is_string())
            continue;
        const QString name = stelvane::toQString(o["name"].get<std::string>());
        optionNames << name;
        auto it = byValue.find(name);
        if (it == byValue.end() || it->second.isEmpty())
            continue;
        NotionColumn c{name, std::nullopt, it->second};
        if (o.contains("color") && o["color"].is_string())
            c.color = stelvane::toQString(o["color"].get<std::string>());
        columns << c;
    }
    // Values that the option list does not name still get a column, without a colour, so their
    // rows are not lost.
    for (const QString &name : met)
        if (!optionNames.contains(name))
            columns << NotionColumn{name, std::nullopt, byValue[name]};
    if (!ungrouped.isEmpty()) {
        // Without a grouping property all rows land here, and "No …" would make no sense as a
        // heading.
        QString name = QStringLiteral("Pages");
        if (group)
            name = QStringLiteral("No ") + group->toLower();
        columns << NotionColumn{name, std::nullopt, ungrouped};
    }
    NotionCard card;
    card.title = cardPlain(db.value("title", Json()));
    if (card.title.isEmpty())
        card.title = QStringLiteral("Untitled");
    card.url = cardUrl(db, link);
    card.icon = cardIcon(db);
    // Set even when the list is empty, which tells a board without rows from a page, where columns
    // stay unset.
    card.columns = columns;
    // Compares as JSON, so a missing or null flag counts as false instead of throwing.
    card.more = answer.value("has_more", Json()) == true;
    co_return card;
}

NotionReaders::NotionReaders(Notion::Send send, QString base) : _send(std::move(send)), _base(std::move(base)) {}

// Trims the stored token and treats a blank one as absent.
std::optional<QString> NotionReaders::tokenOf(const Json &s) {
    if (s.is_object() && s.contains("tok") && s["tok"].is_string()) {
        const QString t = stelvane::toQString(s["tok"].get<std::string>()).trimmed();
        if (!t.isEmpty())
            return t;
    }
    return std::nullopt;
}

// Gives null unless "on" is the JSON value true and a token is present; a 1 or the text "true"
// does not switch it on.
std::shared_ptr<Notion> NotionReaders::readerFor(const Json &s) {
    const bool on = s.is_object() && s.contains("on") && s["on"] == true;
    const auto token = tokenOf(s);
    if (!on || !token)
        return nullptr;
    return readerOf(*token);
}

// Looking up a new token inserts an empty pointer, which is then filled in place. Callers with the
// same token share one reader, and with it its kept cards and running reads.
std::shared_ptr<Notion> NotionReaders::readerOf(const QString &token) {
    auto &reader = _readers[token];
    if (!reader)
        reader = std::make_shared<Notion>(token, _send, _base);
    return reader;
}

} // namespace quorvel
