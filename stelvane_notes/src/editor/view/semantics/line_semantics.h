#pragma once

#include "stelvane_notes/src/editor/items/task_toggle.h"
#include "stelvane_notes/src/editor/view/editor_view.h"
#include "stelvane_notes/src/editor/view/line/editor_line.h"

#include <QString>

#include <optional>
#include <vector>

namespace stelvane::notes::view {

// 0 for no heading, else 1 to 6.
int headingLevelOf(const QString &classes, const QString &text);
// The line's display text, inline widgets read as blanks.
QString wordsOf(const LineProjection &projection);
// The task box of a list item line.
std::optional<items::Box> boxOn(const EditorState &state, int from, int to);

// What a screen reader is told of one line.
struct LineDescription {
    enum class Kind { text, heading, task, field };
    Kind kind = Kind::text;
    int level = 0;        // headings, also while edited
    bool box = false;     // a task's box, also while edited
    bool checked = false; // the box ticked
    QString label;        // words, trimmed (the field's value untrimmed)
    int selectionFrom = 0, selectionTo = 0; // the field's selection, in words
    bool pressable = false; // editable and not the edited line: a press ticks the box or enters the line
};
// None when the line has no node of its own (blank and not being edited).
std::optional<LineDescription> describeLine(const EditorView &view, const RenderEditorLine &line);

// A link of a line as a screen reader is told it.
struct LinkNode {
    int from = 0, to = 0;
    QString url, words;
};
// The links lying wholly inside from..to, in document order: written links,
// autolinks and bare addresses (one inside a link's words is not a second).
std::vector<LinkNode> linksOn(const EditorState &state, int from, int to);
// A screen reader's press on a line: a task line ticks its box, any other
// puts the cursor at the line's end and asks for focus. False when the line
// offers no press.
bool pressLine(EditorView &view, const RenderEditorLine &line);
// Puts the cursor at the line's end and asks for focus (a task line's long
// press). False when the line offers no press.
bool enterLine(EditorView &view, const RenderEditorLine &line);
// A screen reader's selection in the edited line, in its words: selects from
// base to extent in the document (without scrolling). False when the line is
// not the edited one.
bool selectInLine(EditorView &view, const RenderEditorLine &line, int base, int extent);

} // namespace stelvane::notes::view
