/*
 * Holds rows of a marked text, a command and the marked text expected afterwards, grouped into one
 * function per theme. In the marks, § is a cursor, « the fixed end of a selection and » its moving
 * end, so "»a«b" is a selection made backward. A null result differs from getting the same text
 * back: cursorCharRight at the end of "ab" expects null, while cursorDocEnd there expects "ab§".
 * Each function builds its table on the first call and returns a reference to that one table, so
 * callers share the rows and cannot change them.
 */
#pragma once

#include "stelvane_notes/src/editor/commands/deletion.h"
#include "stelvane_notes/src/editor/commands/indent.h"
#include "stelvane_notes/src/editor/commands/motion.h"
#include "stelvane_notes/tests/commands/marked_state.h"

// The command tables, shared by the commands' own tests and the view's,
// which runs the same rows on a real editor view.
namespace stelvane::notes::cmdtest {

using namespace commands;

// A character step crosses a whole cluster: a letter with its combining accent, a flag pair or a
// joined emoji. With a selection, a cursor command collapses it to the edge in its direction
// without stepping further, so "«ab»c" moves right to "ab§c". A group step skips leading blanks,
// even over a line break, before it takes the word.
inline const std::vector<CommandCase> &characterAndGroupSteps() {
    static const std::vector<CommandCase> cases{
        {"§ab", cursorCharLeft, nullptr},
        {"ab§", cursorCharRight, nullptr},
        {"§e\u0301x", cursorCharRight, "e\u0301§x"},
        {"§\U0001F1EB\U0001F1F7x", cursorCharRight, "\U0001F1EB\U0001F1F7§x"},
        {"§\U0001F469\u200D\U0001F467x", cursorCharRight, "\U0001F469\u200D\U0001F467§x"},
        {"a§\nb", cursorCharRight, "a\n§b"},
        {"a\n§b", cursorCharLeft, "a§\nb"},
        {"«ab»c", cursorCharRight, "ab§c"},
        {"a«bc»", cursorGroupLeft, "a§bc"},
        {"«ab»", cursorCharLeft, "§ab"},
        {"a§bc", selectCharRight, "a«b»c"},
        {"a«b»c", selectCharLeft, "a§bc"},
        {"foo§  bar baz", cursorGroupRight, "foo  bar§ baz"},
        {"§foo.bar", cursorGroupRight, "foo§.bar"},
        {"foo§\n  bar x", cursorGroupRight, "foo\n  bar§ x"},
        {"foo bar§", cursorGroupLeft, "foo §bar"},
        {"§foo §bar", cursorGroupRight, "foo§ bar§"},
        {"§ab", selectGroupRight, "«ab»"},
    };
    return cases;
}

// The rows need an atomic range over offsets 5 to 10, which their marks do not show. A step into
// it from either edge lands on the far edge, while a step away from it moves one character.
inline const std::vector<CommandCase> &atomicRangesAreSteppedOverWhole() {
    static const std::vector<CommandCase> cases{
        {"01234§56789abc", cursorCharRight, "0123456789§abc"},
        {"0123456789§abc", cursorCharLeft, "01234§56789abc"},
        {"01234§56789abc", cursorCharLeft, "0123§456789abc"},
        {"0123456789§abc", cursorCharRight, "0123456789a§bc"},
    };
    return cases;
}

// Going backward toggles: from the text to the end of the indentation, from there to column 0, and
// from column 0 back to the indentation. cursorLineStart goes straight to column 0.
inline const std::vector<CommandCase> &lineBoundariesAndDocumentEnds() {
    static const std::vector<CommandCase> cases{
        {"x\n    abc§", cursorLineBoundaryBackward, "x\n    §abc"},
        {"x\n    §abc", cursorLineBoundaryBackward, "x\n§    abc"},
        {"x\n§    abc", cursorLineBoundaryBackward, "x\n    §abc"},
        // indentation is white space as the script reads it (U+FEFF counts)
        {"x\n\uFEFFabc§", cursorLineBoundaryBackward, "x\n\uFEFF§abc"},
        {"a§bc\nd", cursorLineBoundaryForward, "abc§\nd"},
        // a cursor without association gains the line end's
        {"abc§\nd", cursorLineBoundaryForward, "abc§\nd"},
        {"  ab§c", selectLineBoundaryBackward, "  »ab«c"},
        {"x\n  ab§c", cursorLineStart, "x\n§  abc"},
        {"x\n  a§bc\ny", selectLineEnd, "x\n  a«bc»\ny"},
        {"ab\nc§d", cursorDocStart, "§ab\ncd"},
        {"ab\nc§d", selectDocEnd, "ab\nc«d»"},
        {"a«b»\ncd", selectDocStart, "»a«b\ncd"},
        // always dispatches
        {"ab§", cursorDocEnd, "ab§"},
    };
    return cases;
}

// The cursor jumps to the outer side of the partner bracket. A bracket inside inline code does not
// pair with one outside it, so the ) between backticks is passed over. With no bracket beside the
// cursor the result is null.
inline const std::vector<CommandCase> &matchingBrackets() {
    static const std::vector<CommandCase> cases{
        {"x (a [b] c)§ y", cursorMatchingBracket, "x §(a [b] c) y"},
        {"x §(a [b] c) y", cursorMatchingBracket, "x (a [b] c)§ y"},
        {"x (a `)` b)§", cursorMatchingBracket, "x §(a `)` b)"},
        {"x (a] y§", cursorMatchingBracket, nullptr},
        {"a§b", cursorMatchingBracket, nullptr},
    };
    return cases;
}

// These rows depend on the Markdown syntax tree: from inside the emphasis a step goes to the
// node's outer edge, past its mark.
inline const std::vector<CommandCase> &syntaxSteps() {
    static const std::vector<CommandCase> cases{
        // into the paragraph, into the emphasis, past its opening mark
        {"§ab *cd* ef\n\ngh", cursorSyntaxRight, "ab *§cd* ef\n\ngh"},
        {"ab *cd* ef\n\ngh§", cursorSyntaxLeft, "ab *cd* ef\n\n§gh"},
        {"ab *c§d* ef", cursorSyntaxRight, "ab *cd*§ ef"},
        {"ab *c§d* ef", cursorSyntaxLeft, "ab §*cd* ef"},
        {"ab *c§d* ef", selectSyntaxRight, "ab *c«d*» ef"},
        // a cell of a lone no-break space is white space: stepped over to the next pipe
        {"|a|§\u00A0|b|\n|-|-|-|", cursorSyntaxRight, "|a|\u00A0|§b|\n|-|-|-|"},
    };
    return cases;
}

// In pure indentation, backspace goes back to the previous multiple of two columns: five blanks
// become four, and four become two. After other text, or on a tab, it removes one character.
// Backward deletion takes only the accent off a letter, whereas forward deletion takes both
// together.
inline const std::vector<CommandCase> &charactersAndIndentation() {
    static const std::vector<CommandCase> cases{
        {"§ab", deleteCharBackward, nullptr},
        {"ab§", deleteCharForward, nullptr},
        {"a\n§b", deleteCharBackward, "a§b"},
        {"a§\nb", deleteCharForward, "a§b"},
        {"     §x", deleteCharBackward, "    §x"},
        {"    §x", deleteCharBackward, "  §x"},
        {"\t§x", deleteCharBackward, "§x"},
        {"  \t§x", deleteCharBackward, "  §x"},
        {"a   §x", deleteCharBackward, "a  §x"},
        {"x\u2764\uFE0F§", deleteCharBackward, "x§"},
        {"e\u0301§x", deleteCharBackward, "e§x"},
        {"§e\u0301x", deleteCharForward, "§x"},
        {"a«bc»d", deleteCharForward, "a§d"},
    };
    return cases;
}

// A single blank goes together with the word beyond it, but a longer run of blanks is deleted
// alone: "foo bar §" leaves "foo §", and "foo   §" leaves "foo§". At a line's edge the commands
// remove the line break instead.
inline const std::vector<CommandCase> &groupsAndLineBoundaries() {
    static const std::vector<CommandCase> cases{
        {"foo bar §", deleteGroupBackward, "foo §"},
        {"foo   §", deleteGroupBackward, "foo§"},
        {"§foo bar", deleteGroupForward, "§ bar"},
        {"§ foo bar", deleteGroupForward, "§ bar"},
        {"a\n§b", deleteGroupBackward, "a§b"},
        {"ab\n§cd", deleteLineBoundaryBackward, "ab§cd"},
        {"ab\nc§d", deleteLineBoundaryBackward, "ab\n§d"},
        {"a§b\ncd", deleteLineBoundaryForward, "a§\ncd"},
        {"ab§\ncd", deleteToLineEnd, "ab§cd"},
        {"a§b\ncd", deleteToLineEnd, "a§\ncd"},
        {"ab§", deleteToLineEnd, nullptr},
    };
    return cases;
}

// Needs the same atomic range over offsets 5 to 10. A selection that cuts into it is widened to
// its edge: 7 to 12 becomes 5 to 12, which leaves "01234§23".
inline const std::vector<CommandCase> &atomicRangesAndUserEvents() {
    static const std::vector<CommandCase> cases{
        {"0123456789§abc", deleteCharBackward, "01234§abc"},
        {"0123456«78901»23", deleteCharBackward, "01234§23"},
    };
    return cases;
}

// Neighbouring lines with cursors move as one block. A block already at the edge stays put, and
// its cursor is missing from the result if another block does move, as in the row with cursors on
// a and d. Deleting the last line takes the break before it. transposeChars treats a line break as
// a character, so "ab\n§cd" becomes "abc\n§d".
inline const std::vector<CommandCase> &wholeLines() {
    static const std::vector<CommandCase> cases{
        {"a§b", deleteLine, "§"},
        {"a§b\ncd\nef", deleteLine, "c§d\nef"},
        {"ab\nc§d\nef", deleteLine, "ab\ne§f"},
        {"ab\ncd\ne§f", deleteLine, "ab\ncd§"},
        {"a§\nb§\nc", moveLineDown, "c\na§\nb§"},
        {"a\nb\nc§", moveLineDown, nullptr},
        {"a§\nb\nc\nd§", moveLineUp, "a\nb\nd§\nc"},
        {"a§b\nc", moveLineUp, nullptr},
        {"ab§c\nd", copyLineDown, "abc\nab§c\nd"},
        {"ab§c\nd", copyLineUp, "ab§c\nabc\nd"},
        {"a«b\nc»d\ne", copyLineDown, "ab\ncd\na«b\nc»d\ne"},
        {"ab§cd", splitLine, "ab§\ncd"},
        {"a«b»c", splitLine, "a§\nc"},
        {"a§b", transposeChars, "ba§"},
        {"ab\n§cd", transposeChars, "abc\n§d"},
        {"§ab", transposeChars, nullptr},
        {"ab§", transposeChars, nullptr},
    };
    return cases;
}

// selectLine includes the line's break where there is one, and neighbouring lines merge into one
// range. simplifySelection reduces several cursors to one, or collapses a range to its moving end.
inline const std::vector<CommandCase> &lineAndSyntaxSelection() {
    static const std::vector<CommandCase> cases{
        {"a\nb§c", selectLine, "a\n«bc»"},
        {"a§b\ncd", selectLine, "«ab\n»cd"},
        {"a§b\nc§d\n\nx", selectLine, "«ab\ncd\n»\nx"},
        {"a§b", selectAll, "«ab»"},
        {"a *b§c* d", selectParentSyntax, "a «*bc*» d"},
        {"a «*bc*» d", selectParentSyntax, "«a *bc* d»"},
        {"«a *bc* d»", selectParentSyntax, nullptr},
        {"a§b c§d", simplifySelection, "a§b cd"},
        {"a»bc«d", simplifySelection, "a§bcd"},
        {"a«bc»d", simplifySelection, "abc§d"},
        {"a§b", simplifySelection, nullptr},
    };
    return cases;
}

// Blanks around the cursor are dropped before the indentation is added, so "  ab§  cd" does not
// end up with four blanks before cd. Between a bracket pair two breaks go in, with the cursor on
// the middle line. insertBlankLine leaves the text unsplit and takes its indentation from the last
// selected line.
inline const std::vector<CommandCase> &newLinesCarryIndentation() {
    static const std::vector<CommandCase> cases{
        {"  ab§  cd", insertNewlineAndIndent, "  ab\n  §cd"},
        {"x\n §  ab", insertNewlineAndIndent, "x\n\n   §ab"},
        {"x\n  §", insertNewlineAndIndent, "x\n\n  §"},
        {"  f(§)", insertNewlineAndIndent, "  f(\n  §\n  )"},
        {"a [§] b", insertNewlineAndIndent, "a [\n§\n] b"},
        {"a«bc»d", insertNewlineAndIndent, "a\n§d"},
        {"  a§b\nc", insertBlankLine, "  ab\n  §\nc"},
        {"a«b\n  c»d\ne", insertBlankLine, "ab\n  cd\n  §\ne"},
    };
    return cases;
}

// Two cursors in one line indent it once, and a line that the selection touches only at its very
// start is left out. The unit is two columns; a tab counts as four, so indentLess turns it into
// two blanks.
inline const std::vector<CommandCase> &selectedLinesIndentOnce() {
    static const std::vector<CommandCase> cases{
        {"a«b\nc»d", indentMore, "  a«b\n  c»d"},
        {"«ab\n»cd", indentMore, "  «ab\n»cd"},
        {"a§b§c", indentMore, "  a§b§c"},
        {"x\n§\ny", indentMore, "x\n  §\ny"},
        {"   a§", indentLess, " a§"},
        {"  a§", indentLess, "a§"},
        {"\ta§", indentLess, "  a§"},
        {"a§b", indentLess, "a§b"},
        {"a§b", indentSelection, "a§b"},
    };
    return cases;
}

// Null is expected here rather than the unchanged text, so both commands have to decline instead
// of dispatching an empty change.
inline const std::vector<CommandCase> &commentsNeverChangeTheNote() {
    static const std::vector<CommandCase> cases{
        {"a§b", toggleComment, nullptr},
        {"a§b", toggleBlockComment, nullptr},
    };
    return cases;
}

} // namespace stelvane::notes::cmdtest
