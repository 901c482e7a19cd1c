#pragma once

// The builders of a grammar record's highlight rules, by node id or by node
// name. The rules of one id are kept in the order they are added, so a rule
// with a context goes before the plain rule of the same id.

#include "stelvane_notes/src/editor/code/lezer/table_record.h"

#include <QStringList>

#include <initializer_list>
#include <map>
#include <string_view>
#include <vector>

namespace stelvane::notes::code::grammars {

using StyleMap = std::map<int, std::vector<lr::StyleRule>>;

// One rule without context for each node id.
void tagged(StyleMap &styles, const char *tag, std::initializer_list<int> ids, int mode = lr::style_mode::kNormal);
void tagged(StyleMap &styles, const char *tag, const std::vector<int> &ids, int mode = lr::style_mode::kNormal);

// A rule that holds only inside the named ancestors (outermost first, the
// direct parent last).
void within(StyleMap &styles, int id, const char *tag, QStringList context, int mode = lr::style_mode::kNormal);

// The ids that bear `name` in the blank-separated node names.
std::vector<int> idsNamed(std::string_view nodeNames, std::string_view name);

// One tag for every node type of the blank-separated names.
struct TagForNames {
    const char *tag;
    const char *names;
    int mode = lr::style_mode::kNormal;
};

// A rule by node name that holds only inside the given ancestors.
struct RuleInContext {
    const char *name;
    const char *tag;
    QStringList context;
    int mode = lr::style_mode::kNormal;
};

// The style map of a grammar whose rules are given by node name: every id
// bearing a name gets that name's rules, the rules in context first (in
// list order), then its plain rules.
StyleMap stylesByName(std::string_view nodeNames, const std::vector<TagForNames> &plain,
                      const std::vector<RuleInContext> &inContext = {});

} // namespace stelvane::notes::code::grammars
