/*
 * Computes where cursors and selections go, and dispatches the result. A command takes the state
 * from the view, builds a RangeMotion on it and maps the selection's ranges through it: moveSel
 * replaces the ranges, while extendSel keeps the anchors and moves the heads. Both report false
 * when nothing changed, so another binding may take the key. The motions capture the state by
 * reference, so a command holds its StateRef until the motion has run. Facets let extensions
 * replace line and vertical motion and name spans that a cursor may not enter.
 */
#include "stelvane_notes/src/editor/commands/motion.h"

#include "stelvane_notes/src/core/item_syntax.h"
#include "stelvane_notes/src/editor/commands/syntax_tree.h"
#include "stelvane_notes/src/editor/state/char.h"

#include <QRegularExpression>

namespace stelvane::notes::commands {

using syntax::NodeRef;
using syntax::SyntaxNode;

// The first function provided wins; without one, motion goes by text column and knows nothing of
// wrapped lines.
const Facet<VerticalMotionFn, VerticalMotionFn> &verticalMotion() {
    static const auto f = Facet<VerticalMotionFn, VerticalMotionFn>::define(
        {[](const std::vector<VerticalMotionFn> &v) { return v.empty() ? VerticalMotionFn(moveVerticallyByColumn) : v[0]; },
         {}, false});
    return f;
}

// Combined in the same way: the first provider is used, and without one the boundary is that of
// the document line.
const Facet<LineBoundaryFn, LineBoundaryFn> &lineBoundaryMotion() {
    static const auto f = Facet<LineBoundaryFn, LineBoundaryFn>::define(
        {[](const std::vector<LineBoundaryFn> &v) { return v.empty() ? LineBoundaryFn(moveToLineBoundary) : v[0]; },
         {}, false});
    return f;
}

// Nothing is merged here: skipAtoms calls the providers one by one, so their spans may overlap.
const Facet<AtomicSpansFn> &atomicRangesFor() {
    static const auto f = Facet<AtomicSpansFn>::define();
    return f;
}

namespace {

using GroupTest = std::function<bool(const QString &)>;
using MakeGroupTest = std::function<GroupTest(const QString &)>;

// Moves by one character cluster, or by a run of them when by is given. The first piece passed
// creates the test; later pieces are passed while the test accepts them, and the position before
// the first refused piece is the answer. At the edge of the document the current range comes back.
SelectionRange stepPlain(const EditorState &state, const SelectionRange &start, bool forward,
                         const MakeGroupTest *by) {
    const Doc &doc = *state.doc();
    Line line = doc.lineAt(start.head());
    SelectionRange current = start;
    GroupTest check;
    for (;;) {
        const int offset = current.head() - line.from;
        QString passed;
        std::optional<SelectionRange> next;
        // At the edge of a line the step crosses to the neighbouring line and counts as passing
        // "\n", so a group test judges line breaks too.
        if (offset == (forward ? line.length() : 0)) {
            if (line.number == (forward ? doc.lines() : 1)) return current;
            line = doc.line(line.number + (forward ? 1 : -1));
            next = forward ? EditorSelection::cursor(line.from, 1) : EditorSelection::cursor(line.to, -1);
            passed = QStringLiteral("\n");
        } else {
            const int b = chars::findClusterBreak(line.text, offset, forward);
            passed = line.text.mid(std::min(offset, b), std::abs(b - offset));
            // The side points back at the text just passed: -1 after a forward step, 1 after a
            // backward one.
            next = EditorSelection::cursor(line.from + b, forward ? -1 : 1, 0);
        }
        if (!check) {
            // Without a test a single step is the whole motion.
            if (!by) return *next;
            check = (*by)(passed);
        } else if (!check(passed)) {
            return current;
        }
        current = *next;
    }
}

// Pushes a position that landed strictly inside an atomic span out of it, in the direction of
// travel. With a span from 5 to 9, a step from 5 to 6 ends at 9, and a step from 9 to 8 ends at 5.
// The borders themselves are allowed.
SelectionRange skipAtoms(const EditorState &state, const SelectionRange &start, const SelectionRange &moved) {
    const auto &providers = state.facet(atomicRangesFor());
    if (providers.empty()) return moved;
    std::vector<AtomicSpans> lists;
    for (size_t i = 0; i < providers.size(); ++i)
        lists.push_back(providers[i](state));
    int pos = moved.head();
    const int bias = pos < start.head() ? -1 : 1;
    // Leaving one span can lead into another from a different list, so the lists are scanned again
    // until a pass moves nothing.
    for (bool movedAny = true; movedAny;) {
        movedAny = false;
        for (const AtomicSpans &list : lists) {
            const int noted = pos;
            for (const auto &[from, to] : list) {
                // Stopping here relies on the spans of a list being sorted by their start.
                if (from > noted + 1) break;
                if (to < noted - 1) continue;
                if (from < pos && pos < to) {
                    pos = bias < 0 ? from : to;
                    movedAny = true;
                }
            }
        }
    }
    // An untouched position keeps the range as computed, side included; a moved one gets a new
    // cursor that faces the span it skipped.
    if (pos == moved.head()) return moved;
    return EditorSelection::cursor(pos, pos < moved.head() ? 1 : -1);
}

// Motion to the line edge through the facet, with a stop at the indentation on the way back. In "
// ab" a press at column 4 goes to 2, the next to 0, and one more back to 2.
SelectionRange byLineBoundary(const EditorState &state, const SelectionRange &start, bool forward) {
    const Line line = state.doc()->lineAt(start.head());
    SelectionRange moved = state.facet(lineBoundaryMotion())(state, start, forward);
    // Already at the visual line's edge: a second press goes on to the document line's.
    if (moved.head() == start.head() && moved.head() != (forward ? line.to : line.from))
        moved = moveToLineBoundary(state, start, forward);
    if (forward || moved.head() != line.from) return moved;
    if (line.length() > 0) {
        // Indentation is looked for in the first 100 characters, which bounds the work on very
        // long lines.
        const QString head = line.text.left(100);
        int space = 0;
        while (space < head.size() && item_syntax::isScriptSpace(head[space]))
            ++space;
        if (space > 0 && start.head() != line.from + space) return EditorSelection::cursor(line.from + space);
    }
    return EditorSelection::cursor(line.from, 1);
}

// Decides whether syntax motion enters a node or steps over it. Nodes with children or more than
// two characters count; shorter ones need a character other than white space and , . ; : so "("
// counts and "," does not. An empty leaf never does.
bool interestingNode(const EditorState &state, const NodeRef &node) {
    if (SyntaxNode::firstChild(node)) return true;
    const int len = node->to() - node->from();
    if (len > 2) return true;
    if (len < 1) return false;
    static const QRegularExpression visible = item_syntax::scriptPattern(QStringLiteral("[^\\s,.;:]"));
    return visible.match(state.sliceDoc(node->from(), node->to())).hasMatch();
}

// Goes down into the next node worth entering, then into its nearest child, until no child lies
// ahead; the far edge of the node reached is the target. With no child ahead at the start, that is
// the edge of the enclosing node itself. Stepping over a dull node moves pos, while entering one
// leaves pos as it is.
SelectionRange bySyntax(const EditorState &state, const SelectionRange &start, bool forward) {
    const syntax::TreeRef tree = syntaxTree(state);
    int pos = start.head();
    NodeRef at = tree->resolveInner(pos, syntax::side::kAround);
    for (;;) {
        NodeRef next = forward ? SyntaxNode::childAfter(at, pos) : SyntaxNode::childBefore(at, pos);
        if (!next) break;
        if (interestingNode(state, next))
            at = next;
        else
            pos = forward ? next->to() : next->from();
    }
    return forward ? EditorSelection::cursor(at->to(), -1) : EditorSelection::cursor(at->from(), 1);
}

void setSelection(EditorViewLike &target, const EditorSelection &selection) {
    target.dispatch(selectionRequest(selection));
}

// Compares before dispatching, so a motion that goes nowhere creates no transaction.
bool moveSel(EditorViewLike &target, const RangeMotion &how) {
    const EditorSelection &old = target.state()->selection();
    const EditorSelection moved = mapSelection(old, how);
    if (moved.eq(old, true)) return false;
    setSelection(target, moved);
    return true;
}

// Runs the motion on the head and joins the result to the old anchor; the motion's own anchor is
// ignored.
bool extendSel(EditorViewLike &target, bool forward, const RangeMotion &how) {
    const EditorSelection &old = target.state()->selection();
    const EditorSelection moved = mapSelection(old, [&](const SelectionRange &range) {
        SelectionRange r = range;
        // An undirected range has no fixed head yet, so it is turned to let the edge in the
        // direction of motion move. For anchor 2 and head 6, extending backward swaps them, and
        // the 2 moves while 6 stays.
        if (r.undirected() && (r.head() >= r.anchor()) != forward)
            r = EditorSelection::range(r.head(), r.anchor());
        const SelectionRange m = how(r);
        return EditorSelection::range(r.anchor(), m.head(), m.preferredX(), m.bidiLevel(), m.assoc());
    });
    if (moved.eq(old)) return false;
    setSelection(target, moved);
    return true;
}

// Holds a reference to the state, so the returned function must not outlive it. The same goes for
// the factories below.
RangeMotion byChar(const EditorState &s, bool forward) {
    return [&s, forward](const SelectionRange &r) { return moveByChar(s, r, forward); };
}
RangeMotion byGroup(const EditorState &s, bool forward) {
    return [&s, forward](const SelectionRange &r) { return moveByGroup(s, r, forward); };
}
// A non-empty range collapses to its edge in the direction of motion and takes no step; with 2 to
// 6 selected, moving right ends at 6, not 7.
RangeMotion collapseOr(bool forward, RangeMotion step) {
    return [forward, step](const SelectionRange &r) {
        if (!r.empty()) return EditorSelection::cursor(forward ? r.to() : r.from());
        return step(r);
    };
}

bool cursorBy(EditorViewLike &t, RangeMotion (*make)(const EditorState &, bool), bool forward) {
    const StateRef s = t.state();
    return moveSel(t, collapseOr(forward, make(*s, forward)));
}
// Leaves out collapseOr, because extending has to start from the head even when text is selected.
bool selectBy(EditorViewLike &t, RangeMotion (*make)(const EditorState &, bool), bool forward) {
    const StateRef s = t.state();
    return extendSel(t, forward, make(*s, forward));
}
RangeMotion byBoundary(const EditorState &s, bool forward) {
    return [&s, forward](const SelectionRange &r) { return byLineBoundary(s, r, forward); };
}
// Goes straight to the document line's edge, without the facet and the stop at the indentation
// that byBoundary has.
RangeMotion byLineEdge(const EditorState &s, bool forward) {
    return [&s, forward](const SelectionRange &r) { return moveToLineBoundary(s, r, forward); };
}
RangeMotion bySyntaxNode(const EditorState &s, bool forward) {
    return [&s, forward](const SelectionRange &r) { return bySyntax(s, r, forward); };
}

} // namespace

// The ranges keep their order and the main index, so how must give one result for each range; to
// drop ranges, build a new selection instead.
EditorSelection mapSelection(const EditorSelection &selection, const RangeMotion &how) {
    std::vector<SelectionRange> ranges;
    for (const SelectionRange &r : selection.ranges())
        ranges.push_back(how(r));
    return EditorSelection::create(std::move(ranges), selection.mainIndex());
}

TransactionSpec selectionRequest(const EditorSelection &selection) {
    TransactionSpec request;
    request.selection = selection;
    request.userEvent = QStringLiteral("select");
    request.scrollIntoView = true;
    return request;
}

SelectionRange moveByChar(const EditorState &state, const SelectionRange &range, bool forward) {
    return skipAtoms(state, range, stepPlain(state, range, forward, nullptr));
}

// Skips leading space and then one run of a single category. In "  foo bar" from 0, the spaces
// pass, "f" sets the category, and the motion stops at 5, before the next space.
SelectionRange moveByGroup(const EditorState &state, const SelectionRange &range, bool forward) {
    const auto categorize = state.charCategorizer(range.head());
    const MakeGroupTest test = [categorize](const QString &first) -> GroupTest {
        // Shared rather than copied, because the test changes it: while it is space it takes on
        // the category of the next piece, and from then on a different category ends the run.
        auto category = std::make_shared<CharCategory>(categorize(first));
        return [categorize, category](const QString &next) {
            const CharCategory nextCat = categorize(next);
            if (*category == CharCategory::space) *category = nextCat;
            return *category == nextCat;
        };
    };
    return skipAtoms(state, range, stepPlain(state, range, forward, &test));
}

SelectionRange moveToLineBoundary(const EditorState &state, const SelectionRange &range, bool forward) {
    const Line line = state.doc()->lineAt(range.head());
    return forward ? EditorSelection::cursor(line.to, -1) : EditorSelection::cursor(line.from, 1);
}

// Keeps the visual column, tabs expanded, not the character offset: from behind two tabs of width
// 4 the target column is 8. The column is taken from the current head on each call, so one that a
// shorter line cuts down is not restored afterwards. On the first or last line the head stays put.
SelectionRange moveVerticallyByColumn(const EditorState &state, const SelectionRange &range, bool forward) {
    const Doc &doc = *state.doc();
    const Line line = doc.lineAt(range.head());
    if (line.number == (forward ? doc.lines() : 1)) return EditorSelection::cursor(range.head());
    const int column = chars::countColumn(line.text, state.tabSize(), range.head() - line.from);
    const Line target = doc.line(line.number + (forward ? 1 : -1));
    return EditorSelection::cursor(target.from + chars::findColumn(target.text, column, state.tabSize()));
}

// Looks for the partner of the bracket after pos (dir above 0) or before it. No value means there
// is no bracket facing that way, or the scan gave up; a result without end means the edge of the
// document was reached. A partner of another kind is reported with matched false.
std::optional<BracketMatch> matchBrackets(const EditorState &state, int pos, int dir) {
    const int length = state.doc()->length();
    if (dir > 0 ? pos >= length : pos <= 0) return std::nullopt;
    static const QString brackets = QStringLiteral("()[]{}");
    const int at = dir > 0 ? pos : pos - 1;
    // The position in the string encodes both facts: even is an opening bracket, and half the
    // index is the kind. "]" is 3, so it closes kind 1.
    const int kind = brackets.indexOf(state.sliceDoc(at, at + 1));
    if (kind < 0 || (kind % 2 == 0) != (dir > 0)) return std::nullopt;
    const syntax::TreeRef tree = syntaxTree(state);
    // Brackets in nodes of another type are skipped below, so one inside code, say, does not pair
    // with one in plain text.
    const syntax::NodeType *type = tree->resolveInner(pos, dir)->type();
    BracketMatch match{{at, at + 1}, std::nullopt, false};
    // The start bracket opens the count; the walk reads the text in pieces
    // and gives up past 10000 characters.
    int depth = 1;
    int passed = 0;
    int cursor = dir > 0 ? at + 1 : at;
    constexpr int kPiece = 512;
    constexpr int kMaxScan = 10000;
    while (dir > 0 ? cursor < length : cursor > 0) {
        const int from = dir > 0 ? cursor : std::max(0, cursor - kPiece);
        const int to = dir > 0 ? std::min(length, cursor + kPiece) : cursor;
        const QString piece = state.sliceDoc(from, to);
        for (int k = 0; k < piece.size(); ++k) {
            if (++passed > kMaxScan) return std::nullopt;
            // The walk goes away from the start, so a backward piece is read from its end.
            const int i = dir > 0 ? k : int(piece.size()) - 1 - k;
            const int b = brackets.indexOf(piece[i]);
            if (b < 0) continue;
            const int charPos = from + i;
            if (tree->resolveInner(charPos, 1)->type() != type) continue;
            // Depth counts brackets of any kind. In "(a[b)" the "[" raises it to 2 and the ")"
            // lowers it to 1, so no end is found, whereas in "(a]" the "]" becomes the end and is
            // marked as not matching.
            if ((b % 2 == 0) == (dir > 0)) {
                ++depth;
            } else if (depth == 1) {
                match.end = std::make_pair(charPos, charPos + 1);
                match.matched = b / 2 == kind / 2;
                return match;
            } else {
                --depth;
            }
        }
        cursor = dir > 0 ? to : from;
    }
    return match;
}

bool cursorCharLeft(EditorViewLike &t) { return cursorBy(t, byChar, false); }
bool cursorCharRight(EditorViewLike &t) { return cursorBy(t, byChar, true); }
bool selectCharLeft(EditorViewLike &t) { return selectBy(t, byChar, false); }
bool selectCharRight(EditorViewLike &t) { return selectBy(t, byChar, true); }
bool cursorGroupLeft(EditorViewLike &t) { return cursorBy(t, byGroup, false); }
bool cursorGroupRight(EditorViewLike &t) { return cursorBy(t, byGroup, true); }
bool selectGroupLeft(EditorViewLike &t) { return selectBy(t, byGroup, false); }
bool selectGroupRight(EditorViewLike &t) { return selectBy(t, byGroup, true); }

// Starts from the head without collapsing first, so a selection goes to the edge of the line its
// head is on, not to its own edge.
bool cursorLineBoundaryBackward(EditorViewLike &t) {
    const StateRef s = t.state();
    return moveSel(t, byBoundary(*s, false));
}
bool cursorLineBoundaryForward(EditorViewLike &t) {
    const StateRef s = t.state();
    return moveSel(t, byBoundary(*s, true));
}
// Left is taken as backward and right as forward whatever the direction of the text.
bool cursorLineBoundaryLeft(EditorViewLike &t) { return cursorLineBoundaryBackward(t); }
bool cursorLineBoundaryRight(EditorViewLike &t) { return cursorLineBoundaryForward(t); }
bool selectLineBoundaryBackward(EditorViewLike &t) { return selectBy(t, byBoundary, false); }
bool selectLineBoundaryForward(EditorViewLike &t) { return selectBy(t, byBoundary, true); }
bool selectLineBoundaryLeft(EditorViewLike &t) { return selectLineBoundaryBackward(t); }
bool selectLineBoundaryRight(EditorViewLike &t) { return selectLineBoundaryForward(t); }

bool cursorLineStart(EditorViewLike &t) {
    const StateRef s = t.state();
    return moveSel(t, byLineEdge(*s, false));
}
bool cursorLineEnd(EditorViewLike &t) {
    const StateRef s = t.state();
    return moveSel(t, byLineEdge(*s, true));
}
bool selectLineStart(EditorViewLike &t) { return selectBy(t, byLineEdge, false); }
bool selectLineEnd(EditorViewLike &t) { return selectBy(t, byLineEdge, true); }

bool cursorSyntaxLeft(EditorViewLike &t) {
    const StateRef s = t.state();
    return moveSel(t, bySyntaxNode(*s, false));
}
bool cursorSyntaxRight(EditorViewLike &t) {
    const StateRef s = t.state();
    return moveSel(t, bySyntaxNode(*s, true));
}
bool selectSyntaxLeft(EditorViewLike &t) { return selectBy(t, bySyntaxNode, false); }
bool selectSyntaxRight(EditorViewLike &t) { return selectBy(t, bySyntaxNode, true); }

// Replaces the whole selection with one cursor and reports true even if it was already there, so
// the key goes no further.
bool cursorDocStart(EditorViewLike &t) {
    setSelection(t, EditorSelection::single(0));
    return true;
}
bool cursorDocEnd(EditorViewLike &t) {
    setSelection(t, EditorSelection::single(t.state()->doc()->length()));
    return true;
}
// Extends the main range from its anchor; other ranges are dropped.
bool selectDocStart(EditorViewLike &t) {
    setSelection(t, EditorSelection::single(t.state()->selection().main().anchor(), 0));
    return true;
}
bool selectDocEnd(EditorViewLike &t) {
    const StateRef s = t.state();
    setSelection(t, EditorSelection::single(s->selection().main().anchor(), s->doc()->length()));
    return true;
}

// Moves cursors at a bracket to its partner. Ranges without a partner stay as they are, and the
// command declines if none has one.
bool cursorMatchingBracket(EditorViewLike &t) {
    const StateRef s = t.state();
    const int length = s->doc()->length();
    bool found = false;
    const EditorSelection moved = mapSelection(s->selection(), [&](const SelectionRange &range) {
        const int head = range.head();
        // Tried in order: a closing bracket before the cursor, an opening one after it, an opening
        // one before it, a closing one after it. The first bracket found decides, even if it has
        // no partner.
        std::optional<BracketMatch> m = matchBrackets(*s, head, -1);
        if (!m) m = matchBrackets(*s, head, 1);
        if (!m && head > 0) m = matchBrackets(*s, head - 1, 1);
        if (!m && head < length) m = matchBrackets(*s, head + 1, -1);
        if (!m || !m->end) return range;
        found = true;
        // Keeps the cursor on the same side of the pair. In "(ab)" position 0 goes to 4 and back,
        // both outside, while 1 goes to 3 and back, both inside.
        return EditorSelection::cursor(m->start.first == head ? m->end->second : m->end->first);
    });
    if (!found) return false;
    setSelection(t, moved);
    return true;
}

} // namespace stelvane::notes::commands
