/*
 * Tests the guard once and starts the join or leave if the service still exists; otherwise the
 * task finishes having done nothing.
 */
#include "quorvel_messaging/spaces/guarded_call.h"

#include "quorvel_messaging/spaces/spaces.h"

namespace quorvel {

QCoro::Task<void> joinWhileThere(QPointer<Voice> voice, VoiceChannel space, bool video) {
    if (!voice)
        co_return;
    auto joining = voice->join(std::move(space), video);
    co_await std::move(joining);
}

QCoro::Task<void> leaveWhileThere(QPointer<Voice> voice) {
    if (!voice)
        co_return;
    auto leaving = voice->leave();
    co_await std::move(leaving);
}

} // namespace quorvel
