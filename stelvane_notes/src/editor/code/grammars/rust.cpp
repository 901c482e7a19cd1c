/*
 * Reads Rust's closure bars, angle brackets, floats and raw strings by hand and joins these
 * readers with the generated tables and the highlight rules into one parser. A reader may move
 * ahead freely: only acceptToken makes a token, and a return without it yields none. rustParser
 * takes its record from rustSpec and receives the three tokenizers by name. The record, the
 * tokenizers and the parser are each built on the first call and then handed out by reference.
 */
#include "stelvane_notes/src/editor/code/grammars/rust.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/grammars/rust.g.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

namespace stelvane::notes::code::grammars::rust {

namespace {

void readClosureParam(lr::InputStream &input, lr::Stack &) {
    if (input.next() == '|') input.acceptToken(Term::ClosureBar, 1);
}

void readTypeDelimiter(lr::InputStream &input, lr::Stack &) {
    // One character per token, so the ">>" that ends Vec<Vec<u8>> can close two lists in two
    // calls.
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
    // The first digit was already checked by readLiteral.
    input.advance();
    skipDigits(input);
    bool isFloat = false;
    if (input.next() == '.') {
        input.advance();
        // After the dot, 1.5 reads on through its digits, and "1." before a blank or an operator
        // is a float as it stands. A second dot, a letter, an underscore or a character above 127
        // means a range or a member name, so there is no float.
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
        // An exponent needs a digit or underscore after its optional sign. Without one there is no
        // token, even if a dot was read before: 2.5e+ gives none.
        if (!_isNumOrUnderscore(input.next())) return;
        input.advance();
        skipDigits(input);
        isFloat = true;
    }
    // The suffix alone makes a float, so 1f32 is accepted with isFloat still false. An "f"
    // followed by anything but 32 or 64 gives no token.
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
        // A byte string without "r", such as b"x", is not raw and gets no token here.
        if (input.next() != 'r') return;
    }
    input.advance();
    int marks = 0;
    while (input.next() == '#') {
        ++marks;
        input.advance();
    }
    // This is where ordinary words like "result" leave, and raw identifiers too: r#type counts one
    // mark and then meets "t" instead of a quote.
    if (input.next() != '"') return;
    input.advance();
    for (;;) {
        if (input.next() < 0) return;
        const int c = input.next();
        input.advance();
        if (c != '"') continue;
        int passed = 0;
        // The quote ends the literal only with as many marks as opened it. In r##"a"#b"## the
        // first inner quote finds one mark of two and reading goes on; the last one finds both.
        // The count stops at the opening number, so a further "#" stays outside the token, and
        // with no marks the first quote closes.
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

// One character picks the reader, so names starting with "b" or "r" also enter readRawString and
// come back without a token.
void readLiteral(lr::InputStream &input, lr::Stack &) {
    if (_isNum(input.next()))
        readNumber(input);
    else if (input.next() == 'b' || input.next() == 'r')
        readRawString(input);
}

grammars::StyleMap rustStyles(std::string_view nodeNames) {
    // The FieldIdentifier rule in context covers a method call such as a.b(), where the field
    // expression is the direct child of the call. Other fields fall to the plain codeProperty
    // rule.
    return grammars::stylesByName(
        nodeNames,
        {
            {"codeString", "RawString String Char"},
            {"codeLiteral", "Float Boolean Integer"},
            {"codeComment", "LineComment BlockComment"},
            {"codePunctuation",
             "] [ :: = } { ; ( ) ArithOp , .. & ... BitOp LogicOp UpdateOp CompareOp -> => DerefOp"},
            {"codeMacro", "!"},
            {"codeKeyword",
             "self super crate impl pub in const unsafe async move if let ref mut _ else match as return await break "
             "continue while loop for macro_rules mod extern struct where union enum type default fn trait use "
             "static dyn"},
            {"codeType", "ScopeIdentifier"},
            {"codeMeta", "Lifetime"},
            {"codeMeta", "Attribute", lr::style_mode::kInherit},
            {"codeName", "BoundIdentifier"},
            {"codeInfo", "LoopLabel"},
            {"codeType", "TypeIdentifier"},
            {"codeProperty", "FieldIdentifier"},
            {"", "Identifier"},
        },
        {
            {"Identifier", "codeMacro", {"MacroInvocation", "ScopedIdentifier"}},
            {"Identifier", "codeName", {"CallExpression"}},
            {"Identifier", "codeMacro", {"MacroInvocation"}},
            {"TypeIdentifier", "codeMacro", {"MacroInvocation", "ScopedIdentifier"}},
            {"TypeIdentifier", "codeMacro", {"MacroInvocation"}},
            {"FieldIdentifier", "codeName", {"CallExpression", "FieldExpression"}},
        });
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
    // The styles are found through the record's own node names, so the tables are loaded first;
    // the lambda lets the record be filled before it becomes const.
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec s = grammars::recordOf(grammars::rustTables());
        s.styles = rustStyles(s.nodeNames);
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
