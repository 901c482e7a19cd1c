#pragma once

#include "stelvane_notes/src/editor/code/lezer/spec.h"

#include <QString>
#include <QStringList>

#include <map>
#include <string_view>
#include <vector>

namespace stelvane::notes::code::grammars::web {

// One tag for every node type of the blank-separated names.
struct TagForNames {
    const char *tag;
    const char *names;
};

// A rule that holds only inside the given ancestors (outermost first, direct parent last).
struct RuleInContext {
    const char *name;
    const char *tag;
    QStringList context;
};

// The style map of a grammar whose rules are given by node name: every id
// bearing a name gets that name's rules, the rules in context first (in
// list order), then its plain rule. All rules are in the normal mode.
std::map<int, std::vector<lr::StyleRule>> stylesByName(std::string_view nodeNames,
                                                       const std::vector<TagForNames> &plain,
                                                       const std::vector<RuleInContext> &inContext = {});

} // namespace stelvane::notes::code::grammars::web
