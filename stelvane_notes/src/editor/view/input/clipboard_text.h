#pragma once

#include "stelvane_notes/src/editor/state/state.h"

#include <optional>
#include <utility>
#include <vector>

namespace stelvane::notes::view {

// What a copy of a selection takes.
struct Copied {
    QString text;
    std::vector<std::pair<int, int>> ranges; // where the text came from, in selection order
    bool linewise = false;                   // whole lines, because every range was empty
};

// The text of the last copy or cut when it took whole lines; one for all
// editors of the program, handed to each.
struct LinewiseCopy {
    std::optional<QString> text;
};

Copied copiedRange(const EditorState &state);

struct CopyResult {
    std::optional<TransactionSpec> cut; // the deletion to dispatch for a cut
    std::optional<QString> text;        // none: nothing to copy
};
// What a copy (or cut) puts on the clipboard; records a line-wise copy in `memory`.
CopyResult copyOf(const EditorState &state, bool cut, LinewiseCopy &memory);

// The changes and selection of pasting `text` over the selection.
TransactionSpec pasteOf(const EditorState &state, const QString &text, const LinewiseCopy &memory);

} // namespace stelvane::notes::view
