/*
 * Stores header fields and turns requests and responses into HTTP/1.x wire bytes. Lookups scan an
 * ordered list without regard to case, so repeated fields and their order survive. Both
 * serialize() methods work on a copy of the headers, so lengths and connection fields added for
 * the wire never show up in the message itself. headOf() lays out the response head for
 * serialize() and serializeHead(), and the two differ in whether a length is filled in first.
 */
#include "stelvane_base/web/http_message.h"

#include <QUrl>

namespace stelvane::web {

namespace {

bool sameName(const QByteArray &a, const QByteArray &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

void writeHeaders(QByteArray &out, const HttpHeaders &headers) {
    for (const auto &[name, value] : headers.entries()) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
}

// The headers come by value because Connection may be replaced here. A version other than 10 is
// written as HTTP/1.1.
QByteArray headOf(const HttpResponse &r, HttpHeaders h, bool close) {
    QByteArray out = (r.version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ") + QByteArray::number(r.status) + ' ' +
                     (r.reason.isEmpty() ? reasonPhrase(r.status) : r.reason) + "\r\n";
    // set() drops an earlier "keep-alive", which would contradict the close; a list that already
    // names close, such as "Upgrade, close", stays as it is.
    if (close && !h.hasToken("connection", "close"))
        h.set("Connection", "close");
    writeHeaders(out, h);
    out += "\r\n";
    return out;
}

} // namespace

void HttpHeaders::add(const QByteArray &name, const QByteArray &value) { _entries.append({name, value}); }

// The new field lands at the end of the list, not where the old one stood.
void HttpHeaders::set(const QByteArray &name, const QByteArray &value) {
    remove(name);
    add(name, value);
}

void HttpHeaders::remove(const QByteArray &name) {
    _entries.removeIf([&](const Entry &e) { return sameName(e.first, name); });
}

bool HttpHeaders::has(const QByteArray &name) const {
    for (const auto &e : _entries)
        if (sameName(e.first, name))
            return true;
    return false;
}

// An absent field and one with an empty value look the same here; has() tells them apart.
QByteArray HttpHeaders::value(const QByteArray &name) const {
    for (const auto &e : _entries)
        if (sameName(e.first, name))
            return e.second;
    return {};
}

QList<QByteArray> HttpHeaders::values(const QByteArray &name) const {
    QList<QByteArray> out;
    for (const auto &e : _entries)
        if (sameName(e.first, name))
            out.append(e.second);
    return out;
}

QByteArray HttpHeaders::joined(const QByteArray &name) const { return values(name).join(", "); }

// Splits each field of the name at commas, so "Connection: keep-alive, Upgrade" holds the token
// "upgrade". A part has to match whole: "close" is not found in "closed".
bool HttpHeaders::hasToken(const QByteArray &name, const QByteArray &token) const {
    for (const auto &v : values(name))
        for (const auto &part : v.split(','))
            if (sameName(part.trimmed(), token))
                return true;
    return false;
}

// The query is cut before decoding, so an escaped question mark stays part of the path:
// "/a%3Fb?c=1" is first cut to "/a%3Fb" and then becomes "/a?b".
QString HttpRequest::path() const {
    QByteArray raw = target;
    const qsizetype q = raw.indexOf('?');
    if (q >= 0)
        raw.truncate(q);
    const qsizetype h = raw.indexOf('#');
    if (h >= 0)
        raw.truncate(h);
    return QUrl::fromPercentEncoding(raw);
}

QUrlQuery HttpRequest::query() const {
    const qsizetype q = target.indexOf('?');
    if (q < 0)
        return {};
    QByteArray raw = target.mid(q + 1);
    const qsizetype h = raw.indexOf('#');
    if (h >= 0)
        raw.truncate(h);
    return QUrlQuery(QString::fromUtf8(raw));
}

QByteArray HttpRequest::serialize() const {
    QByteArray out = method + ' ' + target + (version == 10 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n");
    HttpHeaders h = headers;
    // A request with an empty body goes out without a length.
    if (!body.isEmpty() && !h.has("content-length") && !h.has("transfer-encoding"))
        h.add("Content-Length", QByteArray::number(body.size()));
    writeHeaders(out, h);
    out += "\r\n";
    out += body;
    return out;
}

HttpResponse HttpResponse::text(int status, const QString &text) {
    HttpResponse r;
    r.status = status;
    r.headers.add("Content-Type", "text/plain; charset=utf-8");
    r.body = text.toUtf8();
    return r;
}

HttpResponse HttpResponse::json(int status, const QByteArray &json) {
    HttpResponse r;
    r.status = status;
    r.headers.add("Content-Type", "application/json");
    r.body = json;
    return r;
}

bool HttpResponse::mayHaveBody() const { return status >= 200 && status != 204 && status != 304; }

QByteArray HttpResponse::serialize(bool close, bool headRequest) const {
    const bool withBody = mayHaveBody();
    HttpHeaders h = headers;
    // Unlike a request, an empty body gets "Content-Length: 0" here; without it a client on a kept
    // connection could not tell that the answer is over.
    if (withBody && !h.has("content-length") && !h.has("transfer-encoding"))
        h.add("Content-Length", QByteArray::number(body.size()));
    QByteArray out = headOf(*this, h, close);
    // The length was set above, so an answer to HEAD still tells the size of the body it leaves
    // out.
    if (withBody && !headRequest)
        out += body;
    return out;
}

// For a caller that frames the body itself, as HttpExchange::beginBody() does by chunks, by a
// given length or by closing.
QByteArray HttpResponse::serializeHead(bool close) const { return headOf(*this, headers, close); }

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}

} // namespace stelvane::web
