#pragma once

#include <QString>

namespace quorvel {

// True when the text is not empty, has at most `max` code points and every
// one is an emoji code point.
bool isEmojiRun(const QString &text, int max = 12);

} // namespace quorvel
