#pragma once

#include "stelvane_notes/src/editor/items/footnotes.h"
#include "stelvane_notes/src/editor/items/task_toggle.h"

namespace stelvane::notes::items {

// The item behaviour of one view: footnote looks and panel, task box presses.
class ItemExtensions {
public:
    explicit ItemExtensions(const EditorState &state) : footnotes(state) {}
    void update(const EditorState &state, bool docChanged, ItemViewLike &view) {
        footnotes.update(state, docChanged, view);
    }
    // Handlers in order until one consumes the press.
    bool pointerDown(const PointerPress &press, ItemViewLike &view) {
        return footnotes.pointerDown(press, view) || taskTogglePointerDown(press, view);
    }
    FootnotePlugin footnotes;
};

} // namespace stelvane::notes::items
