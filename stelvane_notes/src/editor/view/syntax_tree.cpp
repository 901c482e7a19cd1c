/*
 * Reads the tree out of the state's syntax field: syntaxTree takes whatever tree the field holds,
 * asleep or not, while syntaxTreeOrNull turns an asleep one away.
 */
#include "stelvane_notes/src/editor/view/syntax_tree.h"

#include "stelvane_notes/src/editor/syntax/syntax_field.h"

namespace stelvane::notes::view {

syntax::TreeRef syntaxTree(const EditorState &state) {
    const auto *value = state.fieldOrNull(syntax::syntaxField());
    return value && *value ? (*value)->tree : syntax::noTree();
}

syntax::TreeRef syntaxTreeOrNull(const EditorState &state) {
    const auto *value = state.fieldOrNull(syntax::syntaxField());
    return value && *value && !(*value)->asleep ? (*value)->tree : nullptr;
}

} // namespace stelvane::notes::view
