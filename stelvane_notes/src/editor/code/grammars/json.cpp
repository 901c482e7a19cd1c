/*
 * Builds the JSON parser from generated tables, with styles attached by node name. The tables need
 * no external tokenizers or context, so the finished spec is the parser's sole input.
 */
#include "stelvane_notes/src/editor/code/grammars/json.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/json.g.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"

namespace stelvane::notes::code::grammars {

const lr::LRParserSpec &jsonSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec s = recordOf(jsonTables());
        // Object keys are PropertyName nodes, separate from String, so in {"a": "b"} the key gets
        // codeProperty and the value codeString.
        s.styles = stylesByName(s.nodeNames, {
                                                      {"codeLiteral", "True False Null Number"},
                                                      {"codeString", "String"},
                                                      {"codeProperty", "PropertyName"},
                                                      {"codePunctuation", "{ } [ ] : ,"},
                                                  });
        return s;
    }();
    return built;
}

const lr::LRParser &jsonParser() {
    // The spec finishes construction first, so at program exit it is destroyed after the parser.
    static const lr::LRParser parser = lr::LRParser::deserialize(jsonSpec());
    return parser;
}

} // namespace stelvane::notes::code::grammars
