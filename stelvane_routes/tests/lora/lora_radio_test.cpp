/*
 * Tests LoraRadio against a FakeBoard over a real loopback connection, with a fake clock for its
 * waits. Most tests bring the radio up, let one side speak, and pump the event loop until the
 * effect shows. What the radio wrote is read from the board's records, and what it delivered is
 * collected in the fixture. Timed behaviour such as heartbeats, timeouts and reconnects is set off
 * by advancing the clock. The place parser, the list of heard devices and the default port have
 * tests of their own.
 */
#include "stelvane_routes/lora/lora_radio.h"
#include "stelvane_routes/lora/mesh_link.h"
#include "stelvane_routes/tests/common/fake_board.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/packet.h"

#include <gtest/gtest.h>

using namespace stelvane::routes;
using stelvane::routes::testing::FakeBoard;
using stelvane::routes::testing::fromRadioPacket;
using stelvane::routes::testing::routingAnswer;
using stelvane::routes::testing::ToRadioSeen;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// Pads the number to 32 hexadecimal digits, so 1 gives 31 zeros and a 1, and different small
// numbers give different ids.
QString radioTestId(int n)
{
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
}

QByteArray networkPacket(const QString &sender, const QByteArray &body)
{
    return stelvane::crypto::Packet::wrap(sender, body, false);
}

// Gives each test a fresh board, radio and clock. The radio is created but not started, so a test
// can first change how the board behaves.
class LoraRadioTest : public ::testing::Test {
protected:
    static constexpr quint32 kOwnNode = 0x0000A001;
    static constexpr quint32 kFarNode = 0x0000B002;

    void SetUp() override
    {
        // The board comes first, because its port, and with it the place, is known only once it
        // listens.
        board = std::make_unique<FakeBoard>(kOwnNode);
        radio = std::make_unique<LoraRadio>(meshLinkFor(board->place()));
        QObject::connect(radio.get(), &LoraRadio::packetIn, radio.get(),
                         [this](const QByteArray &bytes, quint32 node) { in.push_back({bytes, node}); });
    }
    // A failed ASSERT here returns only from this function; the calling test runs on.
    void bringUp()
    {
        waitFor(radio->start());
        ASSERT_EQ(radio->state(), RadioState::up) << radio->problem().value_or(QString()).toStdString();
    }
    // There must be at least one packet already, so tests first wait for the count they expect.
    ToRadioSeen lastPacket() const { return board->packets().back(); }

    // Declared before board and radio, so it is built before them and destroyed after them.
    stelvane::FakeClock clock;
    std::unique_ptr<FakeBoard> board;
    std::unique_ptr<LoraRadio> radio;
    std::vector<std::pair<QByteArray, quint32>> in;
};

} // namespace

TEST(MeshLinkPlaces, NamesABoardOnlyByNetworkAddress)
{
    struct Case {
        const char *place;
        bool link;
        const char *host;
        quint16 port;
    };
    // The last three cases fall back to a network link whose host is the whole text: the tail is
    // not a number, the colon comes first, or the serial name is not under /dev/. They all get
    // port 4403.
    const std::vector<Case> cases{
        {"", false, "", 0},
        {"usb", false, "", 0},
        {"/dev/ttyUSB0", false, "", 0},
        {"serial:/dev/ttyACM0", false, "", 0},
        {"  192.168.1.40  ", true, "192.168.1.40", 4403},
        {"192.168.1.40:4404", true, "192.168.1.40", 4404},
        {"board.local:radio", true, "board.local:radio", 4403},
        {":4404", true, ":4404", 4403},
        {"serial:COM3", true, "serial:COM3", 4403},
    };
    for (const Case &c : cases) {
        auto link = meshLinkFor(QString::fromUtf8(c.place));
        ASSERT_EQ(bool(link), c.link) << c.place;
        if (!link)
            continue;
        // meshLinkFor() returns the base type, which has no host or port to compare.
        auto *tcp = dynamic_cast<TcpMeshLink *>(link.get());
        ASSERT_TRUE(tcp);
        EXPECT_EQ(tcp->host(), QString::fromUtf8(c.host)) << c.place;
        EXPECT_EQ(tcp->port(), c.port) << c.place;
    }
    EXPECT_TRUE(boardPlaces().isEmpty());
}

