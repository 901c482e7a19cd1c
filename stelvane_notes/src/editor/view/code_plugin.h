#pragma once

#include "stelvane_notes/src/editor/view/editor_view.h"

namespace stelvane::notes::view {

// Fenced code coloured by its language: the code highlighter hosted as a
// view plug-in, its marks handed on as the view's mark decorations.
const ViewPluginRef &codeHighlighterPlugin();
// The highlighter's facets and its plug-in at high precedence.
Extension fencedCode();

} // namespace stelvane::notes::view
