/*
 * Builds the SCSS and indented Sass parsers from one table record, one set of tokenizers and one
 * indentation tracker. The tracker keeps the current indentation level as the parse context. The
 * indentation tokenizer gets that level's depth from the stack and decides on an indent or dedent;
 * shifting that token makes the tracker push or pop a level, which the next call then sees.
 * Records, tokenizers and parsers are made on first use and shared from then on.
 */
#include "stelvane_notes/src/editor/code/grammars/sass.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/sass.g.h"
#include "stelvane_notes/src/editor/code/grammars/sass_tokens.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

namespace stelvane::notes::code::grammars {

namespace {

namespace st = sass_tokens;

lr::TokenizerRef external(lr::TokenFn fn, lr::TokenizerFlags flags = {}) {
    return std::make_shared<const lr::ExternalTokenizer>(std::move(fn), flags);
}

const st::IndentRef &topIndent() {
    // Levels are equal only to themselves, so every use of the top level must share this one
    // record.
    static const st::IndentRef top = std::make_shared<const st::IndentLevel>();
    return top;
}

const st::IndentLevel *levelOf(const lr::ContextValue &context) {
    const st::IndentRef *level = context.as<st::IndentRef>();
    // Null stands for a context that holds no indentation level; currentDepth and the hash then
    // fall back to 0.
    return level ? level->get() : nullptr;
}

int currentDepth(const lr::Stack &stack) {
    const st::IndentLevel *level = levelOf(stack.context());
    return level ? level->depth : 0;
}

// The chain of indentation levels: a level is pushed by an indentation
// increase, whose width is its depth, and popped by a decrease.
std::shared_ptr<const lr::ContextTracker> trackIndent() {
    static const auto tracker = std::make_shared<const lr::ContextTracker>(lr::ContextTracker{
        .start = lr::ContextValue::of(topIndent()),
        .shift =
            [](const lr::ContextValue &context, int term, lr::Stack &stack, lr::InputStream &input) {
                const st::IndentRef *level = context.as<st::IndentRef>();
                if (!level) return context;
                // The indent token covers exactly the leading blanks of its line, so its length is
                // the new depth: four blanks push a level of depth 4.
                if (term == st::kIndent)
                    return lr::ContextValue::of(st::makeIndentLevel(*level, stack.pos() - input.pos()));
                // The pop returns the very record that was current before the indent, not an equal
                // copy, so the context compares equal again. The top level has no parent and stays
                // in place.
                if (term == st::kDedent && (*level)->parent) return lr::ContextValue::of((*level)->parent);
                return context;
            },
        .hash =
            [](const lr::ContextValue &context) {
                const st::IndentLevel *level = levelOf(context);
                return level ? int(level->hash) : 0;
            },
        .strict = true,
    });
    return tracker;
}

const lr::TokenizerMap &tokenizers() {
    // The token functions know nothing of the context's type, which is why the depth is looked up
    // here and passed in as a number. It is read anew on each call, because every shifted indent
    // or dedent changes it.
    static const lr::TokenizerMap map = {
        {"indentation", external([](lr::InputStream &in, lr::Stack &s) { st::indentation(in, s, currentDepth(s)); })},
        {"descendant", external([](lr::InputStream &in, lr::Stack &) { st::descendant(in); })},
        {"interpolationEnd", external([](lr::InputStream &in, lr::Stack &) { st::interpolationEnd(in); })},
        {"unitToken", external([](lr::InputStream &in, lr::Stack &) { st::unit(in); })},
        {"identifiers", external([](lr::InputStream &in, lr::Stack &s) { st::identifier(in, s); })},
        {"spaces", external([](lr::InputStream &in, lr::Stack &s) { st::spaces(in, s); }, {.contextual = true})},
        {"comments", external([](lr::InputStream &in, lr::Stack &s) { st::comments(in, s); })},
        {"indentedMixins", external([](lr::InputStream &in, lr::Stack &s) { st::indentedMixins(in, s); })},
    };
    return map;
}

std::map<int, std::vector<lr::StyleRule>> sassStyles(std::string_view nodeNames) {
    return stylesByName(
        nodeNames, {
                       {"codeMeta", "InterpolationEnd InterpolationContinue InterpolationStart SassVariableName"},
                       {"codeKeyword", "Unit Callee Important Global Default AtKeyword import KeywordQuery selector "
                                       "include Keyword mixin use extend at-root forward media charset namespace "
                                       "keyframes KeyframeRangeName supports ControlKeyword"},
                       {"codeComment", "LineComment Comment"},
                       {"codePunctuation", "IndentedMixin IndentedInclude UniversalSelector NestingSelector ) ( "
                                           "BinOp LogicOp : ... , ] [ # MatchOp ChildOp { ; }"},
                       {"codeType", "TagName Suffix ClassName PseudoClassName NamespaceName"},
                       {"taskMarker", "ValueName CallTag"},
                       {"codeLiteral", "ColorLiteral NumberLiteral"},
                       {"codeString", "StringLiteral ParenthesizedContent"},
                       {"codeInfo", "IdName KeyframeName"},
                       {"codeProperty", "AttributeName PropertyName FeatureName"},
                       {"", "VariableName"},
                   });
}

} // namespace

const lr::LRParserSpec &sassSpec() {
    static const lr::LRParserSpec built = [] {
        // The node names come with the tables, so the record must be loaded before the styles can
        // be matched to ids.
        lr::LRParserSpec s = recordOf(sassTables());
        s.styles = sassStyles(s.nodeNames);
        return s;
    }();
    return built;
}

const lr::LRParser &scssParser() {
    // The tracker is attached here for both syntaxes. Without the dialect the indentation
    // tokenizer gives no indent or dedent, so the context simply stays at the top level.
    static const lr::LRParser parser = lr::LRParser::deserialize(sassSpec(), tokenizers(), {}, trackIndent());
    return parser;
}

const lr::LRParser &sassParser() {
    // The indented parser is derived from the SCSS one, so asking for it first also builds that
    // one. Both share the tables, tokenizers and tracker, and a change to any of these reaches
    // both.
    static const lr::LRParser parser = scssParser().configure(QStringLiteral("indented"));
    return parser;
}

} // namespace stelvane::notes::code::grammars
