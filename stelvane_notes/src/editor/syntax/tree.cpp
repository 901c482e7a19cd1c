/*
 * Walks and searches immutable trees whose nodes store child starts relative to their own start. A
 * descent begins at topNode with offset 0 and adds each child's position to its parent's start, so
 * a SyntaxNode carries a document position and a link to its parent. The child, sibling and
 * position lookups share nextChild, and resolveInner repeats it until no child qualifies. Nodes
 * with more than 12 children are bisected where ordered allows it; the rest are scanned.
 */
#include "stelvane_notes/src/editor/syntax/tree.h"

#include <deque>
#include <mutex>

namespace stelvane::notes::syntax {

const NodeType *NodeType::make(int id, QString name, QStringList groups) {
    // Kept for the program's life: trees hold plain pointers to their types.
    static std::deque<NodeType> arena;
    static std::mutex lock;
    std::lock_guard guard(lock);
    // A deque's push_back leaves its elements in place, so pointers handed out earlier stay valid;
    // a vector could move them. The lock lets several threads make types at once.
    arena.push_back(NodeType(id, std::move(name), std::move(groups)));
    return &arena.back();
}

Tree::Tree(const NodeType *type, std::vector<TreeRef> children, std::vector<int> positions, int length, int hash)
    : _type(type), _children(std::move(children)), _positions(std::move(positions)), _length(length), _hash(hash) {}

TreeRef Tree::withHash(int hash) const {
    return std::make_shared<Tree>(_type, _children, _positions, _length, hash);
}

// shared_from_this needs a tree already owned by a shared_ptr, so iterate, resolveInner and cursor
// do too.
NodeRef Tree::topNode() const { return std::make_shared<SyntaxNode>(shared_from_this(), 0, 0, nullptr); }

TreeCursor Tree::cursor() const { return TreeCursor(topNode()); }

// Bisection needs both starts and ends that never decrease. Children 0..5 and 3..4 fail because
// the second ends earlier. The answer is cached in _ordered, where -1 means not yet tested.
bool Tree::ordered() const {
    if (_ordered < 0) {
        int prevStart = -1, prevEnd = -1;
        bool ok = true;
        for (size_t i = 0; i < _children.size() && ok; ++i) {
            int start = _positions[i], end = start + _children[i]->length();
            if (start < prevStart || end < prevEnd) ok = false;
            prevStart = start;
            prevEnd = end;
        }
        _ordered = ok ? 1 : 0;
    }
    return _ordered == 1;
}

// pos is relative to this tree, and the child count is the answer when none fits. With children
// 0..4, 4..9 and 10..12, pos 4 gives 0, pos 5 gives 1 and pos 13 gives 3.
int Tree::firstEndingAtOrAfter(int pos) const {
    int lo = 0, hi = int(_children.size());
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (_positions[mid] + _children[mid]->length() < pos) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

int Tree::firstStartingAtOrAfter(int pos) const {
    int lo = 0, hi = int(_children.size());
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (_positions[mid] < pos) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

namespace {

bool qualifies(int from, int to, int pos, int side) {
    switch (side) {
    case side::kBefore: return from < pos;
    case side::kAtOrBefore: return from < pos && to >= pos;
    case side::kAround: return from < pos && pos < to;
    case side::kAtOrAfter: return from <= pos && pos < to;
    case side::kAfter: return to > pos;
    default: return true;
    }
}

bool bisects(const Tree &tree, int side) {
    return side != side::kAny && tree.children().size() > 12 && tree.ordered();
}

} // namespace

void Tree::iterate(const Enter &enter, int from, int to, const Leave &leave) const {
    // An explicit stack: a deep tree must not exhaust the call stack.
    struct Frame {
        NodeRef node;
        size_t next;
        bool bisected;
    };
    std::vector<Frame> stack;
    auto open = [&](NodeRef node) {
        // Both ends are inclusive: a node at 0..5 is visited for a range starting at 5. A node
        // turned away here or by enter gets no leave call.
        if (to < node->from() || node->to() < from) return;
        if (enter(node) == false) return;
        const Tree &t = *node->tree();
        const bool bisected = t._children.size() > 12 && t.ordered();
        const size_t first = bisected ? size_t(t.firstEndingAtOrAfter(from - node->from())) : 0;
        stack.push_back({std::move(node), first, bisected});
    };
    open(topNode());
    while (!stack.empty()) {
        Frame &f = stack.back();
        const Tree &t = *f.node->tree();
        // Only a bisected list may stop at the first child past to; in an unordered one a later
        // child can still touch the range.
        if (f.next >= t._children.size() || (f.bisected && f.node->from() + t._positions[f.next] > to)) {
            NodeRef done = std::move(f.node);
            stack.pop_back();
            if (leave) leave(done);
            continue;
        }
        // Advanced before open, whose push may reallocate the stack and leave f dangling.
        size_t i = f.next++;
        open(std::make_shared<SyntaxNode>(t._children[i], f.node->from() + t._positions[i], int(i), f.node));
    }
}

NodeRef Tree::resolveInner(int pos, int side) const {
    NodeRef node = topNode();
    for (;;) {
        bool contains = (side > 0 ? node->from() <= pos : node->from() < pos) &&
                        (side < 0 ? node->to() >= pos : node->to() > pos);
        if (node->tree()->length() > 0 && contains) break;
        if (!node->parent()) return node;
        node = node->parent();
    }
    // At pos 5 between children 0..5 and 5..10, side -1 enters the first, side 1 the second, and
    // side 0 stays on the parent.
    for (;;) {
        NodeRef child = SyntaxNode::nextChild(node, 0, 1, pos, side);
        if (!child) return node;
        node = std::move(child);
    }
}

QString Tree::toString() const {
    QString out;
    struct Frame {
        const Tree *tree;
        size_t next;
    };
    std::vector<Frame> stack{{this, 0}};
    out += _type->name();
    if (_children.empty()) return out;
    out += u'(';
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.next == f.tree->_children.size()) {
            out += u')';
            stack.pop_back();
            continue;
        }
        if (f.next > 0) out += u',';
        const Tree *child = f.tree->_children[f.next++].get();
        out += child->_type->name();
        if (!child->_children.empty()) {
            out += u'(';
            stack.push_back({child, 0});
        }
    }
    return out;
}

// Answers the first child from i onwards in direction dir that qualifies, or null. i may equal
// stop, as for the sibling after the last child, but must not lie beyond it.
NodeRef SyntaxNode::nextChild(const NodeRef &self, int i, int dir, int pos, int side) {
    const Tree &t = *self->_tree;
    const int count = int(t.children().size());
    const int stop = dir > 0 ? count : -1;
    const bool bisect = bisects(t, side);
    if (bisect) {
        // kBefore is left out because a child ending before pos qualifies for it, and bisecting by
        // ends would skip that child.
        if (dir > 0 && i == 0 && side != side::kBefore) {
            i = t.firstEndingAtOrAfter(pos - self->_from);
        } else if (dir < 0 && i == count - 1 && side != side::kAfter) {
            // The last child starting at or before pos. With starts 0, 4 and 10 and pos 4, the
            // search for 5 gives 2, so j is 1; with no such child j is -1, which ends the loop.
            int j = t.firstStartingAtOrAfter(pos - self->_from + 1) - 1;
            if (j < i) i = j;
        }
    }
    for (; i != stop; i += dir) {
        int from = self->_from + t.positions()[size_t(i)];
        int to = from + t.children()[size_t(i)]->length();
        if (qualifies(from, to, pos, side)) return std::make_shared<SyntaxNode>(t.children()[size_t(i)], from, i, self);
        if (bisect) {
            if (dir > 0 && pos < from && side != side::kAfter) return nullptr;
            if (dir < 0 && to < pos && side != side::kBefore) return nullptr;
        }
    }
    return nullptr;
}

NodeRef SyntaxNode::firstChild(const NodeRef &self) {
    if (self->_tree->children().empty()) return nullptr;
    return nextChild(self, 0, 1, 0, side::kAny);
}

NodeRef SyntaxNode::lastChild(const NodeRef &self) {
    if (self->_tree->children().empty()) return nullptr;
    return nextChild(self, int(self->_tree->children().size()) - 1, -1, 0, side::kAny);
}

NodeRef SyntaxNode::nextSibling(const NodeRef &self) {
    if (!self->_parent) return nullptr;
    return nextChild(self->_parent, self->_index + 1, 1, 0, side::kAny);
}

NodeRef SyntaxNode::childAfter(const NodeRef &self, int pos) { return nextChild(self, 0, 1, pos, side::kAfter); }

NodeRef SyntaxNode::childBefore(const NodeRef &self, int pos) {
    return nextChild(self, int(self->_tree->children().size()) - 1, -1, pos, side::kBefore);
}

std::vector<NodeRef> SyntaxNode::getChildren(const NodeRef &self) {
    std::vector<NodeRef> out;
    NodeRef cur = firstChild(self);
    while (cur && !cur->type()->inGroup(QStringLiteral("ListItem"))) cur = nextSibling(cur);
    if (!cur) return out;
    // Starts past the item found above, so a single ListItem gives an empty list and getChild
    // answers null.
    for (cur = nextSibling(cur); cur; cur = nextSibling(cur))
        if (cur->type()->inGroup(QStringLiteral("ListItem"))) out.push_back(cur);
    return out;
}

NodeRef SyntaxNode::getChild(const NodeRef &self) {
    auto all = getChildren(self);
    return all.empty() ? nullptr : all.front();
}

} // namespace stelvane::notes::syntax
