/*
 * Declares the editing and selection commands that the key tables bind as plain functions. They
 * share one signature, a view in and a bool out, and runKeyBindings in keymaps.cpp takes true as
 * handled and stops there, while false lets it go on to later bindings of the same key.
 */
#pragma once

#include "stelvane_notes/src/editor/state/view_like.h"

namespace stelvane::notes::commands {

// Rides on every deletion of a selection, for screen readers.
const StateEffectType<QString> &announce();

bool deleteCharBackward(EditorViewLike &target);
bool deleteCharForward(EditorViewLike &target);
bool deleteGroupBackward(EditorViewLike &target);
bool deleteGroupForward(EditorViewLike &target);
bool deleteLineBoundaryBackward(EditorViewLike &target);
bool deleteLineBoundaryForward(EditorViewLike &target);
bool deleteToLineEnd(EditorViewLike &target);

bool deleteLine(EditorViewLike &target);
bool moveLineUp(EditorViewLike &target);
bool moveLineDown(EditorViewLike &target);
bool copyLineUp(EditorViewLike &target);
bool copyLineDown(EditorViewLike &target);
bool splitLine(EditorViewLike &target);
bool transposeChars(EditorViewLike &target);

bool selectLine(EditorViewLike &target);
bool selectAll(EditorViewLike &target);
bool selectParentSyntax(EditorViewLike &target);
bool simplifySelection(EditorViewLike &target);

} // namespace stelvane::notes::commands
