#include "stelvane_notes/src/editor/code/grammars/go.h"

#include "stelvane_notes/src/editor/code/grammars/go.g.h"
#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

namespace stelvane::notes::code::grammars::go {

namespace {

using grammars::tagged;
using grammars::within;

// Tokens after which a line end closes the statement: String, ')', Number,
// Rune, '}', ']', IncDecOp, return, break, continue, fallthrough, identifier,
// and the predeclared names true, false and nil, which Go counts as
// identifiers (without them "ok := true" followed by a statement is an error).
bool endsStatement(int term) {
    switch (term) {
    case 12: case 13: case 17: case 20: case 25: case 53:
    case 95: case 142: case 144: case 145: case 148: case 184:
    case 190: case 191:
        return true;
    default:
        return false;
    }
}

void readSemicolon(lr::InputStream &input, lr::Stack &stack) { _readSemicolon(input, stack.context().toBool()); }

// White space and the parts of a block comment ('/*', its text, a line end
// inside it, '*/') keep what came before: "x := 1 /* c */" still ends its
// statement at the line end, as a comment reads as a blank in Go.
bool keepsContext(int term) { return term == Term::Space || (term >= 180 && term <= 183); }

lr::ContextValue shiftContext(const lr::ContextValue &context, int term, lr::Stack &, lr::InputStream &) {
    if (keepsContext(term)) return context;
    return lr::ContextValue::boolean(endsStatement(term));
}

void addStyles(grammars::StyleMap &s) {
    tagged(s, "codeComment", {1, 2});
    tagged(s, "codeKeyword", {5, 9, 24, 32, 34, 39, 43, 47, 59, 102, 106, 112, 118, 119, 121, 124, 130, 133, 135, 137,
                              142, 144, 145, 146, 148, 150});
    tagged(s, "codePunctuation", {7, 11, 13, 14, 25, 26, 30, 37, 45, 83, 91, 92, 48, 53, 54, 63, 82, 87, 84, 88, 89, 85,
                                  90, 95, 97, 98, 100});
    tagged(s, "codeString", {12, 20});
    tagged(s, "codeLiteral", {17, 18, 19});
    tagged(s, "codeProperty", {29});
    tagged(s, "codeType", {51});
    tagged(s, "codeInfo", {116});
    within(s, 6, "codeName", {"FunctionDecl"});
    within(s, 6, "codeType", {"TypeSpec"});
    tagged(s, "codeName", {6});
    within(s, 21, "codeName", {"CallExpr"});
    tagged(s, "", {21});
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
            input.acceptToken(Term::InsertedSemicolon);
            return;
        }
        if (c != ' ' && c != '\t') return;
    }
}

const lr::LRParserSpec &goSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec s = grammars::recordOf(grammars::goTables());
        addStyles(s.styles);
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
