/*
 * Turns the WebAssembly text tables into a styled record and then into a parser, both created on
 * first use. The parser pulls in the record, so callers may ask for either one first.
 */
#include "stelvane_notes/src/editor/code/grammars/wast.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/wast.g.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"

namespace stelvane::notes::code::grammars {

const lr::LRParserSpec &wastSpec() {
    // The lambda runs once and lets the record be completed while still mutable, before it becomes
    // const.
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec s = recordOf(wastTables());
        // The names come from the record itself, so it must be loaded first.
        s.styles = stylesByName(s.nodeNames, {
                                                      {"codeComment", "LineComment BlockComment"},
                                                      {"codePunctuation", "( )"},
                                                      {"codeType", "Type"},
                                                      {"codeKeyword", "Keyword"},
                                                      {"codeLiteral", "Number"},
                                                      {"codeString", "String"},
                                                      {"", "Identifier"},
                                                  });
        return s;
    }();
    return built;
}

const lr::LRParser &wastParser() {
    // Built from the record alone, with no external tokenizers or context tracker passed.
    static const lr::LRParser parser = lr::LRParser::deserialize(wastSpec());
    return parser;
}

} // namespace stelvane::notes::code::grammars
