#pragma once

#include "stelvane_notes/src/editor/code/grammars/yaml.g.h"
#include "stelvane_notes/src/editor/code/lezer/chain.h"

#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The hand-written tokenizers and the indentation tracker of the YAML
// grammar, over any input stream and parse stack of the LR runtime's shape.
// The context is the innermost open collection or block literal with the
// column of its marks.
namespace stelvane::notes::code::grammars::yaml_tokens {

// Terms of the generated tables.
inline constexpr int kDirectiveEnd = yaml_terms::DirectiveEnd;
inline constexpr int kDocEnd = yaml_terms::DocEnd;
inline constexpr int kSequenceStart = yaml_terms::sequenceStart;
inline constexpr int kSequenceContinue = yaml_terms::sequenceContinue;
inline constexpr int kExplicitMapStart = yaml_terms::explicitMapStart;
inline constexpr int kExplicitMapContinue = yaml_terms::explicitMapContinue;
inline constexpr int kFlowMapMark = yaml_terms::flowMapMark;
inline constexpr int kLiteral = yaml_terms::Literal;
inline constexpr int kQuotedLiteral = yaml_terms::QuotedLiteral;
inline constexpr int kAnchor = yaml_terms::Anchor;
inline constexpr int kAlias = yaml_terms::Alias;
inline constexpr int kTag = yaml_terms::Tag;
inline constexpr int kBlockLiteralContent = yaml_terms::BlockLiteralContent;
inline constexpr int kFlowSequence = yaml_terms::FlowSequence;
inline constexpr int kFlowMapping = yaml_terms::FlowMapping;
inline constexpr int kBlockLiteralHeader = yaml_terms::BlockLiteralHeader;
inline constexpr int kDedent = yaml_terms::dedent;
inline constexpr int kEof = yaml_terms::eof;
inline constexpr int kBlockMapStart = yaml_terms::mapStart;
inline constexpr int kBlockMapContinue = yaml_terms::mapContinue;

// The ids of the punctuation the tokenizers and the tracker test, which make
// no named constants of their own: found by node name in the generated tables.
struct PunctuationTerms {
    int bracketOpen = -1;
    int braceOpen = -1;
    int colon = -1;
};
const PunctuationTerms &punctuationTerms();

// Key look-ahead gives up past this many characters.
inline constexpr int kKeyScanLimit = 1024;

// One open collection or block literal; never changed once made and equal only to itself.
struct Context {
    enum Type { kTop = 0, kSequence = 1, kMapping = 2, kFlow = 3, kBlockLiteral = 4 };
    mutable std::shared_ptr<const Context> parent; // taken out only as the record goes
    int depth = -1; // column of the marks; content indentation of a literal; 0 in flow; -1 at the top
    int type = kTop;
    std::int64_t hash = 0;
    ~Context() { lr::releaseParentChain(parent); }
};
using ContextRef = std::shared_ptr<const Context>;

constexpr std::int32_t low32(std::int64_t x) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(x)));
}

constexpr std::int64_t contextHash(const Context *parent, int depth, int type) {
    const std::int64_t parentPart = parent ? low32(parent->hash * 512) : 0;
    return parentPart + depth + low32(std::int64_t(depth) * 16) + type;
}

inline ContextRef makeContext(ContextRef parent, int depth, int type) {
    const std::int64_t hash = contextHash(parent.get(), depth, type);
    return std::make_shared<const Context>(Context{std::move(parent), depth, type, hash});
}

// The record with no parent, depth -1 and type top: the tracker's start.
const ContextRef &topContext();

inline constexpr int kTab = 9;
inline constexpr int kLineFeed = 10;
inline constexpr int kReturn = 13;
inline constexpr int kBlank = 32;

inline constexpr char kCharTags[] =
    "iiisiiissisfissssssssssssisssiiissssssssssssssssssssssssssfsfssissssssssssssssssssssssssssfif";
static_assert(sizeof(kCharTags) - 1 == 125 - 33 + 1);

