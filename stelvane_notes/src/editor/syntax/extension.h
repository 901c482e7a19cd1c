#pragma once

#include "stelvane_notes/src/editor/syntax/markdown.h"

namespace stelvane::notes::syntax::ext {

// Optional syntax, each one configuration for MarkdownParser::configure.
const MarkdownConfig &table();
const MarkdownConfig &taskList();
const MarkdownConfig &strikethrough();
const MarkdownConfig &autolink();
const MarkdownConfig &subscript();
const MarkdownConfig &superscript();
const MarkdownConfig &emoji();
// table, taskList, strikethrough, autolink.
const std::vector<MarkdownConfig> &gfm();

// A table's delimiter row ("| --- | :-: |"), quote markers allowed in front.
bool isTableDelimiterLine(const QString &text);

} // namespace stelvane::notes::syntax::ext
