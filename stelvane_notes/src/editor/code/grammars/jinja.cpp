/*
 * Makes the Jinja parser from generated tables, a style map and two tokenizers taken from the
 * shared template code. The tokenizers know nothing of Jinja's term numbers until they are given
 * them here, apart from one constant that is checked at compile time. The spec is completed first,
 * since the parser is deserialized from it.
 */
#include "stelvane_notes/src/editor/code/grammars/jinja.h"

#include "stelvane_notes/src/editor/code/grammars/jinja.g.h"
#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/grammars/template_tokens.h"

namespace stelvane::notes::code::grammars::jinja {

namespace {

namespace terms = jinja_terms;

// The shared header has its own number for this term, and it is not among the arguments passed to
// baseTokenizer below. If regenerated tables renumber it, the build stops here instead of the
// parser receiving a wrong token.
static_assert(terms::InterpolationStart == template_tokens::kInterpolationStart);

StyleMap styles(std::string_view nodeNames) {
    // Comment sets an explicit style mode because its delimiters "{#" and "#}" are also listed
    // under codePunctuation.
    return stylesByName(
        nodeNames,
        {
            {"codePunctuation", "{{ {# {% }} . ConcatOp ArithOp CompareOp and or not FilterOp ) ( AssignOp , : %} #}"},
            {"codeKeyword",
             "in is if else self TagName elif endif for recursive endfor raw endraw block scoped required "
             "endblock macro endmacro call endcall filter endfilter set endset trans pluralize endtrans "
             "with endwith autoescape endautoescape import as from include ignore missing without "
             "context"},
            {"codeString", "StringLiteral"},
            {"codeLiteral", "NumberLiteral BooleanLiteral"},
            {"codeProperty", "PropertyName"},
            {"codeMeta", "FilterName"},
            {"codeName", "Definition"},
            {"codeComment", "Comment", lr::style_mode::kInherit},
            {"", "VariableName super loop"},
        });
}

} // namespace

const lr::LRParserSpec &jinjaSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec record = recordOf(jinjaTables());
        record.styles = styles(record.nodeNames);
        return record;
    }();
    return built;
}

const lr::LRParser &jinjaParser() {
    // The term arguments must come from jinja_terms, as they are numbers in these tables. The raw
    // tokenizer also gets the tag name "endraw", which has to match the grammar's keyword.
    static const lr::LRParser parser = lr::LRParser::deserialize(
        jinjaSpec(), {
                         {"base", template_tokens::baseTokenizer(terms::TagStart, terms::text, terms::CommentStart)},
                         {"raw", template_tokens::rawTokenizer("endraw", terms::rawText, terms::RawEndTagStart)},
                     });
    return parser;
}

} // namespace stelvane::notes::code::grammars::jinja
