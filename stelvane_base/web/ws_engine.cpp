#include "stelvane_base/web/ws_engine.h"

#include <openssl/rand.h>
#include <wslay/wslay.h>

#include <algorithm>
#include <cstring>

namespace stelvane::web {

namespace {

// A protocol state holds nothing of its connection's between messages, so
// one idle state per role and thread is kept and handed to whichever engine
// needs one next: idle connections hold none, and the state's buffers are
// not made and freed for every message. An engine left part-way through a
// frame keeps its own until it is idle again. The callbacks find their
// engine through wsEngineNow, set around every call that may call them.
thread_local WsEngine *wsEngineNow = nullptr;
// A few idle states a thread keeps for each role: a message handled on one
// connection (which holds its state until the message is done) is often
// forwarded through another, and the ack goes back through the first.
constexpr int kWsSpares = 4;
thread_local wslay_event_context *wsSpare[2][kWsSpares] = {};
thread_local int wsSpares[2] = {0, 0};
thread_local bool wsSparesGone = false;

struct WsSpareKeeper {
    ~WsSpareKeeper() {
        for (int role = 0; role < 2; ++role)
            while (wsSpares[role] > 0)
                wslay_event_context_free(wsSpare[role][--wsSpares[role]]);
        wsSparesGone = true;
    }
};

// Gives a state back to its thread's slots; true when it was kept there.
bool keepSpare(int role, wslay_event_context *ctx) {
    thread_local WsSpareKeeper keeper;
    if (wsSparesGone || wsSpares[role] == kWsSpares)
        return false;
    wsSpare[role][wsSpares[role]++] = ctx;
    return true;
}

class WsEngineNow {
public:
    explicit WsEngineNow(WsEngine *engine) : _before(wsEngineNow) { wsEngineNow = engine; }
    ~WsEngineNow() { wsEngineNow = _before; }
    WsEngineNow(const WsEngineNow &) = delete;
    WsEngineNow &operator=(const WsEngineNow &) = delete;

private:
    WsEngine *_before;
};

} // namespace

struct WsEngineCallbacks {
    static ssize_t recv(wslay_event_context_ptr ctx, uint8_t *buf, size_t len, int, void *) {
        WsEngine *e = wsEngineNow;
        const qsizetype left = e->_in.size() - e->_inPos;
        if (left <= 0) {
            wslay_event_set_error(ctx, WSLAY_ERR_WOULDBLOCK);
            return -1;
        }
        const qsizetype n = std::min<qsizetype>(left, qsizetype(len));
        std::memcpy(buf, e->_in.constData() + e->_inPos, size_t(n));
        e->_inPos += n;
        return n;
    }

    static ssize_t send(wslay_event_context_ptr, const uint8_t *data, size_t len, int, void *) {
        WsEngine *e = wsEngineNow;
        e->_out.append(reinterpret_cast<const char *>(data), qsizetype(len));
        return ssize_t(len);
    }

    // Masking keys come from the system's secure generator, drawn a block
    // at a time.
    static int genmask(wslay_event_context_ptr ctx, uint8_t *buf, size_t len, void *) {
        WsEngine *e = wsEngineNow;
        if (e->_maskPool.size() - e->_maskPos < qsizetype(len)) {
            e->_maskPool.resize(std::max<qsizetype>(256, qsizetype(len)));
            e->_maskPos = 0;
            if (RAND_bytes(reinterpret_cast<unsigned char *>(e->_maskPool.data()), int(e->_maskPool.size())) != 1) {
                e->_maskPool.clear();
                wslay_event_set_error(ctx, WSLAY_ERR_CALLBACK_FAILURE);
                return -1;
            }
        }
        std::memcpy(buf, e->_maskPool.constData() + e->_maskPos, len);
        e->_maskPos += qsizetype(len);
        return 0;
    }

    // A close frame whose body is one byte cannot hold a code: RFC 6455 makes
    // it a protocol fault. Queued before wslay reads the body, this close
    // stands in for the empty one wslay would echo.
    static void frameStart(wslay_event_context_ptr ctx, const wslay_event_on_frame_recv_start_arg *arg, void *) {
        if (arg->opcode == WSLAY_CONNECTION_CLOSE && arg->payload_length == 1)
            wslay_event_queue_close(ctx, ws_close::ProtocolError, nullptr, 0);
    }

