#pragma once

#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_notes/src/editor/syntax/tree.h"

namespace stelvane::notes::view {

// The syntax field's tree; the empty text's tree without an awake field.
syntax::TreeRef syntaxTree(const EditorState &state);
// The field's tree when it is awake, else null.
syntax::TreeRef syntaxTreeOrNull(const EditorState &state);

} // namespace stelvane::notes::view
