/*
 * Builds one JavaScript parser and derives the JSX and TypeScript variants from it by switching
 * dialects on. The generated tables supply the grammar, while five hand-written tokenizers handle
 * what depends on line breaks or on telling JSX from an operator. A context tracker carries one
 * boolean along the parse stack, updated as terms are shifted and read by the tokenizers before
 * they choose a token. Changing the tracker therefore changes semicolon insertion and the reading
 * of "++" and "--".
 */
#include "stelvane_notes/src/editor/code/grammars/javascript.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/javascript.g.h"
#include "stelvane_notes/src/editor/code/grammars/javascript_tokens.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

namespace stelvane::notes::code::grammars {

namespace {

namespace jt = javascript_tokens;

// The conversion relies on the tracker below storing nothing but booleans in the context.
bool lineBreakSeen(const lr::Stack &stack) { return stack.context().toBool(); }

lr::TokenizerRef external(lr::TokenFn fn, lr::TokenizerFlags flags) {
    return std::make_shared<const lr::ExternalTokenizer>(std::move(fn), flags);
}

const lr::TokenizerMap &tokenizers() {
    // The four entries marked contextual read the line-break flag, so the same text can give them
    // different tokens; jsx looks at the text and the dialect and needs no such mark. For "a", a
    // line break, then "++b", the flag is true and operatorToken returns the prefix operator. With
    // "a++" the flag is false, and the postfix operator is chosen if the stack can shift it. A new
    // tokenizer that reads the flag needs the mark too.
    static const lr::TokenizerMap map = {
        {"noSemicolon", external([](lr::InputStream &in, lr::Stack &st) { jt::noSemicolon(in, lineBreakSeen(st)); },
                                 {.contextual = true})},
        {"noSemicolonType",
         external([](lr::InputStream &in, lr::Stack &st) { jt::noSemicolonType(in, lineBreakSeen(st)); },
                  {.contextual = true})},
        {"operatorToken",
         external([](lr::InputStream &in, lr::Stack &st) { jt::operatorToken(in, st, lineBreakSeen(st)); },
                  {.contextual = true})},
        {"jsx", external([](lr::InputStream &in, lr::Stack &st) { jt::jsx(in, st); }, {})},
        {"insertSemicolon",
         external([](lr::InputStream &in, lr::Stack &st) { jt::insertSemicolon(in, lineBreakSeen(st)); },
                  {.contextual = true, .fallback = true})},
    };
    return map;
}

// Whether a line break was skipped since the program's last token.
std::shared_ptr<const lr::ContextTracker> trackNewline() {
    // The step function is called through jt:: because the plain name would find this function,
    // which takes no arguments. In "a // x", a line break, then "b", shifting a gives false, the
    // space and comment keep it, and the line break sets true. The tokenizers thus see true in
    // front of b, and shifting b clears it again.
    static const auto tracker = std::make_shared<const lr::ContextTracker>(lr::ContextTracker{
        .start = lr::ContextValue::boolean(false),
        .shift = [](const lr::ContextValue &context, int term, lr::Stack &,
                    lr::InputStream &) { return lr::ContextValue::boolean(jt::trackNewline(context.toBool(), term)); },
        .strict = false,
    });
    return tracker;
}

std::map<int, std::vector<lr::StyleRule>> javascriptStyles(std::string_view nodeNames) {
    // The first list styles a node by its name alone; the second depends on the nodes around it,
    // with the outer node named first. In "foo.bar()", bar is a PropertyName in a MemberExpression
    // in a CallExpression and gets codeName, whereas a property that is merely read stays
    // codeProperty.
    return stylesByName(
        nodeNames,
        {
            {"codeKeyword",
             "export Star as from default async function in const extends this void typeof get set new delete yield "
             "await class declare Privacy static abstract override readonly instanceof satisfies import keyof unique "
             "infer asserts is implements type let var using interface enum namespace module global defer for of "
             "while with do if else switch case try catch finally return throw break continue debugger"},
            {"codePunctuation",
             "ArithOp LogicOp BitOp CompareOp UpdateOp Equals Arrow Spread ; . , : ( ) [ ] { } InterpolationStart "
             "InterpolationEnd JSXStartTag JSXStartCloseTag JSXEndTag JSXSelfCloseEndTag"},
            {"codeComment", "LineComment BlockComment Hashbang"},
            {"codeString", "String TemplateString RegExp"},
            {"codeLiteral", "Number BooleanLiteral null Escape"},
            {"codeProperty", "PropertyDefinition PrivatePropertyName PrivatePropertyDefinition JSXAttributeValue "
                             "PropertyName"},
            {"codeType", "TypeName TypeDefinition JSXIdentifier"},
            {"codeName", "VariableDefinition"},
            {"codeMeta", "@"},
            {"codeInfo", "Label"},
            {"taskMarker", "super"},
            {"", "JSXText VariableName"},
        },
        {
            {"VariableName", "codeName", {"CallExpression"}},
            {"VariableName", "codeName", {"TaggedTemplateExpression"}},
            {"VariableName", "codeType", {"NewExpression"}},
            {"VariableDefinition", "codeName", {"FunctionDeclaration"}},
            {"VariableDefinition", "codeType", {"ClassDeclaration"}},
            {"PropertyName", "codeName", {"CallExpression", "MemberExpression"}},
            {"JSXIdentifier", "codeProperty", {"JSXAttribute"}},
            {"JSXIdentifier", "codeType", {"JSXBuiltin"}},
        });
}

} // namespace

const lr::LRParserSpec &javascriptSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec s = recordOf(javascriptTables());
        s.styles = javascriptStyles(s.nodeNames);
        return s;
    }();
    return built;
}

const lr::LRParser &javascriptParser() {
    // The tokenizers and the tracker must be passed together: without the tracker, the line-break
    // flag would have nothing to maintain it.
    static const lr::LRParser parser = lr::LRParser::deserialize(javascriptSpec(), tokenizers(), {}, trackNewline());
    return parser;
}

const lr::LRParser &jsxParser() {
    // Calling this first also builds the base parser and its spec. The tokenizers are shared, and
    // jt::jsx stays silent unless the jsx dialect is enabled, so the base parser reads "<" as an
    // ordinary operator.
    static const lr::LRParser parser = javascriptParser().configure(QStringLiteral("jsx"));
    return parser;
}

const lr::LRParser &typescriptParser() {
    static const lr::LRParser parser = javascriptParser().configure(QStringLiteral("ts"));
    return parser;
}

const lr::LRParser &tsxParser() {
    // Both dialects are named in one string separated by a space. With both on, "<T," and "<T
    // extends U" are left to the type parameter rules, while "<T>" starts a JSX tag.
    static const lr::LRParser parser = javascriptParser().configure(QStringLiteral("jsx ts"));
    return parser;
}

} // namespace stelvane::notes::code::grammars