TEST_F(LoraRadioTest, WakesTheBoardAsksForItsConfigurationAndComesUp)
{
    bringUp();
    // 32 x C3, then 94 C3 00 len, 18 <varint id>.
    const QByteArray raw = board->raw;
    // 32 wake bytes, 4 header bytes, 1 key byte and at least 1 byte of id make 38.
    ASSERT_GE(raw.size(), 38);
    EXPECT_EQ(raw.left(32), QByteArray(32, char(0xC3)));
    EXPECT_EQ(raw.mid(32, 3), QByteArray::fromHex("94c300"));
    // The low length byte sits at index 35 and must count everything after the first 36 bytes.
    // This also shows that nothing was written after the request.
    EXPECT_EQ(quint8(raw[35]), raw.size() - 36);
    // 0x18 is field 3 as a varint, the key wantConfig() writes.
    EXPECT_EQ(quint8(raw[36]), 0x18);
    // The wake bytes form no frame, so the first recorded message is already the request.
    ASSERT_TRUE(board->seen.front().wantConfig);
    const quint32 id = *board->seen.front().wantConfig;
    EXPECT_GE(id, 1u);
    // The upper bound is 2^31 - 2, so the id also fits a signed 32-bit number.
    EXPECT_LE(id, 2147483646u);
    EXPECT_EQ(radio->ownNode(), kOwnNode);
    EXPECT_EQ(radio->problem(), std::nullopt);

    // A heartbeat every 300 s while up.
    clock.advance(300'000);
    // Only the newest message is looked at, since the configuration request stays at the front of
    // seen.
    ASSERT_TRUE(pumpUntil([&] { return !board->seen.isEmpty() && board->seen.back().heartbeat; }));
}

TEST_F(LoraRadioTest, SendsByBroadcastUntilADeviceIsVouchedFor)
{
    bringUp();
    const QString friendId = radioTestId(1);
    // 233 bytes is the longest payload that goes out; one byte more is refused further down.
    radio->send(friendId, QByteArray(233, 'a'));
    ASSERT_TRUE(pumpUntil([&] { return board->packets().size() == 1; }));
    const ToRadioSeen broadcast = lastPacket();
    EXPECT_EQ(broadcast.to, 0xFFFFFFFFu);
    EXPECT_FALSE(broadcast.wantAck);
    EXPECT_FALSE(broadcast.from);
    EXPECT_EQ(broadcast.port, 256u);
    EXPECT_EQ(broadcast.channel, 0u);
    EXPECT_EQ(broadcast.payload.size(), 233);
    // A broadcast asks for no acknowledgement, so there is nothing to wait for.
    EXPECT_EQ(radio->pendingCount(), 0);

    try {
        radio->send(friendId, QByteArray(234, 'a'));
        // Reached only if send() did not throw, so a missing refusal fails the test too.
        ADD_FAILURE() << "234 bytes went";
    } catch (const RadioError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("too long for one LoRa packet"));
    }

    // Ties the friend to a node, which turns the next send into a direct packet with an
    // acknowledgement wanted.
    radio->heard(friendId, kFarNode);
    EXPECT_EQ(radio->heardCount(), 1);
    radio->send(friendId, "direct");
    ASSERT_TRUE(pumpUntil([&] { return board->packets().size() == 2; }));
    const ToRadioSeen direct = lastPacket();
    EXPECT_EQ(direct.to, kFarNode);
    EXPECT_TRUE(direct.wantAck);
    EXPECT_EQ(radio->pendingCount(), 1);

    // Delivered: the entry goes, nothing is sent again.
    board->say(routingAnswer(kFarNode, direct.id, 0));
    ASSERT_TRUE(pumpUntil([&] { return radio->pendingCount() == 0; }));
    EXPECT_EQ(radio->nodeOf(friendId), kFarNode);

    // Not delivered (a code, or an unreadable routing answer): the node is
    // forgotten and the bytes go once more to every node, without an ack.
    for (const QByteArray &answer : {routingAnswer(kFarNode, 0, 3), fromRadioPacket(kFarNode, 0, 5, "\x18", 0)}) {
        // Needed in each round, because the round before ended with the node forgotten.
        radio->heard(friendId, kFarNode);
        const int sentBefore = int(board->packets().size());
        radio->send(friendId, "again");
        // The entry exists as soon as send() returns, before the event loop has run.
        EXPECT_EQ(radio->pendingCount(), 1);
        ASSERT_TRUE(pumpUntil([&] { return int(board->packets().size()) == sentBefore + 1; }));
        const int before = sentBefore + 1;
        const quint32 id = lastPacket().id;
        // Takes just the routing payload out of the prepared answer; it is then wrapped again with
        // the id of the packet sent in this round.
        auto parsed = mesh_wire::parseFromRadio(answer);
        ASSERT_TRUE(parsed && parsed->packet);
        board->say(fromRadioPacket(kFarNode, 0, 5, parsed->packet->payload, id));
        ASSERT_TRUE(pumpUntil([&] { return int(board->packets().size()) == before + 1; }));
        const ToRadioSeen resent = lastPacket();
        EXPECT_EQ(resent.to, 0xFFFFFFFFu);
        EXPECT_FALSE(resent.wantAck);
        // The second attempt is a packet of its own, so a late answer to the first cannot be taken
        // for an answer to it.
        EXPECT_NE(resent.id, id);
        EXPECT_EQ(resent.payload, QByteArray("again"));
        EXPECT_EQ(radio->pendingCount(), 0);
        EXPECT_EQ(radio->nodeOf(friendId), std::nullopt);
    }
}

