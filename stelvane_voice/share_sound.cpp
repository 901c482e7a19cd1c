/*
 * Fixes the Opus settings for shared sound in one place.
 */
#include "stelvane_voice/share_sound.h"

#include "stelvane_voice/media/highest_opus.h"

namespace stelvane::voice {

QString shareSoundOpus(const QString &sdp) { return highestOpus(sdp, 256, false, true); }

} // namespace stelvane::voice
