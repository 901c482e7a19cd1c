#include "stelvane_notes/src/editor/code/grammars/vue.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/grammars/vue.g.h"

namespace stelvane::notes::code::grammars::vue {

namespace {

StyleMap styles() {
    StyleMap s;
    tagged(s, "codePunctuation", {5, 9, 11, 12});
    tagged(s, "codeString", {6, 18, 19});
    tagged(s, "codeKeyword", {8});
    tagged(s, "codeProperty", {13, 16, 17});
    tagged(s, "", {2, 10});
    return s;
}

} // namespace

const lr::LRParserSpec &vueSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec record = recordOf(vueTables());
        record.styles = styles();
        return record;
    }();
    return built;
}

const lr::LRParser &vueTextParser() {
    static const lr::LRParser parser = lr::LRParser::deserialize(vueSpec());
    return parser;
}

const lr::LRParser &vueAttributeParser() {
    static const lr::LRParser parser = vueTextParser().configure(std::nullopt, QString("Attribute"));
    return parser;
}

} // namespace stelvane::notes::code::grammars::vue