    static void message(wslay_event_context_ptr, const wslay_event_on_msg_recv_arg *arg, void *) {
        WsEngine *e = wsEngineNow;
        WsEvent ev{WsEvent::Kind::Binary, {}, 0};
        const auto *bytes = reinterpret_cast<const char *>(arg->msg);
        switch (arg->opcode) {
        case WSLAY_TEXT_FRAME: ev.kind = WsEvent::Kind::Text; break;
        case WSLAY_BINARY_FRAME: ev.kind = WsEvent::Kind::Binary; break;
        case WSLAY_PING: ev.kind = WsEvent::Kind::Ping; break;
        case WSLAY_PONG: ev.kind = WsEvent::Kind::Pong; break;
        case WSLAY_CONNECTION_CLOSE:
            ev.kind = WsEvent::Kind::Close;
            ev.code = arg->status_code ? arg->status_code : ws_close::NoStatus;
            if (arg->msg_length == 1)
                ev.code = ws_close::ProtocolError;
            if (arg->msg_length > 2)
                ev.data = QByteArray(bytes + 2, qsizetype(arg->msg_length - 2));
            e->_events.push_back(std::move(ev));
            return;
        default: return;
        }
        ev.data = QByteArray(bytes, qsizetype(arg->msg_length));
        e->_events.push_back(std::move(ev));
    }
};

WsEngine::WsEngine(WsRole role, qint64 maxMessage) : _role(role), _maxMessage(maxMessage) {}

bool WsEngine::ensureContext() {
    if (_ctx)
        return true;
    if (_failed)
        return false;
    const int slot = _role == WsRole::Server ? 0 : 1;
    if (!wsSparesGone && wsSpares[slot] > 0) {
        _ctx = wsSpare[slot][--wsSpares[slot]];
        wslay_event_config_set_max_recv_msg_length(_ctx, std::uint64_t(std::max<qint64>(_maxMessage, 0)));
        return true;
    }
    wslay_event_callbacks callbacks{};
    callbacks.recv_callback = &WsEngineCallbacks::recv;
    callbacks.send_callback = &WsEngineCallbacks::send;
    callbacks.genmask_callback = &WsEngineCallbacks::genmask;
    callbacks.on_frame_recv_start_callback = &WsEngineCallbacks::frameStart;
    callbacks.on_msg_recv_callback = &WsEngineCallbacks::message;
    const int r = _role == WsRole::Server ? wslay_event_context_server_init(&_ctx, &callbacks, nullptr)
                                          : wslay_event_context_client_init(&_ctx, &callbacks, nullptr);
    if (r != 0) {
        _ctx = nullptr;
        _failed = true;
        return false;
    }
    wslay_event_config_set_max_recv_msg_length(_ctx, std::uint64_t(std::max<qint64>(_maxMessage, 0)));
    return true;
}

// Follows frame headers and payload lengths of what the peer sent (wslay
// checks them; this only counts).
void WsEngine::trackFrames(const QByteArray &bytes) {
    const auto *p = reinterpret_cast<const quint8 *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        if (_payloadLeft > 0) {
            const quint64 take = std::min<quint64>(_payloadLeft, quint64(n - i));
            _payloadLeft -= take;
            i += qsizetype(take);
            continue;
        }
        _head[_headHave++] = p[i++];
        if (_headHave < 2)
            continue;
        const int len7 = _head[1] & 0x7f;
        const int need = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0) + ((_head[1] & 0x80) ? 4 : 0);
        if (_headHave < need)
            continue;
        quint64 len = quint64(len7);
        if (len7 == 126)
            len = (quint64(_head[2]) << 8) | _head[3];
        else if (len7 == 127) {
            len = 0;
            for (int k = 0; k < 8; ++k)
                len = (len << 8) | _head[2 + k];
        }
        const int opcode = _head[0] & 0x0f;
        if (opcode < 8) // data or continuation; control frames sit inside messages
            _inMessage = (_head[0] & 0x80) == 0;
        _payloadLeft = len;
        _headHave = 0;
    }
}

