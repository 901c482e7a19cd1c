/*
 * Assembles the XML parser from its tables, highlight rules, external tokenizers and a tracker of
 * open elements. While parsing, the tracker keeps a linked chain of element contexts, and the
 * start-tag tokenizer reads the innermost one from the stack. The other tokenizers need only the
 * input and their end marker.
 */
#include "stelvane_notes/src/editor/code/grammars/xml.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/grammars/xml.g.h"
#include "stelvane_notes/src/editor/code/grammars/xml_tokens.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

namespace stelvane::notes::code::grammars::xml {

namespace {

namespace xt = xml_tokens;

// Gives a borrowed pointer, usable only while the context value keeps the element alive. The
// result is null when no element is open, as in the tracker's starting state.
const xt::ElementContext *elementOf(const lr::ContextValue &value) {
    const xt::ElementRef *cx = value.as<xt::ElementRef>();
    return cx ? cx->get() : nullptr;
}

// Pushed when a start tag's "<" is shifted, popped when its element is reduced.
std::shared_ptr<const lr::ContextTracker> elementContext() {
    // For <a><b></b></a>, the context goes from empty to a, then to b with parent a; reducing the
    // inner Element restores a, and reducing the outer one restores empty.
    static const auto tracker = std::make_shared<const lr::ContextTracker>(lr::ContextTracker{
        .start = lr::ContextValue(),
        .shift =
            [](const lr::ContextValue &context, int term, lr::Stack &, lr::InputStream &input) {
                // Other terms leave the chain as it is.
                if (term != xml_terms::StartTag)
                    return context;
                const xt::ElementRef *parent = context.as<xt::ElementRef>();
                // The name is read ahead from the input because only the tag's opening has been
                // shifted. A missing name becomes an empty string, so an element is still pushed
                // and its later reduction pops that entry rather than its parent.
                auto element = std::make_shared<const xt::ElementContext>(
                    xt::ElementContext{xt::tagNameAfter(input, 1).value_or(QString()), parent ? *parent : nullptr});
                return lr::ContextValue::of(xt::ElementRef(std::move(element)));
            },
        .reduce =
            [](const lr::ContextValue &context, int term, lr::Stack &, lr::InputStream &) {
                const xt::ElementContext *cx = elementOf(context);
                // An Element reduced with nothing open has nothing to pop, so the context stays
                // unchanged.
                if (term != xml_terms::Element || !cx)
                    return context;
                // The outermost element has no parent; leaving it returns to the same empty value
                // the tracker starts with.
                return cx->parent ? lr::ContextValue::of(cx->parent) : lr::ContextValue();
            },
        .hash = {},
        .strict = false,
    });
    return tracker;
}

lr::TokenizerMap tokenizers() {
    // Makes one tokenizer per term, each closure owning its own copy of the marker.
    auto scanTo = [](int term, QString marker) {
        return std::make_shared<const lr::ExternalTokenizer>(
            [term, marker = std::move(marker)](lr::InputStream &input, lr::Stack &) {
                xt::scanTo(input, term, marker);
            });
    };
    // Only startTag is flagged contextual, since its result depends on the open element as well as
    // the text. Without the flag, a token cached for one stack could be reused for another with a
    // different element open.
    return {
        {"startTag",
         std::make_shared<const lr::ExternalTokenizer>(
             [](lr::InputStream &input, lr::Stack &stack) { xt::startTag(input, elementOf(stack.context())); },
             lr::TokenizerFlags{.contextual = true})},
        {"commentContent", scanTo(xml_terms::commentContent, "-->")},
        {"piContent", scanTo(xml_terms::piContent, "?>")},
        {"cdataContent", scanTo(xml_terms::cdataContent, "]]>")},
    };
}

StyleMap styles() {
    // Takes the names straight from the tables, so it doesn't depend on the record being built in
    // xmlSpec.
    return stylesByName(xmlTables().nodeNames,
                        {
                            {"codePunctuation", "StartTag StartCloseTag EndTag Is SelfCloseEndTag"},
                            {"codeString", "EntityReference CharacterReference Cdata"},
                            {"codeType", "TagName"},
                            {"codeProperty", "AttributeName AttributeValue"},
                            {"codeComment", "Comment"},
                            {"mark", "ProcessingInst"},
                            {"codeMeta", "DoctypeDecl"},
                            {"", "Text"},
                        },
                        {{"TagName", "codeType", {QStringLiteral("MismatchedCloseTag")}}});
}

} // namespace

const lr::LRParserSpec &xmlSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec record = recordOf(xmlTables());
        record.styles = styles();
        return record;
    }();
    return built;
}

const lr::LRParser &xmlParser() {
    // The tokenizers and tracker belong together: startTag reads the contexts that this tracker
    // stores.
    static const lr::LRParser parser = lr::LRParser::deserialize(xmlSpec(), tokenizers(), {}, elementContext());
    return parser;
}

} // namespace stelvane::notes::code::grammars::xml
