#pragma once

#include <QString>

namespace stelvane::notes::chars {

// Grapheme-cluster breaks, code points and tab-aware columns of one line.
// Positions are UTF-16 indices into the string, 0 to its length.
int findClusterBreak(const QString &str, int pos, bool forward = true, bool includeExtending = true);
int nextClusterBreak(const QString &str, int pos, bool includeExtending);
int prevClusterBreak(const QString &str, int pos, bool includeExtending);
bool isExtendingChar(char32_t code);
char32_t codePointAt(const QString &str, int pos);
inline int codePointSize(char32_t code) { return code < 0x10000 ? 1 : 2; }
inline bool surrogateHigh(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
inline bool surrogateLow(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }
int findColumn(const QString &str, int column, int tabSize);
int countColumn(const QString &str, int tabSize, int end = -1);

} // namespace stelvane::notes::chars