bool WsEngine::releaseIdle() {
    if (!_ctx || _failed || _inPos < _in.size() || _headHave > 0 || _payloadLeft > 0 || _inMessage)
        return false;
    if (wslay_event_want_write(_ctx) || wslay_event_get_queued_msg_length(_ctx) > 0 ||
        wslay_event_get_close_sent(_ctx) || wslay_event_get_close_received(_ctx) ||
        !wslay_event_get_read_enabled(_ctx) || !wslay_event_get_write_enabled(_ctx))
        return false;
    if (!keepSpare(_role == WsRole::Server ? 0 : 1, _ctx))
        wslay_event_context_free(_ctx);
    _ctx = nullptr;
    _in = QByteArray();
    _inPos = 0;
    _maskPool = QByteArray();
    _maskPos = 0;
    std::vector<WsEvent>().swap(_events);
    return true;
}

WsEngine::~WsEngine() {
    if (_ctx)
        wslay_event_context_free(_ctx);
}

// Between frames, with nothing of the peer's waiting in the protocol state.
bool WsEngine::atFrameStart() const {
    if (_failed || _headHave > 0 || _payloadLeft > 0 || _inMessage)
        return false;
    return !_ctx || (_inPos >= _in.size() && wslay_event_get_read_enabled(_ctx));
}

// A server reads the peer's whole binary frames itself: one unmasked copy
// and no protocol state. It stops at the first frame that is anything else
// (a text, a fragment, a control frame, a fault, one too big, one not all
// there), which the protocol state reads from there on. Returns where it
// stopped.
qsizetype WsEngine::readWholeBinaries(const QByteArray &bytes) {
    const auto *p = reinterpret_cast<const quint8 *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (n - i >= 6) {
        if (p[i] != 0x82 || !(p[i + 1] & 0x80))
            break;
        const int len7 = p[i + 1] & 0x7f;
        quint64 len = quint64(len7);
        qsizetype head = 6;
        if (len7 == 126) {
            head = 8;
            if (n - i < head)
                break;
            len = (quint64(p[i + 2]) << 8) | p[i + 3];
            if (len < 126)
                break;
        } else if (len7 == 127) {
            head = 14;
            if (n - i < head)
                break;
            len = 0;
            for (int k = 0; k < 8; ++k)
                len = (len << 8) | p[i + 2 + k];
            if (len <= 0xFFFF || (len >> 63))
                break;
        }
        if (len > quint64(std::max<qint64>(_maxMessage, 0)) || len > quint64(n - i - head))
            break;
        quint8 key[4];
        std::memcpy(key, p + i + head - 4, 4);
        QByteArray payload(qsizetype(len), Qt::Uninitialized);
        auto *out = reinterpret_cast<quint8 *>(payload.data());
        const quint8 *in = p + i + head;
        for (quint64 k = 0; k < len; ++k)
            out[k] = in[k] ^ key[k & 3];
        _events.push_back(WsEvent{WsEvent::Kind::Binary, std::move(payload), 0});
        i += head + qsizetype(len);
    }
    return i;
}

std::vector<WsEvent> WsEngine::feed(const QByteArray &bytes) {
    std::vector<WsEvent> events;
    qsizetype whole = 0;
    if (_role == WsRole::Server && atFrameStart()) {
        whole = readWholeBinaries(bytes);
        if (whole == bytes.size()) {
            events.swap(_events);
            return events;
        }
    }
    return feedState(whole > 0 ? bytes.mid(whole) : bytes);
}

std::vector<WsEvent> WsEngine::feedState(const QByteArray &bytes) {
    if (!ensureContext()) {
        std::vector<WsEvent> events;
        events.swap(_events);
        return events;
    }
    if (wslay_event_get_read_enabled(_ctx))
        trackFrames(bytes);
    if (_inPos > 0) {
        _in.remove(0, _inPos);
        _inPos = 0;
    }
    if (_in.isEmpty())
        _in = bytes; // shared, not copied
    else
        _in += bytes;
    if (wslay_event_get_read_enabled(_ctx)) {
        WsEngineNow now(this);
        if (wslay_event_recv(_ctx) != 0)
            _failed = true;
    }
    // What wslay did not ask for stays for the next feed; once reading is off
    // (a close frame or a refusal), nothing more is read.
    if (!wslay_event_get_read_enabled(_ctx)) {
        _in.clear();
        _inPos = 0;
    }
    flushToOutput();
    std::vector<WsEvent> events;
    events.swap(_events);
    return events;
}

