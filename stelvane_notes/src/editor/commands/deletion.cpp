/*
 * Editing commands that delete, move, copy, split and transpose text, and some that only change
 * the selection. Each reads one state from the target, builds a request with positions in that
 * state's document, dispatches it and answers whether it acted; those that edit text refuse a
 * read-only state first. The deletions by character, group or line boundary share deleteBy() and
 * differ only in the function that finds how far to delete. The whole-line commands work on the
 * blocks from selectedLineBlocks(), so several ranges on the same or adjoining lines are handled
 * once.
 */
#include "stelvane_notes/src/editor/commands/deletion.h"

#include "stelvane_notes/src/editor/commands/indent.h"
#include "stelvane_notes/src/editor/commands/motion.h"
#include "stelvane_notes/src/editor/commands/syntax_tree.h"
#include "stelvane_notes/src/editor/state/char.h"

namespace stelvane::notes::commands {

using syntax::NodeRef;

// Defined once on first use, so all callers share the same effect type.
const StateEffectType<QString> &announce() {
    static const auto t = StateEffectType<QString>::define();
    return t;
}

namespace {

TransactionSpec eventRequest(const QString &event, bool scroll) {
    TransactionSpec request;
    request.userEvent = event;
    request.scrollIntoView = scroll;
    return request;
}

// One pass over the atomic spans; a position inside one goes to its edge.
int skipAtomic(const EditorState &state, int pos, bool forward) {
    const auto &providers = state.facet(atomicRangesFor());
    for (size_t i = 0; i < providers.size(); ++i) {
        // Spans are compared with the position as it was before this provider, and the early break
        // relies on their coming in order of their start. The next provider begins from the moved
        // position.
        const int noted = pos;
        for (const auto &[from, to] : providers[i](state)) {
            if (from > noted) break;
            if (to < noted) continue;
            // Both edges count as outside. With a span from 5 to 9, position 7 goes to 9 forward
            // and to 5 backward, while 5 and 9 stay.
            if (from < pos && pos < to) pos = forward ? to : from;
        }
    }
    return pos;
}

using DeleteTarget = std::function<int(const EditorState &, int pos)>;

// Deletes each non-empty range, or for a cursor the text between it and the position `by` answers.
// An answer equal to the cursor means there is nothing to delete there.
bool deleteBy(EditorViewLike &target, const DeleteTarget &by) {
    const StateRef state = target.state();
    if (state->readOnly()) return false;
    // Stays so unless some cursor finds text to delete; with mixed ranges the last such cursor
    // names the event.
    QString event = QStringLiteral("delete.selection");
    TransactionSpec changes = state->changeByRange([&](const SelectionRange &range) {
        int from = range.from(), to = range.to();
        if (range.empty()) {
            const int p = range.head();
            const int t = by(*state, p);
            if (t < p) {
                event = QStringLiteral("delete.backward");
                // Only the far end is widened over atomic spans; the cursor's own end stays where
                // it is.
                from = skipAtomic(*state, t, false);
            } else if (t > p) {
                event = QStringLiteral("delete.forward");
                to = skipAtomic(*state, t, true);
            }
        } else {
            from = skipAtomic(*state, from, false);
            to = skipAtomic(*state, to, true);
        }
        if (from == to) return RangeChange{range, ChangeSpec()};
        return RangeChange{EditorSelection::cursor(from, from < range.head() ? -1 : 1), Change{from, to, QString()}};
    });
    const ChangeSet set = state->changes(*changes.changes);
    // Nothing to delete, as for a cursor at the document's start going backward: no transaction is
    // sent.
    if (set.empty()) return false;
    TransactionSpec extra = eventRequest(event, true);
    if (event == u"delete.selection")
        extra.effects.push_back(announce().of(state->phrase(QStringLiteral("Selection deleted"))));
    target.dispatch(state->updateAll({changes, extra}));
    return true;
}

bool isVariationSelector(QChar c) { return c.unicode() >= 0xFE00 && c.unicode() <= 0xFE0F; }

// Answers the position one character away from `pos`, or `pos` itself at the document's end in
// that direction. With `indentUnits`, a backward step inside leading blanks goes to the previous
// indent stop instead.
int byChar(const EditorState &state, int pos, bool forward, bool indentUnits) {
    const Doc &doc = *state.doc();
    const Line line = doc.lineAt(pos);
    const int offset = pos - line.from;
    if (!forward && indentUnits && pos > line.from && offset < 200) {
        const QString before = line.text.left(offset);
        bool blank = true;
        for (QChar c : before)
            if (c != u' ' && c != u'\t') blank = false;
        if (blank) {
            // A tab is removed alone, whatever its width.
            if (before.endsWith(u'\t')) return pos - 1;
            const int col = chars::countColumn(before, state.tabSize());
            // With a unit of 4, six spaces lose 6 % 4 = 2, and eight, where the remainder is 0,
            // lose a full 4.
            int drop = col % getIndentUnit(state);
            if (drop == 0) drop = getIndentUnit(state);
            int t = pos;
            // Only spaces are taken. With a tab size of 2 and a unit of 4, a tab and one space
            // make column 3, but the loop stops at the tab after one step.
            for (int i = 0; i < drop && t > line.from && line.text[t - line.from - 1] == u' '; ++i)
                --t;
            return t;
        }
    }
    int b = chars::findClusterBreak(line.text, offset, forward, forward);
    // No movement within the line means its edge was reached, so the step crosses the line break,
    // which is one position long.
    if (b == offset && line.number != (forward ? doc.lines() : 1)) return pos + (forward ? 1 : -1);
    if (!forward) {
        bool selector = false;
        for (int i = b; i < offset; ++i)
            if (isVariationSelector(line.text[i])) selector = true;
        // A step back over a variation selector goes one further, so that the character before it
        // is deleted too.
        if (selector) b = chars::findClusterBreak(line.text, b, false, false);
    }
    return line.from + b;
}

// Goes over characters of one category and stops at the first of another, or at the line's edge.
int byGroup(const EditorState &state, int start, bool forward) {
    const Doc &doc = *state.doc();
    const Line line = doc.lineAt(start);
    const auto categorize = state.charCategorizer(start);
    std::optional<CharCategory> remembered;
    int pos = start;
    while (pos != (forward ? line.to : line.from)) {
        const int off = pos - line.from;
        const int b = chars::findClusterBreak(line.text, off, forward);
        // The break lies on either side of the offset depending on direction, hence min and abs.
        const QString cluster = line.text.mid(std::min(off, b), std::abs(b - off));
        const CharCategory cat = categorize(cluster);
        if (remembered && *remembered != cat) return pos;
        // One space next to the start does not set the category: from the end of "foo " the whole
        // text goes. With two spaces the second does set it, so from 5 in "foo  " the answer is 3
        // and only the spaces go.
        if (!(cluster == u" " && pos == start)) remembered = cat;
        pos = line.from + b;
    }
    // Already at the line's edge: the group is the line break alone.
    if (pos == start && line.number != (forward ? doc.lines() : 1)) return pos + (forward ? 1 : -1);
    return pos;
}

// A run of whole lines: `from` is the first line's start, `to` the last line's end without its
// break, and `ranges` the selection ranges lying on them.
struct LineBlock {
    int from;
    int to;
    std::vector<SelectionRange> ranges;
};

std::vector<LineBlock> selectedLineBlocks(const EditorState &state) {
    const Doc &doc = *state.doc();
    std::vector<LineBlock> blocks;
    int lastTo = -1;
    for (const SelectionRange &range : state.selection().ranges()) {
        const Line first = doc.lineAt(range.from());
        Line last = doc.lineAt(range.to());
        // A selection that ends at the very start of a line does not take in that line.
        if (!range.empty() && range.to() == last.from) last = doc.lineAt(range.to() - 1);
        if (lastTo >= first.number) {
            blocks.back().to = last.to;
            blocks.back().ranges.push_back(range);
        } else {
            blocks.push_back({first.from, last.to, {range}});
        }
        lastTo = last.number + 1;
    }
    return blocks;
}

// Moves the neighbouring line to the block's other side instead of moving the block. For "ab",
// "cd" and a cursor at 1, moving down deletes 2 to 5 and inserts "cd" with a break at 0, and the
// cursor goes to 1 + 3 = 4.
bool moveLine(EditorViewLike &target, bool forward) {
    const StateRef state = target.state();
    if (state->readOnly()) return false;
    const Doc &doc = *state->doc();
    const QString sep = state->lineBreak();
    ChangeSpecs changes;
    std::vector<SelectionRange> ranges;
    for (const LineBlock &block : selectedLineBlocks(*state)) {
        // A block already at the document's edge has no neighbour to change places with.
        if (forward ? block.to == doc.length() : block.from == 0) continue;
        const Line next = doc.lineAt(forward ? block.to + 1 : block.from - 1);
        const int size = next.length() + 1;
        if (forward) {
            changes.push_back(Change{block.to, next.to, QString()});
            changes.push_back(Change{block.from, block.from, next.text + sep});
            // A selection of 0 to 3 in that example ends past its block, at the start of "cd"; 3 +
            // 3 = 6 is cut to the document's length, 5.
            for (const SelectionRange &r : block.ranges)
                ranges.push_back(EditorSelection::range(std::min(doc.length(), r.anchor() + size),
                                                        std::min(doc.length(), r.head() + size)));
        } else {
            changes.push_back(Change{next.from, block.from, QString()});
            changes.push_back(Change{block.to, block.to, sep + next.text});
            for (const SelectionRange &r : block.ranges)
                ranges.push_back(EditorSelection::range(r.anchor() - size, r.head() - size));
        }
    }
    if (ranges.empty()) return false;
    TransactionSpec request = eventRequest(QStringLiteral("move.line"), true);
    request.changes = ChangeSpec(changes);
    // Ranges of skipped blocks are not in the list, so the main index may lie past its end.
    request.selection = EditorSelection::create(ranges, std::min(state->selection().mainIndex(), int(ranges.size()) - 1));
    target.dispatch(request);
    return true;
}

bool copyLine(EditorViewLike &target, bool forward) {
    const StateRef state = target.state();
    if (state->readOnly()) return false;
    const QString sep = state->lineBreak();
    ChangeSpecs changes;
    for (const LineBlock &block : selectedLineBlocks(*state)) {
        const QString text = state->sliceDoc(block.from, block.to);
        // Copying down inserts the copy above the block, copying up below it; the mapping that
        // follows decides which of the two the selection stays with.
        if (forward)
            changes.push_back(Change{block.from, block.from, text + sep});
        else
            changes.push_back(Change{block.to, block.to, sep + text});
    }
    const ChangeSet set = state->changes(ChangeSpec(changes));
    TransactionSpec request = eventRequest(QStringLiteral("input.copyline"), true);
    request.changes = ChangeSpec(set);
    // The side settles a cursor standing right at the insertion. Copying "ab" down with the cursor
    // at 0 inserts three positions there, and side 1 carries it to 3, on the lower copy; -1 keeps
    // it on the upper one when copying up.
    request.selection = state->selection().map(set, forward ? 1 : -1);
    target.dispatch(request);
    return true;
}

} // namespace

bool deleteCharBackward(EditorViewLike &t) {
    return deleteBy(t, [](const EditorState &s, int p) { return byChar(s, p, false, true); });
}
bool deleteCharForward(EditorViewLike &t) {
    return deleteBy(t, [](const EditorState &s, int p) { return byChar(s, p, true, false); });
}
bool deleteGroupBackward(EditorViewLike &t) {
    return deleteBy(t, [](const EditorState &s, int p) { return byGroup(s, p, false); });
}
bool deleteGroupForward(EditorViewLike &t) {
    return deleteBy(t, [](const EditorState &s, int p) { return byGroup(s, p, true); });
}
// To the visual line's start or end (the document line's without a view).
bool deleteLineBoundaryBackward(EditorViewLike &t) {
    return deleteBy(t, [](const EditorState &s, int p) {
        const int start = s.facet(lineBoundaryMotion())(s, EditorSelection::cursor(p), false).head();
        // Already at the boundary, it takes the position before instead, which at a document
        // line's start is the break, joining the lines. At 0 the answer is 0 and nothing is
        // deleted.
        return start >= p ? std::max(0, p - 1) : start;
    });
}
bool deleteLineBoundaryForward(EditorViewLike &t) {
    return deleteBy(t, [](const EditorState &s, int p) {
        const int end = s.facet(lineBoundaryMotion())(s, EditorSelection::cursor(p), true).head();
        return end <= p ? std::min(s.doc()->length(), p + 1) : end;
    });
}
bool deleteToLineEnd(EditorViewLike &t) {
    return deleteBy(t, [](const EditorState &s, int p) {
        const int end = s.doc()->lineAt(p).to;
        // At the line's end the break goes: in "ab", "cd" position 2 answers 3, leaving "abcd".
        return p < end ? end : std::min(s.doc()->length(), p + 1);
    });
}

bool deleteLine(EditorViewLike &target) {
    const StateRef state = target.state();
    if (state->readOnly()) return false;
    const int length = state->doc()->length();
    ChangeSpecs changes;
    for (const LineBlock &block : selectedLineBlocks(*state)) {
        // The break before the block goes with it, so deleting the last line leaves no empty line
        // behind. A block at the document's start has none and takes the break after it. As blocks
        // lie a line or more apart, the changes do not overlap.
        if (block.from > 0)
            changes.push_back(Change{block.from - 1, block.to, QString()});
        else
            changes.push_back(Change{block.from, std::min(length, block.to + 1), QString()});
    }
    const ChangeSet set = state->changes(ChangeSpec(changes));
    const VerticalMotionFn &down = state->facet(verticalMotion());
    // The motion runs on the old document, where the deleted lines still stand, and its result is
    // then mapped through the deletion. In "a", "b", "c" with the cursor at 2, a move to 4 becomes
    // 2, the start of "c".
    const EditorSelection moved =
        mapSelection(state->selection(), [&](const SelectionRange &r) { return down(*state, r, true); });
    TransactionSpec request = eventRequest(QStringLiteral("delete.line"), true);
    request.changes = ChangeSpec(set);
    request.selection = moved.map(set);
    target.dispatch(request);
    return true;
}

bool moveLineUp(EditorViewLike &t) { return moveLine(t, false); }
bool moveLineDown(EditorViewLike &t) { return moveLine(t, true); }
bool copyLineUp(EditorViewLike &t) { return copyLine(t, false); }
bool copyLineDown(EditorViewLike &t) { return copyLine(t, true); }

bool splitLine(EditorViewLike &target) {
    const StateRef state = target.state();
    if (state->readOnly()) return false;
    const TransactionSpec changes = state->changeByRange([&](const SelectionRange &r) {
        // The cursor is placed at the range's start, so it stays before the new break.
        return RangeChange{EditorSelection::cursor(r.from()), Change{r.from(), r.to(), state->lineBreak()}};
    });
    target.dispatch(state->updateAll({changes, eventRequest(QStringLiteral("input"), true)}));
    return true;
}

bool transposeChars(EditorViewLike &target) {
    const StateRef state = target.state();
    if (state->readOnly()) return false;
    const Doc &doc = *state->doc();
    const TransactionSpec changes = state->changeByRange([&](const SelectionRange &r) {
        const int p = r.head();
        // Selections, and cursors at either end of the document, have no pair to swap and are kept
        // unchanged.
        if (!r.empty() || p == 0 || p == doc.length()) return RangeChange{r, ChangeSpec()};
        const Line line = doc.lineAt(p);
        // At a line's start or end the break is one of the two swapped parts. In "abc" at 1 the
        // parts are 0 to 1 and 1 to 2, giving "bac" with the cursor at 2; the length does not
        // change, so `to` still holds.
        const int from = p == line.from ? p - 1 : line.from + chars::findClusterBreak(line.text, p - line.from, false);
        const int to = p == line.to ? p + 1 : line.from + chars::findClusterBreak(line.text, p - line.from, true);
        return RangeChange{EditorSelection::cursor(to),
                           Change{from, to, state->sliceDoc(p, to) + state->sliceDoc(from, p)}};
    });
    if (state->changes(*changes.changes).empty()) return false;
    target.dispatch(state->updateAll({changes, eventRequest(QStringLiteral("move.character"), true)}));
    return true;
}

bool selectLine(EditorViewLike &target) {
    const StateRef state = target.state();
    const int length = state->doc()->length();
    std::vector<SelectionRange> ranges;
    // One past the block's end takes in its line break, except on the last line, which has none.
    for (const LineBlock &block : selectedLineBlocks(*state))
        ranges.push_back(EditorSelection::undirectionalRange(block.from, std::min(length, block.to + 1)));
    TransactionSpec request = eventRequest(QStringLiteral("select"), false);
    // Blocks can be fewer than the old ranges, so the old main index is not reused; the first
    // block becomes main.
    request.selection = EditorSelection::create(ranges, 0);
    target.dispatch(request);
    return true;
}

bool selectAll(EditorViewLike &target) {
    TransactionSpec request = eventRequest(QStringLiteral("select"), false);
    request.selection = EditorSelection::single(0, target.state()->doc()->length());
    target.dispatch(request);
    return true;
}

// Grows each range to the smallest enclosing syntax node that is larger than it.
bool selectParentSyntax(EditorViewLike &target) {
    const StateRef state = target.state();
    const syntax::TreeRef tree = syntaxTree(*state);
    const EditorSelection grown = mapSelection(state->selection(), [&](const SelectionRange &range) {
        NodeRef node = tree->resolveInner(range.from(), 1);
        if (range.empty()) {
            NodeRef before = tree->resolveInner(range.from(), -1);
            // A cursor between two nodes takes the one on its left only when that lies within the
            // one on its right.
            if (before->from() >= node->from() && before->to() <= node->to()) node = before;
        }
        for (NodeRef cur = node; cur; cur = cur->parent()) {
            // The root is not selected; a range that reaches it stays as it was.
            if (!cur->parent()) break;
            // The node must cover the range and pass it on at least one side. For 2 to 5, a node
            // of the same extent is passed over, while 2 to 6 or 1 to 5 is taken.
            if ((cur->from() < range.from() && cur->to() >= range.to()) ||
                (cur->to() > range.to() && cur->from() <= range.from()))
                return EditorSelection::undirectionalRange(cur->from(), cur->to());
        }
        return range;
    });
    if (grown.eq(state->selection())) return false;
    target.dispatch(selectionRequest(grown));
    return true;
}

bool simplifySelection(EditorViewLike &target) {
    const EditorSelection &sel = target.state()->selection();
    // One step at a time: several ranges become one, and the next call reduces that one to a
    // cursor at its head. A single cursor answers false.
    if (sel.ranges().size() > 1) {
        target.dispatch(selectionRequest(sel.asSingle()));
        return true;
    }
    if (sel.main().empty()) return false;
    target.dispatch(selectionRequest(EditorSelection::single(sel.main().head())));
    return true;
}

} // namespace stelvane::notes::commands
