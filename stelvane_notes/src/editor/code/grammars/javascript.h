#pragma once

#include "stelvane_notes/src/editor/code/lezer/parser.h"
#include "stelvane_notes/src/editor/code/lezer/table_record.h"

// JavaScript and TypeScript, with and without JSX: one grammar, two dialects.
// Every value is made on first use and kept; the parsers share one set of tables.
namespace stelvane::notes::code::grammars {

const lr::LRParserSpec &javascriptSpec();
const lr::LRParser &javascriptParser(); // top rule Script, no dialect
const lr::LRParser &jsxParser();        // dialect "jsx"
const lr::LRParser &typescriptParser(); // dialect "ts"
const lr::LRParser &tsxParser();        // dialects "jsx ts"

} // namespace stelvane::notes::code::grammars
