#include "stelvane_notes/src/editor/code/grammars/cpp.h"

#include "stelvane_notes/src/editor/code/grammars/cpp.g.h"
#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

#include <QVarLengthArray>

namespace stelvane::notes::code::grammars::cpp {

namespace {

using grammars::tagged;
using grammars::within;

// R"delim( ... )delim", with an optional L, U, u or u8 prefix. Unterminated,
// it runs to the end of the input.
void readRawString(lr::InputStream &input, lr::Stack &) {
    if (input.next() == 'L' || input.next() == 'U') {
        input.advance();
    } else if (input.next() == 'u') {
        input.advance();
        if (input.next() == '8') input.advance();
    }
    if (input.next() != 'R') return;
    input.advance();
    if (input.next() != '"') return;
    input.advance();
    QVarLengthArray<int, 16> delimiter;
    while (input.next() != '(') {
        const int c = input.next();
        if (c == ' ' || c == ')' || c <= 13) return;
        delimiter.append(c);
        input.advance();
    }
    input.advance();
    const int n = int(delimiter.size());
    for (;;) {
        if (input.next() < 0) {
            input.acceptToken(Term::RawString);
            return;
        }
        if (input.next() == ')') {
            int i = 0;
            while (i < n && input.peek(i + 1) == delimiter[i]) ++i;
            if (i == n && input.peek(n + 1) == '"') {
                input.acceptToken(Term::RawString, n + 2);
                return;
            }
        }
        input.advance();
    }
}

// Macro names (upper-case words of two or more characters) and the first
// '>' of ">>", offered beside what the token groups read.
void readFallback(lr::InputStream &input, lr::Stack &) {
    if (input.next() == '>') {
        if (input.peek(1) == '>') input.acceptToken(Term::ShiftHalf, 1);
        return;
    }
    int count = 0;
    bool upper = false;
    for (;;) {
        const int c = input.next();
        if (c >= 'A' && c <= 'Z') {
            upper = true;
        } else if (c >= 'a' && c <= 'z') {
            return;
        } else if (c != '_' && !(c >= '0' && c <= '9')) {
            break;
        }
        input.advance();
        ++count;
    }
    if (upper && count > 1) input.acceptToken(Term::MacroName);
}

void addStyles(grammars::StyleMap &s) {
    tagged(s, "codeString", {1, 8, 10, 72});
    tagged(s, "codePunctuation", {2, 66, 12, 13, 33, 51, 52, 53, 54, 55, 69, 56, 57, 58, 195, 273, 59, 198, 236, 238,
                                  274, 275, 278, 60, 61, 62, 68, 196, 276, 279, 63, 64, 65, 67, 197, 70, 193, 243});
    tagged(s, "codeComment", {4, 5});
    tagged(s, "mark", {7, 297, 299, 300, 301, 302, 303, 304, 305});
    tagged(s, "codeLiteral", {9, 71, 100, 101, 286, 293});
    tagged(s, "codeType", {18, 24, 30, 26, 31, 259});
    tagged(s, "codeKeyword", {35,  36,  37,  38,  39,  40,  41,  42,  44,  46,  74,  76,  77,  80,  81,  82,  83,  84,
                              86,  89,  90,  97,  99,  109, 110, 117, 124, 128, 130, 132, 141, 143, 148, 149, 154, 157,
                              159, 161, 162, 165, 167, 169, 171, 173, 175, 177, 181, 183, 190, 194, 222, 199, 288, 200,
                              291, 201, 203, 205, 207, 211, 212, 215, 228, 264, 265, 283, 294});
    tagged(s, "codeInfo", {145, 151});
    tagged(s, "codeMeta", {298});
    tagged(s, "", {3});
    for (int id : {11, 49, 192}) {
        within(s, id, "codeName", {"CallExpression", "ScopedIdentifier"});
        within(s, id, "codeType", {"ModuleName"});
        within(s, id, "codeName", {"CallExpression"});
        within(s, id, "codeName", {"FunctionDeclarator"});
        within(s, id, "codeLiteral", {"UserDefinedLiteral"});
        tagged(s, "", {id});
    }
    for (int id : {20, 269}) {
        within(s, id, "codeName", {"CallExpression", "FieldExpression"});
        tagged(s, "codeProperty", {id});
    }
    within(s, 21, "codeName", {"FunctionDeclarator"});
    tagged(s, "", {21});
}

} // namespace

const lr::TokenizerRef &_rawString() {
    static const lr::TokenizerRef t = std::make_shared<const lr::ExternalTokenizer>(readRawString);
    return t;
}

const lr::TokenizerRef &_fallback() {
    static const lr::TokenizerRef t =
        std::make_shared<const lr::ExternalTokenizer>(readFallback, lr::TokenizerFlags{.extend = true});
    return t;
}

const lr::LRParserSpec &cppSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec s = grammars::recordOf(grammars::cppTables());
        addStyles(s.styles);
        return s;
    }();
    return built;
}

const lr::LRParser &cppParser() {
    static const lr::LRParser parser =
        lr::LRParser::deserialize(cppSpec(), {{QStringLiteral("rawString"), _rawString()},
                                              {QStringLiteral("fallback"), _fallback()}});
    return parser;
}

} // namespace stelvane::notes::code::grammars::cpp
