#pragma once

// PHP: the table record, the tokenizers for casts, heredocs, interpolated
// strings and the implied statement end before ?>, the case-blind keyword
// specializer, and the parser (starting from template text).

#include "stelvane_notes/src/editor/code/grammars/php.g.h"
#include "stelvane_notes/src/editor/code/lezer/parser.h"

namespace stelvane::notes::code::grammars::php {

// The terms the hand-written pieces read or test, as the generated tables
// number them.
namespace Term {
inline constexpr int CastOpen = php_terms::castOpen;
inline constexpr int HeredocString = php_terms::HeredocString;
inline constexpr int EscapeSequence = php_terms::EscapeSequence;
inline constexpr int Template = php_terms::Template;
inline constexpr int Program = php_terms::Program;
inline constexpr int StringContent = php_terms::stringContent;
inline constexpr int AfterInterpolation = php_terms::afterInterpolation;
inline constexpr int CloseSemicolon = php_terms::closeSemicolon;
inline constexpr int Eof = php_terms::eof;
} // namespace Term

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
