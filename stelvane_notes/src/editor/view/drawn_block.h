#pragma once

#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_notes/src/editor/state/view_like.h"

namespace stelvane::notes::view {

// Whether the editor has focus, kept in the state so that drawn blocks
// (tables, formulas) show their source while the caret is inside them.
const StateEffectType<bool> &setDrawnFocus();
const StateField<bool> &drawnFocusField();
// The field and the view's focus changes reported into it.
Extension trackFocus();
// The field's value; false without the field.
bool focused(const EditorState &state);
// Focused, and some selection range touches from..to (its ends included).
bool caretIn(const EditorState &state, int from, int to);
// Whether a transaction reports a focus change.
bool focusMoved(const Transaction &tr);
// In an editable editor: a caret at pos and focus to the view; false otherwise.
bool openOnPress(EditorViewLike &view, int pos, const std::function<void()> &focus = {});

} // namespace stelvane::notes::view
