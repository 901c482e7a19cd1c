/*
 * Downloads one address with an HTTP GET written by hand onto a raw stream, keeping the body in a
 * partial file that a later call can extend. Arriving bytes gather in a buffer until headOf finds
 * the whole head and cuts it off; what remains is the start of the body. Each piece then goes
 * through one lambda that strips chunk framing or trims to the announced length, writes, reports
 * progress and tells whether the body is over. Errors after dialing close the file, abort the
 * stream and are thrown on, with the bytes written so far left in place.
 */
#include "quorvel_messaging/files/fetch_file.h"

#include "stelvane_base/web/dial.h"
#include "stelvane_base/web/http_message.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/wire_stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace quorvel {

namespace {

struct FetchHead {
    int status = 0;
    stelvane::web::HttpHeaders headers;
};

// The status line and headers up to the blank line; none while incomplete.
std::optional<FetchHead> headOf(QByteArray &buffer) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        // Without this limit a server that sends no blank line would make the buffer grow without
        // end.
        if (buffer.size() > 65536)
            throw stelvane::web::WebError(QStringLiteral("The model's server sent a head too long."));
        return std::nullopt;
    }
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // The four bytes of the blank line go too, so the buffer is left with just the body bytes that
    // came along with the head.
    buffer.remove(0, end + 4);
    FetchHead head;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    bool ok = false;
    // ok turns true only when toInt runs and succeeds, so a missing "HTTP/" or a short line fails
    // the check below as well.
    head.status = first.size() >= 2 && first[0].startsWith("HTTP/") ? first[1].toInt(&ok) : 0;
    if (!ok)
        throw stelvane::web::WebError(QStringLiteral("The model's server sent an answer that could not be read."));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            head.headers.add(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return head;
}

// A chunked body's bytes, decoded as they come.
class Unchunk {
public:
    // The body bytes in what has come so far; done() once the last chunk passed.
    QByteArray feed(const QByteArray &bytes) {
        // An incomplete size line waits here for the next call. Fed "5\r\nhello\r\n0\r\n", the
        // loop reads size 5, passes out hello, skips the line end behind the data and stops at
        // size 0.
        _buffer += bytes;
        QByteArray out;
        while (!_done) {
            if (_left > 0) {
                const qsizetype take = std::min<qsizetype>(_left, _buffer.size());
                if (take == 0)
                    break;
                out += _buffer.left(take);
                _buffer.remove(0, take);
                _left -= take;
                if (_left == 0)
                    _crlf = true;
                continue;
            }
            const qsizetype eol = _buffer.indexOf("\r\n");
            if (eol < 0)
                break;
            const QByteArray line = _buffer.left(eol);
            _buffer.remove(0, eol + 2);
            // The line end after a chunk's data reads as an empty line; taken for a size it would
            // throw as a broken chunk.
            if (_crlf) {
                _crlf = false;
                continue;
            }
            bool ok = false;
            // Sizes are hexadecimal and may carry an extension after a semicolon: "1a;x=y" means
            // 26 bytes.
            const qint64 size = line.split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                throw stelvane::web::WebError(QStringLiteral("The model's server sent a broken chunk."));
            if (size == 0)
                _done = true;
            _left = size;
        }
        return out;
    }
    bool done() const { return _done; }

private:
    QByteArray _buffer;
    qint64 _left = 0;
    bool _crlf = false;
    bool _done = false;
};

} // namespace