constexpr bool isLineBreak(int c) { return c == kLineFeed || c == kReturn; }
constexpr bool isHexDigit(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// "u" unsafe, "i" indicator, "f" flow, "s" safe.
constexpr char charTag(int c) {
    if (c < 33) return 'u';
    if (c > 125) return 's';
    return kCharTags[c - 33];
}

constexpr bool isSafe(int c, bool inFlow) {
    char tag = charTag(c);
    return tag != 'u' && !(inFlow && tag == 'f');
}

constexpr bool isSpace(int c) { return c == kTab || c == kLineFeed || c == kReturn || c == kBlank; }

constexpr bool isSep(int c) { return c < 0 || isSpace(c); }

// Three `c` at `offset` followed by a separator: a document mark.
template <class In>
bool three(In &input, int c, int offset = 0) {
    return input.peek(offset) == c && input.peek(offset + 1) == c && input.peek(offset + 2) == c &&
           isSep(input.peek(offset + 3));
}

// The column of `pos`: the characters back to the line start (a tab counts 1).
template <class In>
int findColumn(In &input, int pos) {
    int column = 0;
    for (int p = pos - 1; p >= 0; --p) {
        int c = input.peek(p - input.pos());
        if (isLineBreak(c) || c < 0) break;
        ++column;
    }
    return column;
}

// One character of a tag's URI, or a %-escape; commas only when `quoted`.
template <class In>
bool readUriChar(In &input, bool quoted) {
    const int c = input.next();
    if (c == '%') {
        input.advance();
        for (int i = 0; i < 2 && isHexDigit(input.next()); ++i)
            input.advance();
        return true;
    }
    static constexpr std::string_view kExcluded = "\"%,<>\\^`{|}";
    bool plain = c >= 33 && c <= 126 && kExcluded.find(char(c)) == std::string_view::npos;
    if (plain || (c == ',' && quoted)) {
        input.advance();
        return true;
    }
    return false;
}

// A tag: "!" and a verbatim "<...>" or a shorthand name.
template <class In>
void readTag(In &input) {
    input.advance();
    if (input.next() == '<') {
        input.advance();
        while (readUriChar(input, true)) {
        }
        if (input.next() == '>') input.advance();
    } else {
        while (readUriChar(input, false)) {
        }
    }
}

// "&" or "*" and the name, up to a space, a flow character or the end.
template <class In>
void readAnchor(In &input) {
    input.advance();
    while (input.next() >= 0 && !isSpace(input.next()) && charTag(input.next()) != 'f')
        input.advance();
}

// A quoted scalar; false when it spans lines. With `scan` (looking for a key)
// it gives up at a line break or past the scan limit.
template <class In>
bool readQuoted(In &input, bool scan) {
    const int quote = input.next();
    const int start = input.pos();
    bool multiline = false;
    input.advance();
    while (input.next() >= 0) {
        const int c = input.next();
        input.advance();
        if (c == quote) {
            if (c != '\'' || input.next() != '\'') break;
            input.advance(); // a doubled single quote
        } else if (c == '\\' && quote == '"') {
            if (input.next() >= 0) input.advance();
        } else if (isLineBreak(c)) {
            if (scan) return false;
            multiline = true;
        }
        if (scan && input.pos() >= start + kKeyScanLimit) return false;
    }
    return !multiline;
}

// A plain scalar, over lines indented deeper than `indent`; ends before ": ",
// " #", unsafe characters and document marks. With `scan` it gives up at a
// line break, a flow character or past the scan limit.
template <class In>
bool readPlain(In &input, bool scan, bool inFlow, int indent) {
    const int first = input.next();
    if (!(charTag(first) == 's' || ((first == '-' || first == ':' || first == '?') && isSafe(input.peek(1), inFlow))))
        return false;
    input.advance();
    const int start = input.pos();
    for (;;) {
        int n = 0;
        int lineIndent = indent + 1;
        for (int c = input.peek(n);; c = input.peek(++n)) {
            if (c == kBlank || c == kTab) {
                ++lineIndent;
            } else if (isLineBreak(c)) {
                if (scan) return false;
                lineIndent = 0;
            } else {
                break;
            }
        }
        const int c = input.peek(n);
        bool ends =
            c < 0 || (c == ':' && !isSafe(input.peek(n + 1), inFlow)) || (c == '#' && input.peek(n - 1) == kBlank) ||
            !isSafe(c, inFlow) ||
            (!inFlow && (lineIndent <= indent || (lineIndent == 0 && (three(input, '-', n) || three(input, '.', n)))));
        if (ends) return true;
        if (scan && charTag(c) == 'f') return false;
        input.advance(n + 1);
        if (scan && input.pos() > start + kKeyScanLimit) return false;
    }
}

// A bracketed key on one line, brackets paired and quotes skipped.
template <class In>
bool scanBrackets(In &input) {
    std::vector<int> open;
    const int start = input.pos();
    for (;;) {
        const int c = input.next();
        if (c == '"' || c == '\'') {
            if (!readQuoted(input, true)) return false;
        } else if (c == '[' || c == '{') {
            open.push_back(c);
            input.advance();
        } else if (c == ']' || c == '}') {
            if (open.empty() || open.back() + 2 != c) return false;
            open.pop_back();
            input.advance();
            if (open.empty()) return true;
        } else {
            if (c < 0 || isLineBreak(c) || input.pos() > start + kKeyScanLimit) return false;
            input.advance();
        }
    }
}

// At a line start: the end of input, document marks, and the dedent of a
// line that closes the current collection.
template <class In, class St>
void newlines(In &input, St &stack, const Context &cx) {
    if (input.next() < 0 && stack.canShift(kEof)) {
        input.acceptToken(kEof);
        return;
    }
    const int before = input.peek(-1);
    if (before >= 0 && !isLineBreak(before)) return;
    if (cx.type == Context::kFlow) return;
    if (three(input, '-')) {
        if (!stack.canShift(kDedent)) {
            input.acceptToken(kDirectiveEnd, 3);
            return;
        }
        input.acceptToken(kDedent);
    }
    if (three(input, '.')) {
        if (!stack.canShift(kDedent)) {
            input.acceptToken(kDocEnd, 3);
            return;
        }
        input.acceptToken(kDedent);
    }
    int blanks = 0;
    while (input.next() == kBlank) {
        ++blanks;
        input.advance();
    }
    bool continuesSequence = input.next() == '-' && isSep(input.peek(1));
    if (blanks >= cx.depth && !(blanks == cx.depth && cx.type == Context::kSequence && !continuesSequence)) return;
    if (isLineBreak(input.next()) || input.next() == '#' || input.next() < 0) return;
    input.acceptToken(kDedent, -blanks);
}

// The marks that open or continue a block collection: "- ", "? ", and a
// zero-length token before a key that a ": " follows.
template <class In, class St>
void blockMark(In &input, St &stack, const Context &cx) {
    if (cx.type == Context::kFlow) {
        if (input.next() == '?' && isSep(input.peek(1))) {
            input.advance();
            input.acceptToken(kFlowMapMark);
        }
        return;
    }
    if (input.next() == '-') {
        input.advance();
        if (isSep(input.next())) {
            bool continues = cx.type == Context::kSequence && findColumn(input, input.pos() - 1) == cx.depth;
            input.acceptToken(continues ? kSequenceContinue : kSequenceStart);
        }
        return;
    }
    if (input.next() == '?') {
        input.advance();
        if (isSep(input.next())) {
            bool continues = cx.type == Context::kMapping && findColumn(input, input.pos() - 1) == cx.depth;
            input.acceptToken(continues ? kExplicitMapContinue : kExplicitMapStart);
        }
        return;
    }
    // Look for a key here: tags and anchors, then one scalar, then a colon.
    const int start = input.pos();
    for (bool reading = true; reading;) {
        const int c = input.next();
        if (c == kBlank || c == kTab) {
            if (input.pos() == start) return;
            input.advance();
        } else if (c == '!') {
            readTag(input);
        } else if (c == '&') {
            readAnchor(input);
        } else if (c == '*') {
            readAnchor(input);
            reading = false;
        } else if (c == '"' || c == '\'') {
            if (!readQuoted(input, true)) return;
            reading = false;
        } else if (c == '[' || c == '{') {
            if (!scanBrackets(input)) return;
            reading = false;
        } else {
            readPlain(input, true, false, 0);
            reading = false;
        }
    }
    while (input.next() == kBlank || input.next() == kTab)
        input.advance();
    if (input.next() != ':') return;
    if (input.pos() == start && stack.canShift(punctuationTerms().colon)) return;
    if (!isSep(input.peek(1))) return;
    bool continues = cx.type == Context::kMapping && findColumn(input, start) == cx.depth;
    input.acceptTokenTo(continues ? kBlockMapContinue : kBlockMapStart, start);
}

// Tags, quoted and plain scalars, anchors and aliases.
template <class In>
void literals(In &input, const Context &cx) {
    const int c = input.next();
    if (c == '!') {
        readTag(input);
        input.acceptToken(kTag);
    } else if (c == '"' || c == '\'') {
        readQuoted(input, false);
        input.acceptToken(kQuotedLiteral);
    } else if (c == '&' || c == '*') {
        readAnchor(input);
        input.acceptToken(c == '&' ? kAnchor : kAlias);
    } else {
        if (readPlain(input, false, cx.type == Context::kFlow, cx.depth)) input.acceptToken(kLiteral);
    }
}

// A block literal's text: the lines indented past its owner (or by its
// header's digit), ending after the last character that is not a line break.
template <class In>
void blockLiteral(In &input, const Context &cx) {
    int indent = cx.type == Context::kBlockLiteral ? cx.depth : -1; // -1: not decided yet
    int tokenEnd = input.pos();
    for (;;) {
        int blanks = 0;
        while (input.peek(blanks) == kBlank)
            ++blanks;
        if (blanks == 0 && (three(input, '-') || three(input, '.'))) break;
        if (!isLineBreak(input.peek(blanks))) {
            if (indent < 0) indent = std::max(cx.depth + 1, blanks);
            if (blanks < indent) break;
        }
        for (;;) {
            if (input.next() < 0) {
                input.acceptTokenTo(kBlockLiteralContent, tokenEnd);
                return;
            }
            bool lineBreak = isLineBreak(input.next());
            input.advance();
            if (lineBreak) break;
            tokenEnd = input.pos();
        }
    }
    input.acceptTokenTo(kBlockLiteralContent, tokenEnd);
}

// The tracker's shift: marks and flow brackets push a level, a dedent pops
// one, block literal content closes its literal; a header with an
// indentation digit opens a literal. `column` gives a position's column and
// `tokenText` the shifted token's text.
template <class Column, class ReadToken>
ContextRef shiftContext(const ContextRef &cx, int term, int tokenStart, Column column, ReadToken tokenText) {
    if (term == punctuationTerms().bracketOpen || term == punctuationTerms().braceOpen)
        return makeContext(cx, 0, Context::kFlow);
    switch (term) {
        case kSequenceStart:
            return makeContext(cx, column(tokenStart), Context::kSequence);
        case kExplicitMapStart:
        case kBlockMapStart:
            return makeContext(cx, column(tokenStart), Context::kMapping);
        case kDedent:
            return cx->parent ? cx->parent : cx;
        case kBlockLiteralContent:
            return cx->type == Context::kBlockLiteral && cx->parent ? cx->parent : cx;
        case kBlockLiteralHeader: {
            const QString header = tokenText();
            for (QChar ch : header)
                if (ch >= u'1' && ch <= u'9')
                    return makeContext(cx, cx->depth + (ch.unicode() - '0'), Context::kBlockLiteral);
            return cx;
        }
        default:
            return cx;
    }
}

// The tracker's reduce: a flow collection's node closes its level.
inline ContextRef reduceContext(const ContextRef &cx, int term) {
    if (cx->type == Context::kFlow && (term == kFlowSequence || term == kFlowMapping) && cx->parent) return cx->parent;
    return cx;
}

} // namespace stelvane::notes::code::grammars::yaml_tokens
