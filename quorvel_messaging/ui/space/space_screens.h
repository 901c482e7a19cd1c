#pragma once

// The space kit the other screens take, filled with the space screens.

#include "quorvel_messaging/ui/space/space_services.h"
#include "quorvel_messaging/ui/space_kit/space_kit.h"

namespace quorvel::hangout_screen {

space_kit::SpaceKit spaceKit(SpaceServices services);

} // namespace quorvel::hangout_screen
