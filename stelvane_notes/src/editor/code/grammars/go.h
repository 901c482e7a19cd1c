#pragma once

// Go: the table record, the inserted-semicolon tokenizer and the tracker that
// remembers whether the last token can end a statement.

#include "stelvane_notes/src/editor/code/lezer/parser.h"

namespace stelvane::notes::code::grammars::go {

const lr::LRParserSpec &goSpec();
const lr::LRParser &goParser();

const lr::TokenizerRef &_semicolon();
const std::shared_ptr<const lr::ContextTracker> &_trackTokens();

// The inserted semicolon's reading, given whether the last token read can end
// a statement (the tracked context).
void _readSemicolon(lr::InputStream &input, bool afterStatementEnd);

} // namespace stelvane::notes::code::grammars::go
