/*
 * Turns bytes that arrive in any split into requests and responses, using Beast's parsers. Fed
 * bytes gather in a buffer, putAll() passes them to the parser and cuts off what it used, so what
 * remains after the end belongs to the next message. A request is read in two stages: a parser
 * without a body stops at the end of the head, then its state moves into one that either gathers
 * the body or hands it out piece by piece. A response needs a single parser, plus finish() for a
 * body that ends with the connection.
 */
#include "stelvane_base/web/http_parse.h"

#include <boost/asio/buffer.hpp>
#include <boost/optional.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cctype>
#include <limits>
#include <optional>

namespace stelvane::web {

namespace http = boost::beast::http;

namespace {

QByteArray bytesOf(boost::beast::string_view s) { return QByteArray(s.data(), qsizetype(s.size())); }

// Fields are added, not set, so repeated ones such as Set-Cookie stay separate.
template <typename Fields>
void copyHeaders(const Fields &fields, HttpHeaders &out) {
    for (const auto &f : fields)
        out.add(bytesOf(f.name_string()), bytesOf(f.value()));
}

// Feeds the buffer to the parser until it needs more or is done; drops
// what it used. Returns the parser's last error.
template <typename P>
boost::system::error_code putAll(P &parser, QByteArray &buffer, bool stopAtHead) {
    boost::system::error_code ec;
    while (!parser.is_done()) {
        const bool headBefore = parser.is_header_done();
        const std::size_t used =
            parser.put(boost::asio::const_buffer(buffer.constData(), std::size_t(buffer.size())), ec);
        // Cut before the error is looked at: the parser has consumed these bytes even when it
        // reports one, and must not see them twice.
        buffer.remove(0, qsizetype(used));
        if (ec)
            return ec;
        // Leaves the body's first bytes in the buffer for the parser that takes over.
        if (stopAtHead && !headBefore && parser.is_header_done())
            return ec;
        // No progress and no error: going round again would never end.
        if (used == 0)
            break;
    }
    return ec;
}

// A body that keeps nothing past the caller's next take: no room is
// reserved for the length the head announces.
struct PassedBody {
    using value_type = std::string;

    class reader {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields> &, value_type &body) : _body(body) {}

        void init(const boost::optional<std::uint64_t> &, boost::system::error_code &ec) { ec = {}; }

        // Appends the pieces of this call and returns how many bytes were copied, which the parser
        // counts as consumed.
        template <class ConstBufferSequence>
        std::size_t put(const ConstBufferSequence &buffers, boost::system::error_code &ec) {
            const std::size_t n = boost::asio::buffer_size(buffers);
            const std::size_t at = _body.size();
            _body.resize(at + n);
            ec = {};
            return boost::asio::buffer_copy(boost::asio::buffer(_body.data() + at, n), buffers);
        }

        void finish(boost::system::error_code &ec) { ec = {}; }

    private:
        // The message's own body string. takeBody() may empty it between two puts, because put()
        // asks for its size anew.
        value_type &_body;
    };
};

} // namespace

// The head is read by a parser without a body, so that the body limit can
// still be chosen once the head is known; the body parser takes over from it.
struct HttpRequestReader::Parser {
    // One of the three is in use at a time: head up to the end of the head, then full, or passed
    // once streamBody() was called.
    std::optional<http::request_parser<http::empty_body>> head;
    std::optional<http::request_parser<http::string_body>> full;
    std::optional<http::request_parser<PassedBody>> passed;
    // Kept here because the limit is known before a body parser exists to hold it.
    qint64 bodyLimit = 0;
};

HttpRequestReader::HttpRequestReader(HttpLimits limits) : _p(std::make_unique<Parser>()) {
    _p->head.emplace();
    // A limit of 0 becomes 64, and the upper bound of 1073741824 fits the 32 bits Beast takes.
    _p->head->header_limit(std::uint32_t(std::clamp<qint64>(limits.headerBytes, 64, 1 << 30)));
    // The head parser would itself refuse a large Content-Length, before the caller had a chance
    // to raise the limit at Head.
    _p->head->body_limit(std::numeric_limits<std::uint64_t>::max());
    _p->bodyLimit = std::max<qint64>(limits.bodyBytes, 0);
}

HttpRequestReader::~HttpRequestReader() = default;

void HttpRequestReader::setBodyLimit(qint64 bytes) {
    _p->bodyLimit = std::max<qint64>(bytes, 0);
    if (_p->full)
        _p->full->body_limit(std::uint64_t(_p->bodyLimit));
    if (_p->passed)
        _p->passed->body_limit(std::uint64_t(_p->bodyLimit));
}

