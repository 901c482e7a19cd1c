#pragma once

// The call's add-ons of one client, as its screens find them in the view
// kit's scope; any may be none.

#include <QPointer>

namespace quorvel {

class Soundboard;
class WatchTogether;

struct CallAddons {
    QPointer<Soundboard> soundboard;
    QPointer<WatchTogether> watch;

    bool operator==(const CallAddons &) const = default;
};

} // namespace quorvel
