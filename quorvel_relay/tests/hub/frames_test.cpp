/*
 * Drives a relay through client sockets and checks what becomes of binary frames: delivery,
 * holding for absent accounts, size limits, moved accounts and a receiver that stops reading. A
 * sender gets an ack or nak carrying its frame's number, while the payload turns up in the
 * recipient's binaries. Replies are read in order with next(), so a test has to take the earlier
 * ones first. HubTestPeer gives access to hub state that the clients are not told.
 */
#include "relay_fixture.h"
#include "stelvane_base/web/send_pool.h"

namespace quorvel::relay::testing {
namespace {

TEST_F(RelayTest, DirectFrameReachesEveryOpenSocketOfTheRecipient)
{
    Client a, b1;
    // The shared key makes b1 and b2 two sockets of one account.
    Client b2(b1.sharedKey());
    ASSERT_TRUE(a.signIn(url()));
    ASSERT_TRUE(b1.signIn(url(), {{"device", "phone"}}));
    ASSERT_TRUE(b2.signIn(url(), {{"device", "desk"}}));
    // Read as a signed number, 0xfffffffe would come back as -2; the ack must say 4294967294.
    a.sendBinary(directFrame(0xfffffffe, b1.accountBytes(), "sealed"));
    EXPECT_EQ(*a.next(), (Json{{"ack", 4294967294u}, {"here", true}}));
    ASSERT_TRUE(b1.waitBinaries(1));
    ASSERT_TRUE(b2.waitBinaries(1));
    // A delivered frame is a kind byte, the sender's 16-byte id and the payload; the number stays
    // between sender and relay.
    const QByteArray expected = QByteArray(1, '\1') + a.accountBytes() + "sealed";
    EXPECT_EQ(b1.binaries[0], expected);
    EXPECT_EQ(b2.binaries[0], expected);
    EXPECT_TRUE(a.binaries.empty());
}

TEST_F(RelayTest, OwnDevicesGetStampedFramesAndTheSenderNothing)
{
    Client phone;
    Client desk(phone.sharedKey());
    ASSERT_TRUE(phone.signIn(url(), {{"device", "phone"}}));
    ASSERT_TRUE(desk.signIn(url(), {{"device", "desk"}, {"stamp", true}, {"mode", "invisible"}}));
    phone.sendBinary(directFrame(3, phone.accountBytes(), "note", 8));
    // Invisible, but the sender is the account itself.
    EXPECT_EQ(*phone.next(), (Json{{"ack", 3}, {"here", true}}));
    ASSERT_TRUE(desk.waitBinaries(1));
    // With "stamp" the kind is 7, and the sender's device name, preceded by its length (5 for
    // "phone"), stands between id and payload.
    EXPECT_EQ(desk.binaries[0], QByteArray(1, '\7') + phone.accountBytes() + '\5' + "phone" + "note");
    EXPECT_TRUE(phone.binaries.empty());
}

TEST_F(RelayTest, HeldWhileAwayThenHandedOverAtSignIn)
{
    Client a, b;
    ASSERT_TRUE(a.signIn(url()));
    a.sendBinary(directFrame(1, b.accountBytes(), "first"));
    EXPECT_EQ(*a.next(), (Json{{"ack", 1}, {"here", false}}));
    a.sendBinary(directFrame(2, b.accountBytes(), "quiet", 8));
    EXPECT_EQ(*a.next(), (Json{{"ack", 2}, {"here", false}}));
    EXPECT_EQ(HubTestPeer(*hub).toRead(b.account()), 1); // the quiet frame does not count as unread

    auto answer = b.signIn(url());
    ASSERT_TRUE(answer);
    // The sign-in answer announces how many held frames follow; they arrive in the order sent, and
    // the hold is empty afterwards.
    EXPECT_EQ((*answer)["held"], 2);
    ASSERT_TRUE(b.waitBinaries(2));
    EXPECT_EQ(b.binaries[0], QByteArray(1, '\1') + a.accountBytes() + "first");
    EXPECT_EQ(b.binaries[1], QByteArray(1, '\1') + a.accountBytes() + "quiet");
    EXPECT_EQ(HubTestPeer(*hub).heldCount(), 0);
}

TEST_F(RelayTest, FramesSentByADeviceStayHeldForItsOtherDevices)
{
    Client phone;
    ASSERT_TRUE(phone.signIn(url(), {{"device", "phone"}}));
    phone.sendBinary(directFrame(1, phone.accountBytes(), "to my desk"));
    // The sending socket does not count as a recipient, so with no other device open the frame is
    // held.
    EXPECT_EQ(*phone.next(), (Json{{"ack", 1}, {"here", false}}));
    phone.ws.close();
    ASSERT_TRUE(phone.waitClosed());
    // waitClosed() covers only the client's end; the hub must also have dropped the socket before
    // the same device signs in again.
    ASSERT_TRUE(waitUntil([&] { return hub->connected() == 0; }));

    Client phoneAgain(phone.sharedKey());
    // The device that sent the frame is offered nothing, yet its sign-in must not use up the copy
    // waiting for the desk.
    EXPECT_EQ((*phoneAgain.signIn(url(), {{"device", "phone"}}))["held"], 0);
    Client desk(phone.sharedKey());
    EXPECT_EQ((*desk.signIn(url(), {{"device", "desk"}, {"stamp", true}}))["held"], 1);
    ASSERT_TRUE(desk.waitBinaries(1));
    EXPECT_EQ(desk.binaries[0], QByteArray(1, '\7') + phone.accountBytes() + '\5' + "phone" + "to my desk");
}

TEST_F(RelayTest, FrameSizes)
{
    Client a, b;
    ASSERT_TRUE(a.signIn(url()));
    ASSERT_TRUE(b.signIn(url()));
    // Short frames of each kind are ignored without an answer.
    a.sendBinary(directFrame(9, b.accountBytes(), "").left(21));
    a.sendBinary(QByteArray(17, '\2'));
    a.sendBinary(QByteArray(33, '\x09'));
    a.sendBinary(QByteArray(1, '\4') + QByteArray(16, 'r') + QByteArray(513, 'x'));
    // 21 bytes of header and 65547 of payload make 65568. Delivery has a 17-byte header, hence
    // 65564, which is 4 fewer.
    const QByteArray largest = directFrame(7, b.accountBytes(), QByteArray(65568 - 21, 'p'));
    ASSERT_EQ(largest.size(), 65568);
    a.sendBinary(largest);
    // Replies come in order, so finding ack 7 first shows that the four frames above got none.
    EXPECT_EQ(*a.next(), (Json{{"ack", 7}, {"here", true}}));
    ASSERT_TRUE(b.waitBinaries(1));
    EXPECT_EQ(b.binaries[0].size(), 65568 - 4);

    // One byte over the limit closes the sender's socket, and the recipient sees nothing of the
    // frame.
    a.sendBinary(largest + "x");
    ASSERT_TRUE(a.waitClosed());
    EXPECT_EQ(a.closeCode, 1009);
    EXPECT_EQ(a.closeReason, "too big");
    EXPECT_EQ(b.binaries.size(), 1u);
}

TEST_F(RelayTest, EmptyBinaryClosesTooBig)
{
    Client a;
    ASSERT_TRUE(a.signIn(url()));
    // An empty message closes the socket, unlike the short frames above, which are merely ignored.
    a.sendBinary(QByteArray());
    ASSERT_TRUE(a.waitClosed());
    EXPECT_EQ(a.closeCode, 1009);
}

TEST_F(RelayTest, MovedRecipientIsToldOncePerSocket)
{
    Client a;
    const QString gone = TestKey().account();
    const Json statement = {{"v", 1}, {"o", stelvane::toStd(gone)}};
    HubTestPeer(*hub).moves().record(gone, statement);
    ASSERT_TRUE(a.signIn(url()));
    const QByteArray to = QByteArray::fromHex(gone.toLatin1());
    a.sendBinary(directFrame(5, to, "x"));
    EXPECT_EQ(*a.next(), (Json{{"nak", 5}, {"err", "moved"}}));
    EXPECT_EQ(*a.next(), (Json{{"moved", stelvane::toStd(gone)}, {"move", statement}}));
    a.sendBinary(directFrame(6, to, "x"));
    EXPECT_EQ(*a.next(), (Json{{"nak", 6}, {"err", "moved"}}));
    // The ping acts as a fence: a second copy of the move statement would be read here before the
    // pong.
    a.send({{"ping", 1}});
    EXPECT_EQ(*a.next(), (Json{{"pong", 1}}));
}

TEST_F(RelayTest, MovedAccountCannotSignIn)
{
    Client a;
    // The move is recorded before the sign-in, whose refusal then carries the statement, so the
    // client learns of it before the close.
    HubTestPeer(*hub).moves().record(a.account(), Json{{"v", 1}});
    auto answer = a.signIn(url());
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (Json{{"ok", false}, {"err", "moved"}, {"move", {{"v", 1}}}}));
    ASSERT_TRUE(a.waitClosed());
    EXPECT_EQ(a.closeCode, 4410);
}

TEST_F(RelayTest, DeliverFromAnotherRelay)
{
    Client b;
    ASSERT_TRUE(b.signIn(url()));
    const QString from = TestKey().account();
    // Three outcomes: true when an open socket took it, false when it was held, and nullopt when
    // refused, here for an upper-case id, one of 31 digits and an empty payload.
    EXPECT_EQ(hub->deliver(b.account(), from, "p"), std::optional<bool>(true));
    ASSERT_TRUE(b.waitBinaries(1));
    EXPECT_EQ(b.binaries[0], QByteArray(1, '\1') + QByteArray::fromHex(from.toLatin1()) + "p");
    EXPECT_EQ(hub->deliver(TestKey().account(), from, "p"), std::optional<bool>(false)); // held
    EXPECT_EQ(hub->deliver(b.account().toUpper(), from, "p"), std::nullopt);
    EXPECT_EQ(hub->deliver(b.account().left(31), from, "p"), std::nullopt);
    EXPECT_EQ(hub->deliver(b.account(), from, ""), std::nullopt);
}

} // namespace
} // namespace quorvel::relay::testing

