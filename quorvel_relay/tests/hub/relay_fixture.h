/*
 * Gives the hub tests a real relay on a loopback port and two kinds of device to talk to it, one
 * over Qt's WebSocket client and one that builds its own bytes on a TCP socket. A device first
 * receives the relay's hello with a challenge, then answers with a signed sign-in, and only after
 * that sends other messages. What arrives is stored by signal handlers that need a running event
 * loop, so tests wait through waitUntil() and must not block. The fixture owns the relay, its
 * budget and an optional fake clock, and takes them down in that order.
 */
#pragma once

#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/testing/wait.h"
#include "quorvel_relay/tests/common/hub_test_peer.h"
#include "quorvel_relay/tests/common/test_keys.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QWebSocket>

#include <functional>
#include <memory>

namespace quorvel::relay::testing {

using stelvane::Json;

// Runs the event loop until the condition holds; gives up after a bound so a
// broken relay fails the test instead of hanging it.
inline bool waitUntil(const std::function<bool()> &done, int boundMs = 5000)
{
    return stelvane::testing::pumpUntil(done, boundMs);
}

// A device talking to the relay through Qt's own WebSocket client.
class Client : public QObject {
public:
    // Two clients given the same key are one account to the relay, which is how the tests make
    // sockets replace each other.
    explicit Client(std::shared_ptr<TestKey> key = std::make_shared<TestKey>()) : _key(std::move(key))
    {
        // Text that does not parse as JSON is dropped here, so the size of texts counts parsed
        // messages only.
        connect(&ws, &QWebSocket::textMessageReceived, this, [this](const QString &t) {
            if (auto j = stelvane::parseJson(t.toUtf8()))
                texts.push_back(*j);
        });
        connect(&ws, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &b) { binaries.push_back(b); });
        connect(&ws, &QWebSocket::disconnected, this, [this] {
            closed = true;
            closeCode = int(ws.closeCode());
            closeReason = ws.closeReason();
        });
    }

    const TestKey &key() const { return *_key; }
    std::shared_ptr<TestKey> sharedKey() const { return _key; }
    QString account() const { return _key->account(); }
    QByteArray accountBytes() const { return QByteArray::fromHex(account().toLatin1()); }

