#pragma once

#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"

namespace stelvane::view {

// Steps the fake clock one frame at a time, as the frame timer would.
inline void runFrames(FakeClock &clock, qint64 ms) {
    pumpFrames();
    for (qint64 t = 0; t < ms; t += FrameScheduler::kFrameMs)
        clock.advance(FrameScheduler::kFrameMs);
}

} // namespace stelvane::view
