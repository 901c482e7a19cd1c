#pragma once

// Scam signs in a chat from a stranger: romance openers, investment pitches,
// fake support notices. Reads only what the chat record holds.

#include "quorvel_messaging/inbox/inbox_model.h"

#include <optional>

namespace quorvel::scams {

// "Looks like a scam: ...", "Pretends to be Telegram", the network's own
// warning, or none. Answers are kept for the run.
std::optional<QString> scamOf(const InboxChat &chat);
// The same without the cache.
std::optional<QString> check(const InboxChat &chat);
// "hearts and roses in the name", "a name full of emoji", or none.
std::optional<QString> nameSign(const QString &title);

} // namespace quorvel::scams
