#pragma once

#include "stelvane_notes/src/editor/state/line_fact.h"
#include "stelvane_notes/src/editor/state/rangeset.h"
#include "stelvane_notes/src/editor/state/state.h"

#include <QString>

#include <utility>
#include <vector>

namespace stelvane::notes::maths {

// The formula spans of a text: $$…$$ and $…$ (two amounts of money make none).
std::vector<std::pair<int, int>> mathsIn(const QString &text);
// Hands the view the inline formula finder, so it marks them ("cm-maths").
Extension inlineMathsMarks();
// How many equation numbers a display's TeX takes (numbered environments only).
int _numbersOf(const QString &tex);
// Whether the position is inside code (fenced, indented or inline).
bool _inCode(const EditorState &state, int pos);
// One formula a note draws.
struct NoteFormula {
    int from = 0, to = 0; // the source, delimiters (and a block's fence lines) included
    QString tex;
    bool display = false, block = false;
    int number = 0;       // the first equation number of a numbered display, else 0
    bool source = false;  // the caret is on it: it stays source (numbers still count)
};
// The formulas of a note in order, numbered through the note.
std::vector<NoteFormula> noteFormulas(const EditorState &state);

// What a line holding "$" holds: a lone "$$" fence, or formula spans.
struct Dollars {
    bool fence = false;
    std::vector<std::pair<int, int>> spans;
};
const LineFact<Dollars> &_dollars();

// The drawn formulas of a state: their decorations, every block's start and
// end (pairwise), and the key of the dollar lines and blocks the selection touches.
struct MathsState {
    RangeSetRef decorations;
    std::vector<int> blocks;
    QString touched;
};
MathsState _build(const EditorState &state);
QString _touched(const EditorState &state, const std::vector<int> &blocks);
const StateField<MathsState> &_mathsField();
// The field's decorations; none without the field.
RangeSetRef drawnMathsIn(const EditorState &state);
// Formulas drawn in place of their source: focus tracking and the field.
Extension drawnMaths();

} // namespace stelvane::notes::maths
