// Claude's own carrier and room on a relay on loopback: a member of the
// space sees Claude's answer come from Claude's id, under the name Claude.
#include "quorvel_messaging/assistant/claude_rooms.h"

#include "quorvel_messaging/tests/spaces/room_fixture.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace quorvel {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;

class ClaudeRoomsRelay : public spaces_testing::SpaceRoomRelay {
protected:
    void stopRelay() {
        port = listener->port();
        listener->close();
        hub->stop();
        listener.reset();
        hub.reset();
    }
    // A new relay on the port the stopped one had.
    void startRelayAgain() {
        relay::HubOptions o;
        o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        o.wireBudget = &budget;
        hub = std::make_unique<relay::Hub>(o);
        hub->start();
        listener = std::make_unique<relay::HubListener>(hub.get());
        ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, port));
    }
    quint16 port = 0;
};

TEST_F(ClaudeRoomsRelay, AnswersComeFromClaudesOwnIdInItsOwnRoom) {
    const VoiceChannel space = VoiceChannel::make(QStringLiteral("Questions"), SpaceKind(SpaceKind::Text), {});
    RoomClient member(QStringLiteral("Ann"));
    member.connect(url);
    member.enter(space);

    Tunnel way;
    ClaudeRooms rooms(ClaudeRoomsDeps{.hubUrl = [this] { return url; }, .passPhrase = {}, .way = &way});
    auto keys = std::make_shared<stelvane::crypto::NetKeys>(stelvane::crypto::NetKeys::generate());
    const auto room = stelvane::testing::waitFor(rooms.roomFor(space, keys), 30000);
    ASSERT_TRUE(room);
    ASSERT_TRUE(rooms.carrier());
    EXPECT_EQ(rooms.carrier()->signer()->id(), keys->id());
    HangoutRoom::Post post;
    post.text = QStringLiteral("Here is the answer.");
    post.byName = QStringLiteral("Claude");
    ASSERT_TRUE(room->send(post));
    ASSERT_TRUE(roomUntil([&] {
        for (const HangoutMessage &m : member.room->messages())
            if (m.text == QStringLiteral("Here is the answer."))
                return true;
        return false;
    }));
    for (const HangoutMessage &m : member.room->messages())
        if (m.text == QStringLiteral("Here is the answer.")) {
            EXPECT_EQ(m.from, keys->id());
            EXPECT_NE(m.from, member.id());
            EXPECT_EQ(m.name, QStringLiteral("Claude"));
        }
    // The same room serves the next answer; stopping lets it all go.
    const auto again = stelvane::testing::waitFor(rooms.roomFor(space, keys), 30000);
    ASSERT_TRUE(again);
    EXPECT_EQ(rooms.roomOf(space.seed), rooms.roomOf(space.seed));
    stelvane::testing::waitFor(rooms.stop());
    EXPECT_FALSE(rooms.carrier());
    EXPECT_FALSE(rooms.roomOf(space.seed));
}

// The relay goes away and comes back: the room is handed out for an answer
// only once it is back in the relay's room, not while it is cut off.
TEST_F(ClaudeRoomsRelay, ARoomCutOffFromTheRelayIsHandedOutOnlyOnceItIsBack) {
    const VoiceChannel space = VoiceChannel::make(QStringLiteral("Questions"), SpaceKind(SpaceKind::Text), {});
    Tunnel way;
    ClaudeRooms rooms(ClaudeRoomsDeps{.hubUrl = [this] { return url; }, .passPhrase = {}, .way = &way});
    auto keys = std::make_shared<stelvane::crypto::NetKeys>(stelvane::crypto::NetKeys::generate());
    ASSERT_TRUE(stelvane::testing::waitFor(rooms.roomFor(space, keys), 30000));
    QPointer<HangoutRoom> room = rooms.roomOf(space.seed);
    ASSERT_TRUE(room);

    stopRelay();
    ASSERT_TRUE(roomUntil([&] { return room && room->lost(); }));
    auto asking = rooms.roomFor(space, keys);
    startRelayAgain();
    const auto again = stelvane::testing::waitFor(std::move(asking), 30000);
    ASSERT_TRUE(again);
    ASSERT_TRUE(room);
    EXPECT_TRUE(room->joined());
    EXPECT_FALSE(room->lost());
    stelvane::testing::waitFor(rooms.stop());
}

// Without a relay to dial there is no room: answers then go through the user's.
TEST(ClaudeRoomsAlone, NoRelayNoRoom) {
    Tunnel way;
    ClaudeRooms rooms(ClaudeRoomsDeps{.hubUrl = [] { return QString(); }, .passPhrase = {}, .way = &way});
    const VoiceChannel space = VoiceChannel::make(QStringLiteral("Q"), SpaceKind(SpaceKind::Text), {});
    EXPECT_FALSE(stelvane::testing::waitFor(rooms.roomFor(space, std::make_shared<stelvane::crypto::NetKeys>(stelvane::crypto::NetKeys::generate()))));
}

} // namespace
} // namespace quorvel
