/*
 * Checks the wire form of packets and the rejoining of split ones. Packets are built either by
 * Packet::wrap and Packet::split or byte by byte with part(), read back through parsed(), and in
 * the joiner tests handed to a PartJoiner. A packet begins with a flag byte and a 16-byte sender,
 * 17 bytes in all; a part adds a 4-byte message id, an index and a count, which makes 23. The
 * sizes in the split tests follow from those two numbers. The joiner gives a split message back
 * only from the call that completes it.
 */
#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/packet.h"
#include "stelvane_crypto/tests/core/test_util.h"

#include "stelvane_base/clock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace stelvane::crypto {
namespace {

using testing::counting;
using testing::hexBytes;

// Lower-case letters matter here: the same digits in capitals are refused as a sender. On the wire
// the 32 digits become 16 bytes.
const QString kSender = QStringLiteral("00112233445566778899aabbccddeeff");

// A part made by hand: flags, sender, message id, index, count, slice.
QByteArray part(uint8_t flags, const char *messageId, int index, int count, const QByteArray &slice) {
    // Bit 0x02 marks a part. The sum runs from left to right, so index and count are each appended
    // as one byte; added to each other first, they would merge into one number. Nothing is checked
    // here, which lets tests build an index past the count or an empty slice.
    return QByteArray(1, char(flags | 0x02)) + hexBytes(kSender.toLatin1()) + hexBytes(messageId) + char(index) +
           char(count) + slice;
}

Packet parsed(const QByteArray &bytes) {
    auto p = Packet::parse(bytes);
    // ASSERT_TRUE works only in functions that return void, so a refused packet is reported here
    // and an empty Packet returned; the calling test goes on without reading an empty optional.
    EXPECT_TRUE(p);
    return p.value_or(Packet{});
}

TEST(Packet, FlagsOfWrapAndParse) {
    // The upper four bits hold version 1; 0x01 is sealed, 0x04 forward secret, 0x08 directed.
    // Beside 0x04 the 0x08 bit changes its meaning: 0x1D reads as passed, not as directed. Without
    // 0x01 both bits are ignored, as in 0x14 and 0x18.
    const struct {
        uint8_t flags;
        bool sealed, fs, directed, passed;
    } cases[] = {
        {0x10, false, false, false, false}, {0x11, true, false, false, false}, {0x19, true, false, true, false},
        {0x15, true, true, false, false},   {0x1D, true, true, false, true},  {0x14, false, false, false, false},
        {0x18, false, false, false, false},
    };
    for (const auto &c : cases) {
        const QByteArray bytes = QByteArray(1, char(c.flags)) + hexBytes(kSender.toLatin1()) + "b";
        const Packet p = parsed(bytes);
        EXPECT_EQ(p.sealed, c.sealed) << int(c.flags);
        EXPECT_EQ(p.forwardSecret, c.fs) << int(c.flags);
        EXPECT_EQ(p.directed, c.directed) << int(c.flags);
        EXPECT_EQ(p.passed, c.passed) << int(c.flags);
        EXPECT_EQ(p.sender, kSender);
        EXPECT_EQ(p.body, "b");
        EXPECT_FALSE(p.isPart());
        if (!(c.flags & 0x01) && (c.flags & 0x0C))
            continue; // wrap never writes these
        EXPECT_EQ(Packet::wrap(kSender, "b", c.sealed, c.directed, c.fs, c.passed), bytes) << int(c.flags);
    }
    // Directed and passed are only written where they can be read.
    EXPECT_EQ(uint8_t(Packet::wrap(kSender, "b", false, true, true, true)[0]), 0x10);
    // Directed gives way to forward secrecy: next to 0x04 its bit would be read as passed, so it
    // is left out and 0x10 + 0x01 + 0x04 = 0x15 remains.
    EXPECT_EQ(uint8_t(Packet::wrap(kSender, "b", true, true, true, false)[0]), 0x15);
    // Each sender is wrong in one way: capital letters, 31 digits, 33 digits.
    for (const QString &bad : {kSender.toUpper(), kSender.left(31), kSender + "0"}) {
        try {
            Packet::wrap(bad, "b", true);
            ADD_FAILURE() << bad.toStdString();
        } catch (const CryptoArgumentError &e) {
            EXPECT_EQ(e.sentence(), "a sender is named by 32 hex digits");
        }
    }
}

TEST(Packet, MalformedInputIsRefused) {
    const QByteArray head = hexBytes(kSender.toLatin1());
    EXPECT_FALSE(Packet::parse(QByteArray(1, 0x11) + head));            // 17 bytes: no body
    EXPECT_FALSE(Packet::parse(QByteArray(1, 0x0D) + head + "body"));   // version 0
    EXPECT_FALSE(Packet::parse(QByteArray(1, 0x21) + head + "body"));   // version 2
    EXPECT_FALSE(Packet::parse(part(0x11, "01020304", 0, 1, {})));      // part of 23 bytes
    EXPECT_FALSE(Packet::parse(part(0x11, "01020304", 3, 3, "x")));     // index not below count
    EXPECT_FALSE(Packet::parse(part(0x11, "01020304", 0, 0, "x")));     // count 0
    // Index 2 is the highest that count 3 allows, so this is the accepted neighbour of the refused
    // index 3 above.
    const Packet p = parsed(part(0x11, "01020304", 2, 3, "x"));
    EXPECT_TRUE(p.isPart());
    EXPECT_EQ(p.messageId, "01020304");
    EXPECT_EQ(p.index, 2);
    EXPECT_EQ(p.count, 3);
    EXPECT_EQ(p.body, "x");
}

TEST(Packet, SplitAtTheLimits) {
    // Exactly the largest packet goes whole; one byte more makes two parts.
    const QByteArray fits = Packet::wrap(kSender, counting(200 - 17), true);
    // 17 + 183 bytes fill the limit exactly, so no part header is spent.
    const auto whole = Packet::split(fits, 200, 6);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, QList<QByteArray>{fits});
    const auto two = Packet::split(Packet::wrap(kSender, counting(200 - 16), true), 200, 6);
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2);
    // A body of 184 bytes is one too many for a whole packet. As parts it becomes slices of 177
    // and 7, the first filled to the limit: 23 + 177 = 200.
    EXPECT_EQ(two->at(0).size(), 200);

    // 1062 is 6 x 177, so all six parts are full. One byte more, as tried below, would need a
    // seventh part, which the limit of 6 refuses.
    const QByteArray six = Packet::wrap(kSender, counting(1062), true, true);
    const auto parts = Packet::split(six, 200, 6);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 6);
    for (int i = 0; i < 6; ++i) {
        const Packet p = parsed(parts->at(i));
        EXPECT_EQ(p.body.size(), 177);
        EXPECT_EQ(p.index, i);
        EXPECT_EQ(p.count, 6);
        EXPECT_TRUE(p.directed);
        // The caller gives split no message id, so the parts are compared with the first one and
        // not with a fixed value.
        EXPECT_EQ(p.messageId, parsed(parts->at(0)).messageId);
    }
    EXPECT_FALSE(Packet::split(Packet::wrap(kSender, counting(1063), true), 200, 6));
    EXPECT_FALSE(Packet::split(six, 23, 1000)); // no room for a slice
    // 255 parts at most, whatever the carrier allows.
    EXPECT_EQ(Packet::split(Packet::wrap(kSender, counting(255), true), 24, 1000)->size(), 255);
    // A limit of 24 leaves one body byte for each part, so 256 bytes would need 256 parts, more
    // than the single count byte can tell.
    EXPECT_FALSE(Packet::split(Packet::wrap(kSender, counting(256), true), 24, 1000));
}

