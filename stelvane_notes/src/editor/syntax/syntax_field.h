#pragma once

#include "stelvane_notes/src/editor/state/facet.h"
#include "stelvane_notes/src/editor/state/text.h"
#include "stelvane_notes/src/editor/syntax/syntax.h"

namespace stelvane::notes::syntax {

using SyntaxStateRef = std::shared_ptr<const SyntaxState>;

// The parser of the syntax field; the first one given counts.
const Facet<ParserRef, ParserRef> &syntaxParser();
// Parsing suspended when any value is true.
const Facet<bool, bool> &syntaxAsleep();
// The parser commands use where the state has no syntax field.
const Facet<ParserRef, ParserRef> &commandParser();

// The parsed note, brought up to date in every transaction that changes the
// text; null without a syntaxParser.
const StateField<SyntaxStateRef> &syntaxField();
// The field together with its parser.
Extension markdownSyntax(ParserRef parser);

// The tree of the empty text.
const TreeRef &noTree();
// The parser commands fall back on: the note's language without formats.
const ParserRef &plainParser();

// A whole parse of a document with parser, reused from the document's memo
// when one was made with the same parser.
TreeRef wholeParse(const ParserRef &parser, const DocRef &doc, const QString *text = nullptr);

} // namespace stelvane::notes::syntax
