#pragma once

#include "stelvane_notes/src/editor/marks/format_marks.h"
#include "stelvane_notes/src/editor/marks/mark_notes.h"
#include "stelvane_notes/src/editor/marks/text_effects.h"
#include "stelvane_notes/src/editor/marks/wisp_format.h"

namespace stelvane::notes::marks {

// The inline-format extensions a note page installs.
inline Extension markExtensions() { return extensionList({formatLooks(), wispFormat(), textEffects(), markNotes()}); }

} // namespace stelvane::notes::marks
