/*
 * Declares the tests that recognise Markdown blocks on a line and the installer of the default
 * parsers. The int tests return -1 for no match; on a match they give a length, a level, an
 * offset, an index or a flag.
 */
#pragma once

#include "stelvane_notes/src/editor/syntax/markdown.h"

// The built-in block starters, leaf parsers and line tests.
namespace stelvane::notes::syntax::blocks {

void installDefaults(MarkdownParser &parser);
bool isSetextHeadingLeaf(const LeafStart &factory);

int isBlockquote(const Line &line);
int isAtxHeading(const Line &line);
int isFencedCode(const Line &line);
int isHorizontalRule(const Line &line, const BlockContext &cx, bool breaking);
int isSetextUnderline(const Line &line);
int isBulletList(const Line &line, const BlockContext &cx, bool breaking);
int isOrderedList(const Line &line, const BlockContext &cx, bool breaking);
int isHTMLBlock(const Line &line, bool breaking);
bool inList(const BlockContext &cx, int type);

} // namespace stelvane::notes::syntax::blocks
