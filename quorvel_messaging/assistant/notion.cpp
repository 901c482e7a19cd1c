#include "quorvel_messaging/assistant/notion.h"

#include "stelvane_base/pending.h"
#include "stelvane_base/web/http_client.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace quorvel {

using stelvane::Json;

namespace {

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

QString dash(const QString &h) {
    return h.mid(0, 8) + QLatin1Char('-') + h.mid(8, 4) + QLatin1Char('-') + h.mid(12, 4) + QLatin1Char('-') + h.mid(16, 4) + QLatin1Char('-')
        + h.mid(20, 12);
}

QCoro::Task<void> notionSettle(std::shared_ptr<stelvane::Pending<NotionAnswer>> into, QCoro::Task<NotionAnswer> task) {
    try {
        NotionAnswer a = co_await std::move(task);
        into->complete(std::move(a));
    } catch (...) {
        into->fail(std::current_exception());
    }
}

} // namespace

NotionError::NotionError(NotionProblem kind, QString detail)
    : std::runtime_error((QStringLiteral("NotionError(") + QString::fromLatin1(problemName(kind))
                          + (detail.isEmpty() ? QString() : QStringLiteral(", ") + detail) + QStringLiteral(")"))
                             .toStdString()),
      _kind(kind), _detail(std::move(detail)) {}

QString NotionError::words() const {
    return problemWords(_kind, _detail);
}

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

std::optional<NotionLink> NotionLink::of(const QString &given) {
    const QString text = given.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return std::nullopt;
    static const QRegularExpression hosts(QStringLiteral("^([a-z0-9-]+\\.)?(notion\\.so|notion\\.site|notion\\.com)$"));
    if (!hosts.match(url.host().toLower()).hasMatch())
        return std::nullopt;
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("p")))
        if (auto id = idIn(query.queryItemValue(QStringLiteral("p"))))
            return NotionLink{*id, text, false};
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return std::nullopt;
    if (auto id = idIn(segments.last()))
        return NotionLink{*id, text, query.hasQueryItem(QStringLiteral("v"))};
    return std::nullopt;
}

QList<NotionLink> NotionLink::allIn(const QString &text) {
    static const QRegularExpression links(QStringLiteral("https://[^ \\t\\r\\n<>\"]+"));
    QList<NotionLink> found;
    auto it = links.globalMatch(text);
    while (it.hasNext() && found.size() < 3) {
        QString candidate = it.next().captured(0);
        while (!candidate.isEmpty() && QStringLiteral(".,;:!?)]}'").contains(candidate.back()))
            candidate.chop(1);
        if (auto link = of(candidate)) {
            const bool seen = std::any_of(found.begin(), found.end(), [&](const NotionLink &l) { return l.id == link->id; });
            if (!seen)
                found.append(*link);
        }
    }
    return found;
}

Notion::Notion(QString token, Send send, QString base) : _token(std::move(token)), _send(std::move(send)), _base(std::move(base)) {}

QCoro::Task<Json> Notion::request(QByteArray method, QString path, std::optional<Json> body) {
    QMap<QByteArray, QByteArray> headers;
    headers.insert("Authorization", "Bearer " + _token.toUtf8());
    headers.insert("Notion-Version", "2022-06-28");
    std::optional<QString> text;
    if (body) {
        headers.insert("Content-Type", "application/json");
        text = QString::fromUtf8(stelvane::dumpJson(*body));
    }
    auto answer = std::make_shared<stelvane::Pending<NotionAnswer>>();
    try {
        auto sending = notionSettle(answer, _send(method, _base + QStringLiteral("/v1/") + path, headers, text));
        Q_UNUSED(sending);
    } catch (...) {
        answer->fail(std::current_exception());
    }
    stelvane::Clock::instance().singleShot(20000, nullptr, [answer] {
        answer->fail(std::make_exception_ptr(NotionError(NotionProblem::other, QStringLiteral("no answer"))));
    });
    NotionAnswer got;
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
    if (got.status == 400 || got.status == 404)
        throw NotionError(NotionProblem::notShared);
    if (got.status == 429)
        throw NotionError(NotionProblem::busy);
    if (got.status >= 200 && got.status <= 299) {
        auto decoded = stelvane::parseJson(got.body.toUtf8());
        if (!decoded || !decoded->is_object())
            throw NotionError(NotionProblem::other, QStringLiteral("an answer that could not be read"));
        co_return *decoded;
    }
    throw NotionError(NotionProblem::other, QStringLiteral("Notion answered %1").arg(got.status));
}

QCoro::Task<QString> Notion::check() {
    auto asking = request("GET", QStringLiteral("users/me"));
    const Json me = co_await std::move(asking);
    if (me.contains("name") && me["name"].is_string() && !me["name"].get<std::string>().empty())
        co_return stelvane::toQString(me["name"].get<std::string>());
    co_return QStringLiteral("Notion integration");
}

QCoro::Task<NotionAnswer> Notion::http(QByteArray method, QString url, QMap<QByteArray, QByteArray> headers, std::optional<QString> body) {
    const QUrl address(url);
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
        request.headers.set("Content-Length", QByteArray::number(request.body.size()));
    }
    stelvane::web::HttpClientOptions options;
    options.limits.bodyBytes = 2097152;
    options.timeoutMs = 20000;
    // An answer past 2 MiB breaks off like a lost connection.
    auto fetching = stelvane::web::httpFetch(address, std::move(request), options);
    const stelvane::web::HttpResponse response = co_await std::move(fetching);
    co_return NotionAnswer{QString::fromUtf8(response.body), response.status};
}

NotionReaders::NotionReaders(Notion::Send send, QString base) : _send(std::move(send)), _base(std::move(base)) {}

std::optional<QString> NotionReaders::tokenOf(const Json &s) {
    if (s.is_object() && s.contains("tok") && s["tok"].is_string()) {
        const QString t = stelvane::toQString(s["tok"].get<std::string>()).trimmed();
        if (!t.isEmpty())
            return t;
    }
    return std::nullopt;
}

std::shared_ptr<Notion> NotionReaders::readerFor(const Json &s) {
    const bool on = s.is_object() && s.contains("on") && s["on"] == true;
    const auto token = tokenOf(s);
    if (!on || !token)
        return nullptr;
    return readerOf(*token);
}

std::shared_ptr<Notion> NotionReaders::readerOf(const QString &token) {
    auto &reader = _readers[token];
    if (!reader)
        reader = std::make_shared<Notion>(token, _send, _base);
    return reader;
}

} // namespace quorvel