void HttpRequestReader::streamBody() {
    // Works only between Head and the next feed(); at another time the call does nothing, and
    // streamsBody() stays as it was.
    if (!_p->full || _p->passed || _status != Status::Head)
        return;
    // Beast lets a parser change its body type only while none of the body has been read, which
    // the test above makes sure of.
    _p->passed.emplace(std::move(*_p->full));
    _p->full.reset();
    _p->passed->body_limit(std::uint64_t(_p->bodyLimit));
}

bool HttpRequestReader::streamsBody() const { return _p->passed.has_value(); }

QByteArray HttpRequestReader::takeBody() {
    if (!_p->passed)
        return {};
    std::string &body = _p->passed->get().body();
    QByteArray out(body.data(), qsizetype(body.size()));
    // A large read is not kept as room for the next.
    if (body.capacity() > 65536)
        std::string().swap(body);
    else
        body.clear();
    return out;
}

bool HttpRequestReader::expectsContinue() const {
    return _headSeen && _request.version == 11 && _request.headers.value("expect").trimmed().toLower() == "100-continue";
}

HttpRequestReader::Status HttpRequestReader::feed(const QByteArray &bytes) {
    // The message is over or broken: later bytes are just kept, for leftover().
    if (_status == Status::Done || _status == Status::Failed) {
        _buffer += bytes;
        return _status;
    }
    _buffer += bytes;
    return run();
}

namespace {

// A request line that names a version other than 1.0 and 1.1 is answered
// 505; any other fault of the line 400.
bool namesOtherVersion(const QByteArray &buffer) {
    // In "GET / HTTP/2.0" the last " HTTP/" is at 5, and 5 + 9 is the line's size of 14, so the
    // three characters from 11 on, "2.0", are tested. "HTTP/2" is too short to pass and gets 400.
    const qsizetype eol = buffer.indexOf("\r\n");
    const QByteArray line = eol < 0 ? buffer : buffer.left(eol);
    const qsizetype at = line.lastIndexOf(" HTTP/");
    if (at < 0 || line.size() != at + 9)
        return false;
    const char *v = line.constData() + at + 6;
    return std::isdigit(uchar(v[0])) && v[1] == '.' && std::isdigit(uchar(v[2]));
}

} // namespace

// Goes as far as the buffer allows: first the head, then, on a later call or at once when there is
// no body, the rest.
HttpRequestReader::Status HttpRequestReader::run() {
    auto fail = [&](int status, QString why) {
        _status = Status::Failed;
        _failureStatus = status;
        _failure = std::move(why);
        return _status;
    };
    if (!_headSeen) {
        auto &h = *_p->head;
        // Copied now, since putAll() removes what it reads and namesOtherVersion() needs the
        // request line afterwards.
        const QByteArray before = _buffer.left(512);
        const auto ec = putAll(h, _buffer, true);
        // need_more means that the bytes ran out, not that they are wrong.
        if (ec && ec != http::error::need_more) {
            const int status = ec == http::error::header_limit                              ? 431
                               : ec == http::error::bad_version && namesOtherVersion(before) ? 505
                                                                                             : 400;
            return fail(status, QString::fromStdString(ec.message()));
        }
        if (!h.is_header_done()) {
            _status = Status::NeedMore;
            return _status;
        }
        _headSeen = true;
        const auto &m = h.get();
        _request.method = bytesOf(m.method_string());
        _request.target = bytesOf(m.target());
        _request.version = int(m.version());
        copyHeaders(m, _request.headers);
        _request.keepAlive = h.keep_alive();
        // A plain path is the usual form; OPTIONS may send "*", CONNECT a host and port, and a
        // proxy-style request a full "http" address. "GET foo" is refused.
        if (_request.target.isEmpty() || (_request.target[0] != '/' && _request.method != "OPTIONS" &&
                                          _request.method != "CONNECT" && !_request.target.startsWith("http")))
            return fail(400, QStringLiteral("bad request target"));
        // Asked before the move below empties the parser. A request without a body is done
        // already, so it skips Head and goes straight to Done.
        const bool done = h.is_done();
        _p->full.emplace(std::move(h));
        _p->head.reset();
        _p->full->body_limit(std::uint64_t(_p->bodyLimit));
        if (!done) {
            _status = Status::Head;
            return _status;
        }
    }
    auto readBody = [&](auto &p) {
        if (!p.is_done()) {
            // Refuses by the announced length before a body byte is parsed: with a limit of
            // 1048576, "Content-Length: 2000000" fails at once. A chunked body announces none and
            // is caught by the parser's own limit while it is read.
            if (auto length = p.content_length(); length && qint64(*length) > _p->bodyLimit)
                return fail(413, QStringLiteral("body limit exceeded"));
            const auto ec = putAll(p, _buffer, false);
            if (ec && ec != http::error::need_more)
                return fail(ec == http::error::body_limit ? 413 : 400, QString::fromStdString(ec.message()));
        }
        _status = p.is_done() ? Status::Done : Status::NeedMore;
        if (_status == Status::Done)
            _request.keepAlive = p.keep_alive();
        return _status;
    };
    if (_p->passed)
        return readBody(*_p->passed);
    // A gathered body reaches the request at its end; a streamed one leaves the request's body
    // empty.
    if (readBody(*_p->full) == Status::Done)
        _request.body = QByteArray::fromStdString(_p->full->get().body());
    return _status;
}

