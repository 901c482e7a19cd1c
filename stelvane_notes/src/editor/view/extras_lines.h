#pragma once

#include "stelvane_notes/src/editor/view/editor_view.h"

namespace stelvane::notes::view {

// Line classes of the markdown extras in sight: front matter lines
// ("cm-front"), callouts ("cm-callout" with "data-callout", the first line
// "cm-calloutTop", the label "cm-calloutName"), definitions and their terms.
RangeSetRef extrasDecorations(const EditorState &state, const std::vector<DocRange> &visible);
const ViewPluginRef &extrasPlugin();

} // namespace stelvane::notes::view
