#pragma once

// Calling a thread's friend: a friend beyond this relay's network gets the
// relay words and no call; a failure says "Couldn't call: "; a friend who
// cannot be reached is named and its call left; a call that went out shows
// the voice page.

#include "quorvel_messaging/friends/buddy.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

namespace quorvel {
class Buddies;
}

namespace quorvel::conversation {

struct FriendCallRoad {
    // Places the call (the one-to-one call service); true when it went out.
    std::function<QCoro::Task<bool>(Buddy, bool video)> place;
    // Whether the friend lives beyond this relay's network, and its relay.
    std::function<bool(const Buddy &)> apart;
    std::function<QString(const Buddy &)> relayOf;
    // Whether the user's relay passes messages on to other relays.
    std::function<bool()> relayTalks;
    // Shows the voice page (the shell's "voice" place).
    std::function<void()> showVoice;
    // Leaves the live call when it is a friend call (one that reached nobody).
    std::function<void()> leaveFriendCall;
    // Tells the user (a toast from the context); danger for failures.
    std::function<void(QString words, bool danger)> say;
};

// Runs one call; the context's going away ends it quietly.
QCoro::Task<void> callFriend(QPointer<QWidget> context, Buddy friendRecord, bool video, FriendCallRoad road);

} // namespace quorvel::conversation