    // Waits for the relay's hello and not just for the connection, because challenge() reads
    // texts.front(). A close before any text ends the wait early and gives false.
    bool open(const QUrl &url)
    {
        ws.open(url);
        return waitUntil([this] { return !texts.empty() || closed; }) && !texts.empty();
    }
    QByteArray challenge() const
    {
        return QByteArray::fromHex(QByteArray::fromStdString(texts.front()["hello"].get<std::string>()));
    }
    // Fields in extra overwrite the standard ones, so a test can swap in another sig or add v,
    // host, device or peek. The signature covers this connection's challenge, so open() must have
    // succeeded first.
    Json helloWith(Json extra = Json::object()) const
    {
        Json h = {{"id", stelvane::toStd(account())},
                  {"key", _key->publicKey().toBase64().toStdString()},
                  {"sig", _key->sign(Hub::signedV1(challenge())).toBase64().toStdString()}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            h[it.key()] = it.value();
        return h;
    }
    void send(const Json &j) { ws.sendTextMessage(QString::fromUtf8(stelvane::dumpJson(j))); }
    void sendBinary(const QByteArray &b) { ws.sendBinaryMessage(b); }

    // The next text after those already taken.
    // Fails the test (with an empty object) when nothing comes.
    std::optional<Json> next(int boundMs = 5000)
    {
        if (!waitUntil([&] { return texts.size() > _taken; }, boundMs)) {
            ADD_FAILURE() << "no message came" << (closed ? " (closed " + std::to_string(closeCode) + " " + closeReason.toStdString() + ")" : "");
            // The optional is never empty here, so callers may dereference the result at once even
            // after a timeout.
            return Json::object();
        }
        // texts is never trimmed, only _taken moves on, so a test can still index texts by
        // position after taking messages.
        return texts[_taken++];
    }
    // Opens and signs in the old way; gives the sign-in answer.
    std::optional<Json> signIn(const QUrl &url, Json extra = Json::object())
    {
        if (!open(url))
            return std::nullopt;
        // Skips the hello at texts[0], so that next() gives the answer. A refusal is an answer
        // too: callers that need a successful sign-in have to look at its ok field.
        _taken = 1;
        send(helloWith(std::move(extra)));
        return next();
    }
    bool waitClosed(int boundMs = 5000) { return waitUntil([this] { return closed; }, boundMs); }
    bool waitBinaries(size_t n, int boundMs = 5000) { return waitUntil([&] { return binaries.size() >= n; }, boundMs); }

    QWebSocket ws;
    std::vector<Json> texts;
    std::vector<QByteArray> binaries;
    bool closed = false;
    // Stays -1 until the close arrives; read it only once closed is true.
    int closeCode = -1;
    QString closeReason;

private:
    std::shared_ptr<TestKey> _key;
    size_t _taken = 0;
};

// A device on a plain TCP socket, for what the Qt client cannot do: come from
// another loopback address, send a request a byte at a time, stop reading.
class RawDevice {
public:
    explicit RawDevice(const QHostAddress &from = QHostAddress(QHostAddress::LocalHost))
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            if (reading)
                got += socket.readAll();
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        // Binding before connecting fixes the source address that the relay sees.
        socket.bind(from);
        // A small window, so what the relay sends piles up on its side.
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    }

    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; })
            && !closed;
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        // Pushes the bytes out now, not at the next turn of the event loop, so a request sent over
        // several calls is really written in pieces.
        socket.flush();
    }
    bool waitClosed(int boundMs = 5000) { return waitUntil([this] { return closed; }, boundMs); }

    // The upgrade request, whole.
    static QByteArray upgrade()
    {
        // The relay's Sec-WebSocket-Accept is not checked here, so one fixed key serves for each
        // request.
        return "GET /hub HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    }

    // Upgrades and signs in the old way; gives the sign-in answer.
    std::optional<Json> signIn(quint16 port, const TestKey &key)
    {
        if (!connectTo(port))
            return std::nullopt;
        send(upgrade());
        if (!waitUntil([this] { return got.contains("\r\n\r\n"); }))
            return std::nullopt;
        // Cuts off the HTTP reply with its 4-byte blank line but keeps what follows, since the
        // hello frame can arrive in the same read.
        got = got.mid(got.indexOf("\r\n\r\n") + 4);
        const auto hello = nextText();
        if (!hello)
            return std::nullopt;
        const QByteArray challenge = QByteArray::fromHex(QByteArray::fromStdString((*hello)["hello"].get<std::string>()));
        const Json signIn = {{"id", stelvane::toStd(key.account())},
                             {"key", key.publicKey().toBase64().toStdString()},
                             {"sig", key.sign(Hub::signedV1(challenge)).toBase64().toStdString()}};
        send(maskedText(stelvane::dumpJson(signIn)));
        return nextText();
    }

    // Takes nothing more off the socket: the relay's bytes for it wait on the relay.
    void stopReading()
    {
        reading = false;
        // By default Qt reads without limit into its own buffer, even when nobody calls readAll().
        // With the cap it stops at 4096 bytes, the system's receive window fills, and the relay
        // can send no more.
        socket.setReadBufferSize(4096);
    }

    QTcpSocket socket;
    QByteArray got;
    bool closed = false;
    bool reading = true;

private:
    // The next text frame from the relay (unmasked, at most 65535 bytes).
    std::optional<Json> nextText()
    {
        QByteArray payload;
        const bool whole = waitUntil([&] {
            if (got.size() < 2)
                return false;
            // The low 7 bits of the second byte are the length. The value 126 means that the next
            // two bytes hold it, high byte first: 0x01 0x2c gives 256 + 44 = 300.
            qsizetype head = 2, n = uchar(got[1]) & 0x7f;
            if (n == 126) {
                if (got.size() < 4)
                    return false;
                n = (qsizetype(uchar(got[2])) << 8) | uchar(got[3]);
                head = 4;
            }
            // A frame can be split over several reads, so nothing leaves got until all of it is
            // there. Bytes of a following frame stay for the next call.
            if (got.size() < head + n)
                return false;
            payload = got.mid(head, n);
            got.remove(0, head + n);
            return true;
        });
        if (!whole)
            return std::nullopt;
        return stelvane::parseJson(payload);
    }
    static QByteArray maskedText(const QByteArray &payload)
    {
        // 0x81 is a final text frame, and 0x80 on the length byte marks it as masked, which
        // WebSocket demands of clients. A 200-byte payload gets 0x80 | 126, then 0x00 0xc8; the
        // two length bytes reach up to 65535.
        QByteArray out(1, char(0x81));
        if (payload.size() < 126) {
            out += char(0x80 | payload.size());
        } else {
            out += char(0x80 | 126);
            out += char(payload.size() >> 8);
            out += char(payload.size() & 0xff);
        }
        return out + QByteArray(4, '\0') + payload; // a zero mask leaves the payload as it is
    }
};

