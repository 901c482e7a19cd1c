#pragma once

// SQL: a small grammar that groups tokens into statements and brackets, and
// one dialect-aware tokenizer that does the lexical work.

#include "stelvane_notes/src/editor/code/lezer/parser.h"

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace stelvane::notes::code::grammars::sql {

// Terms the tokenizer produces (each the node of the same name).
namespace Term {
enum : int {
    LineComment = 1,
    BlockComment = 2,
    String = 3,
    Number = 4,
    Bool = 5,
    Null = 6,
    ParenOpen = 7,
    ParenClose = 8,
    BraceOpen = 9,
    BraceClose = 10,
    BracketOpen = 11,
    BracketClose = 12,
    Semi = 13,
    Dot = 14,
    Operator = 15,
    Punctuation = 16,
    SpecialVar = 17,
    Identifier = 18,
    QuotedIdentifier = 19,
    Keyword = 20,
    Type = 21,
    Bits = 22,
    Bytes = 23,
    Builtin = 24,
    Whitespace = 36,
};
}

// The lexical rules of one dialect. Fields in record order; the two unnamed
// flags are false everywhere and nothing reads them.
struct SqlDialectSpec {
    bool unused1 = false;
    bool hashLineComments = false;
    bool dashCommentNeedsSpace = false;
    bool slashLineComments = false;
    bool doubleQuoteStrings = false;
    bool dollarQuoteStrings = false;
    bool bareBitLiterals = false;
    bool unused8 = false;
    bool charsetLiterals = false;
    bool plsqlQuotedLiterals = false;
    QString operatorSymbols;
    QString specialVarChars;
    QString identifierQuoteChars; // '[' closes with ']', the others with themselves
    QString keywords;             // blank-separated word lists
    QString types;
    QString builtins;
    QString bools;
    QString nulls;
};

// The dialects by name, in the order the editor offers them.
const std::vector<std::pair<QString, SqlDialectSpec>> &sqlDialects();
const SqlDialectSpec *findDialect(QStringView name);

const lr::LRParserSpec &sqlSpec();
// A new parser, with its own tokenizer, for a dialect of sqlDialects(); the
// caller keeps it. Any other name is a programming error: std::invalid_argument.
lr::LRParser sqlParser(QStringView name);

// The word map of a dialect: lower-case word to term.
QHash<QString, int> _words(const SqlDialectSpec &dialect);
// The dialect tokenizer ("tokens"), with its own word map.
lr::TokenizerRef _tokensFor(const SqlDialectSpec &dialect);

// Readers over the input at its position.
void _readLiteral(lr::InputStream &input, int quote, bool backslashEscapes);
void _readDoubleDollarLiteral(lr::InputStream &input, const QString &tag);
void _readPLSQLQuotedLiteral(lr::InputStream &input, int open);
void _readBits(lr::InputStream &input, int quote = -1);
void _readNumber(lr::InputStream &input, bool sawDot);
void _readWord(lr::InputStream &input);
QString _readWord(lr::InputStream &input, const QString &start);
void _readWordOrQuoted(lr::InputStream &input);
void _eol(lr::InputStream &input);
bool _inString(int c, QStringView text);

} // namespace stelvane::notes::code::grammars::sql
