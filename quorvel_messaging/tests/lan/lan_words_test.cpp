/*
 * Pins down the byte formats and small rules of the local network protocol: length-prefixed
 * frames, which addresses count as local, the beacon layout, and the keyed marks inside beacons.
 * The tests need no sockets; they call the encoders and decoders directly with sizes and values on
 * both sides of each limit. Devices must agree on these bytes, so a changed number here means a
 * changed wire format.
 */
#include "quorvel_messaging/net/lan/lan_words.h"

#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

using namespace quorvel::lan;
using stelvane::crypto::NetCrypto;

namespace {

// Builds the 4-byte length and the body by hand, so that a frame over the limit can be made too.
QByteArray framed(qint64 length)
{
    return LanWords::n32(quint32(length)) + QByteArray(length, 'f');
}

// Fixed ids of 32 hex digits, so marks differ only through the argument a test changes.
const QString kWordsSender = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kWordsReceiver = QStringLiteral("fedcba9876543210fedcba9876543210");

} // namespace

TEST(LanFramer, TakesFramesUpTo65536BytesAndBreaksOnALongerLength)
{
    LanFramer ok;
    const auto frames = ok.add(framed(65536));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].size(), 65536);
    EXPECT_FALSE(ok.broken());

    // The frames before the bad length in the same read still come out.
    LanFramer bad;
    const auto before = bad.add(framed(3) + framed(65537));
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(before[0], QByteArray("fff"));
    EXPECT_TRUE(bad.broken());
    // A broken framer stays broken: after a refused length it cannot tell where the next frame
    // begins, so even a good frame yields nothing.
    EXPECT_TRUE(bad.add(framed(1)).isEmpty());
}

TEST(LanFramer, DeliversASplitFrameOnceWhenItsLastByteArrives)
{
    LanFramer framer;
    const QByteArray wire = LanFramer::wrap("hello") + LanFramer::wrap(QByteArray());
    QList<QByteArray> got;
    for (qsizetype i = 0; i < wire.size(); ++i) {
        const auto frames = framer.add(wire.mid(i, 1));
        // The first frame takes 4 + 5 = 9 bytes, so nothing may come out before index 8. The empty
        // frame is its 4 length bytes alone and must still be delivered, at index 12.
        if (i < 8) {
            EXPECT_TRUE(frames.isEmpty()) << i;
        }
        got += frames;
    }
    EXPECT_EQ(got, (QList<QByteArray>{"hello", QByteArray()}));
}