TEST(PartJoiner, SplitPartsJoinInAnyOrder) {
    FakeClock clock;
    PartJoiner joiner;
    const QByteArray body = counting(1000);
    auto parts = *Packet::split(Packet::wrap(kSender, body, true, false, true, true), 200, 6);
    std::reverse(parts.begin(), parts.end());
    QList<Packet> out;
    // 1000 bytes make five slices of 177 and one of 115, and the short last one arrives first.
    // Nothing may come out before the sixth part is in.
    for (const QByteArray &bytes : parts) {
        EXPECT_TRUE(out.isEmpty());
        out = joiner.join(parsed(bytes));
    }
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].body, body);
    EXPECT_TRUE(out[0].forwardSecret && out[0].passed && out[0].sealed);
    EXPECT_FALSE(out[0].isPart());
    // A joined message has to look like one that was never split, so the part flag is gone and the
    // count is back at 1.
    EXPECT_EQ(out[0].count, 1);
    EXPECT_EQ(joiner.openCount(), 0);
    // A whole packet passes straight through.
    const Packet single = parsed(Packet::wrap(kSender, "one", false));
    const QList<Packet> through = joiner.join(single);
    ASSERT_EQ(through.size(), 1);
    EXPECT_EQ(through[0].body, "one");
}

TEST(PartJoiner, VariantsGiveEveryCombination) {
    FakeClock clock;
    PartJoiner joiner;
    auto offer = [&](const char *id, int index, int count, const QByteArray &slice) {
        return joiner.join(parsed(part(0x11, id, index, count, slice)));
    };
    EXPECT_TRUE(offer("0000000a", 0, 3, "a0").isEmpty());
    EXPECT_TRUE(offer("0000000a", 0, 3, "a0").isEmpty()); // the same body counts once
    EXPECT_TRUE(offer("0000000a", 1, 2, "zz").isEmpty()); // count disagrees: dropped
    EXPECT_TRUE(offer("0000000a", 0, 3, "A0").isEmpty());
    EXPECT_TRUE(offer("0000000a", 1, 3, "b1").isEmpty());
    EXPECT_TRUE(offer("0000000a", 1, 3, "B1").isEmpty());
    EXPECT_TRUE(offer("0000000a", 1, 3, "c1").isEmpty());
    QStringList bodies;
    for (const Packet &p : offer("0000000a", 2, 3, "x"))
        bodies << QString::fromLatin1(p.body);
    // Two variants at index 0, three at index 1 and one at index 2 give 2 x 3 x 1 = 6 bodies.
    // Index 0 changes fastest, and within an index the order of arrival holds.
    EXPECT_EQ(bodies, QStringList({"a0b1x", "A0b1x", "a0B1x", "A0B1x", "a0c1x", "A0c1x"}));

    // Four variants at each of three indexes (a fifth is not kept) and one
    // at the last: 64 combinations, 16 offered.
    for (int index = 0; index < 3; ++index)
        for (int v = 0; v < 5; ++v)
            EXPECT_TRUE(offer("0000000b", index, 4, QByteArray::number(v)).isEmpty());
    const QList<Packet> many = offer("0000000b", 3, 4, "z");
    ASSERT_EQ(many.size(), 16);
    EXPECT_EQ(many[0].body, "000z");
    EXPECT_EQ(many[1].body, "100z");
    // Item n spells n in base 4 with index 0 as the lowest digit: 15 = 3 + 3 x 4 + 0 x 16, hence
    // 330.
    EXPECT_EQ(many[15].body, "330z");
}

