/*
 * Converts a grammar's generated constants into the record the parser is deserialized from. Short
 * names are copied into QString, while the large serialized tables are handed over as they are and
 * must outlive the record. Styles are left for the caller to fill in.
 */
#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"

namespace stelvane::notes::code::grammars {

namespace {

// The size is passed along because a string_view need not end in a null character.
QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

lr::TokenizerSpec tokenizerOf(const GrammarTokenizer &t) {
    // The kinds are told apart in this order: group 0 is valid, so the test is for -1, the
    // default; then local data; whatever is left counts as external.
    if (t.group >= 0) return lr::TokenizerSpec{.group = t.group};
    if (!t.localData.empty())
        return lr::TokenizerSpec{.localData = t.localData,
                                 .precTable = t.precTable,
                                 .elseToken = t.elseToken >= 0 ? std::optional<int>(t.elseToken) : std::nullopt};
    return lr::TokenizerSpec{.external = text(t.external)};
}

lr::SpecializerSpec specializerOf(const GrammarSpecializer &s) {
    lr::SpecializerSpec out{.term = s.term, .extend = s.extend};
    if (!s.external.empty()) {
        out.external = text(s.external);
    } else {
        QHash<QString, int> table;
        // Values keep their packed form: term 21 gives 42, or 43 when the word only extends. If a
        // word is listed twice, the later value wins.
        for (const GrammarWord &w : s.table)
            table.insert(text(w.word), w.value);
        out.table = std::move(table);
    }
    return out;
}

} // namespace

lr::LRParserSpec recordOf(const GrammarTables &t) {
    lr::LRParserSpec s;
    s.states = t.states;
    s.stateData = t.stateData;
    s.gotoTable = t.gotoTable;
    s.nodeNames = t.nodeNames;
    s.tokenData = t.tokenData;
    s.maxTerm = t.maxTerm;
    if (!t.contextTracker.empty()) s.contextTracker = text(t.contextTracker);
    s.repeatNodeCount = t.repeatNodeCount;
    for (const GrammarTokenizer &tokenizer : t.tokenizers)
        s.tokenizers.push_back(tokenizerOf(tokenizer));
    for (const GrammarTopRule &top : t.topRules)
        s.topRules.push_back({text(top.name), top.state, top.term});
    for (const GrammarDialect &dialect : t.dialects)
        s.dialects.push_back({text(dialect.name), dialect.offset});
    for (const GrammarPrecedence &p : t.dynamicPrecedences)
        s.dynamicPrecedences[p.term] = p.precedence;
    for (const GrammarSpecializer &specializer : t.specializers)
        s.specializers.push_back(specializerOf(specializer));
    s.tokenPrec = t.tokenPrec;
    return s;
}

} // namespace stelvane::notes::code::grammars