void WsEngine::flushToOutput() {
    if (_failed || !_ctx)
        return;
    WsEngineNow now(this);
    for (int i = 0; i < 4 && wslay_event_want_write(_ctx); ++i) {
        if (wslay_event_send(_ctx) != 0) {
            _failed = true;
            return;
        }
    }
}

namespace {

bool queue(wslay_event_context_ptr ctx, uint8_t opcode, QByteArrayView bytes) {
    wslay_event_msg msg{opcode, reinterpret_cast<const uint8_t *>(bytes.data()), size_t(bytes.size())};
    return wslay_event_queue_msg(ctx, &msg) == 0;
}

} // namespace

// A server's message goes out as one frame written here, unmasked, when
// nothing queued or part-way in the protocol state is ahead of it.
bool WsEngine::frameDirectly(quint8 opcode, QByteArrayView bytes) {
    if (_role != WsRole::Server || _failed)
        return false;
    if (_ctx && (!wslay_event_get_write_enabled(_ctx) || wslay_event_get_close_sent(_ctx) ||
                 wslay_event_want_write(_ctx) || wslay_event_get_queued_msg_count(_ctx) > 0))
        return false;
    const quint64 n = quint64(bytes.size());
    char head[10];
    int h = 2;
    head[0] = char(0x80 | opcode);
    if (n < 126) {
        head[1] = char(n);
    } else if (n <= 0xFFFF) {
        head[1] = char(126);
        head[2] = char(n >> 8);
        head[3] = char(n);
        h = 4;
    } else {
        head[1] = char(127);
        for (int k = 0; k < 8; ++k)
            head[2 + k] = char(n >> (8 * (7 - k)));
        h = 10;
    }
    if (_out.isEmpty())
        _out.reserve(h + bytes.size());
    _out.append(head, h);
    _out.append(bytes.data(), bytes.size());
    return true;
}

bool WsEngine::queueText(QByteArrayView utf8) {
    if (frameDirectly(WSLAY_TEXT_FRAME, utf8))
        return true;
    if (!ensureContext() || !writable() || !queue(_ctx, WSLAY_TEXT_FRAME, utf8))
        return false;
    flushToOutput();
    return true;
}

bool WsEngine::queueBinary(QByteArrayView bytes) {
    if (frameDirectly(WSLAY_BINARY_FRAME, bytes))
        return true;
    if (!ensureContext() || !writable() || !queue(_ctx, WSLAY_BINARY_FRAME, bytes))
        return false;
    flushToOutput();
    return true;
}

bool WsEngine::queuePing(QByteArrayView payload) {
    if (!ensureContext() || !writable() || payload.size() > 125 || !queue(_ctx, WSLAY_PING, payload))
        return false;
    flushToOutput();
    return true;
}

bool WsEngine::queueClose(quint16 code, QByteArrayView reasonUtf8) {
    if (!ensureContext() || !writable() || closeSent())
        return false;
    qsizetype n = std::min<qsizetype>(reasonUtf8.size(), 123);
    // Cut at a character boundary: never leave a continuation byte first.
    while (n > 0 && n < reasonUtf8.size() && (uchar(reasonUtf8[n]) & 0xC0) == 0x80)
        --n;
    if (wslay_event_queue_close(_ctx, code, reinterpret_cast<const uint8_t *>(reasonUtf8.data()), size_t(n)) != 0)
        return false;
    flushToOutput();
    return true;
}

QByteArray WsEngine::takeOutput() {
    QByteArray out;
    out.swap(_out);
    return out;
}

bool WsEngine::hasOutput() const { return !_out.isEmpty(); }

// Without a context (released while idle) the connection is open both ways.
bool WsEngine::closeSent() const { return _ctx && wslay_event_get_close_sent(_ctx); }
bool WsEngine::closeReceived() const { return _ctx && wslay_event_get_close_received(_ctx); }
bool WsEngine::readable() const { return !_failed && (!_ctx || wslay_event_get_read_enabled(_ctx)); }
bool WsEngine::writable() const { return !_failed && (!_ctx || wslay_event_get_write_enabled(_ctx)); }

quint16 WsEngine::sentCode() const { return _ctx ? wslay_event_get_status_code_sent(_ctx) : ws_close::Abnormal; }

qint64 WsEngine::queuedBytes() const { return _ctx ? qint64(wslay_event_get_queued_msg_length(_ctx)) : 0; }

} // namespace stelvane::web
