/*
 * Builds the Liquid parser on first use from the generated tables, highlight rules found by node
 * name, and four tokenizers. Three of these come from the shared template code and are given this
 * grammar's term numbers; the fourth reads inline comments and is Liquid's own.
 */
#include "stelvane_notes/src/editor/code/grammars/liquid.h"

#include "stelvane_notes/src/editor/code/grammars/liquid.g.h"
#include "stelvane_notes/src/editor/code/grammars/liquid_tokens.h"
#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/grammars/template_tokens.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"

namespace stelvane::notes::code::grammars::liquid {

namespace {

namespace terms = liquid_terms;

// InterpolationStart is not among the terms passed to baseTokenizer below, so the shared constant
// has to equal the generated one. A regenerated grammar with another number stops the build here.
static_assert(terms::InterpolationStart == template_tokens::kInterpolationStart);

std::shared_ptr<const lr::ExternalTokenizer> inlineComment() {
    // For "# note %}" the token ends before "%}", leaving the tag's close to be read next. In "#
    // 50% off" the "%" has no "}" after it and stays part of the comment.
    static const auto tokenizer = std::make_shared<const lr::ExternalTokenizer>(
        [](lr::InputStream &input, lr::Stack &) { liquid_tokens::inlineComment(input); });
    return tokenizer;
}

StyleMap styles(std::string_view nodeNames) {
    return stylesByName(
        nodeNames, {
                       {"codePunctuation", "{{ {% }} . CompareOp LogicOp AssignOp ) ( .. | : , %}"},
                       {"codeComment", "InlineComment CommentText"},
                       {"codeKeyword",
                        "contains continue if endif elsif else unless endunless case endcase for in endfor tablerow "
                        "endtablerow break cycle comment endcomment raw endraw echo render with as include "
                        "assign capture endcapture increment decrement liquid"},
                       {"codeLiteral", "BooleanLiteral NumberLiteral"},
                       {"taskMarker", "empty forloop tablerowloop"},
                       {"codeString", "StringLiteral"},
                       {"codeProperty", "PropertyName"},
                       {"codeName", "FilterName"},
                       {"codeType", "TagName"},
                       {"", "VariableName"},
                   });
}

} // namespace

const lr::LRParserSpec &liquidSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec record = recordOf(liquidTables());
        // The styles are looked up in record.nodeNames, so this has to follow recordOf.
        record.styles = styles(record.nodeNames);
        return record;
    }();
    return built;
}

const lr::LRParser &liquidParser() {
    static const lr::LRParser parser = lr::LRParser::deserialize(
        liquidSpec(),
        {
            {"base", template_tokens::baseTokenizer(terms::TagStart, terms::text, std::nullopt, terms::EndTagStart)},
            {"raw", template_tokens::rawTokenizer("endraw", terms::rawText, terms::RawEndTagStart)},
            {"comment", template_tokens::rawTokenizer("endcomment", terms::commentText, terms::CommentEndTagStart)},
            {"inlineComment", inlineComment()},
        });
    return parser;
}

} // namespace stelvane::notes::code::grammars::liquid
