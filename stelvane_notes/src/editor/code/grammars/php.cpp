/*
 * Builds the PHP parser from the generated tables and the pieces written by hand here: four
 * external tokenizers, a keyword lookup that ignores letter case, and highlight rules attached by
 * node name. A tokenizer looks at the input, and some also ask the parse stack what can be
 * shifted; it then accepts one token, or returns without accepting when the text does not fit.
 * phpParser ties these together by the names it passes to deserialize, and the spec, the parser
 * and the tokenizers are each made once, on first use.
 */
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

// These tests take int because the input reports its end as a negative number, which fails every
// one of them.
bool isHex(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isOctal(int c) { return c >= '0' && c <= '7'; }
bool isAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSpace(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
// Unlike isSpace this leaves out line breaks: a cast may spread over lines, but the opening of a
// heredoc has to stay on one.
bool isBlank(int c) { return c == ' ' || c == '\t'; }
bool isLineBreak(int c) { return c == '\n' || c == '\r'; }

// The keys are in lower case because _keywords lowers the word before the lookup. Words may share
// a term: "true" and "false" both give kw_bool, and the three visibility words give kw_visibility.
const QHash<QString, int> &keywordTable() {
    static const QHash<QString, int> table = {
        {"abstract", php_terms::kw_abstract}, {"and", php_terms::kw_and}, {"array", php_terms::kw_array}, {"as",
        php_terms::kw_as}, {"true", php_terms::kw_bool}, {"false", php_terms::kw_bool}, {"break",
        php_terms::kw_break}, {"case", php_terms::kw_case}, {"catch", php_terms::kw_catch}, {"clone",
        php_terms::kw_clone}, {"const", php_terms::kw_const}, {"continue", php_terms::kw_continue}, {"default",
        php_terms::kw_default}, {"declare", php_terms::kw_declare}, {"do", php_terms::kw_do}, {"echo",
        php_terms::kw_echo}, {"else", php_terms::kw_else}, {"elseif", php_terms::kw_elseif}, {"enddeclare",
        php_terms::kw_enddeclare}, {"endfor", php_terms::kw_endfor}, {"endforeach", php_terms::kw_endforeach},
        {"endif", php_terms::kw_endif}, {"endswitch", php_terms::kw_endswitch}, {"endwhile", php_terms::kw_endwhile},
        {"enum", php_terms::kw_enum}, {"extends", php_terms::kw_extends}, {"final", php_terms::kw_final}, {"finally",
        php_terms::kw_finally}, {"fn", php_terms::kw_fn}, {"for", php_terms::kw_for}, {"foreach",
        php_terms::kw_foreach}, {"from", php_terms::kw_from}, {"function", php_terms::kw_function}, {"global",
        php_terms::kw_global}, {"goto", php_terms::kw_goto}, {"if", php_terms::kw_if}, {"implements",
        php_terms::kw_implements}, {"include", php_terms::kw_include}, {"include_once", php_terms::kw_include_once},
        {"instanceof", php_terms::kw_instanceof}, {"insteadof", php_terms::kw_insteadof}, {"interface",
        php_terms::kw_interface}, {"list", php_terms::kw_list}, {"match", php_terms::kw_match}, {"namespace",
        php_terms::kw_namespace}, {"new", php_terms::kw_new}, {"null", php_terms::kw_null}, {"or", php_terms::kw_or},
        {"print", php_terms::kw_print}, {"readonly", php_terms::kw_readonly}, {"require", php_terms::kw_require},
        {"require_once", php_terms::kw_require_once}, {"return", php_terms::kw_return}, {"switch",
        php_terms::kw_switch}, {"throw", php_terms::kw_throw}, {"trait", php_terms::kw_trait}, {"try",
        php_terms::kw_try}, {"unset", php_terms::kw_unset}, {"use", php_terms::kw_use}, {"var", php_terms::kw_var},
        {"public", php_terms::kw_visibility}, {"private", php_terms::kw_visibility}, {"protected",
        php_terms::kw_visibility}, {"while", php_terms::kw_while}, {"xor", php_terms::kw_xor}, {"yield",
        php_terms::kw_yield}
    };
    return table;
}

void readEof(lr::InputStream &input, lr::Stack &) {
    // Nothing is consumed, so the token is empty and sits at the end of the input.
    if (input.next() < 0) input.acceptToken(Term::Eof);
}

// The statement end that ?> implies.
void readSemicolon(lr::InputStream &input, lr::Stack &stack) {
    // The token is empty as well, so in "echo 1 ?>" the "?>" stays in the input for the next
    // token. The canShift test keeps the implied end to states that can take it.
    if (input.next() == '?' && stack.canShift(Term::CloseSemicolon) && input.peek(1) == '>')
        input.acceptToken(Term::CloseSemicolon);
}

// Literal text of a double-quoted string or heredoc body, up to the next
// interpolation or escape; an escape at the start is a token of its own.
void readInterpolated(lr::InputStream &input, lr::Stack &stack) {
    bool content = false;
    // content turns true in the step expression, so it means that at least one character has been
    // passed as text.
    for (;; content = true, input.advance()) {
        const int c = input.next();
        if (c == '"' || c < 0) break;
        // A "$" ends the text just before a name or "{": "$a" and "${" do, while in "$5" the "$"
        // is ordinary text.
        if (c == '$' && (_isIdentifierStart(input.peek(1)) || input.peek(1) == '{')) break;
        if (c == '{' && input.peek(1) == '$') break;
        if (c == '\\') {
            // An unknown escape such as "\q" has length 0, and its backslash is then passed as
            // text like any other character.
            const int escape = _scanEscape(input);
            if (escape) {
                // Text before the escape has to go out first as its own token. The position is
                // still on the backslash, so a later call starts there and accepts the escape.
                if (content) break;
                input.acceptToken(Term::EscapeSequence, escape);
                return;
            }
        } else if (!content) {
            // These openings carry on an interpolation that came just before, as in "$a[0]",
            // "$a->b" or "$a?->b". They are tested only on the first character, since after some
            // text they are plain text again. In "$a-> b" no name follows the arrow, so it is text
            // too.
            const bool continues =
                c == '[' || (c == '-' && input.peek(1) == '>' && _isIdentifierStart(input.peek(2))) ||
                (c == '?' && input.peek(1) == '-' && input.peek(2) == '>' && _isIdentifierStart(input.peek(3)));
            if (continues && stack.canShift(Term::AfterInterpolation)) break;
        }
    }
    // With no content nothing is accepted, which leaves the quote, the end or the interpolation to
    // be read as something else; an empty text token would not move the parse forward.
    if (content) input.acceptToken(Term::StringContent);
}

bool isCastType(const QString &word) {
    static const QStringList types = {"int",   "integer", "bool",  "boolean", "float", "double",
                                      "real",  "string",  "array", "object",  "unset"};
    // The whole word has to match, and the empty word is not in the list, so "()" is no cast.
    return types.contains(word.toLower());
}

// The '(' of a cast such as (int) or ( Integer ): one character long.
void readCast(lr::InputStream &input) {
    // This moves past the "(" alone. The rest is looked at with peek, which leaves the position in
    // place, so the accepted token covers just the parenthesis.
    input.advance();
    int at = 0;
    while (isSpace(input.peek(at))) ++at;
    QString word;
    while (isAsciiLetter(input.peek(at))) word += QChar(char16_t(input.peek(at++)));
    while (isSpace(input.peek(at))) ++at;
    // For "( int )" the space is at 0, the word at 1 to 3, another space at 4 and the ")" at 5. In
    // "(int8)" the word stops at "8", which is not ")", so no cast is accepted.
    if (input.peek(at) == ')' && isCastType(word)) input.acceptToken(Term::CastOpen);
}

// <<<TAG or <<<'TAG', a line break, and everything up to a line that begins
// (after blanks) with the tag.
void readHeredoc(lr::InputStream &input) {
    // Skips the "<<<" that readExpression has already checked.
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
    // The line break is tested but not consumed, because the loop below needs it to see that the
    // first body line starts a line.
    if (!isLineBreak(input.next())) return;
    // Each round consumes one character, and the tag is compared only if that was a line break.
    // After "\r\n" the comparison at "\n" fails without consuming it, so the next round sees it as
    // a line break and compares again.
    for (;;) {
        const bool lineBreak = isLineBreak(input.next());
        input.advance();
        // Reaching the end without the closing tag accepts no token at all.
        if (input.next() < 0) return;
        if (!lineBreak) continue;
        while (isBlank(input.next())) input.advance();
        qsizetype matched = 0;
        // A partial match stops on the first differing character without consuming it. With the
        // tag "EOT", a line "EO" stops at its line break, and the next round still uses that break
        // to try the following line.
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

// Nodes are styled by name: several node types share a name.
void addStyles(grammars::StyleMap &s, std::string_view nodeNames) {
    // One name may stand for several node ids, and each of them gets the rule. A name listed twice
    // gets two rules.
    auto named = [&](const char *tag, std::initializer_list<const char *> names, int mode = lr::style_mode::kNormal) {
        for (const char *name : names) tagged(s, tag, idsNamed(nodeNames, name), mode);
    };
    named("codeKeyword",
          {"abstract", "array",      "as",        "break",      "case",      "catch",   "clone",   "const",
           "continue", "default",    "declare",   "do",         "echo",      "else",    "elseif",  "enddeclare",
           "endfor",   "endforeach", "endif",     "endswitch",  "endwhile",  "enum",    "extends", "final",
           "finally",  "fn",         "for",       "foreach",    "from",      "function", "global", "goto",
           "if",       "implements", "include",   "include_once", "insteadof", "interface", "list", "match",
           "namespace", "new",       "print",     "require",    "require_once", "return", "switch", "throw",
           "trait",    "try",        "unset",     "use",        "var",       "Visibility", "while", "yield",
           "static",   "class"});
    named("codePunctuation", {"(", "LogicOp", ";", "}", "{", ":", ")", ",", "=>", "[", "]", "->"});
    // "->" carries this rule twice.
    named("codePunctuation", {"->", "?->", "$", "${", "\\", "::", "AssignOp", "UpdateOp", "BitOp", "CompareOp",
                              "ArithOp", "ConcatOp", "ControlOp", "#["});
    // The "&" gets this rule only inside an intersection type, so it needs a context instead of a
    // plain tag.
    for (int id : idsNamed(nodeNames, "&")) within(s, id, "codePunctuation", {"IntersectionType"});
    named("codeLiteral", {"Boolean", "null", "Integer", "Float"});
    named("codeString", {"ShellExpression", "String"});
    named("codeComment", {"LineComment", "BlockComment"});
    named("mark", {"PhpOpen", "PhpClose"});
    named("codeType", {"NamedType", "NamespaceName"}, lr::style_mode::kInherit);
    for (int id : idsNamed(nodeNames, "Name")) {
        // Contexts run from the outer node to the inner one. The name in "A::b()" therefore has a
        // rule as part of a call, and the one in "A::B" a rule as a property; the longer of these
        // two contexts is added first.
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
    for (int id : idsNamed(nodeNames, "VariableName")) {
        within(s, id, "codeProperty", {"ScopedExpression", "ClassMemberName"});
        within(s, id, "codeProperty", {"MemberExpression"});
        tagged(s, "", {id});
    }
}

} // namespace

// Every code from 128 up counts as a letter, so names in other scripts work. Digits are left out;
// readHeredoc adds them itself for the later characters of a tag.
bool _isIdentifierStart(int c) { return c == '_' || c >= 128 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int _scanEscape(lr::InputStream &input) {
    // The position stays on the backslash and only peek is used, so the caller decides what to
    // consume. The returned length includes the backslash.
    const int c = input.peek(1);
    switch (c) {
    case 'n': case 'r': case 't': case 'v': case 'e': case 'f': case '\\': case '$': case '"': case '{':
        return 2;
    case 'x':
        if (!isHex(input.peek(2))) return 0;
        // One or two hex digits are taken: "\x41" gives 4, and "\x4g" gives 3.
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
    // The backslash and the first octal digit are already counted; "\12" before a space gives 3.
    int length = 2;
    while (length < 5 && isOctal(input.peek(length))) ++length;
    return length;
}

// -1 is the lookup's default for a word that is no keyword. Only the word decides, so the stack is
// left unnamed.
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
        // The rules are found through s.nodeNames, so the record has to be filled before this
        // call.
        addStyles(s.styles, s.nodeNames);
        return s;
    }();
    return built;
}

const lr::LRParser &phpParser() {
    // The names here bind the functions to the grammar: the first list holds the tokenizers, the
    // second the specializer for keywords.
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
