/*
 * Turns SQL text into tokens for one dialect and wires that tokenizer into a parser. sqlParser
 * looks the dialect up, takes the grammar record that all dialects share from sqlSpec, and adds a
 * tokenizer made by _tokensFor. For each token, readToken consumes the first character and then
 * tries its cases in a fixed order: blanks, comments and strings, then quoted names, brackets and
 * numbers, then operators, variables and words. The underscore readers only move the input
 * forward; their caller accepts the term once the input stands just past the token.
 */
#include "stelvane_notes/src/editor/code/grammars/sql.h"

#include "stelvane_notes/src/editor/code/grammars/grammar_record.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/src/editor/code/grammars/sql.g.h"
#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

#include <stdexcept>

namespace stelvane::notes::code::grammars::sql {

namespace {

using grammars::tagged;

bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isWordChar(int c) { return isLetter(c) || isDigit(c) || c == '_'; }
bool isHexDigit(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whitespace, comments and the string literals; false when the text starts none of them.
bool readSpaceCommentOrString(const SqlDialectSpec &d, lr::InputStream &input, int a, int next) {
    // On entry a is already consumed and next is still unread, so input.next() equals next until a
    // branch advances. A true result means that a branch claimed the text, and no later case is
    // tried.
    if (isSpace(a)) {
        while (isSpace(input.next())) input.advance();
        input.acceptToken(Term::Whitespace);
    } else if (a == '$' && d.dollarQuoteStrings) {
        // Collects the tag after the first $, which may be empty: $fn$ gives fn and $$ gives an
        // empty tag. The text is a string only if a second $ follows.
        const QString tag = _readWord(input, QString());
        if (input.next() != '$') return true;
        input.advance();
        _readDoubleDollarLiteral(input, tag);
        input.acceptToken(Term::String);
    } else if (a == '\'' || (a == '"' && d.doubleQuoteStrings)) {
        _readLiteral(input, a, false);
        input.acceptToken(Term::String);
    } else if ((a == '#' && d.hashLineComments) || (a == '/' && next == '/' && d.slashLineComments)) {
        _eol(input);
        input.acceptToken(Term::LineComment);
    } else if (a == '-' && next == '-' && (!d.dashCommentNeedsSpace || input.peek(1) == ' ')) {
        // The input stood on the second dash in the test above, so peek(1) was the character after
        // both. Where the dialect needs a blank there, 5--3 holds no comment and its dashes are
        // read as an operator.
        _eol(input);
        input.acceptToken(Term::LineComment);
    } else if (a == '/' && next == '*') {
        input.advance();
        for (int depth = 1; input.next() >= 0;) {
            const int c = input.next();
            input.advance();
            if (c == '*' && input.next() == '/') {
                input.advance();
                if (depth == 1) break;
                --depth;
            } else if (c == '/' && input.next() == '*') {
                input.advance();
                ++depth;
            }
        }
        input.acceptToken(Term::BlockComment);
    } else if ((a == 'e' || a == 'E') && next == '\'') {
        input.advance();
        _readLiteral(input, '\'', true);
        input.acceptToken(Term::String);
    } else if ((a == 'n' || a == 'N') && next == '\'' && d.charsetLiterals) {
        input.advance();
        _readLiteral(input, '\'', false);
        input.acceptToken(Term::String);
    } else if (a == '_' && d.charsetLiterals) {
        // _charset'...': at least two letters or digits name the set.
        for (int read = 0;; ++read) {
            if (input.next() == '\'' && read > 1) {
                input.advance();
                _readLiteral(input, '\'', false);
                input.acceptToken(Term::String);
                return true;
            }
            if (!isLetter(input.next()) && !isDigit(input.next())) return true;
            input.advance();
        }
    } else if (d.plsqlQuotedLiterals && (a == 'q' || a == 'Q') && next == '\'' && input.peek(1) > 0 &&
               !isSpace(input.peek(1))) {
        // For q'[it's]' the input stands on the quote, so peek(1) is the opening [ and advance(2)
        // skips both. The inner quote does not end the literal because no ] precedes it.
        const int open = input.peek(1);
        input.advance(2);
        _readPLSQLQuotedLiteral(input, open);
        input.acceptToken(Term::String);
    } else {
        return false;
    }
    return true;
}

// Quoted names, brackets and numbers; false when the text starts none of them.
bool readBracketOrNumber(const SqlDialectSpec &d, lr::InputStream &input, int a, int next) {
    // Must come before the bracket cases: where [ is a quote character, [my name] is one
    // QuotedIdentifier and not a BracketOpen.
    if (_inString(a, d.identifierQuoteChars)) {
        _readLiteral(input, a == '[' ? ']' : a, false);
        input.acceptToken(Term::QuotedIdentifier);
    } else if (a == '(') {
        input.acceptToken(Term::ParenOpen);
    } else if (a == ')') {
        input.acceptToken(Term::ParenClose);
    } else if (a == '{') {
        input.acceptToken(Term::BraceOpen);
    } else if (a == '}') {
        input.acceptToken(Term::BraceClose);
    } else if (a == '[') {
        input.acceptToken(Term::BracketOpen);
    } else if (a == ']') {
        input.acceptToken(Term::BracketClose);
    } else if (a == ';') {
        input.acceptToken(Term::Semi);
    } else if (d.bareBitLiterals && a == '0' && next == 'b') {
        input.advance();
        _readBits(input);
        input.acceptToken(Term::Bits);
    } else if ((a == 'b' || a == 'B') && (next == '\'' || next == '"')) {
        input.advance();
        _readBits(input, next);
        input.acceptToken(Term::Bits);
    } else if ((a == '0' && (next == 'x' || next == 'X')) || ((a == 'x' || a == 'X') && next == '\'')) {
        input.advance();
        while (isHexDigit(input.next())) input.advance();
        // next still holds the second character, so only the x'1F' form looks for a closing quote;
        // 0x1F ends at its last hex digit.
        if (next == '\'' && input.next() == '\'') input.advance();
        input.acceptToken(Term::Number);
    } else if (a == '.' && isDigit(next)) {
        _readNumber(input, true);
        input.acceptToken(Term::Number);
    } else if (a == '.') {
        input.acceptToken(Term::Dot);
    } else if (isDigit(a)) {
        _readNumber(input, false);
        input.acceptToken(Term::Number);
    } else {
        return false;
    }
    return true;
}

// Reads one token from the input position. The first character is consumed before any case is
// tried, so every reader below starts at the second one.
void readToken(const SqlDialectSpec &d, const QHash<QString, int> &words, lr::InputStream &input) {
    const int start = input.pos();
    const int a = input.next();
    input.advance();
    const int next = input.next();
    if (readSpaceCommentOrString(d, input, a, next) || readBracketOrNumber(d, input, a, next)) return;
    // Comments were tried earlier, which lets / and - be operator characters as well. A run of
    // operator characters is one token, so >= gives a single Operator.
    if (_inString(a, d.operatorSymbols)) {
        while (_inString(input.next(), d.operatorSymbols)) input.advance();
        input.acceptToken(Term::Operator);
    } else if (_inString(a, d.specialVarChars)) {
        if (input.next() == a) input.advance();
        _readWordOrQuoted(input);
        input.acceptToken(Term::SpecialVar);
    } else if (a == ':' || a == ',') {
        input.acceptToken(Term::Punctuation);
    } else if (isLetter(a)) {
        _readWord(input);
        // The length leads back to the character before the word: after name in t.name it is 4,
        // and peek(-5) is the dot.
        const int length = input.pos() - start;
        // A name next to a dot is never a keyword.
        if (input.next() == '.' || input.peek(-length - 1) == '.') {
            input.acceptToken(Term::Identifier);
            return;
        }
        // The map is keyed by lower-case words, so SELECT is looked up as select. A word in no
        // list becomes an Identifier.
        const QString word = input.read(start, input.pos()).toLower();
        input.acceptToken(words.value(word, Term::Identifier));
    }
}

void addStyles(grammars::StyleMap &s) {
    tagged(s, "codeComment", {Term::LineComment, Term::BlockComment});
    tagged(s, "codeString", {Term::String, Term::QuotedIdentifier, Term::Bytes});
    tagged(s, "codeLiteral", {Term::Number, Term::Bool, Term::Null, Term::Bits});
    tagged(s, "codePunctuation", {Term::ParenOpen, Term::ParenClose, Term::BraceOpen, Term::BraceClose,
                                  Term::BracketOpen, Term::BracketClose, Term::Operator, Term::Punctuation});
    tagged(s, "codeKeyword", {Term::Keyword});
    tagged(s, "codeType", {Term::Type});
    tagged(s, "", {Term::SpecialVar, Term::Identifier, Term::Builtin});
}

} // namespace

// A negative c marks the end of the input and belongs to no set, so loops over a character set
// stop there.
bool _inString(int c, QStringView text) {
    if (c < 0) return false;
    for (QChar ch : text)
        if (ch.unicode() == c) return true;
    return false;
}

void _readLiteral(lr::InputStream &input, int quote, bool backslashEscapes) {
    bool escaped = false;
    while (input.next() >= 0) {
        if (input.next() == quote && !escaped) {
            input.advance();
            return;
        }
        escaped = backslashEscapes && !escaped && input.next() == '\\';
        input.advance();
    }
}

void _readDoubleDollarLiteral(lr::InputStream &input, const QString &tag) {
    while (input.next() >= 0) {
        if (input.next() != '$') {
            input.advance();
            continue;
        }
        input.advance();
        // A failed comparison leaves the mismatching character unread, so a $ there can still
        // start the closing tag. The tag holds word characters only and never a $, so no possible
        // start is skipped.
        qsizetype matched = 0;
        while (matched < tag.size() && input.next() == tag.at(matched).unicode()) {
            input.advance();
            ++matched;
        }
        if (matched == tag.size() && input.next() == '$') {
            input.advance();
            return;
        }
    }
}

void _readPLSQLQuotedLiteral(lr::InputStream &input, int open) {
    // The four bracket kinds close with their partner; any other character closes with itself, as
    // in q'!it's!'.
    const int close = open == '[' ? ']' : open == '{' ? '}' : open == '<' ? '>' : open == '(' ? ')' : open;
    while (input.next() >= 0) {
        if (input.next() == close && input.peek(1) == '\'') {
            input.advance(2);
            return;
        }
        input.advance();
    }
}

void _readBits(lr::InputStream &input, int quote) {
    while (input.next() == '0' || input.next() == '1') input.advance();
    if (quote >= 0 && input.next() == quote) input.advance();
}

// Takes at most one dot, counting one the caller has already consumed: 1.2.3 reads as 1.2 and
// leaves .3 for the next token.
void _readNumber(lr::InputStream &input, bool sawDot) {
    for (;;) {
        if (input.next() == '.') {
            if (sawDot) break;
            sawDot = true;
        } else if (!isDigit(input.next())) {
            break;
        }
        input.advance();
    }
    if (input.next() == 'e' || input.next() == 'E') {
        input.advance();
        if (input.next() == '+' || input.next() == '-') input.advance();
        while (isDigit(input.next())) input.advance();
    }
}

void _readWord(lr::InputStream &input) {
    while (isWordChar(input.next())) input.advance();
}

QString _readWord(lr::InputStream &input, const QString &start) {
    QString word = start;
    while (isWordChar(input.next())) {
        word += QChar(char16_t(input.next()));
        input.advance();
    }
    return word;
}

void _readWordOrQuoted(lr::InputStream &input) {
    const int c = input.next();
    if (c == '"' || c == '\'' || c == '`') {
        input.advance();
        _readLiteral(input, c, false);
    } else {
        _readWord(input);
    }
}

// Stops before the newline, which then becomes part of the next Whitespace token.
void _eol(lr::InputStream &input) {
    while (input.next() >= 0 && input.next() != '\n') input.advance();
}

lr::TokenizerRef _tokensFor(const SqlDialectSpec &dialect) {
    // The dialect and its word map are captured by value, so the tokenizer owns all it needs and
    // the map is built once, not per token.
    auto fn = [dialect, words = _words(dialect)](lr::InputStream &input, lr::Stack &) {
        readToken(dialect, words, input);
    };
    return std::make_shared<const lr::ExternalTokenizer>(std::move(fn));
}

const lr::LRParserSpec &sqlSpec() {
    // Built on the first call and shared from then on; the styles are added before anyone can see
    // the record.
    static const lr::LRParserSpec built = [] {
        lr::LRParserSpec s = grammars::recordOf(grammars::sqlTables());
        addStyles(s.styles);
        return s;
    }();
    return built;
}

lr::LRParser sqlParser(QStringView name) {
    const SqlDialectSpec *dialect = findDialect(name);
    if (!dialect) throw std::invalid_argument("No SQL dialect " + name.toString().toStdString());
    return lr::LRParser::deserialize(sqlSpec(), {{QStringLiteral("tokens"), _tokensFor(*dialect)}});
}

} // namespace stelvane::notes::code::grammars::sql
