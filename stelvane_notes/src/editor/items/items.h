#pragma once

#include "stelvane_notes/src/editor/items/footnotes.h"
#include "stelvane_notes/src/editor/items/task_toggle.h"

namespace stelvane::notes::items {

// The item behaviour a note editor installs: footnote looks and panel, task box presses.
inline Extension itemExtensions() { return extensionList({footnotes(), _taskToggle()->extension()}); }

} // namespace stelvane::notes::items
