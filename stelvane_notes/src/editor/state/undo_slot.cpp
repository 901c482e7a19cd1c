#include "stelvane_notes/src/editor/state/undo_slot.h"

namespace stelvane::notes::undo_slot {

const Facet<NoteUndo, std::optional<NoteUndo>> &noteUndo() {
    static const auto f = Facet<NoteUndo, std::optional<NoteUndo>>::define(
        {[](const std::vector<NoteUndo> &v) { return v.empty() ? std::nullopt : std::optional<NoteUndo>(v.back()); },
         {}, false});
    return f;
}

// The handler is read but nothing provides one, so the history decides.
bool undoNote(EditorViewLike &target) {
    (void)target.state()->facet(noteUndo());
    return history::undo(target);
}

bool redoNote(EditorViewLike &target) {
    (void)target.state()->facet(noteUndo());
    return history::redo(target);
}

} // namespace stelvane::notes::undo_slot
