#pragma once

#include "stelvane_notes/src/editor/view/editor_view.h"

#include <optional>

namespace stelvane::notes::view {

// One page step: the viewport's extent less what a keyboard covers and 5 px,
// at least a line; 20 lines when the view is not shown in a viewport.
double pageHeight(double lineHeight, std::optional<double> viewportExtent, double covered = 0);

// A position moved out of the view's atomic ranges, to the nearer end (the
// end when both are as near), until nothing moves it.
int skipAtoms(const EditorView &view, int pos);
int skipAtoms(const std::vector<RangeSetRef> &atomic, int pos);

} // namespace stelvane::notes::view
