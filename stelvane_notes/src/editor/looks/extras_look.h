#pragma once

#include "stelvane_notes/src/editor/looks/look.h"

namespace stelvane::notes::looks {

// The looks of the markdown extras: super- and subscript, callouts, front
// matter lines, definition lists and inline maths.
const LookSheetRef &extrasLook();

} // namespace stelvane::notes::looks
