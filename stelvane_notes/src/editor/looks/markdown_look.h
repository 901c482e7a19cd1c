#pragma once

#include "stelvane_notes/src/editor/looks/look.h"

namespace stelvane::notes::looks {

// The note's markdown: headings, emphasis, code and its highlight tags,
// links and marks, and the line classes of headings, quotes, items, code
// blocks and rules. The first sheet of every editor look; made once.
const LookSheetRef &markdownLook();

} // namespace stelvane::notes::looks
