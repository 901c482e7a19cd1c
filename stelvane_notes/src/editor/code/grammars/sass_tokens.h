/*
 * Reads the Sass tokens that depend on layout or on neighbouring characters, such as indentation,
 * descendant blanks, units and comments. Each tokenizer looks at the input, moves ahead and either
 * accepts a token or returns with none. The number given to acceptToken moves the token's end from
 * the reading position: positive takes more characters in, negative gives some back. Indentation
 * levels are linked from child to parent, and a level's hash also draws on its parent's hash.
 */
#pragma once

#include "stelvane_notes/src/editor/code/lezer/chain.h"

#include "stelvane_notes/src/editor/code/grammars/sass.g.h"
#include "stelvane_notes/src/editor/code/grammars/web_chars.h"

#include <cstdint>
#include <memory>

// The hand-written tokenizers of the Sass grammar, over any input stream and
// parse stack of the LR runtime's shape. The layout tokenizers act only under
// the indented syntax (dialect 0); without it they read plain spaces and comments.
namespace stelvane::notes::code::grammars::sass_tokens {

inline constexpr int kInterpolationEnd = sass_terms::InterpolationEnd;
inline constexpr int kInterpolationContinue = sass_terms::InterpolationContinue;
inline constexpr int kUnit = sass_terms::Unit;
inline constexpr int kVariableName = sass_terms::VariableName;
inline constexpr int kInterpolationStart = sass_terms::InterpolationStart;
inline constexpr int kLineComment = sass_terms::LineComment;
inline constexpr int kComment = sass_terms::Comment;
inline constexpr int kIndentedMixin = sass_terms::IndentedMixin;
inline constexpr int kIndentedInclude = sass_terms::IndentedInclude;
inline constexpr int kIndent = sass_terms::indent;
inline constexpr int kDedent = sass_terms::dedent;
inline constexpr int kDescendantOp = sass_terms::descendantOp;
inline constexpr int kCallee = sass_terms::callee;
inline constexpr int kIdentifier = sass_terms::identifier;
inline constexpr int kQueryIdentifier = sass_terms::queryIdentifier;
inline constexpr int kNewline = sass_terms::newline;
inline constexpr int kBlankLineStart = sass_terms::blankLineStart;
inline constexpr int kEof = sass_terms::eof;
inline constexpr int kWhitespace = sass_terms::whitespace;
inline constexpr int kIndentedDialect = 0;

// One indentation level; levels are never changed once made and equal only to themselves.
struct IndentLevel {
    mutable std::shared_ptr<const IndentLevel> parent; // taken out only as the record goes
    int depth = 0;
    std::int64_t hash = 0;
    // Left to the member's own destructor, a long chain with no other owners would be destroyed by
    // nested calls, one per level.
    ~IndentLevel() { lr::releaseParentChain(parent); }
};
using IndentRef = std::shared_ptr<const IndentLevel>;

// The hash of a level of `depth` under `parent` (none for the top level).
constexpr std::int64_t indentHash(const IndentLevel *parent, int depth) {
    std::int64_t parentPart = 0;
    if (parent) {
        // The shifts work on unsigned 32-bit values, so deep chains wrap instead of overflowing.
        // Depth 2 under the top level gives 2 + 32 = 34; depth 4 under that gives 34 * 512 + 4 +
        // 64 = 17476, while depth 4 directly under the top gives 68.
        const auto doubled = static_cast<std::uint32_t>(parent->hash * 2);
        parentPart = static_cast<std::int32_t>(doubled << 8);
    }
    const auto shifted = static_cast<std::int32_t>(static_cast<std::uint32_t>(depth) << 4);
    return parentPart + depth + shifted;
}

inline IndentRef makeIndentLevel(IndentRef parent, int depth) {
    // The hash must be taken before the parent pointer is moved into the new record.
    const std::int64_t hash = indentHash(parent.get(), depth);
    return std::make_shared<const IndentLevel>(IndentLevel{std::move(parent), depth, hash});
}

template <class In> bool startOfComment(In &in) {
    // Only looks ahead and moves nothing, so callers can ask in the middle of counting blanks.
    if (in.next() != '/') return false;
    const int after = in.peek(1);
    return after == '/' || after == '*';
}

template <class In, class St> void identifier(In &in, St &stack) {
    bool inside = false;
    int dashes = 0;
    int c = in.next();
    for (int step = 0; web::isStyleLetter(c) || c == '-' || c == '_' || (inside && web::isDigit(c)); ++step) {
        // A single leading dash is not yet a word: "-" alone gives no identifier, and "-5" stops
        // before the digit. Any other first character, or a second one, settles it.
        if (!inside && (c != '-' || step > 0)) inside = true;
        // Counts leading dashes only, since the count equals the step just as long as all
        // characters so far were dashes: "--a-b" gives 2.
        if (dashes == step && c == '-') ++dashes;
        in.advance();
        c = in.next();
    }
    // The text read so far belongs to the token: "a#{" is one interpolation start, and so is a
    // bare "#{".
    if (c == '#' && in.peek(1) == '{') {
        in.acceptToken(kInterpolationStart, 2);
    } else if (inside) {
        // What the parser can shift here decides between the kinds. Exactly two leading dashes are
        // needed for a variable name; "(" matters only after both checks fail.
        if (dashes == 2 && stack.canShift(kVariableName))
            in.acceptToken(kVariableName);
        else if (stack.canShift(kQueryIdentifier))
            in.acceptToken(kQueryIdentifier);
        else
            in.acceptToken(c == '(' ? kCallee : kIdentifier);
    }
}

template <class In> void unit(In &in) {
    // A unit must touch what stands before it: "10px" has one, "10 px" does not.
    if (web::isSpace(in.peek(-1))) return;
    if (in.next() == '%') {
        in.advance();
        in.acceptToken(kUnit);
    } else if (web::isStyleLetter(in.next())) {
        do
            in.advance();
        while (web::isStyleLetter(in.next()) || web::isDigit(in.next()));
        in.acceptToken(kUnit);
    }
}

// "}" and the word after it, up to a following "#{" when one goes on.
template <class In> void interpolationEnd(In &in) {
    if (in.next() != '}') return;
    in.advance();
    while (web::isStyleLetter(in.next()) || web::isDigit(in.next()) || in.next() == '-' || in.next() == '_')
        in.advance();
    // In "#{$a}-b#{$c}" the token is "}-b#{", which closes one interpolation and opens the next.
    // In "#{$a}px;" it is "}px".
    if (in.next() == '#' && in.peek(1) == '{')
        in.acceptToken(kInterpolationContinue, 2);
    else
        in.acceptToken(kInterpolationEnd);
}

template <class In> void descendant(In &in) {
    if (!web::isSpace(in.peek(-1))) return;
    const int next = in.next();
    // The blank has already been passed and nothing is advanced, so the operator is an empty token
    // between two selectors. The letter test after ":" takes "a :hover" as a descendant but leaves
    // "a : b" alone.
    if (web::isStyleLetter(next) || next == '_' || next == '#' || next == '.' || next == '[' || next == '-' ||
        next == '&' || next == '*' || (next == ':' && web::isStyleLetter(in.peek(1))))
        in.acceptToken(kDescendantOp);
}

// Indentation changes at line starts; `depth` is that of the stack's current level.
template <class In, class St> void indentation(In &in, St &stack, int depth) {
    if (!stack.dialectEnabled(kIndentedDialect)) return;
    // At the end of input each call closes one level; the depth falls with each shifted dedent
    // until it reaches 0.
    if (in.next() == -1 && depth > 0) {
        in.acceptToken(kDedent);
        return;
    }
    if (in.peek(-1) != '\n') return;
    int count = 0;
    while (web::isInlineSpace(in.next())) {
        in.advance();
        ++count;
    }
    // Blank lines and lines that start with a comment never change the level, whatever their
    // width.
    if (count == depth || in.next() == '\n' || startOfComment(in)) return;
    // A dedent gives its blanks back and is empty, so the next call measures the same line against
    // the parent level. With levels 0, 2 and 4, an unindented line gets two dedents. An indent
    // keeps its blanks, as their number becomes the depth.
    if (count < depth)
        in.acceptToken(kDedent, -count);
    else
        in.acceptToken(kIndent);
}

template <class In, class St> void spaces(In &in, St &stack) {
    if (!stack.dialectEnabled(kIndentedDialect)) {
        bool any = false;
        while (web::isSpace(in.next())) {
            in.advance();
            any = true;
        }
        // An empty run must not become a token.
        if (any) in.acceptToken(kWhitespace);
        return;
    }
    if (in.next() == -1 && stack.canShift(kEof)) {
        in.acceptToken(kEof);
        return;
    }
    const int before = in.peek(-1);
    if ((before == '\n' || before == -1) && stack.canShift(kBlankLineStart)) {
        int count = 0;
        while (web::isInlineSpace(in.next())) {
            in.advance();
            ++count;
        }
        // The blanks are given back, so this token only marks the start of an empty or
        // comment-only line. Blanks before real content become whitespace instead.
        if (in.next() == '\n' || startOfComment(in))
            in.acceptToken(kBlankLineStart, -count);
        else if (count != 0)
            in.acceptToken(kWhitespace);
        return;
    }
    // In the indented syntax a line end is a token of its own, so it is tested before the general
    // space check, and the run below takes only inline spaces after its first character.
    if (in.next() == '\n') {
        in.acceptToken(kNewline, 1);
    } else if (web::isSpace(in.next())) {
        in.advance();
        while (web::isInlineSpace(in.next()))
            in.advance();
        in.acceptToken(kWhitespace);
    }
}

template <class In, class St> void comments(In &in, St &stack) {
    if (!startOfComment(in)) return;
    // Steps over the "/", so the next character tells a line comment from a block comment.
    in.advance();
    if (stack.dialectEnabled(kIndentedDialect)) {
        // The comment starts one code unit back; look at what stands before it on its line.
        int offset = -2;
        int before = 0;
        while (web::isInlineSpace(in.peek(offset))) {
            --offset;
            ++before;
        }
        const int lineStart = in.peek(offset);
        if (lineStart == '\n' || lineStart == -1) {
            // Alone on its line: it runs over the lines indented deeper than its start.
            const int threshold = before + 2;
            const bool block = in.next() == '*';
            const int term = block ? kComment : kLineComment;
            in.advance();
            while (in.next() != -1) {
                if (in.next() == '\n') {
                    in.advance();
                    int count = 0;
                    while (web::isInlineSpace(in.next())) {
                        in.advance();
                        ++count;
                    }
                    // A comment after two blanks has a threshold of 4: a following line with four
                    // blanks still belongs to it, one with three ends it. An empty line counts 0
                    // and ends it too.
                    if (count < threshold) {
                        // Gives back the blanks and the line break before them, so the line end
                        // and the next line's indentation can still be read as tokens.
                        in.acceptToken(term, -count - 1);
                        return;
                    }
                } else if (block && in.next() == '*' && in.peek(1) == '/') {
                    in.acceptToken(term, 2);
                    return;
                } else {
                    in.advance();
                }
            }
            in.acceptToken(term);
            return;
        }
    }
    // Reached without the dialect, or when something else precedes the comment on its line. A line
    // comment then stops before the line break.
    if (in.next() == '/') {
        while (in.next() != '\n' && in.next() != -1)
            in.advance();
        in.acceptToken(kLineComment);
    } else {
        in.advance();
        while (in.next() != -1) {
            const int c = in.next();
            in.advance();
            if (c == '*' && in.next() == '/') {
                in.advance();
                break;
            }
        }
        in.acceptToken(kComment);
    }
}

template <class In, class St> void indentedMixins(In &in, St &stack) {
    // Without the dialect both signs are left alone here, so they stay free for other tokens.
    if ((in.next() == '=' || in.next() == '+') && stack.dialectEnabled(kIndentedDialect))
        in.acceptToken(in.next() == '=' ? kIndentedMixin : kIndentedInclude, 1);
}

} // namespace stelvane::notes::code::grammars::sass_tokens
