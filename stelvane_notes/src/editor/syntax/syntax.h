#pragma once

#include "stelvane_notes/src/editor/syntax/markdown.h"

#include <functional>

namespace stelvane::notes::syntax {

// The editor state's parsed note.
struct SyntaxState {
    bool asleep = false;  // parsing suspended; the tree is the empty text's
    ParserRef parser;
    QString text;
    TreeRef tree;
};

// The innermost node at pos (side -1) or its nearest ancestor whose name passes test; null when none.
NodeRef enclosing(const TreeRef &tree, int pos, const std::function<bool(const QString &)> &test);

} // namespace stelvane::notes::syntax
