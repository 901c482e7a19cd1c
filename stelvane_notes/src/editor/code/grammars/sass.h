#pragma once

#include "stelvane_notes/src/editor/code/lezer/parser.h"
#include "stelvane_notes/src/editor/code/lezer/table_record.h"

// Sass in both syntaxes: braces and semicolons (SCSS), and the indented one,
// which is the same grammar with the dialect "indented". Made on first use and kept.
namespace stelvane::notes::code::grammars {

const lr::LRParserSpec &sassSpec();
const lr::LRParser &scssParser(); // top rule StyleSheet, no dialect
const lr::LRParser &sassParser(); // dialect "indented"

} // namespace stelvane::notes::code::grammars
