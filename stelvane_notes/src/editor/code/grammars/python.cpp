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

const ContextRef &topContext() {
    static const ContextRef top = makeContext(nullptr, 0, 0);
    return top;
}

int countIndent(QStringView text) {
    int column = 0;
    for (QChar ch : text)
        column = nextColumn(column, ch.unicode());
    return column;
}

// Nodes that close a bracket or a replacement field (ParenthesizedExpression,
// the tuple, array, dictionary and set forms, ArgList, FormatString, the
// replacement fields, the parameter and pattern lists), and two rules of the
// tables that make no node.
constexpr int kBracketClosers[] = {25, 49, 50, 56,  57,  60,  61,  62,  63,  65,
                                   72, 73, 77, 112, 130, 151, 152, 155, 238, 263};

ContextRef reduceContext(const ContextRef &cx, int term) {
    if (!cx->parent) return cx;
    if ((cx->flags & kBracketed) &&
        std::find(std::begin(kBracketClosers), std::end(kBracketClosers), term) != std::end(kBracketClosers))
        return cx->parent;
    if ((term == kString || term == kFormatString) && (cx->flags & kInString)) return cx->parent;
    return cx;
}

} // namespace python_tokens

namespace python {

namespace {

namespace pt = python_tokens;

const pt::ContextRef &contextOf(const lr::ContextValue &value) {
    const pt::ContextRef *cx = value.as<pt::ContextRef>();
    return cx ? *cx : pt::topContext();
}

const pt::Context &contextOf(const lr::Stack &stack) { return *contextOf(stack.context()); }

lr::ContextValue keepOrPush(const lr::ContextValue &old, const pt::ContextRef &cx) {
    return cx == contextOf(old) ? old : lr::ContextValue::of(cx);
}

std::shared_ptr<const lr::ContextTracker> trackIndent() {
    static const auto tracker = std::make_shared<const lr::ContextTracker>(lr::ContextTracker{
        .start = lr::ContextValue::of(pt::topContext()),
        .shift =
            [](const lr::ContextValue &context, int term, lr::Stack &stack, lr::InputStream &input) {
                const pt::ContextRef next =
                    pt::shiftContext(contextOf(context), term, [&] { return input.read(input.pos(), stack.pos()); });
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

StyleMap styles() {
    StyleMap s;
    tagged(s, "codeKeyword",
           {1,  7,  17, 22,  27,  28,  30,  31,  32,  35,  36,  38,  47,  48,  51,  52,  75,  76,  89, 91,
            93, 95, 97, 101, 103, 104, 106, 107, 109, 118, 120, 123, 124, 125, 127, 129, 134, 139, 142});
    tagged(s, "codeLiteral", {2, 70, 81, 82});
    tagged(s, "codePunctuation",
           {3, 9, 10, 11, 12, 20, 23, 24, 29, 41, 45, 66, 84, 131, 42, 54, 55, 58, 59, 68, 80, 86, 115});
    tagged(s, "codePunctuation", {13, 14, 16, 19, 145, 146}, lr::style_mode::kOpaque);
    tagged(s, "codeComment", {4});
    tagged(s, "codeString", {71, 72});
    tagged(s, "codeMeta", {137});
    within(s, 40, "codeName", {"CallExpression"}); // VariableName
    within(s, 40, "codeName", {"FunctionDefinition"});
    within(s, 40, "codeType", {"ClassDefinition"});
    tagged(s, "", {40});
    within(s, 69, "codeName", {"CallExpression", "MemberExpression"}); // PropertyName
    tagged(s, "codeProperty", {69});
    return s;
}

} // namespace

const lr::LRParserSpec &pythonSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec record = recordOf(pythonTables());
        record.styles = styles();
        return record;
    }();
    return built;
}

const lr::LRParser &pythonParser() {
    static const lr::LRParser parser = lr::LRParser::deserialize(pythonSpec(), tokenizers(), {}, trackIndent());
    return parser;
}

} // namespace python

} // namespace stelvane::notes::code::grammars
