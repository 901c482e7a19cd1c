/*
 * Builds the Vue grammar's objects lazily, each on top of the one before: tables, styled record,
 * text parser, attribute parser. Asking for the attribute parser first therefore creates the
 * others on the way. Each result is a function-local static, so callers share one constant object.
 */
#include "stelvane_notes/src/editor/code/grammars/vue.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/grammars/vue.g.h"

namespace stelvane::notes::code::grammars::vue {

namespace {

StyleMap styles(std::string_view nodeNames) {
    return stylesByName(nodeNames, {
                                       {"codePunctuation", "}} : @ Is"},
                                       {"codeString", "Entity"},
                                       {"codeKeyword", "VueAttributeName"},
                                       {"codeProperty", "ScriptAttributeValue AttributeName AttributeValue"},
                                       {"", "Text Identifier"},
                                   });
}

} // namespace

const lr::LRParserSpec &vueSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec record = recordOf(vueTables());
        // Has to follow recordOf, since the rules are looked up by the node names it fills in.
        record.styles = styles(record.nodeNames);
        return record;
    }();
    return built;
}

const lr::LRParser &vueTextParser() {
    static const lr::LRParser parser = lr::LRParser::deserialize(vueSpec());
    return parser;
}

const lr::LRParser &vueAttributeParser() {
    // A separate parser object; the text parser is const here and keeps its own top rule.
    static const lr::LRParser parser = vueTextParser().configure(std::nullopt, QString("Attribute"));
    return parser;
}

} // namespace stelvane::notes::code::grammars::vue