TEST_F(LoraRadioTest, DeliversOnlyPlainPrivatePacketsFromOtherNodes)
{
    bringUp();
    const QByteArray good = networkPacket(radioTestId(7), "body");
    // Each of the first five packets breaks one condition: sent by the own node, on channel 1,
    // sealed, on port 1, or with a payload that is no network packet. Only the sixth meets them
    // all.
    board->say(fromRadioPacket(kOwnNode, 0, 256, good));
    board->say(fromRadioPacket(kFarNode, 1, 256, good));
    board->say(fromRadioPacket(kFarNode, 0, 256, good, std::nullopt, true));
    board->say(fromRadioPacket(kFarNode, 0, 1, good));
    board->say(fromRadioPacket(kFarNode, 0, 256, "not a network packet"));
    board->say(fromRadioPacket(kFarNode + 1, 0, 256, good));
    // The good packet is sent last on an ordered stream, so when it arrives the others have come
    // before it, and a size of 1 shows they were dropped.
    ASSERT_TRUE(pumpUntil([&] { return !in.empty(); }));
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].first, good);
    EXPECT_EQ(in[0].second, kFarNode + 1);
    // The radio header alone does not tie the id to the node.
    EXPECT_TRUE(radio->heardFrom().isEmpty());
    // 0xB002 + 1 is 0xB003, written after the mark as eight digits with leading zeros. The next
    // line checks the way back.
    EXPECT_EQ(LoraRadio::placeOf(kFarNode + 1), QStringLiteral("!0000b003"));
    EXPECT_EQ(LoraRadio::nodeOfPlace(QStringLiteral("!0000b003")), kFarNode + 1);
}

