#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace stelvane::notes::syntax {

// One kind of node. Code tests kinds by name through inGroup, never by id.
// Types are made once and live for the whole program, so trees never outlive
// the types they point at.
class NodeType {
public:
    static const NodeType *make(int id, QString name, QStringList groups = {});

    int id() const { return _id; }
    const QString &name() const { return _name; }
    const QStringList &groups() const { return _groups; }
    bool inGroup(const QString &name) const { return name == _name || _groups.contains(name); }

private:
    NodeType(int id, QString name, QStringList groups)
        : _id(id), _name(std::move(name)), _groups(std::move(groups)) {}
    int _id;
    QString _name;
    QStringList _groups;
};

class Tree;
using TreeRef = std::shared_ptr<const Tree>;

class SyntaxNode;
using NodeRef = std::shared_ptr<const SyntaxNode>;

// Which nodes count as "at" a position.
namespace side {
constexpr int kBefore = -2;
constexpr int kAtOrBefore = -1;
constexpr int kAround = 0;
constexpr int kAtOrAfter = 1;
constexpr int kAfter = 2;
constexpr int kAny = 4;
} // namespace side

class TreeCursor;
struct CompositeBlock;

// An immutable node with child starts relative to its own start.
class Tree : public std::enable_shared_from_this<Tree> {
public:
    Tree(const NodeType *type, std::vector<TreeRef> children, std::vector<int> positions, int length,
         int hash = 0);

    const NodeType *type() const { return _type; }
    const std::vector<TreeRef> &children() const { return _children; }
    const std::vector<int> &positions() const { return _positions; }
    int length() const { return _length; }
    int hash() const { return _hash; }
    // A copy that shares the children, placed in another context.
    TreeRef withHash(int hash) const;

    NodeRef topNode() const;
    TreeCursor cursor() const;
    using Enter = std::function<bool(const NodeRef &)>;
    using Leave = std::function<void(const NodeRef &)>;
    // Depth first over the nodes touching from..to; enter answering false skips the children.
    void iterate(const Enter &enter, int from, int to, const Leave &leave = {}) const;
    NodeRef resolveInner(int pos, int side = side::kAround) const;
    QString toString() const;

    int firstEndingAtOrAfter(int pos) const;
    int firstStartingAtOrAfter(int pos) const;
    bool ordered() const;

private:
    friend struct CompositeBlock;
    const NodeType *_type;
    std::vector<TreeRef> _children;
    std::vector<int> _positions;
    int _length;
    int _hash;
    mutable signed char _ordered = -1;
};

// A tree node placed in the document. Short-lived.
class SyntaxNode {
public:
    SyntaxNode(TreeRef tree, int from, int index, NodeRef parent)
        : _tree(std::move(tree)), _from(from), _index(index), _parent(std::move(parent)) {}

    const TreeRef &tree() const { return _tree; }
    int from() const { return _from; }
    int to() const { return _from + _tree->length(); }
    int index() const { return _index; }
    const NodeRef &parent() const { return _parent; }
    const NodeType *type() const { return _tree->type(); }
    const QString &name() const { return _tree->type()->name(); }

    // Each takes the node itself as the parent of what it answers.
    static NodeRef firstChild(const NodeRef &self);
    static NodeRef lastChild(const NodeRef &self);
    static NodeRef nextSibling(const NodeRef &self);
    static NodeRef childAfter(const NodeRef &self, int pos);
    static NodeRef childBefore(const NodeRef &self, int pos);
    static NodeRef nextChild(const NodeRef &self, int i, int dir, int pos, int side);
    // The list items after the first one.
    static std::vector<NodeRef> getChildren(const NodeRef &self);
    static NodeRef getChild(const NodeRef &self);

    QString toString() const { return _tree->toString(); }

private:
    TreeRef _tree;
    int _from;
    int _index;
    NodeRef _parent;
};

class TreeCursor {
public:
    explicit TreeCursor(NodeRef node) : _node(std::move(node)) {}
    const NodeRef &node() const { return _node; }
    bool firstChild() { return yield(SyntaxNode::firstChild(_node)); }
    bool nextSibling() { return yield(SyntaxNode::nextSibling(_node)); }
    bool parent() { return yield(_node->parent()); }
    bool childAfter(int pos) { return yield(SyntaxNode::childAfter(_node, pos)); }

private:
    bool yield(NodeRef node) {
        if (!node) return false;
        _node = std::move(node);
        return true;
    }
    NodeRef _node;
};

} // namespace stelvane::notes::syntax
