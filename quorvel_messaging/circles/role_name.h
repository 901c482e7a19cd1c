#pragma once

namespace quorvel {

// A circle role's name: trimmed, 1 to this many characters. A longer name
// does not read on any member's device, so none is ever written.
struct RoleName {
    static constexpr int most = 40;
};

} // namespace quorvel
