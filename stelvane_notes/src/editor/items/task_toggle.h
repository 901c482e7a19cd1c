#pragma once

#include "stelvane_notes/src/editor/view/editor_view.h"

namespace stelvane::notes::items {

struct Box {
    bool checked = false;
    int from = 0;  // the "["
    int to = 0;    // after the "]"
};

// The task box of pos's line, or none.
std::optional<Box> boxAt(const EditorState &state, int pos);
// Flips the box: "x" into an empty one, a space into a checked one.
TransactionRef toggleBox(const EditorState &state, const Box &box);
// A press without modifiers, by touch or the primary button, and in a
// read-only editor only when box taps are allowed there.
bool plainPress(const view::PointerPress &press, const view::EditorView &view);
// Flips the box under a plain press; true when it did (the press is consumed).
bool taskTogglePointerDown(const view::PointerPress &press, view::EditorView &view);
// A view plug-in carrying only that pointer-down handler.
const view::ViewPluginRef &_taskToggle();

} // namespace stelvane::notes::items
