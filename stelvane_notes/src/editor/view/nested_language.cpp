/*
 * Holds one shared facet of node tests and asks them in turn until one claims the node; without
 * tests no node is claimed.
 */
#include "stelvane_notes/src/editor/view/nested_language.h"

namespace stelvane::notes::view {

const Facet<NestedTest> &nestedLanguage() {
    static const auto f = Facet<NestedTest>::define();
    return f;
}

bool drawnElsewhere(const EditorState &state, const syntax::NodeRef &node) {
    const FacetList<NestedTest> &tests = state.facet(nestedLanguage());
    for (size_t i = 0; i < tests.size(); ++i)
        if (tests[i](state, node))
            return true;
    return false;
}

} // namespace stelvane::notes::view
