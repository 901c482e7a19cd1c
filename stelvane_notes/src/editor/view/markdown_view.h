#pragma once

#include "stelvane_notes/src/editor/syntax/language.h"
#include "stelvane_notes/src/editor/view/editor_view.h"
#include "stelvane_notes/src/editor/view/line/line_spec.h"

#include <QSet>

namespace stelvane::notes::view {

// Marks with the look classes of the syntax nodes around each stretch of text.
const ViewPluginRef &treeHighlighter();
// Line classes (headings, quotes, code, items with hanging markers).
const ViewPluginRef &brenikLines();
// Markup hidden off the lines the selection touches; hidden markup is atomic.
const ViewPluginRef &styledMarkup();
// The marker prefix of a list item line, when text follows it.
std::optional<QString> markerOf(const QString &line);
// Lines touched by any selection range.
QSet<int> selectedLines(const EditorState &state);

// The extensions of a note's editor: the markdown syntax, its highlighting
// and line classes, and (formatted) hidden markup.
Extension noteViewExtensions(bool formatted);

// One entry's description and selection.
// The note's parser: markdown with the built-in custom formats; made once.
syntax::ParserRef noteParser();

LineSpecRef resolveLineSpec(const LineProjectionRef &projection, const looks::Look &look,
                            const looks::LineContext &context);
LineSelection selectionFor(const EditorView &view, int start, int end);
looks::LineContext contextOf(const EditorView &view, int line, int entryEnd);
std::vector<LineProjection::AtomicRange> atomicIn(const EditorView &view, int from, int to);
// The atomic ranges around each selection range (for motion).
std::vector<LineProjection::AtomicRange> atomicRangesOf(const EditorView &view, const EditorState &state);
// The LineSpec of the entry at a line (none for a block entry or without a look).
LineSpecRef buildLineSpec(const EditorView &view, int line, int *entryEnd = nullptr);

// What an entry was last built from, so that an unchanged line is not built again.
struct EntryKeep {
    LineSpecRef desc; // none before the first build and after a block build
    looks::LineContext context;
    looks::LookRef look;
    LineSelection selection;
    int from = -1; // the line's start at the last build
    bool plain = false;
};
// Contexts that give a line the same look.
bool sameLineContext(const looks::LineContext &a, const looks::LineContext &b);

// One entry as the sliver gets it.
struct BuiltEntry {
    enum class Kind {
        none,  // no look yet: nothing to show
        kept,  // the entry stays as it was built
        line,  // a text line with its description and selection
        block, // a block widget replaces the entry's lines
    };
    Kind kind = Kind::none;
    LineSpecRef desc;
    LineSelection selection;
    int end = 0;           // the entry's end in the document
    bool resolved = false; // the description was made anew
};
// The entry starting at a line; keep (may be none) says what was built last
// time and is brought up to date.
BuiltEntry buildEntry(const EditorView &view, int line, EntryKeep *keep, const DirtyLines &dirty);

} // namespace stelvane::notes::view
