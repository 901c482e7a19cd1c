#pragma once

#include "stelvane_notes/src/editor/syntax/language.h"
#include "stelvane_notes/src/editor/view/editor_view.h"
#include "stelvane_notes/src/editor/view/line/line_spec.h"
#include "stelvane_notes/src/editor/view/markdown_rules.h"

#include <QSet>

namespace stelvane::notes::view {

// How a note shows its markup: everywhere, dimmed (mixed), or hidden off the
// lines a selection touches while the editor has focus (formatted).
enum class NoteView { mixed, formatted };
// Whether the view is in formatted mode: true when any provider says so.
const Facet<bool, bool> &formattedView();
// A display mode's extensions: the hidden markup and formattedView for
// formatted; none for mixed.
Extension noteView(NoteView display);

// The built-in custom inline formats as the parser reads them, in list order.
const std::vector<syntax::BrenikFormat> &noteFormats();
// The markdown parser of notes with these formats; one per distinct list.
syntax::ParserRef noteParserFor(const std::vector<syntax::BrenikFormat> &formats);
// The highlighter's rules: the markdown rules, plus "<name>Mark" as a mark
// (not inherited) per format.
QHash<QString, MarkdownRule> highlightRules(const std::vector<syntax::BrenikFormat> &formats);
// Marks with the look classes of the syntax nodes around each stretch of
// text, by the rules of these formats, at high precedence. The same formats'
// names give the same plug-in.
Extension brenikHighlight(const std::vector<syntax::BrenikFormat> &formats);
// Line classes (headings, quotes, code, items with hanging markers).
const ViewPluginRef &brenikLines();
// Markup hidden off the lines the selection touches; hidden markup is atomic.
const ViewPluginRef &styledMarkup();
// The marker prefix of a list item line, when text follows it.
std::optional<QString> markerOf(const QString &line);
// Lines touched by any selection range.
QSet<int> selectedLines(const EditorState &state);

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
