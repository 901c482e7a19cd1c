#include "stelvane_notes/src/editor/code/grammars/liquid.h"

#include "stelvane_notes/src/editor/code/grammars/liquid.g.h"
#include "stelvane_notes/src/editor/code/grammars/liquid_tokens.h"
#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/grammars/template_tokens.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"

namespace stelvane::notes::code::grammars::liquid {

namespace {

// Terms of the generated tables.
constexpr int kTagStart = 2;
constexpr int kEndTagStart = 3;
constexpr int kRawEndTagStart = 4;
constexpr int kCommentEndTagStart = 5;
constexpr int kText = 180;
constexpr int kRawText = 181;
constexpr int kCommentText = 182;

std::shared_ptr<const lr::ExternalTokenizer> inlineComment() {
    static const auto tokenizer = std::make_shared<const lr::ExternalTokenizer>(
        [](lr::InputStream &input, lr::Stack &) { liquid_tokens::inlineComment(input); });
    return tokenizer;
}

StyleMap styles() {
    StyleMap s;
    tagged(s, "codePunctuation", {1, 2, 3, 4, 5, 9, 13, 18, 19, 21, 22, 23, 25, 34, 36, 37, 40});
    tagged(s, "codeComment", {6, 84});
    tagged(s, "codeKeyword",
           {17,  30,  43,  45,  47,  49,  52,  54,  57,  59,  64,  65,  69,  72,  74,  76,  78,  80,  83,
            86,  89,  92,  94,  96,  98,  99,  100, 102, 104, 107, 109, 111, 113, 115, 118, 120, 123, 125,
            127, 129, 132, 134, 140, 143, 145, 147, 150, 152, 154, 156, 158, 161, 163, 165, 167});
    tagged(s, "codeLiteral", {26, 32});
    tagged(s, "taskMarker", {27, 28, 29});
    tagged(s, "codeString", {31});
    tagged(s, "codeProperty", {14});
    tagged(s, "codeName", {35});
    tagged(s, "codeType", {39});
    tagged(s, "", {11});
    return s;
}

} // namespace

const lr::LRParserSpec &liquidSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec record = recordOf(liquidTables());
        record.styles = styles();
        return record;
    }();
    return built;
}

const lr::LRParser &liquidParser() {
    static const lr::LRParser parser = lr::LRParser::deserialize(
        liquidSpec(), {
                          {"base", template_tokens::baseTokenizer(kTagStart, kText, std::nullopt, kEndTagStart)},
                          {"raw", template_tokens::rawTokenizer("endraw", kRawText, kRawEndTagStart)},
                          {"comment", template_tokens::rawTokenizer("endcomment", kCommentText, kCommentEndTagStart)},
                          {"inlineComment", inlineComment()},
                      });
    return parser;
}

} // namespace stelvane::notes::code::grammars::liquid
