#pragma once

#include "stelvane_notes/src/editor/syntax/markdown.h"

#include <optional>
#include <variant>

namespace stelvane::notes::syntax {

// A kind of delimiter, compared by identity.
struct DelimiterType {
    QString resolve;  // node to build for a matched pair; empty: never closes
    QString mark;     // node for the delimiter characters; empty: none
};

struct InlineDelimiter {
    const DelimiterType *type = nullptr;
    int from = 0;
    int to = 0;
    int side = 0;  // 1 can open, 2 can close
};

namespace delim {
constexpr int kOpen = 1;
constexpr int kClose = 2;
extern const DelimiterType emphasisUnderscore;
extern const DelimiterType emphasisAsterisk;
extern const DelimiterType linkStart;
extern const DelimiterType imageStart;
} // namespace delim

// One inline parse of a leaf's text; positions are absolute.
class InlineContext {
public:
    using Part = std::variant<std::monostate, Element, InlineDelimiter>;

    InlineContext(const MarkdownParser &parser, const QString &text, int offset);

    int charAt(int pos) const;
    QString slice(int from, int to) const { return md::slice(text, from - offset, to - offset); }
    int skipSpace(int from) const { return md::skipSpace(text, from - offset) + offset; }
    Element elt(const QString &name, int from, int to, std::vector<Element> children = {}) const;
    int addElement(Element element);
    int addDelimiter(const DelimiterType *type, int from, int to, bool open, bool close);
    std::vector<Element> resolveMarkers(size_t from);
    std::vector<Element> takeContent(size_t i);
    // A link or image opener is still waiting for its "]".
    bool hasOpenLink() const;
    // The text for regular expressions matched without the per-call UTF-16
    // check (which reads the whole text each time): the text itself, or a
    // copy with lone surrogates replaced, of the same length. Made once.
    const QString &regexText() const;
    // The absolute position of the next ch at or after from, or end; repeated
    // forward queries cost the distance once.
    int nextIndexOf(char16_t ch, int from) const;

    const MarkdownParser &parser;
    const QString &text;
    const int offset;
    const int end;
    std::vector<Part> parts;
    // Indices of link and image openers still in parts, innermost last.
    std::vector<size_t> linkOpeners;
    // Per length of backtick run: from where on no closing run of that length follows.
    QHash<int, int> noCodeCloserFrom;
    // The absolute start of the last occurrence of needle, or -1; found once per parse.
    int lastIndexOf(const QString &needle);

private:
    QHash<QString, int> _lastIndex;
    mutable std::optional<QString> _regexText;
    struct NextFound {
        int from;
        int at;
    };
    mutable QHash<char16_t, NextFound> _next;
};

// Flanking tests shared with the extensions: any Unicode punctuation or
// symbol; white space, or -1 for the edge of the text.
bool isInlinePunctuation(int ch);
bool isInlineSpaceOrEdge(int ch);

// How deep an element nests below its top.
int elementDepth(const Element &e);

namespace blocks {
void installInlineDefaults(MarkdownParser &parser);
}

} // namespace stelvane::notes::syntax
