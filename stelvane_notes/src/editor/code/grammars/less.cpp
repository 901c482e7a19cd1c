/*
 * Turns the generated Less tables into a parser in two steps that run on first use. lessSpec
 * copies the tables into a record and adds highlight rules looked up by node name; lessParser
 * deserializes that record together with three hand-written tokenizers. The tokenizers decide by
 * the character before the position, so spacing tells a unit, an argument list and a descendant
 * selector apart.
 */
#include "stelvane_notes/src/editor/code/grammars/less.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/less.g.h"
#include "stelvane_notes/src/editor/code/grammars/less_tokens.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

namespace stelvane::notes::code::grammars {

namespace {

namespace lt = less_tokens;

lr::TokenizerRef external(lr::TokenFn fn) { return std::make_shared<const lr::ExternalTokenizer>(std::move(fn)); }

const lr::TokenizerMap &tokenizers() {
    // In "10px" the unit tokenizer stands on "p" with "0" before it and takes "px"; in "10 px" the
    // space before "p" makes it decline.
    static const lr::TokenizerMap map = {
        {"descendant", external([](lr::InputStream &in, lr::Stack &) { lt::descendant(in); })},
        {"unitToken", external([](lr::InputStream &in, lr::Stack &) { lt::unit(in); })},
        {"argList", external([](lr::InputStream &in, lr::Stack &) { lt::argList(in); })},
    };
    return map;
}

std::map<int, std::vector<lr::StyleRule>> lessStyles(std::string_view nodeNames) {
    return stylesByName(nodeNames,
                             {
                                 {"codeKeyword", "Unit UnaryQueryOp when import KeywordQuery selector media charset "
                                                 "namespace keyframes from to supports Important"},
                                 {"codePunctuation", "( UniversalSelector NestingSelector : ) , BinOp LogicOp ] [ # "
                                                     "MatchOp ChildOp ; } {"},
                                 {"codeComment", "Comment LineComment"},
                                 {"codeType", "TagName ClassName PseudoClassName NamespaceName"},
                                 {"codeMeta", "AtKeyword Interpolation"},
                                 {"codeProperty", "PropertyVariable AttributeName FeatureName PropertyName"},
                                 {"taskMarker", "ValueName CallTag"},
                                 {"codeLiteral", "ColorLiteral NumberLiteral"},
                                 {"codeString", "StringLiteral Escape ParenthesizedContent"},
                                 {"codeInfo", "IdName KeyframeName"},
                                 {"", "VariableName"},
                             });
}

} // namespace

const lr::LRParserSpec &lessSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec s = recordOf(lessTables());
        // The rules are keyed by node id, and the ids come from s.nodeNames, so the record has to
        // be filled first.
        s.styles = lessStyles(s.nodeNames);
        return s;
    }();
    return built;
}

const lr::LRParser &lessParser() {
    // lessSpec() and tokenizers() finish their own statics before this one is complete, so at exit
    // the parser is destroyed before them.
    static const lr::LRParser parser = lr::LRParser::deserialize(lessSpec(), tokenizers());
    return parser;
}

} // namespace stelvane::notes::code::grammars
