/*
 * Runs one call to a friend as a coroutine. It rules out a friend on another network before
 * placing anything, then awaits the call and ends in a failure notice, the voice page, or a notice
 * that the friend can't be reached, after which the call is left.
 */
#include "quorvel_screens/conversation/thread_calls.h"

#include "quorvel_messaging/spaces/friend_calls.h"

#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"

namespace quorvel::conversation {

QCoro::Task<void> callFriend(QPointer<QWidget> context, Buddy friendRecord, bool video, FriendCallRoad road) {
    const QString shown = friendRecord.shown();
    if (road.apart && road.apart(friendRecord)) {
        if (road.say)
            road.say(FriendCalls::callElsewhereWords(shown, road.relayOf ? road.relayOf(friendRecord) : QString(),
                                                     road.relayTalks && road.relayTalks()),
                     false);
        co_return;
    }
    if (!road.place)
        co_return;
    bool wentOut = false;
    // Kept as text instead of being said in the catch: the await may have outlived the context, so
    // the check below has to come before any of the endings.
    std::optional<QString> failure;
    try {
        auto t = road.place(friendRecord, video);
        wentOut = co_await std::move(t);
    } catch (const std::exception &e) {
        failure = stelvane::errorText(e);
    }
    if (!context)
        co_return;
    if (failure) {
        if (road.say)
            road.say(stelvane::words::t(QStringLiteral("Couldn't call: ")) + *failure, true);
        co_return;
    }
    if (wentOut) {
        if (road.showVoice)
            road.showVoice();
        co_return;
    }
    if (road.say)
        road.say(stelvane::words::t(QStringLiteral("{name} can't be reached right now")).replace(QStringLiteral("{name}"), shown),
                 false);
    if (road.leaveFriendCall)
        road.leaveFriendCall();
}

} // namespace quorvel::conversation