TEST(PartJoiner, OpenMessagesAreBounded) {
    // No joiner is handed this clock, yet the sweep below follows advance(), so it has to exist
    // while parts are joined.
    FakeClock clock;
    PartJoiner joiner;
    // Eight hex digits fill the 4-byte id: 64 becomes 00000040. The returned temporary lives until
    // the end of the full expression, so its constData() stays valid while part() reads it.
    auto id = [](int n) { return QByteArray::number(n, 16).rightJustified(8, '0'); };
    for (int n = 0; n < 65; ++n)
        joiner.join(parsed(part(0x11, id(n).constData(), 0, 2, "first")));
    EXPECT_EQ(joiner.openCount(), 64);
    // The oldest was pushed out: its second part opens a new message.
    EXPECT_TRUE(joiner.join(parsed(part(0x11, id(0).constData(), 1, 2, "second"))).isEmpty());
    // Message 64 came last and still holds its first part, so this one completes it.
    EXPECT_EQ(joiner.join(parsed(part(0x11, id(64).constData(), 1, 2, "second"))).size(), 1);

    // A part 601 seconds after the first finds its message swept.
    PartJoiner late;
    late.join(parsed(part(0x11, "000000ff", 0, 2, "a")));
    clock.advance(600'000);
    late.join(parsed(part(0x11, "000000fe", 0, 2, "a")));
    // At exactly 600 seconds the first message is still open.
    EXPECT_EQ(late.openCount(), 2);
    clock.advance(1'000);
    // Had the first part still been held, this one would complete the message and one packet would
    // come back.
    EXPECT_TRUE(late.join(parsed(part(0x11, "000000ff", 1, 2, "b"))).isEmpty());
    EXPECT_EQ(late.openCount(), 2); // the swept one reopened beside the younger
}

} // namespace
} // namespace stelvane::crypto
