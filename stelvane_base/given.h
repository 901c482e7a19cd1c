#pragma once

#include <optional>

namespace stelvane {

// Copies a change into its field when the change was given: the one step of
// a "copy with these changes" (`setIfGiven(v.name, changes.name)`).
template <typename T, typename U>
void setIfGiven(T &field, const std::optional<U> &change) {
    if (change)
        field = *change;
}

} // namespace stelvane
