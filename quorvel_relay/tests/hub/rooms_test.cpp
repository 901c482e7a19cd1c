/*
 * Drives the hub's rooms over real WebSocket connections: joining and leaving, frames passed on or
 * kept, rooms anchored to an owner's key, and watching a room's members without joining it.
 * Control messages are JSON and room frames are binary; next() takes the JSON answers in the order
 * they came. Where the relay should stay silent, a ping follows and its pong must be the next
 * text, which shows that nothing came between. A pong also shows that the frames sent before the
 * ping on that socket were handled, so the hub's figures can be read.
 */
#include "quorvel_relay/p256.h"
#include "quorvel_relay/sha256.h"
#include "relay_fixture.h"

namespace quorvel::relay::testing {
namespace {

// A room name is 32 lower-case hex digits and a token has 64 characters. RefusedJoins sends upper
// case and values one character short, and gets "bad room" for them.
const std::string kRoomsRoom = "0123456789abcdef0123456789abcdef";
const std::string kToken(64, 'a');
const std::string kOtherToken(64, 'b');

Json joinOf(const std::string &room, const std::string &token, Json extra = Json::object())
{
    Json j = {{"join", room}, {"token", token}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        j[it.key()] = it.value();
    return j;
}

// The room travels as 16 raw bytes after the kind byte. In frames from the relay the sender's
// account bytes stand before the payload, so the tests pass both together as payload when they
// compare.
QByteArray roomFrame(char kind, const std::string &room, const QByteArray &payload)
{
    return QByteArray(1, kind) + QByteArray::fromHex(QByteArray::fromStdString(room)) + payload;
}

TEST_F(RelayTest, JoinMembersCameAndRoomFrames)
{
    Client a, b;
    ASSERT_TRUE(a.signIn(url()));
    ASSERT_TRUE(b.signIn(url()));
    a.send(joinOf(kRoomsRoom, kToken));
    auto aj = *a.next();
    EXPECT_EQ(aj["ok"], true);
    // The list holds those already in the room and not the joiner: empty for a, then a alone for
    // b.
    EXPECT_EQ(aj["members"], Json::array());
    EXPECT_FALSE(aj.contains("ro"));
    b.send(joinOf(kRoomsRoom, kToken));
    auto bj = *b.next();
    EXPECT_EQ(bj["members"], Json::array({stelvane::toStd(a.account())}));
    EXPECT_EQ(*a.next(), (Json{{"room", kRoomsRoom}, {"came", stelvane::toStd(b.account())}}));

    a.sendBinary(roomFrame(2, kRoomsRoom, "hi all"));
    ASSERT_TRUE(b.waitBinaries(1));
    EXPECT_EQ(b.binaries[0], roomFrame(2, kRoomsRoom, a.accountBytes() + "hi all"));
    // The sender gets no copy of its own frame.
    EXPECT_TRUE(a.binaries.empty());

    b.send({{"leave", kRoomsRoom}});
    EXPECT_EQ(*a.next(), (Json{{"room", kRoomsRoom}, {"went", stelvane::toStd(b.account())}}));
}

TEST_F(RelayTest, RefusedJoins)
{
    Client a, b;
    ASSERT_TRUE(a.signIn(url()));
    ASSERT_TRUE(b.signIn(url()));
    // Both owners are 33 bytes long. The prefix 04 belongs to an uncompressed point of 65 bytes,
    // so the first is no key. The second has a compressed prefix, but the room name is not derived
    // from this base and owner.
    const std::pair<Json, std::string> bad[] = {
        {joinOf("0123456789ABCDEF0123456789ABCDEF", kToken), "bad room"},
        {joinOf(kRoomsRoom.substr(1), kToken), "bad room"},
        {joinOf(kRoomsRoom, kToken.substr(1)), "bad room"},
        {joinOf(kRoomsRoom, kToken, {{"ro", {{"base", kRoomsRoom}, {"owner", "04" + std::string(64, '1')}}}}), "bad anchor"},
        {joinOf(kRoomsRoom, kToken, {{"ro", {{"base", kRoomsRoom}, {"owner", "02" + std::string(64, '1')}}}}), "bad anchor"},
    };
    for (const auto &[join, err] : bad) {
        a.send(join);
        // A refused join leaves the socket open and signed in, so one client can run all five
        // cases. The answer repeats the room as it was sent, even a malformed one.
        auto answer = *a.next();
        EXPECT_EQ(answer["room"], join["join"]);
        EXPECT_EQ(answer["ok"], false);
        EXPECT_EQ(answer["err"], err) << join.dump();
    }
    a.send(joinOf(kRoomsRoom, kToken));
    EXPECT_EQ((*a.next())["ok"], true);
    // The room now exists with kToken, so a join with another token is refused.
    b.send(joinOf(kRoomsRoom, kOtherToken));
    EXPECT_EQ(*b.next(), (Json{{"room", kRoomsRoom}, {"ok", false}, {"err", "refused"}}));
    // A frame for a room the socket is not in goes nowhere.
    b.sendBinary(roomFrame(2, kRoomsRoom, "sneak"));
    // First b's pong shows that the relay has handled the frame, then a's pong shows that anything
    // passed on to a would have arrived by now. Without both, an empty a.binaries could just mean
    // that the frame was late.
    b.send({{"ping", 1}});
    EXPECT_EQ(*b.next(), (Json{{"pong", 1}}));
    a.send({{"ping", 2}});
    EXPECT_EQ(*a.next(), (Json{{"pong", 2}}));
    EXPECT_TRUE(a.binaries.empty());
}

TEST_F(RelayTest, KeptFramesAreGivenToLaterJoiners)
{
    Client a, b;
    ASSERT_TRUE(a.signIn(url()));
    a.send(joinOf(kRoomsRoom, kToken));
    ASSERT_TRUE(a.next());
    // Kinds 3 and 4 are kept and kind 2 is only passed on, so two of these three frames remain.
    a.sendBinary(roomFrame(3, kRoomsRoom, "kept one"));
    a.sendBinary(roomFrame(2, kRoomsRoom, "passing"));
    a.sendBinary(roomFrame(4, kRoomsRoom, "+1"));
    a.send({{"ping", 0}});
    ASSERT_TRUE(a.next());
    EXPECT_EQ(HubTestPeer(*hub).keptCount(), 2);
    ASSERT_TRUE(b.signIn(url()));
    b.send(joinOf(kRoomsRoom, kToken));
    ASSERT_TRUE(b.waitBinaries(2));
    // A frame kept as kind 3 is given out as kind 2, the kind of a passing frame, while kind 4
    // stays 4. Both come in the order they were sent.
    EXPECT_EQ(b.binaries[0], roomFrame(2, kRoomsRoom, a.accountBytes() + "kept one"));
    EXPECT_EQ(b.binaries[1], roomFrame(4, kRoomsRoom, a.accountBytes() + "+1"));
}

// The host's figures: kept history by room (an anchored room counted under
// its name), in all, and the time of the oldest kept or held frame.
TEST_F(RelayTest, KeptFiguresByRoomAndTheOldest)
{
    useFakeClock();
    const qint64 start = clock->nowMs();
    EXPECT_EQ(hub->keptBytes(), 0);
    EXPECT_TRUE(hub->keptByRoom().isEmpty());
    EXPECT_EQ(hub->oldestKept(), std::nullopt);

    TestKey owner;
    Client a;
    ASSERT_TRUE(a.signIn(url()));
    const std::string other = "fedcba9876543210fedcba9876543210";
    const QByteArray base = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QString ownerHex = QString::fromLatin1(owner.publicKey().toHex());
    const std::string anchored = stelvane::toStd(Rooms::anchoredName(base, owner.publicKey()));
    // The grant makes a a writer of the anchored room. A reader's kind 3 frame would be refused
    // there and the room would have no kept bytes to count.
    const QByteArray grant = owner.sign(Rooms::grantMessage(ownerHex, a.account()));
    const Json ro = {{"base", "00112233445566778899aabbccddeeff"}, {"owner", stelvane::toStd(ownerHex)},
                     {"g", {{stelvane::toStd(a.account()), grant.toHex().toStdString()}}}};
    for (const Json &join : {joinOf(kRoomsRoom, kToken), joinOf(other, kToken), joinOf(anchored, kToken, {{"ro", ro}})}) {
        a.send(join);
        // Compares with false and not with true, so an answer that has no ok field passes as well.
        ASSERT_NE((*a.next())["ok"], false) << join.dump();
    }
    a.sendBinary(roomFrame(3, kRoomsRoom, "first"));
    // The pong must be in before the clock moves, or "first" could be stamped with the later time.
    a.send({{"ping", 1}});
    ASSERT_TRUE(a.next());
    clock->setWallMs(start + 60000);
    a.sendBinary(roomFrame(3, kRoomsRoom, "second"));
    a.sendBinary(roomFrame(3, other, "a longer one"));
    a.sendBinary(roomFrame(3, anchored, "anchored"));
    a.sendBinary(roomFrame(2, other, "passing, not kept"));
    a.send({{"ping", 2}});
    ASSERT_TRUE(a.next());

    const QHash<QString, qint64> byRoom = hub->keptByRoom();
    ASSERT_EQ(byRoom.size(), 3);
    const QString plain = QString::fromStdString(kRoomsRoom), longer = QString::fromStdString(other),
                  anchoredRoom = QString::fromStdString(anchored);
    ASSERT_TRUE(byRoom.contains(anchoredRoom));
    // Frames of one room, one sender: the rooms differ by their payloads.
    const qint64 one = byRoom.value(anchoredRoom) - qint64(sizeof("anchored") - 1);
    // Here one is the fixed cost of a frame without its payload. Two frames of 5 and 6 bytes make
    // 2 * one + 11; the - 2 takes off the two closing zeros that sizeof counts.
    EXPECT_EQ(byRoom.value(plain), 2 * one + qint64(sizeof("first") + sizeof("second") - 2));
    // Only the 12 bytes of the kind 3 frame count; the kind 2 frame sent to this room adds
    // nothing.
    EXPECT_EQ(byRoom.value(longer), one + qint64(sizeof("a longer one") - 1));
    EXPECT_EQ(hub->keptBytes(), byRoom.value(plain) + byRoom.value(longer) + byRoom.value(anchoredRoom));
    EXPECT_EQ(hub->oldestKept(), start);

    // Mail held for an account that is away and older than any kept frame counts too.
    clock->setWallMs(start - 5000);
    // Both accounts come from keys made on the spot, so neither is connected. The mail is held
    // instead of handed over, which the false reports.
    EXPECT_EQ(hub->deliver(TestKey().account(), TestKey().account(), "p"), std::optional<bool>(false));
    EXPECT_EQ(hub->oldestKept(), start - 5000);
}

// An anchored room whose owner grants one writer.
TEST_F(RelayTest, AnchoredRoomWritersAndReaders)
{
    TestKey owner;
    Client writer, reader;
    ASSERT_TRUE(writer.signIn(url()));
    ASSERT_TRUE(reader.signIn(url()));
    const QByteArray base = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QString ownerHex = QString::fromLatin1(owner.publicKey().toHex());
    // The name is derived from the base and the owner's key, so the relay can check the ro object
    // of a join against the name itself.
    const std::string name = stelvane::toStd(Rooms::anchoredName(base, owner.publicKey()));
    const QByteArray grant = owner.sign(Rooms::grantMessage(ownerHex, writer.account()));
    Json ro = {{"base", "00112233445566778899aabbccddeeff"}, {"owner", stelvane::toStd(ownerHex)},
               {"g", {{stelvane::toStd(writer.account()), grant.toHex().toStdString()}}}};
    writer.send(joinOf(name, kToken, {{"ro", ro}}));
    EXPECT_EQ((*writer.next())["ro"], "writer");
    // The reader shows the writer's grant, which does not make it a writer.
    reader.send(joinOf(name, kToken, {{"ro", ro}}));
    EXPECT_EQ((*reader.next())["ro"], "reader");
    // Takes the notice that the reader came, so that the next() at the end gives the answer to the
    // writer's plain join.
    ASSERT_TRUE(writer.next()); // came

    // A reader may not add to the kept history and is told so, but its kind 2 frame below still
    // reaches the writer.
    reader.sendBinary(roomFrame(3, name, "kept?"));
    EXPECT_EQ(*reader.next(), (Json{{"room", name}, {"ro", "refused"}}));
    reader.sendBinary(roomFrame(2, name, "to writers"));
    ASSERT_TRUE(writer.waitBinaries(1));
    writer.sendBinary(roomFrame(2, name, "to all"));
    ASSERT_TRUE(reader.waitBinaries(1));
    EXPECT_EQ(reader.binaries[0], roomFrame(2, name, writer.accountBytes() + "to all"));

    // A plain join of the same name from a socket in the anchored room is refused.
    writer.send(joinOf(name, kToken));
    // Leaving out ro must not open an anchored room as a plain one, even with the right token.
    EXPECT_EQ((*writer.next())["err"], "refused");
}

TEST_F(RelayTest, AdminsOnlyRoomRefusesTheUngranted)
{
    TestKey owner;
    Client outsider;
    ASSERT_TRUE(outsider.signIn(url()));
    const QByteArray base = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QString ownerHex = QString::fromLatin1(owner.publicKey().toHex());
    const std::string name = stelvane::toStd(Rooms::adminsOnlyName(base, owner.publicKey()));
    // There is no g, so the outsider shows no grant. The only flag asks for the admins-only
    // derivation, which gives another name than anchoredName() for the same base and key.
    Json ro = {{"base", "00112233445566778899aabbccddeeff"}, {"owner", stelvane::toStd(ownerHex)}, {"only", true}};
    outsider.send(joinOf(name, kToken, {{"ro", ro}}));
    EXPECT_EQ((*outsider.next())["err"], "admins only");
    // A refused join must not leave an empty room behind.
    EXPECT_EQ(HubTestPeer(*hub).roomCount(), 0);
    // The read-only derivation is not an admins-only name.
    Json wrong = ro;
    // This ro still says only, but the name comes from the other derivation, so the two do not
    // match.
    outsider.send(joinOf(stelvane::toStd(Rooms::anchoredName(base, owner.publicKey())), kToken, {{"ro", wrong}}));
    EXPECT_EQ((*outsider.next())["err"], "bad anchor");
}

TEST_F(RelayTest, LookersSeeMembersOfPlainRooms)
{
    Client member, looker;
    ASSERT_TRUE(member.signIn(url()));
    ASSERT_TRUE(looker.signIn(url()));
    looker.send({{"look", kRoomsRoom}, {"token", kToken}});
    // Looking at a room nobody has joined is no error; it gives an empty list.
    EXPECT_EQ(*looker.next(), (Json{{"room", kRoomsRoom}, {"look", Json::array()}}));
    member.send(joinOf(kRoomsRoom, kToken));
    ASSERT_TRUE(member.next());
    // A looker gets the whole new list when the members change, not a came notice.
    EXPECT_EQ(*looker.next(), (Json{{"room", kRoomsRoom}, {"look", {stelvane::toStd(member.account())}}}));
    looker.send({{"unlook", kRoomsRoom}});
    looker.send({{"ping", 0}});
    EXPECT_EQ(*looker.next(), (Json{{"pong", 0}}));
    member.send({{"leave", kRoomsRoom}});
    // The member's pong shows that the leave was handled. Only after that does the looker's own
    // pong prove that unlook worked; sent earlier, it could overtake the news of the leave.
    member.send({{"ping", 0}});
    EXPECT_EQ(*member.next(), (Json{{"pong", 0}}));
    looker.send({{"ping", 1}});
    EXPECT_EQ(*looker.next(), (Json{{"pong", 1}}));
}

} // namespace
} // namespace quorvel::relay::testing
