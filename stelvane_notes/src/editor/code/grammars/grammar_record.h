#pragma once

#include "stelvane_notes/src/editor/code/grammars/grammar_tables.h"
#include "stelvane_notes/src/editor/code/lezer/table_record.h"

namespace stelvane::notes::code::grammars {

// The table record of a grammar's generated fields, without styles; the
// serialized texts stay views of the generated constants.
lr::LRParserSpec recordOf(const GrammarTables &tables);

} // namespace stelvane::notes::code::grammars
