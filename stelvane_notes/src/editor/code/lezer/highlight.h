#pragma once

#include "stelvane_notes/src/editor/code/code_language.h"

#include <QString>

namespace stelvane::notes::code::lr {

struct ParsedCode;
class LrWork;

// Styled runs of [from, to) of a parse result, ascending, each a maximal run
// with one non-empty class string. Classes come from the grammar's style
// rules, after inherited. With a work whose language has a mount rule, nested
// languages' runs are woven in.
void highlightCode(const ParsedCode &result, int from, int to, const SpanEmit &style, const QString &inherited = {},
                   LrWork *work = nullptr);

} // namespace stelvane::notes::code::lr
