#pragma once

// The retro title bar lives with the design system's page frame.
#include "brisomar/src/components/title_bar.h"

namespace quorvel::kit {
using brisomar::PressTitle;
using brisomar::TitleBar;
using brisomar::TitleBarButton;
using brisomar::TitleBarParts;
using brisomar::titleBarMark;
} // namespace quorvel::kit
