#pragma once

// The space kit the other screens take, filled with the space screens.

#include "quorvel_screens/circles/blend_strip.h"
#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_screens/space_kit/space_kit.h"

namespace quorvel::hangout_screen {

space_kit::SpaceKit spaceKit(SpaceServices services);
// The space pages carry a blend's pieces on strip: the strip over the page,
// "Writing as" over the composer and the out foot in its place.
void useBlendPieces(SpaceServices &services, blend_ui::BlendStripServices strip);

} // namespace quorvel::hangout_screen
