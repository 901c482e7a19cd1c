#pragma once

#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_notes/src/editor/syntax/tree.h"

namespace stelvane::notes::commands {

// The whole document's tree through the syntax field, parsing on demand
// while it sleeps; null when the state has no field value.
syntax::TreeRef syntaxTreeWhole(const EditorState &state);
// As syntaxTreeWhole, falling back on a parse with the command parser (or
// the plain note language), kept per document.
syntax::TreeRef syntaxTree(const EditorState &state);

} // namespace stelvane::notes::commands
