#include "stelvane_notes/src/editor/code/grammars/php.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/php.g.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

#include <QHash>

namespace stelvane::notes::code::grammars::php {

namespace {

using grammars::tagged;
using grammars::within;

bool isHex(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isOctal(int c) { return c >= '0' && c <= '7'; }
bool isAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSpace(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool isBlank(int c) { return c == ' ' || c == '\t'; }
bool isLineBreak(int c) { return c == '\n' || c == '\r'; }

const QHash<QString, int> &keywordTable() {
    static const QHash<QString, int> table = {
        {"abstract", 4}, {"and", 5}, {"array", 6}, {"as", 7}, {"true", 8}, {"false", 8},
        {"break", 9}, {"case", 10}, {"catch", 11}, {"clone", 12}, {"const", 13}, {"continue", 14},
        {"default", 15}, {"declare", 16}, {"do", 17}, {"echo", 18}, {"else", 19}, {"elseif", 20},
        {"enddeclare", 21}, {"endfor", 22}, {"endforeach", 23}, {"endif", 24}, {"endswitch", 25},
        {"endwhile", 26}, {"enum", 27}, {"extends", 28}, {"final", 29}, {"finally", 30}, {"fn", 31},
        {"for", 32}, {"foreach", 33}, {"from", 34}, {"function", 35}, {"global", 36}, {"goto", 37},
        {"if", 38}, {"implements", 39}, {"include", 40}, {"include_once", 41}, {"instanceof", 42},
        {"insteadof", 43}, {"interface", 44}, {"list", 45}, {"match", 46}, {"namespace", 47},
        {"new", 48}, {"null", 49}, {"or", 50}, {"print", 51}, {"readonly", 52}, {"require", 53},
        {"require_once", 54}, {"return", 55}, {"switch", 56}, {"throw", 57}, {"trait", 58},
        {"try", 59}, {"unset", 60}, {"use", 61}, {"var", 62}, {"public", 63}, {"private", 63},
        {"protected", 63}, {"while", 64}, {"xor", 65}, {"yield", 66},
    };
    return table;
}

void readEof(lr::InputStream &input, lr::Stack &) {
    if (input.next() < 0) input.acceptToken(Term::Eof);
}

// The statement end that ?> implies.
void readSemicolon(lr::InputStream &input, lr::Stack &stack) {
    if (input.next() == '?' && stack.canShift(Term::CloseSemicolon) && input.peek(1) == '>')
        input.acceptToken(Term::CloseSemicolon);
}

// Literal text of a double-quoted string or heredoc body, up to the next
// interpolation or escape; an escape at the start is a token of its own.
void readInterpolated(lr::InputStream &input, lr::Stack &stack) {
    bool content = false;
    for (;; content = true, input.advance()) {
        const int c = input.next();
        if (c == '"' || c < 0) break;
        if (c == '$' && (_isIdentifierStart(input.peek(1)) || input.peek(1) == '{')) break;
        if (c == '{' && input.peek(1) == '$') break;
        if (c == '\\') {
            const int escape = _scanEscape(input);
            if (escape) {
                if (content) break;
                input.acceptToken(Term::EscapeSequence, escape);
                return;
            }
        } else if (!content) {
            const bool continues =
                c == '[' || (c == '-' && input.peek(1) == '>' && _isIdentifierStart(input.peek(2))) ||
                (c == '?' && input.peek(1) == '-' && input.peek(2) == '>' && _isIdentifierStart(input.peek(3)));
            if (continues && stack.canShift(Term::AfterInterpolation)) break;
        }
    }
    if (content) input.acceptToken(Term::StringContent);
}

bool isCastType(const QString &word) {
    static const QStringList types = {"int",   "integer", "bool",  "boolean", "float", "double",
                                      "real",  "string",  "array", "object",  "unset"};
    return types.contains(word.toLower());
}

// The '(' of a cast such as (int) or ( Integer ): one character long.
void readCast(lr::InputStream &input) {
    input.advance();
    int at = 0;
    while (isSpace(input.peek(at))) ++at;
    QString word;
    while (isAsciiLetter(input.peek(at))) word += QChar(char16_t(input.peek(at++)));
    while (isSpace(input.peek(at))) ++at;
    if (input.peek(at) == ')' && isCastType(word)) input.acceptToken(Term::CastOpen);
}

// <<<TAG or <<<'TAG', a line break, and everything up to a line that begins
// (after blanks) with the tag.
void readHeredoc(lr::InputStream &input) {
    input.advance(3);
    while (isBlank(input.next())) input.advance();
    const bool quoted = input.next() == '\'';
    if (quoted) input.advance();
    if (!_isIdentifierStart(input.next())) return;
    QString tag(QChar(char16_t(input.next())));
    input.advance();
    while (_isIdentifierStart(input.next()) || (input.next() >= '0' && input.next() <= '9')) {
        tag += QChar(char16_t(input.next()));
        input.advance();
    }
    if (quoted) {
        if (input.next() != '\'') return;
        input.advance();
    }
    if (!isLineBreak(input.next())) return;
    for (;;) {
        const bool lineBreak = isLineBreak(input.next());
        input.advance();
        if (input.next() < 0) return;
        if (!lineBreak) continue;
        while (isBlank(input.next())) input.advance();
        qsizetype matched = 0;
        while (matched < tag.size() && input.next() == tag.at(matched).unicode()) {
            input.advance();
            ++matched;
        }
        if (matched == tag.size()) {
            input.acceptToken(Term::HeredocString);
            return;
        }
    }
}

void readExpression(lr::InputStream &input, lr::Stack &) {
    if (input.next() == '(')
        readCast(input);
    else if (input.next() == '<' && input.peek(1) == '<' && input.peek(2) == '<')
        readHeredoc(input);
}

// The operator nodes' ids are found by name in `nodeNames`.
void addStyles(grammars::StyleMap &s, std::string_view nodeNames) {
    tagged(s, "codeKeyword", {4,  6,  7,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                              26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 43, 44, 45, 46,
                              47, 48, 51, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 66, 162, 175});
    // "->" (109) carries this rule twice.
    tagged(s, "codePunctuation", {1,   5,   42,  50,  65,  85,  122, 141, 142, 143, 159, 76,  77,  78,
                                  80,  87,  88,  92,  93,  101, 102, 109, 109, 110, 114, 115, 127, 133,
                                  144, 145, 146, 149, 147, 148, 150, 152, 153, 189, 198, 165});
    tagged(s, "codePunctuation", idsNamed(nodeNames, "AssignOp"));
    tagged(s, "codePunctuation", idsNamed(nodeNames, "UpdateOp"));
    tagged(s, "codePunctuation", idsNamed(nodeNames, "ConcatOp"));
    tagged(s, "codePunctuation", idsNamed(nodeNames, "ControlOp"));
    within(s, 97, "codePunctuation", {"IntersectionType"});
    tagged(s, "codeLiteral", {8, 49, 192, 193});
    tagged(s, "codeString", {190, 194, 200});
    tagged(s, "codeComment", {67, 68});
    tagged(s, "mark", {72, 70});
    tagged(s, "codeType", {125, 128, 130}, lr::style_mode::kInherit);
    for (int id : {82, 111, 129, 131}) {
        within(s, id, "codeName", {"CallExpression", "ScopedExpression", "ClassMemberName"});
        within(s, id, "codeProperty", {"ScopedExpression", "ClassMemberName"});
        within(s, id, "codeName", {"CallExpression", "MemberExpression"});
        within(s, id, "codeName", {"CallExpression"});
        within(s, id, "codeInfo", {"LabelStatement"});
        within(s, id, "codeProperty", {"MemberExpression"});
        within(s, id, "codeName", {"MethodDeclaration"});
        within(s, id, "codeName", {"FunctionDefinition"});
        within(s, id, "codeType", {"ClassDeclaration"});
        tagged(s, "", {id});
    }
    within(s, 112, "codeProperty", {"ScopedExpression", "ClassMemberName"});
    within(s, 112, "codeProperty", {"MemberExpression"});
    tagged(s, "", {112});
}

} // namespace

bool _isIdentifierStart(int c) { return c == '_' || c >= 128 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int _scanEscape(lr::InputStream &input) {
    const int c = input.peek(1);
    switch (c) {
    case 'n': case 'r': case 't': case 'v': case 'e': case 'f': case '\\': case '$': case '"': case '{':
        return 2;
    case 'x':
        if (!isHex(input.peek(2))) return 0;
        return isHex(input.peek(3)) ? 4 : 3;
    case 'u':
        if (input.peek(2) != '{') return 0;
        for (int at = 3;; ++at) {
            const int d = input.peek(at);
            if (d == '}') return at > 3 ? at + 1 : 0;
            if (!isHex(d)) return 0;
        }
    default:
        break;
    }
    if (!isOctal(c)) return 0;
    int length = 2;
    while (length < 5 && isOctal(input.peek(length))) ++length;
    return length;
}

int _keywords(const QString &word, lr::Stack &) { return keywordTable().value(word.toLower(), -1); }

const lr::TokenizerRef &_eofToken() {
    static const lr::TokenizerRef t = std::make_shared<const lr::ExternalTokenizer>(readEof);
    return t;
}

const lr::TokenizerRef &_semicolon() {
    static const lr::TokenizerRef t = std::make_shared<const lr::ExternalTokenizer>(readSemicolon);
    return t;
}

const lr::TokenizerRef &_interpolated() {
    static const lr::TokenizerRef t = std::make_shared<const lr::ExternalTokenizer>(readInterpolated);
    return t;
}

const lr::TokenizerRef &_expression() {
    static const lr::TokenizerRef t = std::make_shared<const lr::ExternalTokenizer>(readExpression);
    return t;
}

const lr::LRParserSpec &phpSpec() {
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec s = grammars::recordOf(grammars::phpTables());
        addStyles(s.styles, s.nodeNames);
        return s;
    }();
    return built;
}

const lr::LRParser &phpParser() {
    static const lr::LRParser parser = lr::LRParser::deserialize(
        phpSpec(),
        {{QStringLiteral("expression"), _expression()},
         {QStringLiteral("interpolated"), _interpolated()},
         {QStringLiteral("semicolon"), _semicolon()},
         {QStringLiteral("eofToken"), _eofToken()}},
        {{QStringLiteral("keywords"), _keywords}});
    return parser;
}

} // namespace stelvane::notes::code::grammars::php
