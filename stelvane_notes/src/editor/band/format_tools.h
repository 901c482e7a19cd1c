#pragma once

#include "stelvane_notes/src/editor/commands/format.h"
#include "stelvane_notes/src/editor/state/state.h"
#include "stelvane_icons/src/icon_data.h"

#include <functional>
#include <optional>
#include <vector>

namespace stelvane::notes::band {

enum class Mark { bold, italic, code, strike };
QString wrapOf(Mark mark);


// One tool of the format bar.
struct StyleTool {
    QString id; // "mark:bold", "block:task", "insert:link"
    stelvane::icons::LucideIcon icon;
    QString label, hint; // English, translated when shown
    std::function<bool(const EditorState &)> active;
    std::function<TransactionRef(const EditorState &, bool focused)> run; // null: nothing to do
};

// Every tool, by kind, in catalogue order: the marks bold, italic, strike and
// code; the blocks heading, quote, list, numbered and to-do; the inserts link,
// table and rule.
std::vector<StyleTool> markTools();
std::vector<StyleTool> blockTools();
std::vector<StyleTool> insertTools();
// What the bar shows: bold, italic, heading, list, to-do and link.
std::vector<StyleTool> formatBarTools();

// Wraps each selection range in the text, or unwraps it when it stands just
// outside the range or at both ends inside it.
TransactionRef toggleWrap(const EditorState &state, const QString &wrap);
TransactionRef toggleMark(const EditorState &state, Mark mark);
// The wraps standing directly before and after the main range.
QStringList activeWraps(const EditorState &state, const QStringList &wraps);
std::vector<Mark> activeMarks(const EditorState &state);
// The block kind of the head's line (a task before a bullet), or none.
std::optional<commands::Block> activeBlock(const EditorState &state);
// A small table with its first header selected.
TransactionRef insertTable(const EditorState &state, bool focused);

} // namespace stelvane::notes::band
