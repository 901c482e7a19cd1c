#pragma once

// SQL: a small grammar that groups tokens into statements and brackets, and
// one dialect-aware tokenizer that does the lexical work.

#include "stelvane_notes/src/editor/code/grammars/sql.g.h"
#include "stelvane_notes/src/editor/code/lezer/parser.h"

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace stelvane::notes::code::grammars::sql {

// Terms the tokenizer produces (each the node of the same name, the
// one-character tokens named by their character), as the generated tables
// number them.
namespace Term {
inline constexpr int LineComment = sql_terms::LineComment;
inline constexpr int BlockComment = sql_terms::BlockComment;
inline constexpr int String = sql_terms::String;
inline constexpr int Number = sql_terms::Number;
inline constexpr int Bool = sql_terms::Bool;
inline constexpr int Null = sql_terms::Null;
inline constexpr int ParenOpen = sql_terms::parenOpen;
inline constexpr int ParenClose = sql_terms::parenClose;
inline constexpr int BraceOpen = sql_terms::braceOpen;
inline constexpr int BraceClose = sql_terms::braceClose;
inline constexpr int BracketOpen = sql_terms::bracketOpen;
inline constexpr int BracketClose = sql_terms::bracketClose;
inline constexpr int Semi = sql_terms::semicolon;
inline constexpr int Dot = sql_terms::period;
inline constexpr int Operator = sql_terms::Operator;
inline constexpr int Punctuation = sql_terms::Punctuation;
inline constexpr int SpecialVar = sql_terms::SpecialVar;
inline constexpr int Identifier = sql_terms::Identifier;
inline constexpr int QuotedIdentifier = sql_terms::QuotedIdentifier;
inline constexpr int Keyword = sql_terms::Keyword;
inline constexpr int Type = sql_terms::Type;
inline constexpr int Bits = sql_terms::Bits;
inline constexpr int Bytes = sql_terms::Bytes;
inline constexpr int Builtin = sql_terms::Builtin;
inline constexpr int Whitespace = sql_terms::whitespace;
} // namespace Term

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
