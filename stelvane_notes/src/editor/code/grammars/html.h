#pragma once

#include "stelvane_notes/src/editor/code/grammars/html.g.h"
#include "stelvane_notes/src/editor/code/lezer/parser.h"
#include "stelvane_notes/src/editor/code/lezer/table_record.h"

// HTML documents. The grammar nests no languages itself: the registry mounts
// scripts, styles and attribute code on the node ids below. Made on first use and kept.
namespace stelvane::notes::code::grammars {

namespace html_nodes {
constexpr int kText = html_terms::Text;
constexpr int kOpenTag = html_terms::OpenTag;
constexpr int kAttribute = html_terms::Attribute;
constexpr int kAttributeName = html_terms::AttributeName;
constexpr int kAttributeValue = html_terms::AttributeValue;
constexpr int kUnquotedAttributeValue = html_terms::UnquotedAttributeValue;
constexpr int kScriptText = html_terms::ScriptText;
constexpr int kStyleText = html_terms::StyleText;
} // namespace html_nodes

const lr::LRParserSpec &htmlSpec();
const lr::LRParser &htmlParser();        // top rule Document, no dialect
const lr::LRParser &htmlNoMatchParser(); // dialect "noMatch": close tags are not matched

} // namespace stelvane::notes::code::grammars
