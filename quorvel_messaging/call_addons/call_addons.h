#pragma once

// The call's add-ons of one client, as its screens find them in the view
// kit's scope; any may be none.

#include <QPointer>

namespace quorvel {

class Soundboard;

struct CallAddons {
    QPointer<Soundboard> soundboard;

    bool operator==(const CallAddons &) const = default;
};

} // namespace quorvel
