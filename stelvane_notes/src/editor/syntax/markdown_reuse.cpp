/*
 * Lets a parse keep blocks of an earlier tree instead of parsing them again. Changes cut that tree
 * into fragments, stretches of unchanged text whose offset turns a new position into an old one.
 * During the parse the cursor first moves to the current line, then the enclosing block's hash is
 * compared, then nodes are copied; the order matters, as copying starts from the place that moving
 * found.
 */
#include "stelvane_notes/src/editor/syntax/markdown_reuse.h"

#include "stelvane_notes/src/editor/state/errors.h"

namespace stelvane::notes::syntax {

FragmentCursor::FragmentCursor(std::vector<TreeFragment> fragments, const QString &input)
    : _fragments(std::move(fragments)), _input(input) {
    // The pointer aims into this object's own vector, which must therefore stay unchanged while
    // the cursor is in use.
    if (!_fragments.empty()) _fragment = &_fragments[_i++];
}

void FragmentCursor::nextFragment() {
    _fragment = _i < _fragments.size() ? &_fragments[_i++] : nullptr;
    _cursor.reset();
    _fragmentEnd = -1;
}

bool FragmentCursor::moveTo(int pos, int lineStart) {
    while (_fragment && _fragment->to <= pos) nextFragment();
    if (!_fragment) return false;
    // The character before pos must lie in the stretch too, so a position equal to from is
    // refused, except at the start of the text.
    if (!(_fragment->from < pos || (pos == 0 && _fragment->from == 0))) return false;
    if (_fragmentEnd < 0) {
        int end = std::min(_fragment->to, int(_input.size()));
        while (end > 0 && _input.at(end - 1) != u'\n') --end;
        // A leaf's end may hang on the line after the next one (a table's
        // delimiter row), so an open end keeps one more line clear of the change.
        if (_fragment->openEnd && end > 0)
            for (--end; end > 0 && _input.at(end - 1) != u'\n';) --end;
        // The position of the line break itself, in the new text. With the lines ab, cd and ef and
        // a to of 8, a closed end gives 5 and an open one 2.
        _fragmentEnd = end ? end - 1 : 0;
    }
    if (!_cursor) {
        _cursor.emplace(_fragment->tree->cursor());
        _cursor->firstChild();
    }
    const int rpos = pos + _fragment->offset;
    // Climb out of nodes that end by rpos, then descend until one starts there or later.
    while (_cursor->node()->to() <= rpos)
        if (!_cursor->parent()) return false;
    for (;;) {
        if (_cursor->node()->from() >= rpos) return _fragment->from <= lineStart;
        if (!_cursor->childAfter(rpos)) return false;
    }
}

int FragmentCursor::takeNodes(BlockContext &cx) {
    const int off = _fragment->offset;
    const int limit = _fragmentEnd - (_fragment->openEnd ? 1 : 0);
    const int start = cx.lineStart;
    int end = start, prevEnd = start;
    const size_t count0 = cx.block().children.size();
    size_t keep = count0, prevKeep = count0;
    for (;;) {
        const NodeRef &node = _cursor->node();
        if (node->to() - off > limit) break;
        cx.addNode(node->tree(), node->from() - off);
        if (node->type()->inGroup(QStringLiteral("Block"))) {
            const int id = node->type()->id();
            const int nodeEnd = node->to() - off;
            const size_t count = cx.block().children.size();
            if (id == kind::CodeBlock || id == kind::ListItem || id == kind::OrderedList || id == kind::BulletList) {
                // Such a block may continue past the stretch: keep it only when another follows.
                end = prevEnd;
                // A paragraph ending at 20 and then a list ending at 40 give an end of 20; a
                // further paragraph ending at 50 makes it 50, list included.
                keep = prevKeep;
                prevEnd = nodeEnd;
                prevKeep = count;
            } else {
                end = prevEnd = nodeEnd;
                keep = prevKeep = count;
            }
        }
        if (!_cursor->nextSibling()) break;
    }
    CompositeBlock &block = cx.block();
    // Nodes were added before it was known whether they could stay. Both lists shrink alike, and
    // when nothing is kept the block is as it was before.
    block.children.resize(keep);
    block.positions.resize(keep);
    return end - start;
}

bool BlockContext::reuseFragment(int start) {
    if (!_fragments->moveTo(lineStart + start, lineStart) || !_fragments->matches(block().hash)) return false;
    const int taken = _fragments->takeNodes(*this);
    if (!taken) return false;
    lineStart += taken;
    if (lineStart < textEnd) {
        // The nodes taken end at a line break, so step over it to the next line.
        ++lineStart;
    } else {
        atEnd = true;
    }
    readLine();
    return true;
}

} // namespace stelvane::notes::syntax

namespace stelvane::notes::syntax {

QString ChangedRange::toString() const {
    return QStringLiteral("ChangedRange(%1-%2 -> %3-%4)").arg(fromA).arg(toA).arg(fromB).arg(toB);
}

std::vector<TreeFragment> TreeFragment::addTree(const TreeRef &tree) {
    return {TreeFragment{0, tree->length(), tree, 0, false}};
}

std::vector<TreeFragment> TreeFragment::applyChanges(const std::vector<TreeFragment> &fragments,
                                                     const std::vector<ChangedRange> &changes) {
    if (changes.empty()) return fragments;
    constexpr int kNoChange = 1000000000;
    std::vector<TreeFragment> result;
    size_t fI = 0;
    int pos = 0, off = 0;
    for (size_t i = 0;; ++i) {
        const ChangedRange *change = i < changes.size() ? &changes[i] : nullptr;
        const int nextPos = change ? change->fromA : kNoChange;
        if (nextPos - pos >= kMinGap) {
            while (fI < fragments.size() && fragments[fI].from < nextPos) {
                const TreeFragment &f = fragments[fI];
                if (pos < f.from && f.to < nextPos && off == 0) {
                    result.push_back(f);
                } else {
                    // Clip to the gap and shift to new positions. Replacing 400-410 by 5
                    // characters in a text of 1000 gives 0-400 with offset 0 and 405-995 with
                    // offset 5, if both gaps reach kMinGap.
                    const int from = std::max(f.from, pos) - off, to = std::min(f.to, nextPos) - off;
                    if (from < to) result.push_back(TreeFragment{from, to, f.tree, f.offset + off, change != nullptr});
                }
                // This fragment reaches past the change, so the next gap needs it again.
                if (f.to > nextPos) break;
                ++fI;
            }
        }
        if (!change) break;
        pos = change->toA;
        off = change->toA - change->toB;
    }
    return result;
}

TreeRef MarkdownParser::reparse(const TreeRef &old, const QString &text, const std::vector<ChangedRange> &changes) const {
    return parse(text, TreeFragment::applyChanges(TreeFragment::addTree(old), changes));
}

} // namespace stelvane::notes::syntax
