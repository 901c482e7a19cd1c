#pragma once

#include "stelvane_notes/src/editor/code/lezer/parser.h"
#include "stelvane_notes/src/editor/code/lezer/table_record.h"

// HTML documents. The grammar nests no languages itself: the registry mounts
// scripts, styles and attribute code on the node ids below. Made on first use and kept.
namespace stelvane::notes::code::grammars {

namespace html_nodes {
constexpr int kText = 17;
constexpr int kOpenTag = 22;
constexpr int kAttribute = 24;
constexpr int kAttributeName = 25;
constexpr int kAttributeValue = 27;
constexpr int kUnquotedAttributeValue = 28;
constexpr int kScriptText = 29;
constexpr int kStyleText = 32;
} // namespace html_nodes

const lr::LRParserSpec &htmlSpec();
const lr::LRParser &htmlParser();        // top rule Document, no dialect
const lr::LRParser &htmlNoMatchParser(); // dialect "noMatch": close tags are not matched

} // namespace stelvane::notes::code::grammars
