#pragma once

// The generated fields of a grammar's table record, as constant data. The
// texts are UTF-8 (the serialized tables are plain ASCII); the names of
// tokenizers, specializers and the context tracker are empty when absent.

#include <span>
#include <string_view>

namespace stelvane::notes::code::grammars {

// One entry of the tokenizer list: a token group (group >= 0), a local token
// group (localData set; elseToken -1 when it has none) or an external one.
struct GrammarTokenizer {
    int group = -1;
    std::string_view localData;
    std::string_view external;
    int precTable = 0;
    int elseToken = -1;
};

struct GrammarTopRule {
    std::string_view name;
    int state = 0;
    int term = 0;
};

struct GrammarDialect {
    std::string_view name;
    int offset = 0;
};

struct GrammarPrecedence {
    int term = 0;
    int precedence = 0;
};

struct GrammarWord {
    std::string_view word;
    int value = 0; // target term * 2, + 1 when the word only extends the general term
};

// A keyword specializer: a word table, or the name of an external function.
struct GrammarSpecializer {
    std::span<const GrammarWord> table;
    std::string_view external;
    int term = 0;
    bool extend = false;
};

struct GrammarTables {
    std::string_view states;
    std::string_view stateData;
    std::string_view gotoTable;
    std::string_view nodeNames;
    std::string_view tokenData;
    int maxTerm = 0;
    std::string_view contextTracker;
    int repeatNodeCount = 0;
    std::span<const GrammarTokenizer> tokenizers;
    std::span<const GrammarTopRule> topRules;
    std::span<const GrammarDialect> dialects;
    std::span<const GrammarPrecedence> dynamicPrecedences;
    std::span<const GrammarSpecializer> specializers;
    int tokenPrec = 0;
};

} // namespace stelvane::notes::code::grammars
