/*
 * Supplies the state that Python's layout rules need and builds the parser around it. Contexts
 * form a chain through their parents, with topContext at the root. The tracker asks shiftContext
 * for the next context after a shift, and reduceContext goes back to the parent when a bracketed
 * node or a string is complete. The indentation, newline and string tokenizers read the current
 * context from the parse stack, so tracker and tokenizers have to be given to the same parser, as
 * pythonParser does.
 */
#include "stelvane_notes/src/editor/code/grammars/python.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/grammars/python.g.h"
#include "stelvane_notes/src/editor/code/grammars/python_tokens.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

#include <algorithm>
#include <iterator>

namespace stelvane::notes::code::grammars {

namespace python_tokens {

// The root has no parent, which is how reduceContext recognizes it. It is also the context used
// for a stack value that holds none.
const ContextRef &topContext() {
    static const ContextRef top = makeContext(nullptr, 0, 0);
    return top;
}

int countIndent(QStringView text) {
    // The column is carried from character to character, because nextColumn gets the column
    // reached so far. Empty text gives 0.
    int column = 0;
    for (QChar ch : text)
        column = nextColumn(column, ch.unicode());
    return column;
}

// Nodes that close a bracket or a replacement field: the bracketed
// expressions, ArgList, FormatString, the replacement field, the parameter
// and pattern lists, and an import with its names in parentheses (closed at
// the end of the statement; without parentheses it is never bracketed).
namespace t = python_terms;
constexpr int kBracketClosers[] = {
    t::ParenthesizedExpression,   t::TupleExpression,
    t::ComprehensionExpression,   t::ArrayExpression,
    t::ArrayComprehensionExpression, t::DictionaryExpression,
    t::DictionaryComprehensionExpression, t::SetExpression,
    t::SetComprehensionExpression, t::ArgList,
    t::FormatString,              t::FormatReplacement,
    t::TypeParamList,             t::ParamList,
    t::SequencePattern,           t::MappingPattern,
    t::PatternArgList,            t::ImportStatement,
};

ContextRef reduceContext(const ContextRef &cx, int term) {
    // the replacement fields nested in a format suffix are nodes of that name too
    static const std::vector<int> fields = idsNamed(pythonTables().nodeNames, "FormatReplacement");
    // The root is returned unchanged, so a reduce never leaves the chain without a context.
    if (!cx->parent) return cx;
    // One reduce drops at most one level. For "f((a))" the inner parentheses and the argument list
    // are separate nodes, and each reduce returns to the parent of its own context. The flag has
    // to match too: a closing node met in a context that is not bracketed leaves that context in
    // place.
    if ((cx->flags & kBracketed) &&
        (std::find(std::begin(kBracketClosers), std::end(kBracketClosers), term) != std::end(kBracketClosers) ||
         std::find(fields.begin(), fields.end(), term) != fields.end()))
        return cx->parent;
    // A finished string drops its context only if the current one is a string context.
    if ((term == kString || term == kFormatString) && (cx->flags & kInString)) return cx->parent;
    return cx;
}

} // namespace python_tokens

namespace python {

namespace {

namespace pt = python_tokens;

// The result refers into the value when that holds a context, so it must not be kept longer than
// the value.
const pt::ContextRef &contextOf(const lr::ContextValue &value) {
    const pt::ContextRef *cx = value.as<pt::ContextRef>();
    return cx ? *cx : pt::topContext();
}

const pt::Context &contextOf(const lr::Stack &stack) { return *contextOf(stack.context()); }

// If the context did not change, the old value goes back as it is instead of being wrapped again.
lr::ContextValue keepOrPush(const lr::ContextValue &old, const pt::ContextRef &cx) {
    return cx == contextOf(old) ? old : lr::ContextValue::of(cx);
}

// Every id named ( [ or {: the bracket tokens (the brace that opens a field
// of a format string is a node of that name too, over its own token).
pt::OpenerTerms openerTerms(std::string_view nodeNames) {
    pt::OpenerTerms openers;
    for (std::string_view name : {"(", "[", "{"})
        for (int id : idsNamed(nodeNames, name))
            openers.brackets.push_back(id);
    return openers;
}

std::shared_ptr<const lr::ContextTracker> trackIndent() {
    // Static because the shift function below uses it without a capture, long after this call has
    // returned.
    static const pt::OpenerTerms openers = openerTerms(pythonTables().nodeNames);
    static const auto tracker = std::make_shared<const lr::ContextTracker>(lr::ContextTracker{
        .start = lr::ContextValue::of(pt::topContext()),
        .shift =
            [](const lr::ContextValue &context, int term, lr::Stack &stack, lr::InputStream &input) {
                // The text is passed as a callable, so shiftContext can leave it unread for terms
                // that do not need it.
                const pt::ContextRef next = pt::shiftContext(contextOf(context), term, openers, [&] {
                    return input.read(input.pos(), stack.pos());
                });
                return keepOrPush(context, next);
            },
        .reduce = [](const lr::ContextValue &context, int term, lr::Stack &,
                     lr::InputStream &) { return keepOrPush(context, pt::reduceContext(contextOf(context), term)); },
        .hash = [](const lr::ContextValue &context) { return int(pt::low32(contextOf(context)->hash)); },
        .strict = true,
    });
    return tracker;
}

lr::TokenizerMap tokenizers() {
    auto external = [](lr::TokenFn fn, lr::TokenizerFlags flags = {}) {
        return std::make_shared<const lr::ExternalTokenizer>(std::move(fn), flags);
    };
    static const lr::TokenizerMap map{
        {"legacyPrint", external([](lr::InputStream &input, lr::Stack &) { pt::legacyPrint(input); })},
        {"indentation",
         external([](lr::InputStream &input, lr::Stack &stack) { pt::indentation(input, contextOf(stack)); })},
        {"newlines",
         external([](lr::InputStream &input, lr::Stack &stack) { pt::newlines(input, stack, contextOf(stack)); },
                  {.contextual = true})},
        {"strings", external([](lr::InputStream &input, lr::Stack &stack) { pt::strings(input, contextOf(stack)); })},
    };
    return map;
}

StyleMap styles(std::string_view nodeNames) {
    // The second list holds rules that need enclosing nodes: a VariableName is codeName in a call
    // or function definition and codeType in a class definition.
    return stylesByName(
        nodeNames,
        {
            {"codeKeyword", "print * ** await or and in not is if else lambda yield from async for FormatConversion "
                            "FormatSpec del pass break continue return raise import as global nonlocal assert elif "
                            "while try except finally with def class match case"},
            {"codeLiteral", "Escape Number None Boolean"},
            {"codePunctuation", "{ BitOp ) ( CompareOp AssignOp , ] [ } . Ellipsis UpdateOp ;"},
            {"codePunctuation", "ArithOp", lr::style_mode::kOpaque},
            {"codeComment", "Comment"},
            {"codeString", "String FormatString"},
            {"codeMeta", "At"},
            {"", "VariableName"},
            {"codeProperty", "PropertyName"},
        },
        {
            {"VariableName", "codeName", {"CallExpression"}},
            {"VariableName", "codeName", {"FunctionDefinition"}},
            {"VariableName", "codeType", {"ClassDefinition"}},
            {"PropertyName", "codeName", {"CallExpression", "MemberExpression"}},
        });
}

} // namespace

const lr::LRParserSpec &pythonSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec record = recordOf(pythonTables());
        record.styles = styles(record.nodeNames);
        return record;
    }();
    return built;
}

const lr::LRParser &pythonParser() {
    // The empty braces stand where PHP passes its keyword specializer; Python has none here. The
    // tracker supplies the contexts that contextOf finds on the stack.
    static const lr::LRParser parser = lr::LRParser::deserialize(pythonSpec(), tokenizers(), {}, trackIndent());
    return parser;
}

} // namespace python

} // namespace stelvane::notes::code::grammars
