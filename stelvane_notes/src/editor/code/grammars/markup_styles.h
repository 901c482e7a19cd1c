#pragma once

#include "stelvane_notes/src/editor/code/lezer/spec.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

// The highlight rules of a grammar record, node id by node id (where ids of
// one name differ in their rules).
namespace stelvane::notes::code::grammars::markup_styles {

using StyleMap = std::map<int, std::vector<lr::StyleRule>>;

// One rule without context for each node id, after the rules it already has.
inline void addRules(StyleMap &styles, std::initializer_list<int> nodes, const QString &tag,
                     int mode = lr::style_mode::kNormal) {
    for (int node : nodes)
        styles[node].push_back(lr::StyleRule{tag, mode, std::nullopt});
}

// One rule that needs the enclosing nodes `context` (outermost first).
inline void addRule(StyleMap &styles, int node, const QString &tag, QStringList context,
                    int mode = lr::style_mode::kNormal) {
    styles[node].push_back(lr::StyleRule{tag, mode, std::move(context)});
}

} // namespace stelvane::notes::code::grammars::markup_styles
