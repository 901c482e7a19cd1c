/*
 * Climbs from the innermost node through its parents, so the closest match wins over those further
 * out.
 */
#include "stelvane_notes/src/editor/syntax/syntax.h"

namespace stelvane::notes::syntax {

NodeRef enclosing(const TreeRef &tree, int pos, const std::function<bool(const QString &)> &test) {
    for (NodeRef n = tree->resolveInner(pos, side::kAtOrBefore); n; n = n->parent())
        if (test(n->name())) return n;
    return nullptr;
}

} // namespace stelvane::notes::syntax
