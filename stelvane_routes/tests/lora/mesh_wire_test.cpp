/*
 * Checks the bytes mesh_wire writes and reads against hand-written hex, then cuts frames out of a
 * stream with MeshFramer. The writing tests compare whole messages, so field order and fields
 * written as zero count as much as the values. In the reading tests parseFromRadio gives an empty
 * result for broken input, while meshFields throws MeshWireError with the reason. The framer test
 * keeps one MeshFramer throughout, so its later steps also show that nothing stale is left from
 * the earlier ones.
 */
#include "stelvane_routes/lora/mesh_wire.h"
#include "stelvane_routes/tests/common/fake_board.h"

#include <gtest/gtest.h>

using namespace stelvane::routes;
using stelvane::routes::testing::fromRadioPacket;

namespace {

QByteArray wireHex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

TEST(MeshWire, FramesUpTo512Bytes)
{
    const QByteArray framed = mesh_wire::frame(QByteArray(512, 'x'));
    // The length follows the 94 c3 marker high byte first: 512 is 0x0200, so 02 00. The header
    // adds 4 bytes, hence 516.
    EXPECT_EQ(framed.left(4), wireHex("94c30200"));
    EXPECT_EQ(framed.size(), 516);
    try {
        mesh_wire::frame(QByteArray(513, 'x'));
        FAIL() << "513 bytes were framed";
    } catch (const MeshWireError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("frame too long: 513"));
    }
}

TEST(MeshWire, WritesThePacketFieldsInOrder)
{
    // ToRadio{packet{to FF FF FF FF, channel 0, decoded{port 256, payload}, id, no want_ack}}
    const QByteArray broadcast = mesh_wire::sendPacket(0x01020304, "hi", 0xFFFFFFFF, false);
    // Lengths count the bytes after them: 07 is the port (3) plus the payload field (4), and 15 is
    // 21 for the whole packet. Fixed32 values go low byte first, so id 0x01020304 ends as 04 03 02
    // 01.
    EXPECT_EQ(broadcast, wireHex("0a15" "15ffffffff" "1800" "2207" "088002" "12026869" "3504030201"));
    const QByteArray direct = mesh_wire::sendPacket(7, "", 0x0A0B0C0D, true);
    // An empty payload is still written, as 12 00.
    EXPECT_EQ(direct, wireHex("0a15" "150d0c0b0a" "1800" "2205" "088002" "1200" "3507000000" "5001"));
    // 300 splits into 7-bit groups, low first: 0x2c with the continuation bit is ac, then 02.
    EXPECT_EQ(mesh_wire::wantConfig(300), wireHex("18ac02"));
    EXPECT_EQ(mesh_wire::heartbeat(), wireHex("3a00"));
    EXPECT_EQ(mesh_wire::wake(), QByteArray(32, char(0xC3)));
}

TEST(MeshWire, ReadsTheFieldsItUses)
{
    MeshOut info;
    info.varint(1, 0xDEADBEEF);
    MeshOut top;
    top.message(3, info.bytes());
    top.varint(7, 42);
    top.varint(8, 1);
    // Encoded fields can be joined end to end, so the packet appended here reads as part of the
    // same message.
    const auto message = mesh_wire::parseFromRadio(top.bytes() + fromRadioPacket(0x11223344, 0, 256, "abc", 99));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->ownNode, 0xDEADBEEFu);
    EXPECT_EQ(message->configCompleteId, 42u);
    EXPECT_TRUE(message->rebooted);
    ASSERT_TRUE(message->packet);
    EXPECT_EQ(message->packet->from, 0x11223344u);
    EXPECT_EQ(message->packet->port, 256u);
    EXPECT_EQ(message->packet->payload, QByteArray("abc"));
    EXPECT_EQ(message->packet->requestId, 99u);
    EXPECT_FALSE(message->packet->encrypted);
}

