#pragma once

#include <QString>

namespace stelvane::voice {

// A shared screen's sound on its own connection: the description's Opus
// lines raised to 256 kbps stereo, without in-band error correction. Both
// the sharer's offer and the answer it takes pass through it.
QString shareSoundOpus(const QString &sdp);

} // namespace stelvane::voice
