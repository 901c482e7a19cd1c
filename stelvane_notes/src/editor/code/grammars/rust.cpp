#include "stelvane_notes/src/editor/code/grammars/rust.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/grammars/rust.g.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

namespace stelvane::notes::code::grammars::rust {

namespace {

using grammars::tagged;
using grammars::within;

void readClosureParam(lr::InputStream &input, lr::Stack &) {
    if (input.next() == '|') input.acceptToken(Term::ClosureBar, 1);
}

void readTypeDelimiter(lr::InputStream &input, lr::Stack &) {
    if (input.next() == '<')
        input.acceptToken(Term::TypeOpen, 1);
    else if (input.next() == '>')
        input.acceptToken(Term::TypeClose, 1);
}

void skipDigits(lr::InputStream &input) {
    while (_isNumOrUnderscore(input.next())) input.advance();
}

// Floats only: a plain integer is left to the token groups.
void readNumber(lr::InputStream &input) {
    input.advance();
    skipDigits(input);
    bool isFloat = false;
    if (input.next() == '.') {
        input.advance();
        if (_isNum(input.next())) {
            input.advance();
            skipDigits(input);
        } else if (input.next() == '.' || input.next() > 127 || _isWord(input.next())) {
            return; // 1..2, 1.max(), 1.e5
        }
        isFloat = true;
    }
    if (input.next() == 'e' || input.next() == 'E') {
        input.advance();
        if (input.next() == '+' || input.next() == '-') input.advance();
        if (!_isNumOrUnderscore(input.next())) return;
        input.advance();
        skipDigits(input);
        isFloat = true;
    }
    if (input.next() == 'f') {
        const int a = input.peek(1), b = input.peek(2);
        if ((a == '3' && b == '2') || (a == '6' && b == '4')) {
            input.advance(3);
            input.acceptToken(Term::Float);
        }
        return;
    }
    if (isFloat) input.acceptToken(Term::Float);
}

// r"...", r#"..."#, br##"..."## and so on; unterminated, no token.
void readRawString(lr::InputStream &input) {
    if (input.next() == 'b') {
        input.advance();
        if (input.next() != 'r') return;
    }
    input.advance();
    int marks = 0;
    while (input.next() == '#') {
        ++marks;
        input.advance();
    }
    if (input.next() != '"') return;
    input.advance();
    for (;;) {
        if (input.next() < 0) return;
        const int c = input.next();
        input.advance();
        if (c != '"') continue;
        int passed = 0;
        while (passed < marks && input.next() == '#') {
            input.advance();
            ++passed;
        }
        if (passed == marks) {
            input.acceptToken(Term::RawString);
            return;
        }
    }
}

void readLiteral(lr::InputStream &input, lr::Stack &) {
    if (_isNum(input.next()))
        readNumber(input);
    else if (input.next() == 'b' || input.next() == 'r')
        readRawString(input);
}

void addStyles(grammars::StyleMap &s) {
    tagged(s, "codeString", {4, 33, 35});
    tagged(s, "codeLiteral", {5, 36, 37});
    tagged(s, "codeComment", {6, 7});
    tagged(s, "codePunctuation", {9,  12, 20, 31, 38, 39,  41,  45,  47,  61,  89,  96,  108, 114, 115, 67, 74, 79,
                                  82, 90, 116, 117, 118, 119, 91, 110, 120, 121, 92, 93, 94, 95, 109});
    tagged(s, "codeMacro", {11});
    tagged(s, "codeKeyword", {14,  16,  17,  23,  44,  46,  48,  52,  54,  55,  57,  59,  71,  72,  99,  100, 102, 124,
                              126, 131, 135, 138, 156, 158, 160, 163, 167, 171, 173, 182, 189, 191, 195, 197, 198, 206,
                              210, 219, 238});
    tagged(s, "codeType", {28});
    tagged(s, "codeMeta", {32});
    tagged(s, "codeMeta", {105}, lr::style_mode::kInherit);
    tagged(s, "codeName", {49});
    tagged(s, "codeInfo", {136});
    for (int id : {18, 87}) {
        within(s, id, "codeMacro", {"MacroInvocation", "ScopedIdentifier"});
        within(s, id, "codeName", {"CallExpression"});
        within(s, id, "codeMacro", {"MacroInvocation"});
        tagged(s, "", {id});
    }
    within(s, 26, "codeMacro", {"MacroInvocation", "ScopedIdentifier"});
    within(s, 26, "codeMacro", {"MacroInvocation"});
    tagged(s, "codeType", {26});
    within(s, 73, "codeName", {"CallExpression", "FieldExpression"});
    tagged(s, "codeProperty", {73});
}

} // namespace

bool _isNum(int c) { return c >= '0' && c <= '9'; }
bool _isNumOrUnderscore(int c) { return _isNum(c) || c == '_'; }
bool _isWord(int c) { return _isNumOrUnderscore(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

const lr::TokenizerRef &_closureParam() {
    static const lr::TokenizerRef t = std::make_shared<const lr::ExternalTokenizer>(readClosureParam);
    return t;
}

const lr::TokenizerRef &_tpDelim() {
    static const lr::TokenizerRef t = std::make_shared<const lr::ExternalTokenizer>(readTypeDelimiter);
    return t;
}

const lr::TokenizerRef &_literalTokens() {
    static const lr::TokenizerRef t = std::make_shared<const lr::ExternalTokenizer>(readLiteral);
    return t;
}

const lr::LRParserSpec &rustSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec s = grammars::recordOf(grammars::rustTables());
        addStyles(s.styles);
        return s;
    }();
    return built;
}

const lr::LRParser &rustParser() {
    static const lr::LRParser parser = lr::LRParser::deserialize(
        rustSpec(), {{QStringLiteral("closureParam"), _closureParam()},
                     {QStringLiteral("tpDelim"), _tpDelim()},
                     {QStringLiteral("literalTokens"), _literalTokens()}});
    return parser;
}

} // namespace stelvane::notes::code::grammars::rust
