#include "stelvane_notes/src/editor/code/grammars/go.h"

#include "stelvane_notes/src/editor/code/grammars/go.g.h"
#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

#include <set>

namespace stelvane::notes::code::grammars::go {

namespace {

namespace gt = grammars::go_terms;

// The ids of every node type named `name`.
std::vector<int> goIdsNamed(const char *name) { return grammars::idsNamed(grammars::goTables().nodeNames, name); }

// Tokens after which a line end closes the statement: String, ')', Number,
// Rune, '}', ']', IncDecOp, return, break, continue, fallthrough, identifier,
// and the predeclared names true, false and nil, which Go counts as
// identifiers (without them "ok := true" followed by a statement is an error).
bool endsStatement(int term) {
    static const std::set<int> terms = [] {
        std::set<int> out = {gt::String,     gt::Number,   gt::Rune,        gt::IncDecOp,
                             gt::kw_return,  gt::kw_break, gt::kw_continue, gt::kw_fallthrough,
                             gt::identifier, gt::boolean,  gt::nil};
        for (const char *closing : {")", "}", "]"})
            for (int id : goIdsNamed(closing))
                out.insert(id);
        return out;
    }();
    return terms.count(term) > 0;
}

void readSemicolon(lr::InputStream &input, lr::Stack &stack) { _readSemicolon(input, stack.context().toBool()); }

// White space and the parts of a block comment ('/*', its text, a line end
// inside it, '*/') keep what came before: "x := 1 /* c */" still ends its
// statement at the line end, as a comment reads as a blank in Go.
bool keepsContext(int term) {
    return term == gt::whitespace || term == gt::blockCommentStart || term == gt::blockCommentText ||
           term == gt::blockCommentNewline || term == gt::blockCommentEnd;
}

lr::ContextValue shiftContext(const lr::ContextValue &context, int term, lr::Stack &, lr::InputStream &) {
    if (keepsContext(term))
        return context;
    return lr::ContextValue::boolean(endsStatement(term));
}

grammars::StyleMap goStyles() {
    return grammars::stylesByName(
        grammars::goTables().nodeNames,
        {
            {"codeComment", "LineComment BlockComment"},
            {"codeKeyword", "package import struct * func interface ~ chan map const type var if else switch case "
                            "for range go select return break continue goto fallthrough defer"},
            {"codePunctuation", "; . ) ( } { , ... LogicOp <- ] [ : ArithOp BitOp DerefOp CompareOp IncDecOp = "
                                "UpdateOp :="},
            {"codeString", "String Rune"},
            {"codeLiteral", "Number Bool Nil"},
            {"codeProperty", "FieldName"},
            {"codeType", "TypeName"},
            {"codeInfo", "LabelName"},
            {"codeName", "DefName"},
            {"", "VariableName"},
        },
        {
            {"DefName", "codeName", {QStringLiteral("FunctionDecl")}},
            {"DefName", "codeType", {QStringLiteral("TypeSpec")}},
            {"VariableName", "codeName", {QStringLiteral("CallExpr")}},
        });
}

} // namespace

const lr::TokenizerRef &_semicolon() {
    static const lr::TokenizerRef t =
        std::make_shared<const lr::ExternalTokenizer>(readSemicolon, lr::TokenizerFlags{.contextual = true});
    return t;
}

const std::shared_ptr<const lr::ContextTracker> &_trackTokens() {
    static const auto t = std::make_shared<const lr::ContextTracker>(
        lr::ContextTracker{lr::ContextValue::boolean(false), shiftContext, nullptr, nullptr, true});
    return t;
}

// An empty token at a line end, a line comment or the end of the input after
// a token that can end a statement, and before any ')' or '}'. Blanks and
// tabs are looked across; the token stays where the tokenizer was asked.
void _readSemicolon(lr::InputStream &input, bool afterStatementEnd) {
    for (int offset = 0, c = input.next();; c = input.peek(++offset)) {
        const bool lineEnd = c < 0 || c == '\n' || c == '\r' || (c == '/' && input.peek(offset + 1) == '/');
        if ((afterStatementEnd && lineEnd) || c == ')' || c == '}') {
            input.acceptToken(gt::insertedSemicolon);
            return;
        }
        if (c != ' ' && c != '\t')
            return;
    }
}

const lr::LRParserSpec &goSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec s = grammars::recordOf(grammars::goTables());
        s.styles = goStyles();
        return s;
    }();
    return built;
}

const lr::LRParser &goParser() {
    static const lr::LRParser parser =
        lr::LRParser::deserialize(goSpec(), {{QStringLiteral("semicolon"), _semicolon()}}, {}, _trackTokens());
    return parser;
}

} // namespace stelvane::notes::code::grammars::go
