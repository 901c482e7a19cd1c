#pragma once

#include "stelvane_notes/src/editor/code/lezer/parser.h"

// The Vue template's own grammar: the text between tags with its
// interpolations, and directive attributes. The rest of a template is HTML.
namespace stelvane::notes::code::grammars::vue {

// The table record with its highlight rules; made once.
const lr::LRParserSpec &vueSpec();
// Text between tags, from the top rule "Content"; made once.
const lr::LRParser &vueTextParser();
// One whole attribute, from the top rule "Attribute"; shares the text parser's tables.
const lr::LRParser &vueAttributeParser();

}  // namespace stelvane::notes::code::grammars::vue
