/*
 * Joins the generated YAML tables with highlight rules, four tokenizers and an indentation tracker
 * into one parser. The first call of yamlParser builds these parts, and function-local statics
 * keep them for later calls. During a parse the tracker turns one context record into the next on
 * shifts and reductions, while the tokenizers read the stack's current record to decide where
 * collections open, continue or end. Records compare by identity, so one shared top record serves
 * both as the tracker's start and as the fallback for a missing context.
 */
#include "stelvane_notes/src/editor/code/grammars/yaml.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/grammars/yaml.g.h"
#include "stelvane_notes/src/editor/code/grammars/yaml_tokens.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

namespace stelvane::notes::code::grammars {

namespace yaml_tokens {

// A second record with the same fields would not be equal to this one, so code that needs the top
// level must take it from here.
const ContextRef &topContext() {
    static const ContextRef top = makeContext(nullptr, -1, Context::kTop);
    return top;
}

const PunctuationTerms &punctuationTerms() {
    static const PunctuationTerms terms = [] {
        const std::string_view names = yamlTables().nodeNames;
        auto only = [&](std::string_view name) {
            const std::vector<int> ids = idsNamed(names, name);
            // A name with no id, or with several, gives -1 rather than an arbitrary first match.
            return ids.size() == 1 ? ids.front() : -1;
        };
        return PunctuationTerms{.bracketOpen = only("["), .braceOpen = only("{"), .colon = only(":")};
    }();
    return terms;
}

} // namespace yaml_tokens

namespace yaml {

namespace {

namespace yt = yaml_tokens;

// A value that is none or holds another type yields the top record, so callers can dereference the
// result without a test.
const yt::ContextRef &contextOf(const lr::ContextValue &value) {
    const yt::ContextRef *cx = value.as<yt::ContextRef>();
    return cx ? *cx : yt::topContext();
}

const yt::Context &contextOf(const lr::Stack &stack) { return *contextOf(stack.context()); }

// Returning the old value when the level is unchanged spares the allocation of a new holder around
// the same record.
lr::ContextValue keepOrPush(const lr::ContextValue &old, const yt::ContextRef &cx) {
    return cx == contextOf(old) ? old : lr::ContextValue::of(cx);
}

// The hash mixes in the parent's: the top record has -1 - 16 + 0 = -17, and a sequence at column 2
// below it has -8704 + 2 + 32 + 1 = -8669.
std::shared_ptr<const lr::ContextTracker> indentation() {
    static const auto tracker = std::make_shared<const lr::ContextTracker>(lr::ContextTracker{
        .start = lr::ContextValue::of(yt::topContext()),
        .shift =
            [](const lr::ContextValue &context, int term, lr::Stack &stack, lr::InputStream &input) {
                // The input stands at the token's start and the stack at its end, so the read
                // yields just the shifted token. It runs only for a block literal header: "|2" in
                // a mapping at column 0 opens a literal with indentation 0 + 2.
                const yt::ContextRef next = yt::shiftContext(
                    contextOf(context), term, input.pos(), [&](int pos) { return yt::findColumn(input, pos); },
                    [&] { return input.read(input.pos(), stack.pos()); });
                return keepOrPush(context, next);
            },
        .reduce = [](const lr::ContextValue &context, int term, lr::Stack &,
                     lr::InputStream &) { return keepOrPush(context, yt::reduceContext(contextOf(context), term)); },
        .hash = [](const lr::ContextValue &context) { return int(yt::low32(contextOf(context)->hash)); },
        .strict = true,
    });
    return tracker;
}

lr::TokenizerMap tokenizers() {
    auto external = [](lr::TokenFn fn, lr::TokenizerFlags flags = {}) {
        return std::make_shared<const lr::ExternalTokenizer>(std::move(fn), flags);
    };
    // newlines and blockMark also ask the stack what it can shift, so their answer may differ
    // between parse states at one position; the other two depend only on the text and the context
    // record.
    static const lr::TokenizerMap map{
        {"newlines",
         external([](lr::InputStream &input, lr::Stack &stack) { yt::newlines(input, stack, contextOf(stack)); },
                  {.contextual = true})},
        {"blockMark",
         external([](lr::InputStream &input, lr::Stack &stack) { yt::blockMark(input, stack, contextOf(stack)); },
                  {.contextual = true})},
        {"literals", external([](lr::InputStream &input, lr::Stack &stack) { yt::literals(input, contextOf(stack)); })},
        {"blockLiteral",
         external([](lr::InputStream &input, lr::Stack &stack) { yt::blockLiteral(input, contextOf(stack)); })},
    };
    return map;
}

// The last list holds rules tied to a parent: a Literal directly inside a Key is coloured as a
// property, while the plain Literal rule names no class.
StyleMap styles(std::string_view nodeNames) {
    return stylesByName(nodeNames,
                        {
                            {"codeMeta", "DirectiveEnd DocEnd"},
                            {"codePunctuation", "- ? ] [ : , } {"},
                            {"codeInfo", "Anchor Alias"},
                            {"codeType", "Tag"},
                            {"codeComment", "Comment"},
                            {"codeString", "BlockLiteralHeader QuotedLiteral"},
                            {"codeKeyword", "DirectiveName"},
                            {"codeProperty", "DirectiveContent"},
                            {"", "BlockLiteralContent Literal"},
                        },
                        {
                            {"Literal", "codeProperty", {"Key"}},
                            {"QuotedLiteral", "codeProperty", {"Key"}},
                        });
}

} // namespace

const lr::LRParserSpec &yamlSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec record = recordOf(yamlTables());
        record.styles = styles(record.nodeNames);
        return record;
    }();
    return built;
}

const lr::LRParser &yamlParser() {
    static const lr::LRParser parser = lr::LRParser::deserialize(yamlSpec(), tokenizers(), {}, indentation());
    return parser;
}

} // namespace yaml

} // namespace stelvane::notes::code::grammars
