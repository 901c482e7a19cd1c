#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string_view>
#include <vector>

// The grammar table record: what a grammar hands to LRParser::deserialize.
// Packed texts are views of static text (generated string literals); the
// record must outlive nothing but the call to deserialize.
namespace stelvane::notes::code::lr {

// One tokenizer of a grammar; exactly one of group, localData and external is set.
struct TokenizerSpec {
    std::optional<int> group = {};                  // a token group of tokenData
    std::optional<std::string_view> localData = {}; // a local automaton of its own (packed)
    std::optional<QString> external = {};           // name of a hand-written tokenizer
    int precTable = 0;                              // local group: its precedence list in its own data
    std::optional<int> elseToken = {};              // local group: term over text nothing matches
};

// A keyword specializer; exactly one of table and external is set. Values are
// term * 2 + mode (0 replaces the token's term, 1 adds a second reading); -1
// or any negative value leaves the token alone.
struct SpecializerSpec {
    std::optional<QHash<QString, int>> table = {};
    std::optional<QString> external = {}; // name of a hand-written specializer
    int term = 0;                         // the general term whose text is looked up
    bool extend = false;                  // false in every grammar here
};

// One highlight rule of a node type.
struct StyleRule {
    QString tag = {}; // one or more class names, or empty for no class of its own
    int mode = 2;     // 0 opaque (whole node, children not visited), 1 inherit, 2 normal
    // Names of enclosing nodes, outermost first, direct parent last; absent
    // matches anywhere; an empty name matches any node.
    std::optional<QStringList> context = {};
};

namespace style_mode {
constexpr int kOpaque = 0;
constexpr int kInherit = 1;
constexpr int kNormal = 2;
} // namespace style_mode

struct TopRule {
    QString name = {};
    int state = 0; // the parse state a parse starts in
    int term = 0;  // the term of the top node
};

struct DialectSpec {
    QString name = {};
    int offset = 0; // in stateData: the terms only this dialect allows, ending at 0xFFFF
};

// Fields in the record's order.
struct LRParserSpec {
    std::string_view states = {};    // packed, 32-bit: six numbers per state
    std::string_view stateData = {}; // packed, 16-bit: action lists, dialect lists, precedence list
    std::string_view gotoTable = {}; // packed, 16-bit
    std::string_view nodeNames = {}; // UTF-8 names separated by single spaces; name 0 is "⚠"
    std::string_view tokenData = {}; // packed, 16-bit: the shared token automaton
    int maxTerm = 0;
    std::optional<QString> contextTracker = {}; // present exactly when a tracker is given
    int repeatNodeCount = 0;
    std::vector<TokenizerSpec> tokenizers = {}; // bit i of a state's mask switches on tokenizer i
    std::vector<TopRule> topRules = {};         // the first is the default
    std::vector<DialectSpec> dialects = {};     // position = dialect index
    std::map<int, int> dynamicPrecedences = {};
    std::vector<SpecializerSpec> specializers = {};
    int tokenPrec = 0; // in stateData: the token precedence list
    std::map<int, std::vector<StyleRule>> styles = {};
};

} // namespace stelvane::notes::code::lr
