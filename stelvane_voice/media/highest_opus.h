#pragma once

#include <QString>

namespace stelvane::voice {

// Rewrites every Opus fmtp line of a session description for a fixed high
// average rate: minptime 10, in-band error correction (unless fec is off),
// stereo as asked, constant bitrate, no silence suppression. An Opus type
// without an fmtp line gets one after its rtpmap line; a description with
// no Opus comes back as it was.
QString highestOpus(const QString &sdp, int kbps, bool fec = true, bool stereo = true);

// Video send limits for a number of peers.
struct VideoLimits {
    qint64 bitrate = 0; // bits per second
    QString degradation;
    double scale = 1.0; // resolution scale-down
};
VideoLimits videoFor(int peers);

struct SendLimits {
    qint64 bitrate = 0;
    double scale = 1.0;
    bool operator==(const SendLimits &) const = default;
};

} // namespace stelvane::voice
