#pragma once

// The room the navigation pill takes at the foot of a pane, kept clear by
// the lists under it.

namespace brisomar {
class Tokens;
}

namespace quorvel {

struct NavPill {
    // The inset lists keep for the pill: the length "brisomar-space-4".
    static double inset(const brisomar::Tokens &tokens);
};

} // namespace quorvel
