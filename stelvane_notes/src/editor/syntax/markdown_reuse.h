#pragma once

#include "stelvane_notes/src/editor/syntax/markdown.h"

#include <optional>

namespace stelvane::notes::syntax {

// Walks the fragments of an earlier tree forwards during one parse.
class FragmentCursor {
public:
    FragmentCursor(std::vector<TreeFragment> fragments, const QString &input);

    void nextFragment();
    bool moveTo(int pos, int lineStart);
    bool matches(int hash) const { return _cursor && _cursor->node()->tree()->hash() == hash; }
    // The length taken from the current line start, 0 when nothing could be kept.
    int takeNodes(BlockContext &cx);

private:
    std::vector<TreeFragment> _fragments;
    size_t _i = 0;
    const QString &_input;
    const TreeFragment *_fragment = nullptr;
    int _fragmentEnd = -1;
    std::optional<TreeCursor> _cursor;
};

} // namespace stelvane::notes::syntax
