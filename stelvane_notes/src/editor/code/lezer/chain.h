#pragma once

#include <memory>

namespace stelvane::notes::code::lr {

// Frees a chain of records linked to their parents through a `mutable`
// member `parent`, one record after another while each is held by the link
// alone. Called from the record's destructor: nested destructors would run
// out of stack on a deep chain (a million open elements).
template <class Node>
void releaseParentChain(std::shared_ptr<const Node> &link)
{
    std::shared_ptr<const Node> next = std::move(link);
    while (next && next.use_count() == 1) {
        std::shared_ptr<const Node> after = std::move(next->parent);
        next = std::move(after);
    }
}

} // namespace stelvane::notes::code::lr
