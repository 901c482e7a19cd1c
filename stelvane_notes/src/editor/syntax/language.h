#pragma once

#include "stelvane_notes/src/editor/syntax/markdown.h"

namespace stelvane::notes::syntax {

// A custom inline format of notes: text wrapped in `markup` on both sides
// becomes a node called `name` (with `name` + "Mark" over the markers).
struct BrenikFormat {
    QString name;
    QString markup;
    bool operator==(const BrenikFormat &) const = default;
};

// The base parser with tables, task items, strikethrough, bare links,
// sub- and superscript and emoji short names; made once.
ParserRef markdownLanguage();
// The parser of a note: markdownLanguage without setext headings, plus one
// inline syntax per format (later formats are tried first). A new parser per call.
ParserRef brenikMarkdown(const std::vector<BrenikFormat> &formats = {});
MarkdownConfig inlineFormatConfig(const BrenikFormat &format);
// The shortest text that repeated gives the markup ("||" -> "|", "abab" -> "ab").
QString delimiterUnit(const QString &markup);

} // namespace stelvane::notes::syntax
