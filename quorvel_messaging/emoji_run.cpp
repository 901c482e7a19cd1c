/*
 * Checks code point by code point that a text is emoji only, stopping at the first misfit.
 */
#include "quorvel_messaging/emoji_run.h"

namespace quorvel {

namespace {
bool isEmojiPoint(char32_t c) {
    return c >= 0x1F000 || (c >= 0x2190 && c <= 0x2BFF) || c == 0xA9 || c == 0xAE || c == 0x200D || c == 0x203C ||
           c == 0x2049 || c == 0x20E3 || c == 0xFE0F || (c >= 0xE0020 && c <= 0xE007F);
}
} // namespace

bool isEmojiRun(const QString &text, int max) {
    if (text.isEmpty())
        return false;
    int points = 0;
    // Counted as UCS-4, so a surrogate pair is one point and three joined emoji make five.
    for (char32_t c : text.toUcs4()) {
        if (++points > max || !isEmojiPoint(c))
            return false;
    }
    return true;
}

} // namespace quorvel