TEST(LanAddresses, OnlyPrivateIpv4AddressesAreLocalAndNetworksShareTheirFirstTwoParts)
{
    // The 172 rows sit at the edge of the private range, which runs from 172.16 to 172.31.
    // Malformed text, IPv6 and loopback must be refused as well.
    const struct {
        const char *address;
        bool local;
    } cases[] = {
        {"10.0.0.1", true},        {"172.16.5.4", true},   {"172.31.255.255", true}, {"192.168.1.20", true},
        {"172.32.0.1", false},     {"192.169.1.1", false}, {"11.0.0.1", false},      {"10.0.0.256", false},
        {"10.1.2", false},         {"fe80::1", false},     {"127.0.0.1", false},     {"10.x.0.1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isLanAddress(QString::fromLatin1(c.address)), c.local) << c.address;

    EXPECT_TRUE(sameNet(QStringLiteral("192.168.1.20"), QStringLiteral("192.168.7.9")));
    EXPECT_FALSE(sameNet(QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.9")));
    // Equal first parts are not enough: both addresses must also be private.
    EXPECT_FALSE(sameNet(QStringLiteral("8.8.1.1"), QStringLiteral("8.8.2.2")));
}

TEST(LanBeacon, EncodesItsLayoutAndRefusesWhatDoesNotFitIt)
{
    LanBeacon b{QByteArray::fromHex("0102030405060708"), 4242, 2833333, {}};
    for (int i = 0; i < 8; ++i)
        b.marks << QByteArray(8, char(i));
    const QByteArray bytes = b.encode();
    // 18 bytes come before the marks, and 8 marks of 8 bytes add 64, which makes 82. With 160
    // marks it is 18 + 1280 = 1298.
    ASSERT_EQ(bytes.size(), 82);
    EXPECT_EQ(bytes.left(3), QByteArray::fromHex("514c01"));
    EXPECT_EQ(LanBeacon::runOf(bytes), QStringLiteral("0102030405060708"));
    const auto back = LanBeacon::decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->port, 4242);
    EXPECT_EQ(back->bucket, 2833333u);
    EXPECT_EQ(back->marks, b.marks);

    auto withMarks = [&](int n) {
        LanBeacon many = b;
        many.marks = QList<QByteArray>(n, QByteArray(8, 'm'));
        return many.encode();
    };
    EXPECT_TRUE(LanBeacon::decode(withMarks(160)));
    EXPECT_EQ(withMarks(160).size(), 1298);
    QByteArray versionTwo = bytes;
    // The third byte is the version; a beacon of another version is refused whole, and runOf
    // refuses it too.
    versionTwo[2] = 2;
    QByteArray portZero = bytes;
    // The port follows 3 opening bytes and 8 of run, so it sits at offsets 11 and 12. 4242 is
    // 0x1092, so both bytes must be cleared to get port 0.
    portZero[11] = 0;
    portZero[12] = 0;
    // One mark too many, one byte short, one byte over, port 0, another version, and 17 bytes,
    // which is less than the fixed part.
    const QByteArray refused[] = {withMarks(161), bytes.left(81), bytes + 'x', portZero, versionTwo, bytes.left(17)};
    for (const QByteArray &r : refused)
        EXPECT_FALSE(LanBeacon::decode(r)) << r.toHex().left(40).constData();
    EXPECT_FALSE(LanBeacon::runOf(versionTwo));

    // Mark counts go up in steps, from 8 by doubling to 128 and then a ceiling of 160. A beacon's
    // length therefore shows a step and not the exact number of people.
    const std::pair<int, int> sizes[] = {{0, 8}, {8, 8}, {9, 16}, {21, 32}, {100, 128}, {129, 160}, {200, 160}};
    for (const auto &[people, size] : sizes)
        EXPECT_EQ(LanBeacon::sizeFor(people), size) << people;
}

TEST(LanWords, MarksAreBoundToTheSendersAddressAndNeedAnIpv4One)
{
    const QByteArray key = LanWords::keyOf(NetCrypto::randomBytes(32));
    const QByteArray run = QByteArray::fromHex("a1a2a3a4a5a6a7a8");
    // The three marks differ in one argument each: the last part of the address, then 7 against 8.
    // Each change must give another mark.
    const auto here = LanWords::mark(key, QStringLiteral("192.168.1.20"), 7, kWordsSender, run, 5000, kWordsReceiver);
    const auto there = LanWords::mark(key, QStringLiteral("192.168.1.21"), 7, kWordsSender, run, 5000, kWordsReceiver);
    ASSERT_TRUE(here && there);
    EXPECT_EQ(here->size(), 8);
    EXPECT_NE(*here, *there);
    EXPECT_NE(*here, *LanWords::mark(key, QStringLiteral("192.168.1.20"), 8, kWordsSender, run, 5000, kWordsReceiver));
    EXPECT_FALSE(LanWords::mark(key, QStringLiteral("fe80::1"), 7, kWordsSender, run, 5000, kWordsReceiver));
    // Buckets are ten minutes long: 2399999 ms is the last millisecond of bucket 3.
    EXPECT_EQ(LanWords::bucketOf(600000LL * 3 + 599999), 3u);
    // Noise has the length of a mark, so it can fill a mark's place in a beacon.
    EXPECT_EQ(LanWords::noise(key, QStringLiteral("192.168.1.20"), 7, 0).size(), 8);
    EXPECT_LT(byBytes(QByteArray("ab"), QByteArray("abc")), 0);
    // Bytes compare as unsigned, so 0xff comes after 0x01 although a signed char would make it -1;
    // a prefix sorts before the longer string.
    EXPECT_GT(byBytes(QByteArray("\xff", 1), QByteArray("\x01\x00", 2)), 0);
}
