/*
 * Builds the HTML record and two parsers, and keeps track of open elements during a parse. The
 * tracker stores the chain of elements as the stack's context: a token that opens an element adds
 * a link pointing to its parent, and reducing an Element steps back to that parent. The tag
 * tokenizers get the innermost link from the same stack, so they depend on the tracker being
 * handed to the parser along with them. Compile-time checks hold the node ids equal to those the
 * nesting rules use.
 */
#include "stelvane_notes/src/editor/code/grammars/html.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/html.g.h"
#include "stelvane_notes/src/editor/code/grammars/html_tokens.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/nesting.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

namespace stelvane::notes::code::grammars {

namespace {

namespace ht = html_tokens;

// The nesting rules below this folder name these nodes by id.
static_assert(lr::html_terms::kAttribute == html_terms::Attribute);
static_assert(lr::html_terms::kAttributeName == html_terms::AttributeName);
static_assert(lr::html_terms::kAttributeValue == html_terms::AttributeValue);
static_assert(lr::html_terms::kUnquotedAttributeValue == html_terms::UnquotedAttributeValue);
static_assert(lr::html_terms::kScriptText == html_terms::ScriptText);
static_assert(lr::html_terms::kStyleText == html_terms::StyleText);

lr::TokenizerRef external(lr::TokenFn fn, lr::TokenizerFlags flags = {}) {
    return std::make_shared<const lr::ExternalTokenizer>(std::move(fn), flags);
}

// The context holds a shared reference, so there are two ways to have no element: no reference
// stored at all, which gives null here, or a stored reference that is itself null.
const ht::ElementRef *elementOf(const lr::ContextValue &context) { return context.as<ht::ElementRef>(); }

// Gives null outside any element, a case the tag tokenizers are handed as it is. The plain pointer
// is borrowed from the context, which owns the element.
const ht::ElementContext *innermost(const lr::Stack &stack) {
    const ht::ElementRef *element = elementOf(stack.context());
    return element ? element->get() : nullptr;
}

// Serves script, style and textarea, which differ only in the tag name and the two terms. The
// captures are by value because the tokenizer lives on in the parser long after this call returns.
lr::TokenizerRef contentTokenizer(const QString &tag, int textTerm, int endTerm) {
    return external(
        [tag, textTerm, endTerm](lr::InputStream &in, lr::Stack &) { ht::content(in, tag, textTerm, endTerm); });
}

// The chain of open elements: a start tag opens one, the end of an Element closes it.
std::shared_ptr<const lr::ContextTracker> elementContext() {
    static const auto tracker = std::make_shared<const lr::ContextTracker>(lr::ContextTracker{
        .start = {},
        .shift =
            [](const lr::ContextValue &context, int term, lr::Stack &, lr::InputStream &input) {
                // Every other token passes the context through unchanged, so text, attributes and
                // comments leave the chain alone.
                if (!ht::opensElement(term)) return context;
                const ht::ElementRef *parent = elementOf(context);
                // The new element links to the old head and nothing is altered in place; a context
                // saved earlier therefore still describes its own position. With no element open
                // the parent is null.
                return lr::ContextValue::of(ht::openElement(input, parent ? *parent : nullptr));
            },
        .reduce =
            [](const lr::ContextValue &context, int term, lr::Stack &, lr::InputStream &) {
                const ht::ElementRef *element = elementOf(context);
                // Only a finished Element closes a link, and with an empty chain there is nothing
                // to close. For a p inside a div, the first reduction goes from p back to div, the
                // second from div to the empty context.
                if (term != ht::kElement || !element || !*element) return context;
                const ht::ElementRef &parent = (*element)->parent;
                // At the outermost element an empty value is returned rather than one wrapping a
                // null reference, which matches the empty start value.
                return parent ? lr::ContextValue::of(parent) : lr::ContextValue();
            },
        .strict = false,
    });
    return tracker;
}

// The keys must match the external names in the table record. Only tagStart is marked contextual;
// it is given the stack and the innermost element besides the input.
lr::TokenizerMap tokenizers() {
    return {
        {"scriptTokens", contentTokenizer(QStringLiteral("script"), ht::kScriptText, ht::kScriptCloseStart)},
        {"styleTokens", contentTokenizer(QStringLiteral("style"), ht::kStyleText, ht::kStyleCloseStart)},
        {"textareaTokens", contentTokenizer(QStringLiteral("textarea"), ht::kTextareaText, ht::kTextareaCloseStart)},
        {"endTag", external([](lr::InputStream &in, lr::Stack &s) { ht::endTag(in, s, innermost(s)); })},
        {"tagStart",
         external([](lr::InputStream &in, lr::Stack &s) { ht::tagStart(in, s, innermost(s)); }, {.contextual = true})},
        {"commentContent", external([](lr::InputStream &in, lr::Stack &) { ht::commentContent(in); })},
    };
}

std::map<int, std::vector<lr::StyleRule>> htmlStyles(std::string_view nodeNames) {
    return stylesByName(nodeNames,
                             {
                                 {"codePunctuation", "StartCloseTag EndTag SelfClosingEndTag StartTag Is"},
                                 {"codeString", "EntityReference CharacterReference"},
                                 {"codeType", "TagName"},
                                 {"codeProperty", "AttributeName AttributeValue UnquotedAttributeValue"},
                                 {"codeComment", "Comment"},
                                 {"mark", "ProcessingInst"},
                                 {"codeMeta", "DoctypeDecl"},
                                 {"", "IncompleteTag IncompleteCloseTag Text"},
                             },
                             {{"TagName", "codeType", {"MismatchedCloseTag"}}});
}

} // namespace

const lr::LRParserSpec &htmlSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec s = recordOf(htmlTables());
        s.styles = htmlStyles(s.nodeNames);
        return s;
    }();
    return built;
}

const lr::LRParser &htmlParser() {
    // The tracker has to come with these tokenizers: without it the context would hold no elements
    // and innermost() would find none.
    static const lr::LRParser parser = lr::LRParser::deserialize(htmlSpec(), tokenizers(), {}, elementContext());
    return parser;
}

const lr::LRParser &htmlNoMatchParser() {
    // Configured from the parser above instead of read from the tables again; htmlParser() is
    // const and stays as it was, so both can be used side by side.
    static const lr::LRParser parser = htmlParser().configure(QStringLiteral("noMatch"));
    return parser;
}

} // namespace stelvane::notes::code::grammars
