#pragma once

#include "stelvane_notes/src/editor/state/view_like.h"

#include <optional>
#include <utility>

namespace stelvane::notes::commands {

// A range moved one line down (forward) or up.
using VerticalMotionFn = std::function<SelectionRange(const EditorState &, const SelectionRange &, bool forward)>;
// Spans the cursor may not stop inside, sorted by from, then to.
using AtomicSpans = std::vector<std::pair<int, int>>;
using AtomicSpansFn = std::function<AtomicSpans(const EditorState &)>;

// The view lends its line layout here; by column when nothing is provided.
const Facet<VerticalMotionFn, VerticalMotionFn> &verticalMotion();
// A cursor at the start or end of the head's visual line; the document line's when nothing is provided.
using LineBoundaryFn = VerticalMotionFn;
const Facet<LineBoundaryFn, LineBoundaryFn> &lineBoundaryMotion();
const Facet<AtomicSpansFn> &atomicRangesFor();

SelectionRange moveByChar(const EditorState &state, const SelectionRange &range, bool forward);
SelectionRange moveByGroup(const EditorState &state, const SelectionRange &range, bool forward);
SelectionRange moveToLineBoundary(const EditorState &state, const SelectionRange &range, bool forward);
SelectionRange moveVerticallyByColumn(const EditorState &state, const SelectionRange &range, bool forward);

struct BracketMatch {
    std::pair<int, int> start;
    std::optional<std::pair<int, int>> end;  // none: the search reached the edge
    bool matched = false;
};
// The match of the bracket just after pos (dir 1) or just before it (dir -1).
std::optional<BracketMatch> matchBrackets(const EditorState &state, int pos, int dir);

// Shared with the deletion and line commands.
using RangeMotion = std::function<SelectionRange(const SelectionRange &)>;
EditorSelection mapSelection(const EditorSelection &selection, const RangeMotion &how);
TransactionSpec selectionRequest(const EditorSelection &selection);

bool cursorCharLeft(EditorViewLike &target);
bool cursorCharRight(EditorViewLike &target);
bool selectCharLeft(EditorViewLike &target);
bool selectCharRight(EditorViewLike &target);
bool cursorGroupLeft(EditorViewLike &target);
bool cursorGroupRight(EditorViewLike &target);
bool selectGroupLeft(EditorViewLike &target);
bool selectGroupRight(EditorViewLike &target);
bool cursorLineBoundaryBackward(EditorViewLike &target);
bool cursorLineBoundaryForward(EditorViewLike &target);
bool cursorLineBoundaryLeft(EditorViewLike &target);
bool cursorLineBoundaryRight(EditorViewLike &target);
bool selectLineBoundaryBackward(EditorViewLike &target);
bool selectLineBoundaryForward(EditorViewLike &target);
bool selectLineBoundaryLeft(EditorViewLike &target);
bool selectLineBoundaryRight(EditorViewLike &target);
bool cursorLineStart(EditorViewLike &target);
bool cursorLineEnd(EditorViewLike &target);
bool selectLineStart(EditorViewLike &target);
bool selectLineEnd(EditorViewLike &target);
bool cursorSyntaxLeft(EditorViewLike &target);
bool cursorSyntaxRight(EditorViewLike &target);
bool selectSyntaxLeft(EditorViewLike &target);
bool selectSyntaxRight(EditorViewLike &target);
bool cursorDocStart(EditorViewLike &target);
bool cursorDocEnd(EditorViewLike &target);
bool selectDocStart(EditorViewLike &target);
bool selectDocEnd(EditorViewLike &target);
bool cursorMatchingBracket(EditorViewLike &target);

} // namespace stelvane::notes::commands