// The kind byte comes first, then seq high byte first (258 becomes 00 00 01 02), then to and the
// payload as given, with no length between them.
inline QByteArray directFrame(quint32 seq, const QByteArray &to, const QByteArray &payload, char kind = 1)
{
    QByteArray f(1, kind);
    for (int i = 3; i >= 0; --i)
        f.append(char(seq >> (8 * i)));
    return f + to + payload;
}

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override { startRelay(); }
    void TearDown() override
    {
        // The relay goes first, because the hub was given a raw pointer to the budget and its
        // timers may run on the clock.
        stopRelay();
        budget.reset();
        clock.reset();
    }

    void stopRelay()
    {
        // A test may have stopped the hub itself, so only one still running is stopped here.
        if (hub && !HubTestPeer(*hub).stopped())
            hub->stop();
        // The listener was given a raw pointer to the hub, so it has to go first. Events already
        // queued then run before the caller drops the budget and clock.
        listener.reset();
        hub.reset();
        QCoreApplication::processEvents();
    }

    // Restarts the relay with its timers on a test clock.
    void useFakeClock(HubOptions options = {})
    {
        stopRelay();
        budget.reset();
        // The clock is not passed to the hub, so it must exist before startRelay() makes one.
        clock = std::make_unique<stelvane::FakeClock>();
        startRelay(std::move(options));
    }

    void startRelay(HubOptions options = {})
    {
        // Takes down a relay already running, so a test can call this again with other options.
        // The old hub is gone before its budget is replaced below.
        stopRelay();
        if (!options.wireBudget) {
            budget = std::make_unique<WireBudget>(nullptr, 16777216, 4194304);
            // A budget that comes in with the options stays the caller's and must outlive the hub.
            options.wireBudget = budget.get();
        }
        if (options.relayId.isEmpty())
            options.relayId = "00112233445566778899aabbccddeeff";
        hub = std::make_unique<Hub>(std::move(options));
        hub->start();
        listener = std::make_unique<HubListener>(hub.get(), listenerOptions);
        // Port 0 lets the system pick a free port, which url() reads back, so parallel runs do not
        // clash.
        ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, 0));
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener->port())); }

    std::unique_ptr<stelvane::FakeClock> clock;
    // Read at each startRelay(), so a change takes effect only after a restart.
    stelvane::web::HttpServerOptions listenerOptions;
    std::unique_ptr<WireBudget> budget;
    std::unique_ptr<Hub> hub;
    std::unique_ptr<HubListener> listener;
};

} // namespace quorvel::relay::testing
