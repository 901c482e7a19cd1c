#pragma once

#include "stelvane_notes/src/editor/state/facet.h"

#include <functional>

namespace stelvane::notes::items {

// Task boxes flip on a press even in a read-only editor when any value is true.
const Facet<bool, bool> &boxTapsWhileReadOnly();

// Options of wiki links in drawn tables; nothing sets members yet.
struct WikiOptions {};
const Facet<WikiOptions, std::optional<WikiOptions>> &wikiOptions();
// Opens a pressed link's address; the first value given counts.
using LinkOpener = std::function<void(const QString &address)>;
const Facet<LinkOpener, LinkOpener> &linkTapOpener();

} // namespace stelvane::notes::items