// Moves the request out, so head() has nothing useful to give afterwards.
HttpRequest HttpRequestReader::take() { return std::move(_request); }

struct HttpResponseReader::Parser {
    http::response_parser<http::string_body> parser;
};

HttpResponseReader::HttpResponseReader(HttpLimits limits, bool headRequest) : _p(std::make_unique<Parser>()) {
    _p->parser.header_limit(std::uint32_t(std::clamp<qint64>(limits.headerBytes, 64, 1 << 30)));
    _p->parser.body_limit(std::uint64_t(std::max<qint64>(limits.bodyBytes, 0)));
    // Without this a HEAD answer with "Content-Length: 500" would wait for 500 bytes that never
    // come.
    _p->parser.skip(headRequest);
}

HttpResponseReader::~HttpResponseReader() = default;

HttpResponseReader::Status HttpResponseReader::feed(const QByteArray &bytes) {
    _buffer += bytes;
    if (_status != Status::NeedMore)
        return _status;
    return run();
}

HttpResponseReader::Status HttpResponseReader::run() {
    auto &p = _p->parser;
    const auto ec = putAll(p, _buffer, false);
    if (ec && ec != http::error::need_more) {
        _status = Status::Failed;
        _failure = QString::fromStdString(ec.message());
        _tooLong = ec == http::error::body_limit || ec == http::error::header_limit;
        return _status;
    }
    if (p.is_done()) {
        const auto &m = p.get();
        _response.status = int(m.result_int());
        _response.reason = bytesOf(m.reason());
        _response.version = int(m.version());
        copyHeaders(m, _response.headers);
        _response.body = QByteArray::fromStdString(m.body());
        _keepAlive = p.keep_alive();
        _status = Status::Done;
    }
    return _status;
}

// Beast accepts the end of the stream only for a body without length or chunks. With
// "Content-Length: 10" and 4 bytes in, put_eof() reports an error and the answer counts as failed.
HttpResponseReader::Status HttpResponseReader::finish() {
    if (_status != Status::NeedMore)
        return _status;
    auto &p = _p->parser;
    if (p.is_header_done()) {
        boost::system::error_code ec;
        p.put_eof(ec);
        if (!ec) {
            // The parser is done by now, so nothing is parsed; run() just copies the answer out of
            // it.
            run();
            if (_status == Status::Done) {
                _keepAlive = false;
                return _status;
            }
        }
    }
    _status = Status::Failed;
    _failure = QStringLiteral("the connection ended before the answer did");
    return _status;
}

HttpResponse HttpResponseReader::take() { return std::move(_response); }

bool HttpResponseReader::headDone() const { return _p->parser.is_header_done(); }

int HttpResponseReader::statusSoFar() const {
    return _p->parser.is_header_done() ? int(_p->parser.get().result_int()) : 0;
}

// Bytes already handed out by takeSoFar() no longer count.
qint64 HttpResponseReader::bodyHeld() const {
    return _p->parser.is_header_done() ? qint64(_p->parser.get().body().size()) : 0;
}

// The body is emptied with each call, so a series of calls gives consecutive pieces, each with the
// head again. Before the head is in, the result is a default response whose status reads 200: ask
// headDone() first.
HttpResponse HttpResponseReader::takeSoFar() {
    if (_status == Status::Done)
        return take();
    HttpResponse out;
    if (!_p->parser.is_header_done())
        return out;
    auto &m = _p->parser.get();
    out.status = int(m.result_int());
    out.reason = bytesOf(m.reason());
    out.version = int(m.version());
    copyHeaders(m, out.headers);
    out.body = QByteArray::fromStdString(m.body());
    m.body().clear();
    return out;
}

} // namespace stelvane::web
