// A plain forwarder of the relay's direct frames on Boost.Beast's websocket
// and Boost.Asio, for the benchmark only: the first text frame {"id": hex}
// names the socket and is answered {"ok":true}; a binary
// [1][seq u32 BE][to 16][payload] goes on to the socket named `to` as
// [1][from 16][payload], and the sender gets {"ack": seq, "here": true|false}.
// One thread, one io_context; each socket writes one frame at a time from its
// own queue. Listens on loopback at /hub, prints its port on a line.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Takes websocket clients on loopback and passes binary frames between them by id. acceptNext
// makes a Session for each connection; the Session checks the HTTP upgrade, then reads one message
// at a time, starting the next read after the last is handled. Outgoing frames go through a queue
// with a single write in progress. Pending handlers hold a shared pointer to their Session, which
// keeps it alive, while the id table holds plain pointers that a Session removes on leaving and on
// destruction.
class Session;
// Signed-in sockets by their 16-byte id; a later hello with the same id takes the name.
std::unordered_map<std::string, Session *> byId;

// Even-length hex to bytes; empty on anything else.
std::string fromHex(std::string_view hex)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    if (hex.size() % 2 != 0)
        return out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        // For "3f", hi is 3 and lo is 15, so 3 << 4 | 15 appends the byte 63.
        out += char(hi << 4 | lo);
    }
    return out;
}

class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(tcp::socket socket) : _ws(std::move(socket))
    {
        websocket::permessage_deflate deflate;
        deflate.server_enable = false;
        deflate.client_enable = false;
        _ws.set_option(deflate);
        _ws.auto_fragment(false);
    }
    ~Session() { _leave(); }

    void start()
    {
        http::async_read(_ws.next_layer(), _buffer, _request,
                         [self = shared_from_this()](error_code ec, size_t) { self->_upgrade(ec); });
    }

    // Queues a frame; frames to a socket whose writes failed are dropped.
    void sendText(std::string text) { _queue(Out{std::move(text), Out::Text}); }
    void sendBinary(std::string bytes) { _queue(Out{std::move(bytes), Out::Binary}); }