QCoro::Task<void> fetchFileInto(QString url, QString path, std::function<void(qint64, std::optional<qint64>)> got,
                                std::function<bool()> stop) {
    const QString part = path + QStringLiteral(".part");
    QDir().mkpath(QFileInfo(part).absolutePath());
    const qint64 have = QFileInfo::exists(part) ? QFileInfo(part).size() : 0;
    const QUrl address(url);
    auto dialing = stelvane::web::dialStream(address, 20000);
    QPointer<stelvane::web::WireStream> stream = co_await std::move(dialing);
    std::unique_ptr<stelvane::web::WireStream> owned(stream.data());
    QFile file(part);
    try {
        stelvane::web::HttpRequest request;
        request.method = "GET";
        request.target = address.path(QUrl::FullyEncoded).toUtf8();
        if (request.target.isEmpty())
            request.target = "/";
        if (address.hasQuery())
            request.target += "?" + address.query(QUrl::FullyEncoded).toUtf8();
        request.headers.set("Host", address.authority(QUrl::FullyEncoded).toUtf8());
        if (have > 0)
            request.headers.set("range", "bytes=" + QByteArray::number(have) + "-");
        request.keepAlive = false;
        request.headers.set("Connection", "close");
        stream->write(request.serialize());
        stelvane::web::StreamReader reader(stream, 0);
        QByteArray buffer;
        std::optional<FetchHead> head;
        while (!head) {
            auto reading = reader.next();
            const auto chunk = co_await std::move(reading);
            if (!chunk)
                throw stelvane::web::WebError(QStringLiteral("The model's server closed the connection."));
            buffer += *chunk;
            head = headOf(buffer);
        }
        // The part file is not open yet, so an error page cannot end up in it.
        if (head->status != 206 && head->status != 200) {
            // Read to the end and let it go.
            while (true) {
                auto reading = reader.next();
                const auto chunk = co_await std::move(reading);
                if (!chunk)
                    break;
            }
            throw stelvane::web::WebError(QStringLiteral("The model's server answered %1 (%2)").arg(head->status).arg(url));
        }
        // A 200 carries the file from its start even if a range was asked for, so the old bytes
        // must go; appending would put a whole copy behind them.
        const bool resume = head->status == 206;
        if (!file.open(resume ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate)))
            throw stelvane::web::WebError(file.errorString());
        qint64 count = resume ? have : 0;
        std::optional<qint64> total;
        bool lengthOk = false;
        const qint64 length = head->headers.value("Content-Length").toLongLong(&lengthOk);
        // The length covers this answer only: 1000 bytes kept and a 206 with length 500 make a
        // total of 1500.
        if (lengthOk)
            total = count + length;
        const bool chunked = head->headers.hasToken("Transfer-Encoding", "chunked");
        Unchunk unchunk;
        qint64 left = lengthOk ? length : -1;
        auto take = [&](QByteArray bytes) -> bool {
            if (chunked)
                bytes = unchunk.feed(bytes);
            else if (left >= 0 && bytes.size() > left)
                bytes.truncate(left);
            if (!bytes.isEmpty()) {
                if (file.write(bytes) != bytes.size())
                    throw stelvane::web::WebError(file.errorString());
                count += bytes.size();
                if (left >= 0 && !chunked)
                    left -= bytes.size();
                if (got)
                    got(count, total);
            }
            return (chunked && unchunk.done()) || (!chunked && left == 0);
        };
        // Body bytes that came with the head are used before any further read; with none, an
        // announced length of 0 is over at once.
        bool over = buffer.isEmpty() ? (!chunked && left == 0) : take(buffer);
        while (!over) {
            // stop is asked between reads, and a stop returns just as a finished download does, so
            // the caller has to remember which it was.
            if (stop && stop())
                break;
            auto reading = reader.next();
            const auto chunk = co_await std::move(reading);
            if (!chunk) {
                // left is -1 when no length was given; only then, and without chunks, is a close
                // the proper end of the body.
                if (chunked || left > 0)
                    throw stelvane::web::WebError(QStringLiteral("The model's server closed the connection early."));
                break;
            }
            over = take(*chunk);
        }
        file.close();
        reader.release();
        if (owned)
            owned->abort();
    } catch (...) {
        if (file.isOpen())
            file.close();
        if (owned)
            owned->abort();
        throw;
    }
}

} // namespace quorvel
