/*
 * Converts a grammar's plain tables into the spec that the LR runtime deserializes. Most fields
 * are copied as they are; names become QString, and sentinel values such as a negative group or an
 * empty name choose which optional parts of an entry are set.
 */
#include "stelvane_notes/src/editor/code/grammars/markup_record.h"

namespace stelvane::notes::code::grammars::markup_record {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString textOf(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

} // namespace

lr::LRParserSpec recordOf(const GrammarTables &tables) {
    lr::LRParserSpec spec;
    spec.states = tables.states;
    spec.stateData = tables.stateData;
    spec.gotoTable = tables.gotoTable;
    spec.nodeNames = tables.nodeNames;
    spec.tokenData = tables.tokenData;
    spec.maxTerm = tables.maxTerm;
    if (!tables.contextTracker.empty()) spec.contextTracker = textOf(tables.contextTracker);
    spec.repeatNodeCount = tables.repeatNodeCount;
    for (const GrammarTokenizer &t : tables.tokenizers) {
        lr::TokenizerSpec entry;
        // Group 0 is valid, so a negative value marks its absence. The first match decides: group,
        // then local data, then an external name.
        if (t.group >= 0) {
            entry.group = t.group;
        } else if (!t.localData.empty()) {
            entry.localData = t.localData;
            entry.precTable = t.precTable;
            if (t.elseToken >= 0) entry.elseToken = t.elseToken;
        } else {
            entry.external = textOf(t.external);
        }
        spec.tokenizers.push_back(std::move(entry));
    }
    for (const GrammarTopRule &rule : tables.topRules)
        spec.topRules.push_back(lr::TopRule{textOf(rule.name), rule.state, rule.term});
    for (const GrammarDialect &dialect : tables.dialects)
        spec.dialects.push_back(lr::DialectSpec{textOf(dialect.name), dialect.offset});
    for (const GrammarPrecedence &p : tables.dynamicPrecedences)
        spec.dynamicPrecedences[p.term] = p.precedence;
    for (const GrammarSpecializer &s : tables.specializers) {
        lr::SpecializerSpec entry;
        // A specializer is either external or a word table; when a name is given, its table is not
        // read.
        if (!s.external.empty()) {
            entry.external = textOf(s.external);
        } else {
            QHash<QString, int> table;
            // QHash::insert replaces, so of two equal words the later value stays.
            for (const GrammarWord &w : s.table)
                table.insert(textOf(w.word), w.value);
            entry.table = std::move(table);
        }
        entry.term = s.term;
        entry.extend = s.extend;
        spec.specializers.push_back(std::move(entry));
    }
    spec.tokenPrec = tables.tokenPrec;
    return spec;
}

} // namespace stelvane::notes::code::grammars::markup_record
