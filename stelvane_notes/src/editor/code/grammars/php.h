#pragma once

// PHP: the table record, the tokenizers for casts, heredocs, interpolated
// strings and the implied statement end before ?>, the case-blind keyword
// specializer, and the parser (starting from template text).

#include "stelvane_notes/src/editor/code/lezer/parser.h"

namespace stelvane::notes::code::grammars::php {

namespace Term {
enum : int {
    CastOpen = 1,
    HeredocString = 2,
    EscapeSequence = 3,
    Template = 73,
    Program = 241,
    StringContent = 276,
    AfterInterpolation = 277,
    CloseSemicolon = 278,
    Eof = 279,
    Word = 285,
};
}

const lr::LRParserSpec &phpSpec();
const lr::LRParser &phpParser();

const lr::TokenizerRef &_eofToken();
const lr::TokenizerRef &_semicolon();
const lr::TokenizerRef &_interpolated();
const lr::TokenizerRef &_expression();

// The keyword's term for a word in any letter case, or -1.
int _keywords(const QString &word, lr::Stack &stack);
// Length of the escape sequence at the backslash under the position, or 0.
int _scanEscape(lr::InputStream &input);
bool _isIdentifierStart(int c);

} // namespace stelvane::notes::code::grammars::php
