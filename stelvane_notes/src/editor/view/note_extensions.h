#pragma once

#include "stelvane_notes/src/editor/syntax/language.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"

#include <vector>

namespace stelvane::notes::view {

// The one extension list a note's state is made from, in this order: the
// markdown syntax with the formats, the tree highlighter with their rules,
// the fenced-code highlighter, the block lines, the markdown extras, the
// drawn formulas, the caller's extensions, the read-only switch and the
// display mode. The order decides among extensions of equal precedence.
Extension noteExtensions(const std::vector<syntax::BrenikFormat> &formats, const std::vector<Extension> &extensions,
                         bool readOnly, NoteView display = NoteView::mixed);
// Read-only and not editable, or the opposite.
Extension readOnlyExtensions(bool readOnly);

} // namespace stelvane::notes::view
