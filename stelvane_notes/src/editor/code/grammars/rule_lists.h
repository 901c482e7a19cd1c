#pragma once

// Small builders for a grammar record's highlight rules.

#include "stelvane_notes/src/editor/code/lezer/spec.h"

#include <initializer_list>

namespace stelvane::notes::code::grammars {

using StyleMap = std::map<int, std::vector<lr::StyleRule>>;

// One rule without context for each node id.
inline void tagged(StyleMap &styles, const char *tag, std::initializer_list<int> ids,
                   int mode = lr::style_mode::kNormal) {
    for (int id : ids) styles[id].push_back({QString::fromLatin1(tag), mode, std::nullopt});
}

inline void tagged(StyleMap &styles, const char *tag, const std::vector<int> &ids) {
    for (int id : ids) styles[id].push_back({QString::fromLatin1(tag), lr::style_mode::kNormal, std::nullopt});
}

// A rule that holds only inside the named ancestors (outermost first, the
// direct parent last).
inline void within(StyleMap &styles, int id, const char *tag, QStringList context) {
    styles[id].push_back({QString::fromLatin1(tag), lr::style_mode::kNormal, std::move(context)});
}

} // namespace stelvane::notes::code::grammars
