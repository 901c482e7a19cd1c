#pragma once

// The live call as the call designs read it, made afresh on every change of
// the call. The space screen grows this; the call screens read its fields.

#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_messaging/ui/space_call/space_person.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace quorvel {

class HangoutRoom;
class Voice;
class VoiceSession;

struct SpaceCall {
    VoiceChannel channel;
    // The user first, then the other members in call order, then extras.
    std::vector<SpacePerson> people;
    CallLevelMap levels;
    QPointer<HangoutRoom> room;
    std::optional<QString> wait; // the current waiting step's words
    int coming = 0;
    std::function<void(QWidget *)> invite;
    std::function<void(QWidget *, const SpacePerson &)> openPerson;
    std::function<void()> flipCamera;
    std::function<void(QWidget *)> chooseCamera;

    // The people after the user that carry no now-playing line.
    std::vector<SpacePerson> others() const;

    static SpaceCall live(Voice &voice, VoiceSession &session);
};

// The call inside a space page on narrow windows: none here until the space
// screen builds it.
inline QWidget *inlineSpaceCall(QWidget *, VoiceSession *) { return nullptr; }

} // namespace quorvel
