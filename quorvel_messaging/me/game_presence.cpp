/*
 * Hands out one process-wide GamePresence, built on first use.
 */
#include "quorvel_messaging/me/game_presence.h"

namespace quorvel {

GamePresence &GamePresence::instance() {
    static GamePresence one;
    return one;
}

} // namespace quorvel
