#pragma once

// A text space on the relay on loopback, its owner and a member in its room,
// and what the space chat's tests do with them: find a message as a client
// got it, type into a field as keys carrying the text.

#include "quorvel_messaging/tests/spaces/room_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace quorvel::hangout_screen::chat_testing {

class SpaceChatRoom : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        owner.connect(url);
        member.connect(url);
        space = VoiceChannel::make(QStringLiteral("General"), SpaceKind(SpaceKind::Text), {});
        space.ownerKey = stelvane::crypto::NetCrypto::hex(owner.signer->publicKey());
        owner.enter(space);
        member.enter(space);
    }
    const HangoutMessage *find(spaces_testing::RoomClient &c, const QString &text) {
        for (const HangoutMessage &m : c.room->messages())
            if (m.text == text)
                return &m;
        return nullptr;
    }
    void type(QPlainTextEdit *field, const QString &text) {
        field->setFocus();
        // Key presses carrying the text, emoji included.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(field, &press);
    }
    spaces_testing::RoomClient owner{QStringLiteral("Owner")};
    spaces_testing::RoomClient member{QStringLiteral("Member")};
    VoiceChannel space;
};

} // namespace quorvel::hangout_screen::chat_testing
