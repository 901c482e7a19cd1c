#pragma once

// An owner and a member of "Tea club" on a loopback relay, each in the room.

#include "quorvel_messaging/tests/spaces/room_fixture.h"

namespace quorvel::hangout_screen::space_testing {

class SpacePair : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        owner.connect(url);
        member.connect(url);
        space = VoiceChannel::make(QStringLiteral("Tea club"), SpaceKind(SpaceKind::Text), {});
        space.ownerKey = stelvane::crypto::NetCrypto::hex(owner.signer->publicKey());
        owner.enter(space);
        member.enter(space);
    }
    // The first message of c's room with this text.
    static const HangoutMessage *find(spaces_testing::RoomClient &c, const QString &text) {
        for (const HangoutMessage &m : c.room->messages())
            if (m.text == text)
                return &m;
        return nullptr;
    }
    spaces_testing::RoomClient owner{QStringLiteral("Owner")};
    spaces_testing::RoomClient member{QStringLiteral("Member")};
    VoiceChannel space;
};

} // namespace quorvel::hangout_screen::space_testing
