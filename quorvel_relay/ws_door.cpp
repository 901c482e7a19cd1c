/*
 * Puts a checked, metered stream between a raw connection and the WebSocket engine, whichever side
 * opened it. upgradeGuarded answers a client's handshake, dialGuarded runs the client side of one,
 * and both end by wrapping the raw stream in a GuardedSocket. Incoming chunks go through the
 * FrameGuard, are booked on the wire hold, wait if a traffic shaper says so, and then reach the
 * engine; outgoing bytes are booked first, then paced, then written. The hold's queued count also
 * decides when reading pauses. A refusal of incoming bytes, by guard or hold, sets _stopped for
 * good and aborts the raw stream.
 */
#include "quorvel_relay/ws_door.h"

#include "quorvel_relay/sha1.h"
#include "quorvel_relay/wire_budget.h"
#include "quorvel_relay/accounts/traffic.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/web_socket.h"

#include <QAbstractSocket>
#include <QMetaObject>
#include <QRegularExpression>

#include <openssl/rand.h>

#include <map>

namespace quorvel::relay {

using stelvane::web::HttpExchange;
using stelvane::web::HttpResponse;
using stelvane::web::WebSocket;
using stelvane::web::WireStream;

FrameGuard::FrameGuard(qint64 maxMessage) : _maxMessage(maxMessage) {}

// Returns false so that a check can refuse and return in one statement. Once _refusal is set,
// pass() gives nothing for later chunks either, since the stage stays wherever the bad frame broke
// off.
bool FrameGuard::_refuse(const char *why)
{
    _refusal = QString::fromLatin1(why);
    return false;
}

// Runs once a frame's length is known, before its mask or payload is read. Data frames add their
// announced length to the message's total: with a limit of 16384, a piece of 16300 bytes passes
// and a following one of 100 is refused by its header alone. Control frames stay out of that
// total.
bool FrameGuard::_lengthDone()
{
    if (!_control) {
        _messageLength += _frameLength;
        if (_messageLength > quint64(_limit()))
            return _refuse("a message longer than this door takes");
    } else if (_frameLength > 125) {
        return _refuse("a control frame too long");
    }
    if (_masked) {
        _stage = Stage::Mask;
        _left = 4;
    } else {
        _stage = Stage::Payload;
        _left = _frameLength;
    }
    return true;
}

// Control frames may come between the pieces of a message, so they, like pieces without the final
// bit, leave the message state alone. A final data frame clears the byte count and raises
// _messageDone, which afterFrame in pass() acts on and lowers.
void FrameGuard::_frameDone()
{
    if (!_control && _fin) {
        _inMessage = false;
        _messageBytes = 0;
        _messageDone = true;
    }
    _stage = Stage::First;
}

bool FrameGuard::_headByte(uint8_t b)
{
    const int opcode = b & 0x0f;
    if (b & 0x70)
        return _refuse("a frame with bits no extension agreed");
    _fin = b & 0x80;
    _control = b & 0x08;
    if (_control) {
        if (opcode >= 11)
            return _refuse("a frame of no kind a WebSocket has");
        if (!_fin)
            return _refuse("a control frame in pieces");
    } else if (opcode == 0) {
        if (!_inMessage)
            return _refuse("a piece of no message");
        // The opening frame counted as piece 1, so 1023 continuations fit and the 1024th is
        // refused.
        if (++_pieces > kMostPieces)
            return _refuse("a message in too many pieces");
    } else if (opcode >= 3) {
        return _refuse("a frame of no kind a WebSocket has");
    } else {
        if (_inMessage)
            return _refuse("a message begun inside another");
        _inMessage = true;
        // Counted before this frame's length is read, so _limit() already holds the first message
        // to kFirstMessage; the second message brings the count to 2 and gets _maxMessage.
        ++_messagesBegun;
        _messageLength = 0;
        _pieces = 1;
    }
    return true;
}

bool FrameGuard::_lengthByte(int len)
{
    if (len <= 125) {
        _frameLength = quint64(len);
        return _lengthDone();
    }
    if (_control)
        return _refuse("a control frame too long");
    // 126 and 127 are not lengths but announce 2 or 8 more length bytes, which the Length stage
    // gathers from zero.
    _lengthBytesLeft = len == 126 ? 2 : 8;
    _frameLength = 0;
    _stage = Stage::Length;
    return true;
}

// Walks the chunk through the stages, which live in members so that a frame may be cut between
// chunks at any byte. Bytes are copied in runs: runStart marks the first byte not yet copied, and
// flushRun sends the run to out or, within a ping or pong being moved, to _diverted. A refusal
// discards out, even frames earlier in the chunk that passed.
std::optional<QByteArray> FrameGuard::pass(const QByteArray &chunk)
{
    if (_refusal)
        return std::nullopt;
    const auto *c = reinterpret_cast<const uint8_t *>(chunk.constData());
    const qsizetype n = chunk.size();
    QByteArray out;
    qsizetype runStart = 0;
    auto flushRun = [&](qsizetype to) {
        if (to > runStart)
            (_diverting ? _diverted : out).append(chunk.constData() + runStart, to - runStart);
        runStart = to;
    };
    // After a frame ends at position i (exclusive).
    auto afterFrame = [&](qsizetype i) {
        if (_diverting) {
            flushRun(i);
            _held.append(_diverted);
            _diverted.clear();
            _diverting = false;
        }
        // The message's last frame is flushed before the held ones are added, so piece, ping,
        // piece on the wire reaches the engine as piece, piece, ping.
        if (_messageDone) {
            flushRun(i);
            out.append(_held);
            _held.clear();
            _heldControls = 0;
            _messageDone = false;
        }
    };

    qsizetype i = 0;
    while (i < n) {
        switch (_stage) {
        case Stage::First: {
            const uint8_t b = c[i];
            const int opcode = b & 0x0f;
            // The run is flushed before _diverting turns on, so bytes ahead of the ping still go
            // to out. A close (opcode 8) is not moved and passes where it stands.
            if (_inMessage && (opcode == 9 || opcode == 10)) {
                flushRun(i);
                _diverting = true;
            }
            if (!_headByte(b))
                return std::nullopt;
            ++i;
            _stage = Stage::Second;
            break;
        }
        case Stage::Second: {
            const uint8_t b = c[i++];
            _masked = b & 0x80;
            const int len = b & 0x7f;
            if (_diverting) {
                // An empty ping or pong stays in place. If its first byte ended the previous
                // chunk, that byte waits in _diverted and has to go into out ahead of the current
                // run.
                if (len == 0) {
                    out.append(_diverted);
                    _diverted.clear();
                    _diverting = false;
                } else if (++_heldControls > kMostHeldControls) {
                    // Held frames take memory until the message ends. With 2 header bytes, 4 of
                    // mask and 125 of payload each, 32 of them come to at most 4192 bytes.
                    return _refuse("too many control frames inside one message"), std::nullopt;
                }
            }
            if (!_lengthByte(len))
                return std::nullopt;
            break;
        }
        case Stage::Length: {
            _frameLength = (_frameLength << 8) | c[i++];
            --_lengthBytesLeft;
            // Tested after each length byte, so the value shifted next time is already within the
            // limit and the shift cannot overflow. For a first message, bytes 0x40 0x00 (16384)
            // pass and 0x40 0x01 (16385) are refused.
            if (_frameLength + _messageLength > quint64(_limit()))
                return _refuse("a message longer than this door takes"), std::nullopt;
            if (_lengthBytesLeft == 0 && !_lengthDone())
                return std::nullopt;
            break;
        }
        case Stage::Mask: {
            // The mask is counted past, not applied: the guard judges headers alone and hands
            // payload on as it came.
            const qsizetype k = qsizetype(std::min<quint64>(_left, quint64(n - i)));
            i += k;
            _left -= quint64(k);
            if (_left == 0) {
                _stage = Stage::Payload;
                _left = _frameLength;
            }
            break;
        }
        case Stage::Payload: {
            const qsizetype k = qsizetype(std::min<quint64>(_left, quint64(n - i)));
            i += k;
            _left -= quint64(k);
            if (!_control)
                _messageBytes += k;
            break;
        }
        }
        // Tested after every step, not just in the Payload stage: a frame without payload arrives
        // here with _left at 0 straight from its second byte or its mask.
        if (_stage == Stage::Payload && _left == 0) {
            _frameDone();
            afterFrame(i);
        }
    }
    // An unfinished data frame goes on to the engine at once, while the start of a ping being
    // moved goes to _diverted until its rest arrives.
    flushRun(n);
    return out;
}

// Serves both roles: upgradeGuarded sends this value and headProblem compares the server's answer
// with it.
QString acceptOf(const QString &key)
{
    const QByteArray text = key.trimmed().toLatin1() + QByteArrayLiteral("258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
    return QString::fromLatin1(sha1::sha1(text).toBase64());
}

GuardedSocket::GuardedSocket(WireStream *raw, qint64 maxMessage, WireBudget *budget, const QString &place,
                             QObject *parent)
    : ForwardingStream(raw, parent), _guard(maxMessage)
{
    if (!budget) {
        _ownBudget = std::make_shared<WireBudget>();
        budget = _ownBudget.get();
    }
    _open(budget, place);
}

GuardedSocket::GuardedSocket(WireStream *raw, qint64 maxMessage, std::shared_ptr<WireBudget> shared,
                             const QString &place, QObject *parent)
    : ForwardingStream(raw, parent), _guard(maxMessage), _ownBudget(shared ? std::move(shared) : std::make_shared<WireBudget>())
{
    _open(_ownBudget.get(), place);
}

void GuardedSocket::_open(WireBudget *b, const QString &place)
{
    _traffic = b->traffic();
    // The abort runs a turn after the drop, and the socket may be deleted in between, hence the
    // weak pointer.
    QPointer<GuardedSocket> self(this);
    _hold = b->open(
        [self] {
            // The budget ended this connection: let go of the raw stream on the next turn.
            QMetaObject::invokeMethod(
                self, [self] {
                    if (self)
                        self->inner()->abort();
                },
                Qt::QueuedConnection);
        },
        place);
}

// Told directly by the stream beneath (no signal connection for each socket).
void GuardedSocket::innerWritten(qint64 bytes)
{
    // tellWritten may lead to this socket being deleted, and a budget of its own with it. Moment
    // keeps a weak pointer to the budget, and alive is tested before any member is touched again.
    WireBudget::Moment moment(_hold->budget);
    QPointer<GuardedSocket> alive(this);
    tellWritten(bytes);
    if (!alive)
        return;
    _hold->sent(bytes);
    _readOrNot();
}

GuardedSocket::~GuardedSocket()
{
    _hold->close();
}

void GuardedSocket::write(const QByteArray &bytes)
{
    if (_stopped)
        return;
    // Booked before pacing, so chunks waiting in _heldOut count towards the backlog that
    // _readOrNot looks at.
    if (!_hold->queued(bytes.size()))
        return; // being dropped
    if (_traffic) {
        // Each chunk waits its turn from the shaper; chunks keep their order.
        _heldOut.push_back(bytes);
        // With more than this chunk in the list, sending is already under way or waiting on the
        // timer, and this one follows in its turn.
        if (_heldOut.size() == 1 && !(_outTimer && _outTimer->isActive()))
            _sendNextOut();
    } else {
        writeInner(bytes);
    }
    _readOrNot();
}

void GuardedSocket::_sendNextOut()
{
    while (!_heldOut.empty() && !_stopped) {
        const qint64 waitUs = _traffic->outWait(_heldOut.front().size());
        if (waitUs > 0) {
            if (!_outTimer) {
                _outTimer = stelvane::Clock::instance().createTimer(this);
                _outTimer->setSingleShot(true);
                connect(_outTimer, &stelvane::Timer::timeout, this, [this] {
                    if (_heldOut.empty() || _stopped)
                        return;
                    // This chunk has served its wait, so it is written without asking the shaper
                    // again; _sendNextOut then asks for the next one.
                    writeInner(_heldOut.front());
                    _heldOut.pop_front();
                    _sendNextOut();
                });
            }
            // Waits come in microseconds and are rounded up, so a chunk does not go early: 1
            // becomes 1 ms, 1500 becomes 2 ms.
            _outTimer->start((waitUs + 999) / 1000);
            return;
        }
        writeInner(_heldOut.front());
        _heldOut.pop_front();
    }
}

void GuardedSocket::inbound(const QByteArray &bytes)
{
    if (_stopped)
        return;
    WireBudget::Moment moment(_hold->budget);
    // messageBytes() covers just the data message still in progress. A chunk holding one whole
    // 500-byte message books 0; one that breaks off 300 bytes into the payload books 300.
    auto out = _guard.pass(bytes);
    if (!out || !_hold->incoming(_guard.messageBytes())) {
        _stop();
        return;
    }
    if (_traffic) {
        _throttleIn(bytes.size(), *out);
        return;
    }
    if (!out->isEmpty())
        deliver(*out);
}

// The shaper is asked about the bytes as they arrived, not about passed, which can be shorter or
// longer because the guard holds pings back and lets them go later.
void GuardedSocket::_throttleIn(qint64 rawLength, const QByteArray &passed)
{
    const qint64 waitUs = _traffic->inWait(rawLength);
    if (waitUs == 0 && !_throttled) {
        if (!passed.isEmpty())
            deliver(passed);
        return;
    }
    // While throttled, even a chunk with no wait of its own joins the list, or it would overtake
    // those before it.
    _heldIn.push_back(passed);
    if (!_throttled) {
        _throttled = true;
        holdReading(kThrottleClaim, true);
    }
    const qint64 waitMs = (waitUs + 999) / 1000;
    const qint64 due = stelvane::Clock::instance().monotonicMs() + waitMs;
    if (!_inTimer) {
        _inTimer = stelvane::Clock::instance().createTimer(this);
        _inTimer->setSingleShot(true);
        connect(_inTimer, &stelvane::Timer::timeout, this, [this] { _releaseIn(); });
    }
    // The timer moves only to a later time. With release due at 1000, a chunk due at 995 leaves it
    // alone and one due at 1020 restarts it, and the whole list goes out together.
    if (!_inTimer->isActive() || due > _releaseAt) {
        _releaseAt = due;
        _inTimer->start(waitMs);
    }
}

void GuardedSocket::_releaseIn()
{
    _throttled = false;
    // The list is moved out first, so a chunk held during the deliveries goes into a fresh list
    // and not the one being walked.
    auto held = std::move(_heldIn);
    _heldIn.clear();
    // Chunks still held when _stop() ran are thrown away here. Empty ones come from input that the
    // guard kept back whole.
    for (const QByteArray &chunk : held)
        if (!chunk.isEmpty() && !_stopped)
            deliver(chunk);
    holdReading(kThrottleClaim, false);
}

void GuardedSocket::_stop()
{
    // Set before the abort, so any write or input that the abort sets off is already ignored.
    _stopped = true;
    inner()->abort();
}

void GuardedSocket::innerEnded()
{
    // The bookings are given back before the base class handles the end.
    _hold->incoming(0);
    _hold->close();
    ForwardingStream::innerEnded();
}

void GuardedSocket::_readOrNot()
{
    // The gap between the two marks keeps reading from flapping: it pauses above 1048576 queued
    // bytes and resumes below 262144, and at 600000 it stays as it was.
    const qint64 queued = _hold->queuedBytes;
    if (!_readPaused && queued > kPauseAbove) {
        _readPaused = true;
        holdReading(kBacklogClaim, true);
    } else if (_readPaused && queued < kResumeBelow) {
        _readPaused = false;
        holdReading(kBacklogClaim, false);
    }
}

namespace {

// Checks only that a key is present; upgradeGuarded checks its form.
bool upgradeAsked(const stelvane::web::HttpRequest &r)
{
    return r.method == "GET" && r.version == 11 && r.headers.hasToken("upgrade", "websocket")
        && r.headers.hasToken("connection", "upgrade") && r.headers.value("sec-websocket-version").trimmed() == "13"
        && r.headers.has("sec-websocket-key");
}

} // namespace

WebSocket *upgradeGuarded(HttpExchange *exchange, WireBudget *budget, const QString &place, QObject *parent)
{
    const auto &request = exchange->request();
    const QByteArray key = request.headers.value("sec-websocket-key").trimmed();
    // Takes 1 to 64 visible ASCII characters without decoding them, so the key goes through
    // Latin-1 unchanged into acceptOf.
    bool keyGood = !key.isEmpty() && key.size() <= 64;
    for (char ch : key)
        keyGood = keyGood && uint8_t(ch) >= 0x21 && uint8_t(ch) <= 0x7e;
    if (!keyGood || !upgradeAsked(request)) {
        exchange->respond(HttpResponse::text(400, QStringLiteral("Bad Request")), true);
        return nullptr;
    }
    // The answer names no extension or subprotocol, so none is agreed. FrameGuard relies on that
    // when it refuses frames with reserved bits set.
    HttpResponse answer;
    answer.status = 101;
    answer.headers.set("Connection", "Upgrade");
    answer.headers.set("Upgrade", "websocket");
    answer.headers.set("Sec-WebSocket-Accept", acceptOf(QString::fromLatin1(key)).toLatin1());
    WireStream *raw = exchange->detach(answer);
    if (!raw)
        return nullptr;
    // Small frames go out at once rather than waiting on the peer's acknowledgement.
    if (auto *device = qobject_cast<stelvane::web::DeviceStream *>(raw))
        if (auto *tcp = qobject_cast<QAbstractSocket *>(device->device()))
            tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto *guarded = new GuardedSocket(raw, 1048576, budget, place);
    stelvane::web::WsOptions options;
    // The same limit as the guard's, so the engine does not turn away a message the guard let
    // through for its size.
    options.maxMessage = 1048576;
    return new WebSocket(guarded, stelvane::web::WsRole::Server, options, parent);
}

WireHold *wireHoldOf(WebSocket *socket)
{
    if (!socket)
        return nullptr;
    // The cast gives null for a stream of another kind. The hold belongs to the guarded socket, so
    // the pointer is good only while that lives.
    auto *guarded = qobject_cast<GuardedSocket *>(socket->stream());
    return guarded ? guarded->hold() : nullptr;
}

namespace {

qsizetype endOfHead(const QByteArray &bytes)
{
    return bytes.indexOf("\r\n\r\n");
}

// Takes null, since dialGuarded passes a weak pointer that may have emptied. Deletion waits for
// the event loop, so calls still running on the stream can finish.
void dropStream(WireStream *stream)
{
    if (!stream)
        return;
    stream->abort();
    stream->deleteLater();
}

// The answer head's problem, or none.
std::optional<QString> headProblem(const QByteArray &head, const QByteArray &key)
{
    const QStringList lines = QString::fromLatin1(head).split(QStringLiteral("\r\n"));
    // The code must be followed by a space or the line's end, so HTTP/1.1 1010 counts as no status
    // at all.
    static const QRegularExpression status(QStringLiteral("^HTTP/1\\.1 (\\d{3})(?: |$)"));
    const auto match = status.match(lines.value(0));
    if (!match.hasMatch())
        return QStringLiteral("answered with no status, not 101");
    if (match.captured(1) != QLatin1String("101"))
        return QStringLiteral("answered %1, not 101").arg(match.captured(1));
    std::map<QString, QStringList> fields;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Below 1 covers both a line without a colon (-1) and one with an empty name (0).
        const qsizetype colon = lines[i].indexOf(QLatin1Char(':'));
        if (colon < 1)
            return QStringLiteral("a header that is not one");
        // Repeated fields are kept and later joined with commas. Connection sent twice, as
        // keep-alive and Upgrade, therefore still holds the upgrade token, while an accept sent
        // twice matches nothing.
        fields[lines[i].left(colon).trimmed().toLower()].push_back(lines[i].mid(colon + 1).trimmed());
    }
    auto joined = [&](const char *name) {
        auto it = fields.find(QString::fromLatin1(name));
        return it == fields.end() ? QString() : it->second.join(QStringLiteral(", "));
    };
    if (joined("upgrade").toLower() != QLatin1String("websocket"))
        return QStringLiteral("not upgraded to a WebSocket");
    bool upgrade = false;
    for (const QString &part : joined("connection").toLower().split(QLatin1Char(',')))
        upgrade = upgrade || part.trimmed() == QLatin1String("upgrade");
    if (!upgrade)
        return QStringLiteral("not upgraded to a WebSocket");
    if (joined("sec-websocket-accept") != acceptOf(QString::fromLatin1(key)))
        return QStringLiteral("an accept that is not the key's");
    // dialRequest asks for no extension and no protocol, so a server that names either is
    // answering something else.
    if (!joined("sec-websocket-extensions").isEmpty())
        return QStringLiteral("an extension nobody asked for");
    if (!joined("sec-websocket-protocol").isEmpty())
        return QStringLiteral("a protocol nobody asked for");
    return std::nullopt;
}

} // namespace

QByteArray dialRequest(const QUrl &url, const QByteArray &key)
{
    const bool secure = url.scheme() == QLatin1String("wss");
    const int defaultPort = secure ? 443 : 80;
    QString host = url.host();
    // QUrl gives an IPv6 host without brackets, and the Host header needs them to tell address
    // from port: ::1 on port 8080 becomes [::1]:8080. A default port is left out.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int port = url.port(defaultPort);
    if (port != defaultPort)
        host += QLatin1Char(':') + QString::number(port);
    QString target = url.path(QUrl::FullyEncoded);
    if (target.isEmpty())
        target = QStringLiteral("/");
    if (url.hasQuery())
        target += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    const QString text = QStringLiteral("GET ") + target + QStringLiteral(" HTTP/1.1\r\nHost: ") + host
                       + QStringLiteral("\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ")
                       + QString::fromLatin1(key) + QStringLiteral("\r\nSec-WebSocket-Version: 13\r\n\r\n");
    // Path and query are percent-encoded by now but the host is not, so a name with non-ASCII
    // letters ends here instead of being garbled by toLatin1.
    for (QChar ch : text)
        if (ch.unicode() > 0x7f)
            throw stelvane::web::WebError(QStringLiteral("the request is not ASCII"));
    return text.toLatin1();
}

QCoro::Task<WebSocket *> dialGuarded(WireStream *stream, QUrl url, qint64 deadlineMs, std::shared_ptr<WireBudget> budget)
{
    // The stream can be deleted while the coroutine waits, so this is tested after each wait. The
    // URL and budget are taken by value and live in the coroutine itself.
    QPointer<WireStream> guard(stream);
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1) {
        dropStream(stream);
        throw stelvane::web::WebError(QStringLiteral("no random key could be made"));
    }
    const QByteArray key = QByteArray(reinterpret_cast<const char *>(raw), sizeof raw).toBase64();
    QByteArray request;
    try {
        request = dialRequest(url, key);
    } catch (...) {
        dropStream(stream);
        throw;
    }
    std::optional<QString> problem;
    // Picks the error type at the end: a timeout or stream error clears it and throws a plain
    // WebError, while a bad, overlong or missing answer throws WsRefused.
    bool refused = true;
    QByteArray gathered;
    {
        // The reader lives only in this block, so it is gone before the stream is dropped or
        // handed to the GuardedSocket.
        stelvane::web::StreamReader reader(stream, deadlineMs);
        stream->write(request);
        qsizetype end = -1;
        while (end < 0) {
            auto reading = reader.next();
            std::optional<QByteArray> chunk = co_await std::move(reading);
            if (!guard)
                throw stelvane::web::WebError(QStringLiteral("the connection was lost"));
            if (!chunk) {
                if (reader.timedOut()) {
                    // The attempt's time ran out: the time-out error, as any dial's.
                    problem = QStringLiteral("The server took too long to answer.");
                    refused = false;
                } else if (!stream->errorText().isEmpty()) {
                    problem = stream->errorText();
                    refused = false;
                } else {
                    problem = QStringLiteral("closed before it answered");
                }
                break;
            }
            gathered += *chunk;
            // Searches all that has been gathered, so a blank line split between two chunks is
            // still found. The 8192 cap applies only while the head is unfinished, because frames
            // may follow it in the same chunk.
            end = endOfHead(gathered);
            if (end < 0 && gathered.size() > 8192) {
                problem = QStringLiteral("an answer too long to be a handshake's");
                break;
            }
        }
        if (!problem) {
            problem = headProblem(gathered.left(end), key);
            // Anything past the head and its 4 closing bytes is already WebSocket frames, and is
            // put back before the reader lets go so that it is not lost.
            if (!problem)
                reader.unread(gathered.mid(end + 4));
        }
        reader.release();
    }
    if (problem) {
        dropStream(guard);
        if (refused)
            throw WsRefused(*problem);
        throw stelvane::web::WebError(*problem);
    }
    // The guard's smaller cap on the first message applies here too: the server's first message
    // may be at most 16384 bytes, later ones kDialledMaxMessage.
    auto *guarded = new GuardedSocket(stream, kDialledMaxMessage, std::move(budget), QString());
    stelvane::web::WsOptions options;
    options.maxMessage = kDialledMaxMessage;
    co_return new WebSocket(guarded, stelvane::web::WsRole::Client, options);
}

} // namespace quorvel::relay