private:
    struct Out {
        std::string bytes;
        enum Kind { Text, Binary, Close } kind;
    };

    void _upgrade(error_code ec)
    {
        if (ec)
            return;
        if (_request.target() != "/hub" || !websocket::is_upgrade(_request)) {
            // The handler shares ownership of the response, since the write refers to it until it
            // completes.
            auto refusal = std::make_shared<http::response<http::empty_body>>(http::status::bad_request, 11);
            refusal->keep_alive(false);
            refusal->prepare_payload();
            http::async_write(_ws.next_layer(), *refusal, [self = shared_from_this(), refusal](error_code, size_t) {
                error_code ignored;
                self->_ws.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
            });
            return;
        }
        _ws.async_accept(_request, [self = shared_from_this()](error_code ec) {
            self->_request = {};
            if (!ec)
                self->_read();
        });
    }

    void _read()
    {
        _ws.async_read(_buffer, [self = shared_from_this()](error_code ec, size_t) { self->_message(ec); });
    }

    void _message(error_code ec)
    {
        if (ec) {
            _leave();
            return;
        }
        const auto data = _buffer.cdata();
        // A view into _buffer, so handling must finish before the consume below; _forward copies
        // what it queues.
        const std::string_view m(static_cast<const char *>(data.data()), data.size());
        // Text after sign-in and binary before it are read and dropped without an answer. A frame
        // needs 22 bytes: 1 type, 4 sequence, 16 target id and at least one of payload.
        if (_ws.got_text()) {
            if (_id.empty() && !_hello(m)) {
                _buffer.consume(_buffer.size());
                // Closing goes through the queue so that it cannot overlap a write in progress; no
                // new read is started.
                _queue(Out{"bad hello", Out::Close}); // the close reads the peer's answer itself
                return;
            }
        } else if (!_id.empty() && m.size() >= 22 && uint8_t(m[0]) == 1) {
            _forward(m);
        }
        _buffer.consume(_buffer.size());
        _read();
    }

    bool _hello(std::string_view m)
    {
        const auto j = nlohmann::json::parse(m.begin(), m.end(), nullptr, false);
        if (!j.is_object() || !j.contains("id") || !j["id"].is_string())
            return false;
        const std::string id = fromHex(j["id"].get<std::string>());
        if (id.empty())
            return false;
        _id = id;
        byId[_id] = this;
        sendText(R"({"ok":true})");
        return true;
    }

    void _forward(std::string_view m)
    {
        // The uint8_t casts stop a negative char from spreading its sign bits. Bytes 0, 0, 1, 2
        // give 258.
        const uint32_t seq = uint32_t(uint8_t(m[1])) << 24 | uint32_t(uint8_t(m[2])) << 16 |
                             uint32_t(uint8_t(m[3])) << 8 | uint32_t(uint8_t(m[4]));
        const auto to = byId.find(std::string(m.substr(5, 16)));
        const bool here = to != byId.end();
        if (here) {
            std::string out;
            out.reserve(1 + _id.size() + m.size() - 21);
            out += char(1);
            out += _id;
            out += m.substr(21);
            to->second->sendBinary(std::move(out));
        }
        // here tells whether the id was in the table and the frame was handed to that session's
        // queue, not that the peer has received it.
        sendText("{\"ack\":" + std::to_string(seq) + ",\"here\":" + (here ? "true" : "false") + "}");
    }

    void _queue(Out out)
    {
        if (_failed)
            return;
        // A size of 1 after the push means no write was in progress; otherwise _written starts the
        // next one.
        _out.push_back(std::move(out));
        if (_out.size() == 1)
            _write();
    }

    void _write()
    {
        // The frame stays at the front until _written, because the write refers to its bytes;
        // push_back on a deque leaves that reference valid.
        Out &next = _out.front();
        // The defaulted size lets one handler serve async_close, which passes an error alone, and
        // async_write, which also passes a byte count.
        auto done = [self = shared_from_this()](error_code ec, size_t = 0) { self->_written(ec); };
        if (next.kind == Out::Close) {
            websocket::close_reason why(std::uint16_t(4400));
            why.reason = next.bytes;
            _ws.async_close(why, done);
            return;
        }
        // The message type is stream state, so it is set before each write, as text and binary
        // share the queue.
        _ws.binary(next.kind == Out::Binary);
        _ws.async_write(asio::buffer(next.bytes), done);
    }

    void _written(error_code ec)
    {
        if (ec || _out.front().kind == Out::Close) {
            _failed = true;
            _out.clear();
            _leave();
            return;
        }
        _out.pop_front();
        if (!_out.empty())
            _write();
    }

    void _leave()
    {
        if (!_id.empty()) {
            // A newer session may have taken the id, so the entry is erased only when it still
            // points here. A second call finds nothing of its own to erase.
            const auto it = byId.find(_id);
            if (it != byId.end() && it->second == this)
                byId.erase(it);
        }
    }

    websocket::stream<tcp::socket> _ws;
    boost::beast::flat_buffer _buffer;
    http::request<http::empty_body> _request;
    std::string _id;
    std::deque<Out> _out;
    bool _failed = false;
};

void acceptNext(tcp::acceptor &acceptor)
{
    // Accepts one connection, then arms itself again, also after an error, until the accept is
    // cancelled. The acceptor must outlive the handler.
    acceptor.async_accept([&acceptor](error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted)
            return;
        if (ec) {
            std::fprintf(stderr, "beast_forwarder: accept failed: %s\n", ec.message().c_str());
        } else {
            socket.set_option(tcp::no_delay(true), ec);
            std::make_shared<Session>(std::move(socket))->start();
        }
        acceptNext(acceptor);
    });
}

} // namespace

int main()
{
    asio::io_context io(1);
    tcp::acceptor acceptor(io);
    const tcp::endpoint at(asio::ip::address_v4::loopback(), 0);
    acceptor.open(at.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(at);
    acceptor.listen(asio::socket_base::max_listen_connections);
    std::printf("%u\n", unsigned(acceptor.local_endpoint().port()));
    // Flushed at once because a parent reading through a pipe would otherwise wait; connections
    // made before io.run wait in the listen backlog.
    std::fflush(stdout);
    acceptNext(acceptor);
    io.run();
    return 0;
}
