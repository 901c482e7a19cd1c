#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace stelvane::web {

// Header fields in their order; names compare without regard to case.
class HttpHeaders {
public:
    using Entry = QPair<QByteArray, QByteArray>;

    void add(const QByteArray &name, const QByteArray &value);
    // Replaces every field of the name.
    void set(const QByteArray &name, const QByteArray &value);
    void remove(const QByteArray &name);

    bool has(const QByteArray &name) const;
    // The first value of the name, or empty.
    QByteArray value(const QByteArray &name) const;
    QList<QByteArray> values(const QByteArray &name) const;
    // All values of the name joined with ", ".
    QByteArray joined(const QByteArray &name) const;
    // Whether a comma-separated field names the token (any case).
    bool hasToken(const QByteArray &name, const QByteArray &token) const;

    const QList<Entry> &entries() const { return _entries; }
    bool isEmpty() const { return _entries.isEmpty(); }

private:
    QList<Entry> _entries;
};

struct HttpRequest {
    QByteArray method = "GET";
    // The request target as sent: path and query.
    QByteArray target = "/";
    int version = 11; // 10 or 11
    HttpHeaders headers;
    QByteArray body;
    // Whether the connection may carry another request after this one.
    bool keepAlive = true;

    QByteArray header(const QByteArray &name) const { return headers.value(name); }
    // The decoded path, without the query. Percent escapes are decoded
    // ("%2e%2e" is ".."): check it before it names a file.
    QString path() const;
    QUrlQuery query() const;
    // The request as bytes on the wire (a client's); adds Content-Length
    // when there is a body and no length or transfer coding is set.
    QByteArray serialize() const;
};

struct HttpResponse {
    int status = 200;
    // Empty: the standard phrase of the status.
    QByteArray reason;
    HttpHeaders headers;
    QByteArray body;
    int version = 11;

    static HttpResponse text(int status, const QString &text);
    static HttpResponse json(int status, const QByteArray &json);

    QByteArray header(const QByteArray &name) const { return headers.value(name); }
    // Whether a response of this status can carry a body (not 1xx, 204, 304).
    bool mayHaveBody() const;
    // The head and body as bytes on the wire. Sets Content-Length (unless a
    // transfer coding is set or the status has no body), and
    // "Connection: close" when close is true. For a HEAD request the body is
    // left out but its length kept.
    QByteArray serialize(bool close = false, bool headRequest = false) const;
    // The status line and the headers as given (no length added), for an
    // answer whose body is sent separately.
    QByteArray serializeHead(bool close = false) const;
};

// The standard reason phrase of a status ("Not Found"), or "Unknown".
QByteArray reasonPhrase(int status);

} // namespace stelvane::web
