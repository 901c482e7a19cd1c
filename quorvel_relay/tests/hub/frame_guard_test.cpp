/*
 * Builds raw WebSocket frames by hand and feeds them to FrameGuard, whose pass() returns the bytes
 * it lets through, or nothing once it refuses. A guard keeps state between calls, so the order of
 * frames matters, and a new one is made wherever an earlier refusal or count would spoil the next
 * check. The last test covers the handshake's accept value instead.
 */
#include "quorvel_relay/ws_door.h"

#include <gtest/gtest.h>

namespace quorvel::relay {
namespace {

QByteArray frame(int opcode, const QByteArray &payload, bool fin = true, bool masked = true)
{
    QByteArray out;
    out.append(char((fin ? 0x80 : 0) | opcode));
    const qsizetype n = payload.size();
    const char mask = masked ? char(0x80) : char(0);
    // Sizes up to 125 fit the 7-bit field; 126 announces two big-endian bytes and 127 eight, so
    // 1000 goes out as 126, 0x03, 0xe8.
    if (n <= 125) {
        out.append(char(mask | n));
    } else if (n <= 0xffff) {
        out.append(char(mask | 126));
        out.append(char(n >> 8));
        out.append(char(n));
    } else {
        out.append(char(mask | 127));
        for (int i = 7; i >= 0; --i)
            out.append(char(quint64(n) >> (8 * i)));
    }
    if (masked)
        out.append("\x01\x02\x03\x04", 4);
    out.append(payload); // the guard does not unmask
    return out;
}

// Joins what each slice yields, so the result can be compared with that of a single call; a chunk
// of 0 passes everything at once.
std::optional<QByteArray> passAll(FrameGuard &g, const QByteArray &bytes, int chunk = 0)
{
    if (chunk <= 0)
        return g.pass(bytes);
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); i += chunk) {
        auto part = g.pass(bytes.mid(i, chunk));
        if (!part)
            return std::nullopt;
        out += *part;
    }
    return out;
}

TEST(FrameGuard, MessageLimits)
{
    {
        FrameGuard g(1048576);
        // Text is held to 16384 bytes although the guard was built with 1048576, which a binary
        // message may fill exactly.
        EXPECT_TRUE(g.pass(frame(1, QByteArray(16384, 'a'))));
        EXPECT_TRUE(g.pass(frame(2, QByteArray(1048576, 'b'))));
        EXPECT_FALSE(g.pass(frame(2, QByteArray(1048577, 'b'))));
        EXPECT_EQ(*g.refusal(), "a message longer than this door takes");
    }
    {
        FrameGuard g(1048576);
        EXPECT_FALSE(g.pass(frame(1, QByteArray(16385, 'a'))));
    }
    {
        // A length of 2^63 is refused as soon as its first bytes pass the limit.
        FrameGuard g(1048576);
        // Only three of the eight length bytes are given, so the refusal cannot wait for a whole
        // header.
        QByteArray head("\x82\xff\x80\x00\x00", 5);
        EXPECT_FALSE(g.pass(head));
    }
}

TEST(FrameGuard, RefusedFrames)
{
    // 0xc1 is a final text frame with reserved bit 0x40 set; 0x89 0xfe 0x00 0x80 is a ping
    // announcing 128 bytes, above the 125 a control frame may carry.
    const std::pair<QByteArray, const char *> cases[] = {
        {frame(0, "x"), "a piece of no message"},
        {frame(1, "a", false) + frame(1, "b"), "a message begun inside another"},
        {frame(3, "x"), "a frame of no kind a WebSocket has"},
        {frame(11, "x"), "a frame of no kind a WebSocket has"},
        {frame(9, "x", false), "a control frame in pieces"},
        {QByteArray("\xc1\x81", 2) + QByteArray("\0\0\0\0x", 5), "a frame with bits no extension agreed"},
        {QByteArray("\x89\xfe\x00\x80", 4), "a control frame too long"},
    };
    for (const auto &[bytes, why] : cases) {
        FrameGuard g(1048576);
        EXPECT_FALSE(g.pass(bytes)) << why;
        ASSERT_TRUE(g.refusal());
        EXPECT_EQ(*g.refusal(), QString::fromLatin1(why));
        EXPECT_FALSE(g.pass(frame(1, "after"))) << "a refused guard passes nothing more";
    }
}

TEST(FrameGuard, PiecesOfOneMessage)
{
    QByteArray ok = frame(1, "a", false);
    for (int i = 0; i < 1022; ++i)
        ok += frame(0, "b", false);
    FrameGuard g(1048576);
    // 1 + 1022 + 1 = 1024 pieces pass; the guard below gets 1025.
    EXPECT_TRUE(g.pass(ok + frame(0, "c", true)));
    FrameGuard h(1048576);
    EXPECT_FALSE(h.pass(ok + frame(0, "b", false) + frame(0, "c", true)));
    EXPECT_EQ(*h.refusal(), "a message in too many pieces");
}

TEST(FrameGuard, PingsMoveBehindTheMessageInAnyChunking)
{
    const QByteArray a = frame(1, "hel", false), ping = frame(9, "p1"), empty = frame(9, ""),
                     close = frame(8, QByteArray("\x03\xe8", 2)), b = frame(0, "lo", true), after = frame(2, "next");
    for (int chunk : {0, 1, 3, 7}) {
        FrameGuard g(1048576);
        auto out = passAll(g, a + ping + empty + close + b + after, chunk);
        ASSERT_TRUE(out) << chunk;
        // Only the ping with a payload waits for the message's last piece; the empty ping and the
        // close pass in the middle of it.
        EXPECT_EQ(*out, a + empty + close + b + ping + after) << chunk;
    }
}

TEST(FrameGuard, HeldPingsPerMessage)
{
    QByteArray body = frame(1, "a", false);
    for (int i = 0; i < 32; ++i)
        body += frame(9, "p");
    FrameGuard g(1048576);
    ASSERT_TRUE(g.pass(body + frame(0, "z", true)));
    // The count starts again with the next message.
    ASSERT_TRUE(g.pass(body + frame(0, "z", true)));
    FrameGuard h(1048576);
    // The 33rd ping is refused at once, without waiting for the message to end.
    EXPECT_FALSE(h.pass(body + frame(9, "p")));
    EXPECT_EQ(*h.refusal(), "too many control frames inside one message");
}

TEST(FrameGuard, MessageBytesCountPayloadInProgress)
{
    FrameGuard g(1048576);
    const QByteArray f = frame(2, QByteArray(1000, 'x'));
    ASSERT_TRUE(g.pass(frame(1, "first")));
    ASSERT_TRUE(g.pass(f.left(500)));
    // The header is 2 + 2 + 4 mask bytes, so 492 of the 500 are payload; the finished text message
    // no longer counts.
    EXPECT_EQ(g.messageBytes(), 500 - 8);
    ASSERT_TRUE(g.pass(f.mid(500)));
    EXPECT_EQ(g.messageBytes(), 0);
}

TEST(FrameGuard, AcceptValue)
{
    // The example key of the WebSocket standard, with blanks that must not enter the hash.
    EXPECT_EQ(acceptOf(" dGhlIHNhbXBsZSBub25jZQ== "), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

} // namespace
} // namespace quorvel::relay
