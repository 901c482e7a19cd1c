/*
 * Drives WsEngine from memory, with no socket: frames built by hand go in through feed(), the
 * events it returns are compared, and the bytes it wants sent are drawn with takeOutput() and
 * split again by readFrames(). The frame() helper builds final, masked frames unless told
 * otherwise, as a server expects them. Several tests feed the same bytes cut in different places,
 * because the events may not depend on how reads fall. Calls of releaseIdle() between feeds check
 * that giving up state loses no message, answer or limit.
 */
#include "stelvane_base/tests/web/frames.h"
#include "stelvane_base/web/web_socket.h"
#include "stelvane_base/web/ws_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace stelvane::web {
namespace {

using testing::closePayload;
using testing::frame;
using testing::readFrames;
using Kind = WsEvent::Kind;

TEST(WebSocketAccept, MatchesTheProtocolExampleAndTrimsTheKey) {
    EXPECT_EQ(websocketAccept("dGhlIHNhbXBsZSBub25jZQ=="), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    // The answer is the base64 of a SHA-1 over the key and a fixed protocol string, so one stray
    // space in the key would change all of it.
    EXPECT_EQ(websocketAccept("  dGhlIHNhbXBsZSBub25jZQ== "), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
}

TEST(WsEngine, ClientMasksAndServerDoesNot) {
    WsEngine client(WsRole::Client);
    WsEngine server(WsRole::Server);
    ASSERT_TRUE(client.queueText("hello"));
    ASSERT_TRUE(server.queueBinary("world"));
    const QByteArray fromClient = client.takeOutput();
    const QByteArray fromServer = server.takeOutput();

    const auto cf = readFrames(fromClient);
    ASSERT_EQ(cf.size(), 1);
    EXPECT_TRUE(cf[0].masked);
    EXPECT_EQ(cf[0].payload, "hello");
    EXPECT_FALSE(fromClient.contains("hello")); // the payload is not on the wire in the clear
    const auto sf = readFrames(fromServer);
    ASSERT_EQ(sf.size(), 1);
    EXPECT_FALSE(sf[0].masked);
    EXPECT_EQ(sf[0].opcode, 2);

    auto atServer = server.feed(fromClient);
    ASSERT_EQ(atServer.size(), 1u);
    EXPECT_EQ(atServer[0].kind, Kind::Text);
    EXPECT_EQ(atServer[0].data, "hello");
    auto atClient = client.feed(fromServer);
    ASSERT_EQ(atClient.size(), 1u);
    EXPECT_EQ(atClient[0].kind, Kind::Binary);
    EXPECT_EQ(atClient[0].data, "world");
}

TEST(WsEngine, FragmentsJoinAndPingsBetweenThemAreAnswered) {
    // One text message in three fragments: the first has opcode 1, the others 0, and only the last
    // is final. A control frame may stand between fragments without ending the message.
    const QByteArray wire = frame(1, "Hel", false) + frame(9, "are you there") + frame(0, "lo ", false) +
                            frame(0, "world", true);
    // The same bytes whole and one byte at a time give the same events.
    for (const bool byteByByte : {false, true}) {
        WsEngine server(WsRole::Server);
        std::vector<WsEvent> events;
        if (byteByByte) {
            for (char c : wire)
                for (auto &e : server.feed(QByteArray(1, c)))
                    events.push_back(e);
        } else {
            events = server.feed(wire);
        }
        ASSERT_EQ(events.size(), 2u) << byteByByte;
        // The ping comes first because it is complete while the text still waits for its last
        // fragment.
        EXPECT_EQ(events[0].kind, Kind::Ping);
        EXPECT_EQ(events[1].kind, Kind::Text);
        EXPECT_EQ(events[1].data, "Hello world");
        const auto out = readFrames(server.takeOutput());
        ASSERT_EQ(out.size(), 1);
        EXPECT_EQ(out[0].opcode, 10);
        EXPECT_EQ(out[0].payload, "are you there");
    }
}

// Faults of the peer are answered with a close frame of the matching code,
// and nothing after them is read.
TEST(WsEngine, RefusesFaultyPeersWithTheirCloseCode) {
    struct Case {
        const char *name;
        WsRole role;
        QByteArray wire;
        quint16 code;
    };
    // The engines below take at most 100 bytes a message, so 101 is one too many, and the two
    // pieces of 60 pass alone but not as 120 together. In the UTF-8 case C3 opens a two-byte
    // character that 28 cannot complete. Code 1005 stands for a missing code and may not appear on
    // the wire.
    const Case cases[] = {
        {"unmasked client frame", WsRole::Server, frame(1, "hi", true, false), ws_close::ProtocolError},
        {"masked server frame", WsRole::Client, frame(1, "hi", true, true), ws_close::ProtocolError},
        {"reserved bit", WsRole::Server, frame(1, "hi", true, true, 4), ws_close::ProtocolError},
        {"unknown opcode", WsRole::Server, frame(3, "hi"), ws_close::ProtocolError},
        {"continuation first", WsRole::Server, frame(0, "hi"), ws_close::ProtocolError},
        {"text inside a message", WsRole::Server, frame(1, "a", false) + frame(1, "b"), ws_close::ProtocolError},
        {"text not UTF-8", WsRole::Server, frame(1, QByteArray("\xC3\x28", 2)), ws_close::BadPayload},
        {"message too big", WsRole::Server, frame(2, QByteArray(101, 'x')), ws_close::TooBig},
        {"close with a one-byte body", WsRole::Server, frame(8, "x"), ws_close::ProtocolError},
        {"close with a one-byte body to a client", WsRole::Client, frame(8, "x", true, false), ws_close::ProtocolError},
        {"close with a code that may not be sent", WsRole::Server, frame(8, closePayload(1005)), ws_close::ProtocolError},
        {"too big in pieces", WsRole::Server, frame(2, QByteArray(60, 'x'), false) + frame(0, QByteArray(60, 'x')),
         ws_close::TooBig},
    };
    for (const auto &c : cases) {
        WsEngine engine(c.role, 100);
        // The trailing frame is masked the way this role expects, so it would be read as a good
        // message if the fault had not stopped the engine.
        auto events = engine.feed(c.wire + frame(1, "after", true, c.role == WsRole::Server));
        for (const auto &e : events)
            EXPECT_NE(e.data, "after") << c.name;
        const auto out = readFrames(engine.takeOutput());
        ASSERT_EQ(out.size(), 1) << c.name;
        EXPECT_EQ(out[0].opcode, 8) << c.name;
        ASSERT_GE(out[0].payload.size(), 2) << c.name;
        // The code is sent high byte first: 3 and 234 give 3 * 256 + 234 = 1002. Without uchar a
        // byte above 127 could turn negative and spoil the sum.
        EXPECT_EQ(quint16((uchar(out[0].payload[0]) << 8) | uchar(out[0].payload[1])), c.code) << c.name;
        EXPECT_FALSE(engine.readable()) << c.name;
        EXPECT_EQ(engine.sentCode(), c.code) << c.name;
    }
}

TEST(WsEngine, PeerCloseIsReportedAndEchoed) {
    WsEngine server(WsRole::Server);
    auto events = server.feed(frame(8, closePayload(4409, "replaced")));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Close);
    EXPECT_EQ(events[0].code, 4409);
    EXPECT_EQ(events[0].data, "replaced");
    const auto out = readFrames(server.takeOutput());
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].payload.left(2), closePayload(4409));
    EXPECT_TRUE(server.closeSent());
    EXPECT_TRUE(server.closeReceived());
    EXPECT_FALSE(server.queueText("late"));

