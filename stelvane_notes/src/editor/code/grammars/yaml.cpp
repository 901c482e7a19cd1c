#include "stelvane_notes/src/editor/code/grammars/yaml.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/grammars/yaml.g.h"
#include "stelvane_notes/src/editor/code/grammars/yaml_tokens.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

namespace stelvane::notes::code::grammars {

namespace yaml_tokens {

const ContextRef &topContext() {
    static const ContextRef top = makeContext(nullptr, -1, Context::kTop);
    return top;
}

} // namespace yaml_tokens

namespace yaml {

namespace {

namespace yt = yaml_tokens;

const yt::ContextRef &contextOf(const lr::ContextValue &value) {
    const yt::ContextRef *cx = value.as<yt::ContextRef>();
    return cx ? *cx : yt::topContext();
}

const yt::Context &contextOf(const lr::Stack &stack) { return *contextOf(stack.context()); }

lr::ContextValue keepOrPush(const lr::ContextValue &old, const yt::ContextRef &cx) {
    return cx == contextOf(old) ? old : lr::ContextValue::of(cx);
}

std::shared_ptr<const lr::ContextTracker> indentation() {
    static const auto tracker = std::make_shared<const lr::ContextTracker>(lr::ContextTracker{
        .start = lr::ContextValue::of(yt::topContext()),
        .shift =
            [](const lr::ContextValue &context, int term, lr::Stack &stack, lr::InputStream &input) {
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

StyleMap styles() {
    StyleMap s;
    tagged(s, "codeMeta", {1, 2});
    tagged(s, "codePunctuation", {3, 4, 5, 6, 7, 18, 19, 29, 31, 32, 33});
    tagged(s, "codeInfo", {10, 11});
    tagged(s, "codeType", {12});
    tagged(s, "codeComment", {14});
    tagged(s, "codeString", {47});
    tagged(s, "codeKeyword", {53});
    tagged(s, "codeProperty", {54});
    tagged(s, "", {13});
    within(s, 8, "codeProperty", {"Key"}); // Literal
    tagged(s, "", {8});
    within(s, 9, "codeProperty", {"Key"}); // QuotedLiteral
    tagged(s, "codeString", {9});
    return s;
}

} // namespace

const lr::LRParserSpec &yamlSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec record = recordOf(yamlTables());
        record.styles = styles();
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
