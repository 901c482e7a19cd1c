#pragma once

#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_notes/src/editor/syntax/tree.h"

#include <functional>

namespace stelvane::notes::view {

// Whether another highlighter draws a markdown node's text.
using NestedTest = std::function<bool(const EditorState &, const syntax::NodeRef &)>;

// The tests of the highlighters that take nodes over from the markdown tree
// highlighter, which leaves those nodes unstyled.
const Facet<NestedTest> &nestedLanguage();

// True when some provided test claims the node.
bool drawnElsewhere(const EditorState &state, const syntax::NodeRef &node);

} // namespace stelvane::notes::view