    WsEngine bare(WsRole::Server);
    // A close with no body is legal, and the missing code is reported as NoStatus, which may not
    // be sent itself.
    events = bare.feed(frame(8, {}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, ws_close::NoStatus);
}

TEST(WsEngine, CloseReasonIsCutAtACharacterBoundary) {
    WsEngine server(WsRole::Server);
    const QByteArray reason = QString(70, QChar(0x00E9)).toUtf8(); // 140 bytes, two per character
    ASSERT_TRUE(server.queueClose(4000, reason));
    const auto out = readFrames(server.takeOutput());
    ASSERT_EQ(out.size(), 1);
    const QByteArray sent = out[0].payload.mid(2);
    // A control frame holds at most 125 bytes and the code takes two, which leaves 123. A cut
    // there would split a two-byte character, so at most 122 bytes, 61 characters, can pass these
    // checks.
    EXPECT_LE(sent.size(), 123);
    EXPECT_EQ(sent.size() % 2, 0);
    EXPECT_EQ(QString::fromUtf8(sent), QString(sent.size() / 2, QChar(0x00E9)));
}

// An idle engine gives its buffers back only between messages, and reads on
// as before when they are made again: the same events whether it released
// after every byte or never, and the size limit still holds afterwards.
TEST(WsEngine, ReleasesItsBuffersOnlyBetweenMessages) {
    const QByteArray big(70000, 'b');
    const QByteArray wire = frame(1, "a") + frame(1, "Hel", false) + frame(9, "ping") + frame(0, "lo", true) +
                            frame(2, QByteArray(300, 'm')) + frame(2, big);
    // Byte offsets just after each whole message: the only places a release may happen.
    QList<qsizetype> ends;
    qsizetype at = 0;
    // The fragmented text and the ping inside it count as one entry, since no release may happen
    // between them. Each size is added to at, so ends holds running totals, not lengths.
    for (const QByteArray &f : {frame(1, "a"), frame(1, "Hel", false) + frame(9, "ping") + frame(0, "lo", true),
                                frame(2, QByteArray(300, 'm')), frame(2, big)})
        ends << (at += f.size());

    WsEngine whole(WsRole::Server);
    const std::vector<WsEvent> expected = whole.feed(wire);
    ASSERT_EQ(expected.size(), 5u);
    // A step of 1 stops at every boundary. A step of 7 meets the first one, as a masked one-byte
    // text takes 2 + 4 + 1 bytes, and then falls inside messages until the end; 4096 takes all the
    // small messages in one read.
    for (const qsizetype step : {qsizetype(1), qsizetype(7), qsizetype(4096)}) {
        WsEngine server(WsRole::Server);
        std::vector<WsEvent> events;
        QList<qsizetype> releasedAt;
        for (qsizetype i = 0; i < wire.size(); i += step) {
            for (auto &e : server.feed(wire.mid(i, step)))
                events.push_back(e);
            // Release is tried after every read and is refused inside a message. The last step can
            // run past the end, so the offset is capped at the wire's size.
            if (server.releaseIdle())
                releasedAt << std::min(i + step, wire.size());
            EXPECT_EQ(server.holdsBuffers(), !releasedAt.contains(std::min(i + step, wire.size()))) << step;
        }
        ASSERT_EQ(events.size(), expected.size()) << step;
        for (size_t k = 0; k < events.size(); ++k) {
            EXPECT_EQ(events[k].kind, expected[k].kind) << step;
            EXPECT_TRUE(events[k].data == expected[k].data) << step << " " << k;
        }
        for (qsizetype r : releasedAt)
            EXPECT_TRUE(ends.contains(r)) << "released inside a message at " << r << ", step " << step;
        // The pong is still waiting to be taken here, so unsent output does not stand in the way
        // of a release.
        EXPECT_TRUE(releasedAt.contains(wire.size())) << step;
        EXPECT_EQ(readFrames(server.takeOutput()).size(), 1); // the pong
        // A close seen keeps the state: it is not idle any more.
        server.feed(frame(8, closePayload(1000)));
        EXPECT_FALSE(server.releaseIdle());
        EXPECT_TRUE(server.closeReceived());
    }

    WsEngine limited(WsRole::Server, 100);
    limited.feed(frame(2, QByteArray(50, 'x')));
    // The limit has to outlive the buffers: after the release 101 bytes are still one too many and
    // are answered with code 1009 instead of an event.
    limited.releaseIdle();
    ASSERT_FALSE(limited.holdsBuffers());
    EXPECT_TRUE(limited.readable() && limited.writable() && !limited.closeSent());
    EXPECT_TRUE(limited.feed(frame(2, QByteArray(101, 'x'))).empty());
    EXPECT_TRUE(limited.closeSent());
    EXPECT_EQ(limited.sentCode(), 1009);
    EXPECT_FALSE(limited.releaseIdle());
}

// A server reads whole binary frames itself and hands the rest to the
// protocol state: cut anywhere, mixed with every other kind of frame, the
// peer's messages come out the same and in order, and a fault after whole
// frames still ends the reading.
TEST(WsEngine, WholeBinariesAndEverythingElseGiveTheSameEventsWhereverTheBytesAreCut) {
    struct Sent {
        Kind kind;
        QByteArray data;
    };
    // A fixed seed gives the same messages and cuts on each run, so a failure can be repeated.
    std::mt19937 random(117);
    QByteArray wire;
    std::vector<Sent> sent;
    for (int m = 0; m < 300; ++m) {
        // Sizes on both sides of each change in the length field: up to 125 fits in the header's
        // second byte, 126 to 65535 takes two more bytes, and 65536 upwards takes eight.
        const int sizes[] = {0, 1, 64, 125, 126, 127, 65535, 65536, 70000};
        const int pick = int(random() % 10);
        QByteArray body(sizes[random() % 9], Qt::Uninitialized);
        for (char &c : body)
            c = char(random());
        if (pick < 6) {
            wire += frame(2, body);
            sent.push_back({Kind::Binary, body});
        } else if (pick == 6) {
            wire += frame(1, "text " + QByteArray::number(m));
            sent.push_back({Kind::Text, "text " + QByteArray::number(m)});
        } else if (pick == 7) {
            wire += frame(9, "p" + QByteArray::number(m));
            sent.push_back({Kind::Ping, "p" + QByteArray::number(m)});
        } else if (pick == 8) {
            // The halves may be uneven or empty: 127 splits into 63 and 64, and 1 into 0 and 1.
            // The receiver must report one joined body either way.
            wire += frame(2, body.left(body.size() / 2), false) + frame(0, body.mid(body.size() / 2));
            sent.push_back({Kind::Binary, body});
        } else {
            wire += frame(2, "a", false) + frame(9, "in between") + frame(0, "b");
            sent.push_back({Kind::Ping, "in between"});
            sent.push_back({Kind::Binary, "ab"});
        }
    }
    for (const int cuts : {0, 1, 5, 200, 5000}) {
        WsEngine server(WsRole::Server, 100000);
        std::vector<WsEvent> got;
        std::vector<qsizetype> at;
        // Cuts are random offsets, sorted below. Two may be equal, and then an empty piece is fed,
        // which must yield nothing and disturb nothing.
        for (int k = 0; k < cuts; ++k)
            at.push_back(qsizetype(random() % quint64(wire.size())));
        // The end is added as a last cut, so with 0 cuts the whole wire goes in at once.
        at.push_back(wire.size());
        std::sort(at.begin(), at.end());
        qsizetype from = 0;
        for (const qsizetype to : at) {
            for (auto &e : server.feed(wire.mid(from, to - from)))
                got.push_back(std::move(e));
            from = to;
            server.releaseIdle();
        }
        ASSERT_EQ(got.size(), sent.size()) << cuts;
        for (size_t k = 0; k < sent.size(); ++k) {
            ASSERT_EQ(got[k].kind, sent[k].kind) << cuts << " " << k;
            ASSERT_TRUE(got[k].data == sent[k].data) << cuts << " " << k;
        }
        EXPECT_TRUE(server.readable() && !server.failed()) << cuts;
    }

    // Whole binaries, then one with a reserved bit: refused, and nothing after it is read.
    WsEngine server(WsRole::Server);
    const auto events = server.feed(frame(2, "one") + frame(2, "two") + frame(2, "bad", true, true, 4) + frame(2, "after"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].data, "two");
    EXPECT_FALSE(server.readable());
    EXPECT_TRUE(server.feed(frame(2, "later")).empty());
    EXPECT_EQ(server.sentCode(), ws_close::ProtocolError);

    // A whole binary frame inside a message, read apart from its start, is refused too.
    WsEngine midway(WsRole::Server);
    EXPECT_TRUE(midway.feed(frame(2, "a", false)).empty());
    // This frame would be valid alone. It is refused because the message opened by the feed before
    // is unfinished and may only go on with opcode 0.
    EXPECT_TRUE(midway.feed(frame(2, "b")).empty());
    EXPECT_FALSE(midway.readable());
    EXPECT_EQ(midway.sentCode(), ws_close::ProtocolError);
}

// What a server sends is framed as one unmasked frame a message, each size
// with its own length field, behind anything the protocol state still holds
// (here a ping, then the close that ends sending).
TEST(WsEngine, AServersMessagesReachAClientWholeAndInOrder) {
    WsEngine server(WsRole::Server);
    WsEngine client(WsRole::Client, 1 << 20);
    std::vector<QByteArray> bodies;
    for (const int size : {0, 1, 125, 126, 127, 65535, 65536, 70000}) {
        QByteArray body(size, char('a' + size % 26));
        ASSERT_TRUE(server.queueBinary(body));
        bodies.push_back(body);
        // The ping is queued after the body of 126 bytes, so it must arrive between that body and
        // the one of 127.
        if (size == 126) {
            ASSERT_TRUE(server.queuePing("between"));
        }
    }
    ASSERT_TRUE(server.queueText("last"));
    ASSERT_TRUE(server.queueClose(1000, "bye"));
    EXPECT_FALSE(server.queueBinary("after the close"));
    const QByteArray wire = server.takeOutput();
    for (const auto &f : readFrames(wire))
        EXPECT_FALSE(f.masked);
    const auto events = client.feed(wire);
    // Eight bodies, the ping, the text and the close make 11; the binary queued after the close
    // was refused and adds none.
    ASSERT_EQ(events.size(), bodies.size() + 3);
    size_t k = 0;
    for (const QByteArray &body : bodies) {
        EXPECT_EQ(events[k].kind, Kind::Binary);
        EXPECT_TRUE(events[k].data == body) << body.size();
        if (body.size() == 126) {
            EXPECT_EQ(events[++k].kind, Kind::Ping);
        }
        ++k;
    }
    EXPECT_EQ(events[k].kind, Kind::Text);
    EXPECT_EQ(events[k].data, "last");
    EXPECT_EQ(events[k + 1].kind, Kind::Close);
    EXPECT_EQ(events[k + 1].code, 1000);
}

// Idle engines of a thread take turns with one protocol state: each gets
// its own events, answers and limit from it, and an engine part-way
// through a frame keeps its own state while the others go on.
TEST(WsEngine, IdleEnginesTakeTurnsWithOneStateWhileOnePartWayKeepsItsOwn) {
    const QByteArray big(70000, 'b');
    const QByteArray wire = frame(2, big);
    WsEngine partWay(WsRole::Server, 100000);
    WsEngine strict(WsRole::Server, 10);
    WsEngine other(WsRole::Server, 100000);

    // The frame is 70014 bytes with its header and mask key, so 30000 leave it part-way and the
    // release must be refused.
    EXPECT_TRUE(partWay.feed(wire.left(30000)).empty());
    EXPECT_FALSE(partWay.releaseIdle());

    auto seen = strict.feed(frame(1, "hi"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].data, "hi");
    EXPECT_TRUE(strict.releaseIdle());

    seen = other.feed(frame(2, QByteArray(50, 'y')) + frame(9, "other's"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].data, QByteArray(50, 'y'));
    EXPECT_TRUE(other.releaseIdle());

    // The state strict takes again holds strict's limit, not other's.
    EXPECT_TRUE(strict.feed(frame(2, QByteArray(11, 'x'))).empty());
    EXPECT_EQ(strict.sentCode(), 1009);
    EXPECT_TRUE(other.readable() && other.writable());

    // The rest of the cut frame completes the body, although two other engines have read and
    // released since it began.
    seen = partWay.feed(wire.mid(30000) + frame(9, "mine"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, Kind::Binary);
    EXPECT_TRUE(seen[0].data == big);
    EXPECT_TRUE(partWay.releaseIdle());
    const auto pongs = readFrames(partWay.takeOutput());
    ASSERT_EQ(pongs.size(), 1);
    EXPECT_EQ(pongs[0].opcode, 10);
    EXPECT_EQ(pongs[0].payload, "mine");
    // Each engine's pong stays with it after its release, so neither ping is answered by the wrong
    // engine.
    const auto otherPongs = readFrames(other.takeOutput());
    ASSERT_EQ(otherPongs.size(), 1);
    EXPECT_EQ(otherPongs[0].payload, "other's");

    // Clients mask what they send from a state they took in turn.
    WsEngine one(WsRole::Client);
    WsEngine two(WsRole::Client);
    // Engine one sends, gives its state up, and sends again after two has had a turn. The queued
    // frames are not taken until afterwards, so they must survive the releases.
    for (WsEngine *client : {&one, &two, &one}) {
        ASSERT_TRUE(client->queueText(client == &one ? "one" : "two"));
        EXPECT_TRUE(client->releaseIdle());
    }
    const auto fromOne = readFrames(one.takeOutput());
    const auto fromTwo = readFrames(two.takeOutput());
    ASSERT_EQ(fromOne.size(), 2);
    ASSERT_EQ(fromTwo.size(), 1);
    EXPECT_TRUE(fromOne[0].masked && fromOne[1].masked && fromTwo[0].masked);
    EXPECT_EQ(fromOne[1].payload, "one");
    EXPECT_EQ(fromTwo[0].payload, "two");
}

} // namespace
} // namespace stelvane::web
