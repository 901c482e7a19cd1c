#pragma once

#include "stelvane_notes/src/editor/state/history.h"

namespace stelvane::notes {

// A note-specific undo handler an extension could provide; none exists yet.
struct NoteUndo {
    QString name;
};

namespace undo_slot {
// The last provider in the flattened order, or none.
const Facet<NoteUndo, std::optional<NoteUndo>> &noteUndo();
bool undoNote(EditorViewLike &target);
bool redoNote(EditorViewLike &target);
} // namespace undo_slot

} // namespace stelvane::notes