namespace quorvel::relay::testing {
namespace {

// Run with the relay's sockets read and sent on its own thread, and on send
// threads (the relay then reads a bounded way ahead of each sender).
class StoppedReceiverRelayTest : public RelayTest, public ::testing::WithParamInterface<int> {};

TEST_P(StoppedReceiverRelayTest, AReceiverThatStopsReadingIsLetGoBeforeItsBacklogPasses8MiB)
{
    // 0 keeps the relay the fixture started. Otherwise the pool is put in the options before
    // startRelay(), and both precede the first sign-in so that the clients connect to the
    // restarted relay.
    if (GetParam() > 0) {
        listenerOptions.senders = std::make_shared<stelvane::web::SendPool>(GetParam());
        startRelay();
    }
    Client a;
    ASSERT_TRUE(a.signIn(url()));
    TestKey key;
    RawDevice r;
    ASSERT_TRUE(r.signIn(listener->port(), key));
    // Reading stops only after sign-in, so the relay regards the receiver as present and queues
    // frames for it.
    r.stopReading();
    const QByteArray to = QByteArray::fromHex(key.account().toLatin1());

    // 400 frames of 65000 bytes (26 MB) at once, as fast as loopback takes them.
    const int frames = 400;
    for (int i = 0; i < frames; ++i)
        a.sendBinary(directFrame(quint32(i), to, QByteArray(65000, char('a' + i % 26))));
    qint64 most = 0;
    // The budget also counts what is in flight from the sender: at most one
    // message of 65568 bytes, and the acknowledgements it has not yet read.
    ASSERT_TRUE(waitUntil([&] {
        // Each poll also samples the budget, so this is the highest value seen between polls. The
        // wait ends at 401 texts, one more than the 400 frames sent.
        most = std::max(most, budget->total());
        return a.texts.size() >= size_t(1 + frames);
    }, 20000));
    // 8 MiB plus the two allowances is 8519712 bytes, far below the 26 MB sent, so queuing
    // everything would fail here.
    EXPECT_LE(most, 8388608 + 65568 + 65536);
    // The receiver is gone from the relay (it cannot tell, reading nothing);
    // the sender is still served.
    EXPECT_TRUE(waitUntil([&] { return hub->connected() == 1; }));
    a.send({{"ping", 1}});
    EXPECT_TRUE(waitUntil([&] { return a.texts.back() == Json{{"pong", 1}}; }));
}

INSTANTIATE_TEST_SUITE_P(SendThreads, StoppedReceiverRelayTest, ::testing::Values(0, 4));

// The hex of an id in a frame is Qt's lower-case hex of its 16 bytes, or of
// what is left of the frame when it ends sooner.
TEST(FrameIds, HexOfAnIdIsThatOfItsBytesOrOfWhatIsLeft) {
    QByteArray frame;
    for (int i = 0; i < 40; ++i)
        frame.append(char((i * 37 + 11) & 0xff));
    // Fixed bytes put a leading zero, the largest value and a zero low digit at the start of the
    // id read at 5: "00ffa0".
    frame[5] = char(0x00);
    frame[6] = char(0xff);
    frame[7] = char(0xa0);
    // 24 is the last offset with 16 bytes left; 30 leaves 10 bytes, or 20 digits, 39 leaves one,
    // and 40 and 45 give an empty string.
    for (int at : {0, 5, 24, 30, 39, 40, 45}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(hexIdAt(frame, at).toStdString(), frame.mid(at, 16).toHex().toStdString());
    }
    EXPECT_EQ(hexIdAt(frame, 5).size(), 32);
}

} // namespace
} // namespace quorvel::relay::testing
