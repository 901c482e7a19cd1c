#include "stelvane_notes/src/editor/code/grammars/jinja.h"

#include "stelvane_notes/src/editor/code/grammars/jinja.g.h"
#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/grammars/template_tokens.h"

namespace stelvane::notes::code::grammars::jinja {

namespace {

// Terms of the generated tables.
constexpr int kCommentStart = 2;
constexpr int kTagStart = 3;
constexpr int kRawEndTagStart = 4;
constexpr int kText = 155;
constexpr int kRawText = 156;

StyleMap styles() {
    StyleMap s;
    tagged(s, "codePunctuation", {1, 2, 3, 4, 7, 11, 15, 16, 17, 18, 23, 24, 26, 28, 31, 32, 35, 36, 47, 57, 140});
    tagged(s, "codeKeyword", {19,  20,  39,  40,  50,  55,  56,  59,  61,  63,  66,  68,  70,  73,  76,
                              79,  80,  81,  83,  86,  91,  94,  96,  99,  101, 104, 106, 109, 111, 113,
                              116, 118, 121, 123, 127, 128, 129, 130, 133, 134, 135, 136, 137, 138});
    tagged(s, "codeString", {21});
    tagged(s, "codeLiteral", {22, 49});
    tagged(s, "codeProperty", {12});
    tagged(s, "codeMeta", {29});
    tagged(s, "codeName", {67});
    tagged(s, "codeComment", {139}, lr::style_mode::kInherit);
    tagged(s, "", {9, 51, 52});
    return s;
}

} // namespace

const lr::LRParserSpec &jinjaSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec record = recordOf(jinjaTables());
        record.styles = styles();
        return record;
    }();
    return built;
}

const lr::LRParser &jinjaParser() {
    static const lr::LRParser parser = lr::LRParser::deserialize(
        jinjaSpec(), {
                         {"base", template_tokens::baseTokenizer(kTagStart, kText, kCommentStart)},
                         {"raw", template_tokens::rawTokenizer("endraw", kRawText, kRawEndTagStart)},
                     });
    return parser;
}

} // namespace stelvane::notes::code::grammars::jinja
