/*
 * Cuts a run of stored frames into parts by their recorded sizes and, for sockets that do no
 * pacing of their own, passes every part on within one call.
 */
#include "quorvel_relay/hub/hub_socket.h"

namespace quorvel::relay {

void Handing::fill()
{
    if (allRead())
        return;
    const size_t from = next;
    size_t to = from + 1;
    qint64 bytes = sizes[from];
    while (to < sizes.size() && to - from < kPartFrames && bytes + sizes[to] <= kPartBytes) {
        bytes += sizes[to];
        ++to;
    }
    next = to;
    std::vector<MaybeBytes> part = partReader ? partReader(from, to) : std::vector<MaybeBytes>(to - from);
    // A missing reader or a short answer leaves empty entries, so each frame counted in sizes
    // still passes through ready and can be reported by gone.
    part.resize(to - from);
    for (auto &frame : part)
        ready.push_back(std::move(frame));
}

void HubSocket::handOver(std::shared_ptr<Handing> handing)
{
    for (;;) {
        handing->fill();
        if (handing->ready.empty() && handing->allRead())
            break;
        while (!handing->ready.empty()) {
            MaybeBytes frame = std::move(handing->ready.front());
            handing->ready.pop_front();
            if (frame && isOpen())
                addBinary(*frame);
            if (handing->gone)
                handing->gone();
        }
    }
}

} // namespace quorvel::relay
