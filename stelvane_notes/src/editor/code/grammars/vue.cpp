#include "stelvane_notes/src/editor/code/grammars/vue.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/markup_styles.h"
#include "stelvane_notes/src/editor/code/grammars/vue.g.h"

namespace stelvane::notes::code::grammars::vue {

namespace {

markup_styles::StyleMap styles() {
    using namespace markup_styles;
    StyleMap s;
    addRules(s, {5, 9, 11, 12}, "codePunctuation");
    addRules(s, {6, 18, 19}, "codeString");
    addRules(s, {8}, "codeKeyword");
    addRules(s, {13, 16, 17}, "codeProperty");
    addRules(s, {2, 10}, "");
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
