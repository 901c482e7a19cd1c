/*
 * Builds the CSS record and two parsers over it, one for whole style sheets and one for bare
 * declarations. The token readers are templates kept in a header; here they are wrapped as
 * external tokenizers and put under the names the tables use. Each piece is a function-local
 * static that asks for the one it needs, so any of the parsers can be requested first.
 */
#include "stelvane_notes/src/editor/code/grammars/css.h"

#include "stelvane_notes/src/editor/code/grammars/css.g.h"
#include "stelvane_notes/src/editor/code/grammars/css_tokens.h"
#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

namespace stelvane::notes::code::grammars {

namespace {

namespace ct = css_tokens;

lr::TokenizerRef external(lr::TokenFn fn, lr::TokenizerFlags flags = {}) {
    return std::make_shared<const lr::ExternalTokenizer>(std::move(fn), flags);
}

// Both identifier entries run the same reader with different result terms. They are contextual
// because that reader asks the stack: "--gap" has two leading dashes and becomes a variable only
// where kVariableName can be shifted, otherwise a plain word or, before "(", a call. The other two
// look at nearby characters alone.
const lr::TokenizerMap &tokenizers() {
    static const lr::TokenizerMap map = {
        {"descendant", external([](lr::InputStream &in, lr::Stack &) { ct::descendant(in); })},
        {"unitToken", external([](lr::InputStream &in, lr::Stack &) { ct::unit(in); })},
        {"identifiers", external([](lr::InputStream &in, lr::Stack &st) { ct::identifier(in, st, ct::kValueWords); },
                                 {.contextual = true})},
        {"queryIdentifiers",
         external([](lr::InputStream &in, lr::Stack &st) { ct::identifier(in, st, ct::kQueryWords); },
                  {.contextual = true})},
    };
    return map;
}

std::map<int, std::vector<lr::StyleRule>> cssStyles(std::string_view nodeNames) {
    return stylesByName(
        nodeNames,
        {
            {"codeKeyword", "Unit AtKeyword Callee KeywordQuery UnaryQueryOp selector MatchFlag Important import media "
                            "charset namespace keyframes KeyframeRangeName supports scope to font-feature-values"},
            {"codeComment", "Comment"},
            {"codePunctuation", "UniversalSelector NestingSelector : ) ( # ; ] [ } { BinOp LogicOp "
                                "CompareOp , MatchOp ChildOp"},
            {"codeType", "TagName NamespaceName ClassName PseudoClassName"},
            {"taskMarker", "ValueName CallTag FontName"},
            {"codeLiteral", "ColorLiteral NumberLiteral"},
            {"codeString", "StringLiteral ParenthesizedContent"},
            {"codeProperty", "FeatureName PropertyName AttributeName"},
            {"codeInfo", "IdName KeyframeName"},
            {"", "VariableName"},
        });
}

} // namespace

const lr::LRParserSpec &cssSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec s = recordOf(cssTables());
        s.styles = cssStyles(s.nodeNames);
        return s;
    }();
    return built;
}

const lr::LRParser &cssParser() {
    static const lr::LRParser parser = lr::LRParser::deserialize(cssSpec(), tokenizers());
    return parser;
}

const lr::LRParser &cssStylesParser() {
    // Derived from the full parser, so the tables are deserialized only once; cssParser() is const
    // and keeps its own top rule.
    static const lr::LRParser parser = cssParser().configure(std::nullopt, QStringLiteral("Styles"));
    return parser;
}

} // namespace stelvane::notes::code::grammars
