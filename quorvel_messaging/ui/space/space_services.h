#pragma once

// What the space screens stand on, handed in by the client's root.

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/ui/space/space_faces.h"
#include "quorvel_messaging/voice/spaces.h"

#include <QPointer>
#include <QTimeZone>

#include <functional>

namespace quorvel {

class HangoutRoom;

namespace hangout_screen {

struct SpaceServices {
    QPointer<Voice> voice;
    QPointer<Circles> circles;
    PictureSources pictures;
    // The zone the chat's days and times are told in; the system's when unset.
    std::function<QTimeZone()> zone;
    // Wall time in ms since the epoch; the process clock when unset.
    std::function<qint64()> now;
    // The "enter_sends" setting; on when unset.
    std::function<bool()> enterSends;
    // The card a member pays a paid circle from (for reading, or for posts
    // once their balance ran out); none: no card.
    std::function<QWidget *(const VoiceChannel &space, bool forPosts)> paidCard;
    // A space carried by text: whether the space is one, and the page of
    // its people by text; none: no "People by text" button.
    std::function<bool(const VoiceChannel &space)> textedSpace;
    std::function<QWidget *(const VoiceChannel &space)> textedPeople;
    // A blend's pieces: the strip over a space's view (the view itself
    // outside a blend), the "Writing as" line over a composer, and the foot
    // in place of a composer once the user's circle is out; none: not shown.
    std::function<QWidget *(const VoiceChannel &space, QWidget *view)> blendStrip;
    std::function<QWidget *(HangoutRoom *room)> writingAs;
    std::function<QWidget *(const VoiceChannel &space)> blendOutFoot;

    QTimeZone zoneNow() const { return zone ? zone() : QTimeZone::systemTimeZone(); }
    qint64 nowMs() const;
    bool enterSendsNow() const { return !enterSends || enterSends(); }
};

} // namespace hangout_screen
} // namespace quorvel
