#pragma once

#include "stelvane_notes/src/editor/commands/format.h"

namespace stelvane::notes::commands {

// Where a block goes: one change, and the selection inside the block.
struct Plan {
    int from = 0;
    int to = 0;
    QString insert;
    std::optional<std::pair<int, int>> selection;  // anchor, head
    std::optional<EditorSelection> editorSelection() const;
};

// The block replaces the line at pos when the line gives way, else follows
// it after a blank line; lines with words around it are kept a blank line apart.
Plan blockPlan(const EditorState &state, int pos, const QString &block, BlockSelect select);
// A line with no words, bookmark or anchor may be replaced by a block.
bool givesWay(const QString &line);
// The plan as an undo step of its own ("input.table").
TransactionRef applyPlan(const EditorState &state, const Plan &plan);

} // namespace stelvane::notes::commands