TEST_F(LoraRadioTest, ARestartStillDeliversThePacketAndReconnectsLater)
{
    bringUp();
    MeshOut rebooted;
    rebooted.varint(8, 1);
    // Joining two encoded messages gives one valid message with the fields of both, so the restart
    // notice and the packet arrive in a single frame and neither may hide the other.
    board->say(rebooted.bytes() + fromRadioPacket(kFarNode, 0, 256, networkPacket(radioTestId(2), "x")));
    ASSERT_TRUE(pumpUntil([&] { return radio->state() == RadioState::down; }));
    EXPECT_EQ(radio->problem(), QStringLiteral("The LoRa board restarted"));
    ASSERT_TRUE(pumpUntil([&] { return in.size() == 1; }));
    // While the radio is down, send() refuses at once and does not hold the packet for later.
    EXPECT_THROW(radio->send(radioTestId(2), "x"), RadioError);

    // The reconnect waits 15 seconds on the fake clock. The second connection counted below shows
    // that a new link was made and the old one not reused.
    clock.advance(15'000);
    ASSERT_TRUE(pumpUntil([&] { return radio->state() == RadioState::up; }));
    EXPECT_EQ(board->connections, 2);
    EXPECT_EQ(radio->problem(), std::nullopt);
}

// What the board says after its restart notice in the same read is the
// restarted board's: a packet there is still delivered.
TEST_F(LoraRadioTest, PacketsReadAfterARestartNoticeStillCome)
{
    bringUp();
    MeshOut rebooted;
    rebooted.varint(8, 1);
    // Two separate frames written in one call, so that both can come out of a single read. The
    // radio must not drop the second one when the first takes it down.
    board->sayRaw(mesh_wire::frame(rebooted.bytes()) +
                  mesh_wire::frame(fromRadioPacket(kFarNode, 0, 256, networkPacket(radioTestId(3), "after"))));
    ASSERT_TRUE(pumpUntil([&] { return radio->state() == RadioState::down; }));
    ASSERT_TRUE(pumpUntil([&] { return in.size() == 1; }));
    EXPECT_EQ(in[0].second, kFarNode);
}

TEST_F(LoraRadioTest, TellsWhyTheBoardIsNotThere)
{
    // A board that never answers.
    board->answerConfig = false;
    // Not waited for here: start() finishes only after the timeout, and the clock stands still
    // until the test moves it.
    auto starting = radio->start();
    ASSERT_TRUE(pumpUntil([&] { return !board->seen.isEmpty(); }));
    EXPECT_EQ(radio->state(), RadioState::connecting);
    // After 20 seconds without the completed configuration the attempt is given up, and start()
    // returns normally with the radio down instead of throwing.
    clock.advance(20'000);
    waitFor(std::move(starting));
    EXPECT_EQ(radio->state(), RadioState::down);
    EXPECT_EQ(radio->problem(), QStringLiteral("The LoRa board at ") + board->place() + QStringLiteral(" did not answer"));

    // One that goes away.
    board->answerConfig = true;
    // The failed first attempt is retried after 15 seconds like a lost link, this time with a
    // board that answers.
    clock.advance(15'000);
    ASSERT_TRUE(pumpUntil([&] { return radio->state() == RadioState::up; }));
    board->hangUp();
    ASSERT_TRUE(pumpUntil([&] { return radio->state() == RadioState::down; }));
    EXPECT_EQ(radio->problem(),
              QStringLiteral("The link to the LoRa board at ") + board->place() + QStringLiteral(" was lost"));

    // One that is not there at all.
    const QString place = board->place();
    board.reset();
    clock.advance(15'000);
    // problem() is empty at times, so it is tested before the text is searched.
    ASSERT_TRUE(pumpUntil([&] { return radio->problem() && radio->problem()->contains(u"could not be reached"); }));
    // Only the beginning is compared, because the reason after the colon comes from the failed
    // connection and may differ between systems.
    EXPECT_TRUE(radio->problem()->startsWith(QStringLiteral("The LoRa board at ") + place +
                                             QStringLiteral(" could not be reached: ")));

    // Stopped, it stays off.
    waitFor(radio->stop());
    EXPECT_EQ(radio->state(), RadioState::off);
    // The same 15 seconds that led to a reconnect above must change nothing after stop().
    clock.advance(15'000);
    EXPECT_EQ(radio->state(), RadioState::off);
    try {
        radio->send(radioTestId(1), "x");
        ADD_FAILURE() << "sent while off";
    } catch (const RadioError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("the LoRa board is not linked"));
    }
}

TEST_F(LoraRadioTest, KeepsThe256MostRecentlyHeardDevices)
{
    // heard() is used here without starting the radio. Ids 0 to 256 make 257 devices, one more
    // than are kept, so id 0, the oldest, drops out.
    for (int i = 0; i < 257; ++i)
        radio->heard(radioTestId(i), quint32(i));
    const QStringList heard = radio->heardFrom();
    ASSERT_EQ(heard.size(), 256);
    EXPECT_EQ(heard.front(), radioTestId(1));
    EXPECT_EQ(heard.back(), radioTestId(256));
    // This counts devices ever added, including the dropped one, so it exceeds the length of the
    // list.
    EXPECT_EQ(radio->heardCount(), 257);
    // Heard again: moved to the recent end, not counted again.
    radio->heard(radioTestId(1), 9);
    // Id 1 was the next to be dropped; hearing it again moves it from the front to the back and
    // replaces its node, 1, with 9.
    EXPECT_EQ(radio->heardFrom().back(), radioTestId(1));
    EXPECT_EQ(radio->nodeOf(radioTestId(1)), 9u);
    EXPECT_EQ(radio->heardCount(), 257);
}

TEST(LoraRadioDefaultPort, ABoardNamedByAddressAloneIsReachedOn4403)
{
    // The port has to be exactly 4403, since the link below is given an address without one.
    FakeBoard board(0x0000A001, 4403);
    // Another program may hold the port, which says nothing about the code under test, so the test
    // is skipped and does not fail.
    if (!board.server.isListening())
        GTEST_SKIP() << "TCP port 4403 on loopback is taken by something else here";
    stelvane::FakeClock clock;
    LoraRadio radio(meshLinkFor(QStringLiteral("127.0.0.1")));
    waitFor(radio.start());
    EXPECT_EQ(radio.state(), RadioState::up);
    EXPECT_EQ(radio.link()->label(), QStringLiteral("127.0.0.1:4403"));
    // The wake bytes in the board's own record show that the radio reached this board.
    EXPECT_EQ(board.raw.left(32), QByteArray(32, char(0xC3)));
}