TEST(MeshWire, SkipsUnknownFieldsAndRefusesBrokenOnes)
{
    // Unknown fields of wire types 0, 1, 2 and 5 are skipped.
    const QByteArray skipped = wireHex("a00601" "a9060102030405060708" "b2060161" "bd0601020304" "4001");
    // The two-byte keys are fields 100 to 103: a0 06 is 800, or 100 * 8 + wire type 0. The closing
    // 40 01 is field 8, so rebooted proves that the skips ended on the right byte.
    const auto read = mesh_wire::parseFromRadio(skipped);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->configCompleteId, std::nullopt);
    EXPECT_TRUE(read->rebooted);

    struct Case {
        const char *name;
        QByteArray bytes;
        QString why;
    };
    const std::vector<Case> broken{
        {"wire type 3", wireHex("a3060000"), QStringLiteral("unknown wire type")},
        {"11-byte varint", wireHex("38") + QByteArray(10, char(0x80)) + QByteArray(1, 0), QStringLiteral("varint cut short")},
        {"varint at the end", wireHex("38ff"), QStringLiteral("varint cut short")},
        {"short fixed32", wireHex("3d0102"), QStringLiteral("fixed32 cut short")},
        {"short fixed64", wireHex("39010203"), QStringLiteral("fixed64 cut short")},
        {"short bytes", wireHex("1205ab"), QStringLiteral("bytes cut short")},
    };
    for (const Case &c : broken) {
        EXPECT_FALSE(mesh_wire::parseFromRadio(c.bytes)) << c.name;
        try {
            meshFields(c.bytes);
            ADD_FAILURE() << c.name << " read";
        } catch (const MeshWireError &e) {
            EXPECT_EQ(e.sentence(), c.why) << c.name;
        }
    }
    // A broken nested message spoils the whole message.
    EXPECT_FALSE(mesh_wire::parseFromRadio(wireHex("1a0208ff")));
    // The outer length of 2 is right here; it is the inner varint, ff, that lacks its next byte.
    EXPECT_FALSE(mesh_wire::parseFromRadio(wireHex("5a0208ff")));
}

TEST(MeshWire, ReadsRoutingErrors)
{
    EXPECT_EQ(mesh_wire::routingError(wireHex("1805")), 5);
    EXPECT_EQ(mesh_wire::routingError(wireHex("1800")), 0);
    EXPECT_EQ(mesh_wire::routingError(QByteArray()), 0);
    // A key without its value gives -1, which keeps unreadable bytes apart from 0, the result for
    // an empty message.
    EXPECT_EQ(mesh_wire::routingError(wireHex("18")), -1);
}

TEST(MeshFramer, CutsFramesOutOfAnyStream)
{
    MeshFramer framer;
    const QByteArray one = mesh_wire::frame("first");
    const QByteArray two = mesh_wire::frame("second");
    // Board log text, a false start announcing 513 bytes, then two frames.
    const QByteArray stream = QByteArray("INFO | boot\r\n") + wireHex("94c30201") + one + two;
    QList<QByteArray> got;
    // Single bytes put a call boundary inside markers and lengths too. Had the framer accepted the
    // 513, it would wait for more bytes than both frames hold and return nothing.
    for (char c : stream)
        got += framer.add(QByteArray(1, c));
    EXPECT_EQ(got, (QList<QByteArray>{"first", "second"}));

    // Returned once, when the last byte arrives.
    EXPECT_TRUE(framer.add(one.left(6)).isEmpty());
    EXPECT_EQ(framer.add(one.mid(6)), QList<QByteArray>{"first"});

    // A lone 0x94 at the end waits for its 0xC3.
    EXPECT_TRUE(framer.add(QByteArray("noise") + char(0x94)).isEmpty());
    // mid(1) starts at c3, so the frame is found only if the 94 was kept from the call before.
    EXPECT_EQ(framer.add(one.mid(1)), QList<QByteArray>{"first"});
    EXPECT_EQ(framer.add(two + two), (QList<QByteArray>{"second", "second"}));
}
