/*
 * Defines three facets by how they combine their values: one is true when any value is, the other
 * two take the first value given. Each lives in a function-local static, so every call returns the
 * same facet.
 */
#include "stelvane_notes/src/editor/items/box_taps.h"

namespace stelvane::notes::items {

const Facet<bool, bool> &boxTapsWhileReadOnly() {
    static const auto f = Facet<bool, bool>::define({[](const std::vector<bool> &values) {
                                                         return std::find(values.begin(), values.end(), true) != values.end();
                                                     },
                                                     {}, false});
    return f;
}

const Facet<WikiOptions, std::optional<WikiOptions>> &wikiOptions() {
    static const auto f = Facet<WikiOptions, std::optional<WikiOptions>>::define(
        {[](const std::vector<WikiOptions> &values) {
             // No value stays distinct from default options.
             return values.empty() ? std::nullopt : std::optional<WikiOptions>(values.front());
         },
         {}, false});
    return f;
}

// Without a value this is an empty function; test it before calling, as an empty std::function
// throws.
const Facet<LinkOpener, LinkOpener> &linkTapOpener() {
    static const auto f = Facet<LinkOpener, LinkOpener>::define(
        {[](const std::vector<LinkOpener> &values) { return values.empty() ? LinkOpener() : values.front(); }, {}, false});
    return f;
}

} // namespace stelvane::notes::items
