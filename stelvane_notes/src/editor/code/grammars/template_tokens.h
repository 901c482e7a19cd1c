#pragma once

#include "stelvane_notes/src/editor/code/lezer/tokenizer.h"

#include <QString>
#include <QStringView>

#include <memory>

#include <optional>

// Tokenizers shared by the Jinja and Liquid grammars, over any input stream of
// the LR runtime's shape: plain template text with its openers, and the body
// of a raw block up to its closing tag. Each grammar binds its own term ids.
namespace stelvane::notes::code::grammars::template_tokens {

// The "{{" opener has this term in every template grammar.
inline constexpr int kInterpolationStart = 1;

struct BaseTerms {
    int tagStart;
    int text;
    std::optional<int> commentTagStart; // "{#", Jinja only
    std::optional<int> endTagStart;     // "{%" before a word beginning "end", Liquid only
};

constexpr bool isAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The "{%" opener at the current position. A dash after nothing but blanks,
// line feeds and "#" comments belongs to the token; the tag word is looked at
// but stays outside it.
template <class In>
void tagStart(In &in, const BaseTerms &terms) {
    int k = 2;
    int size = 2;
    for (;;) {
        const int c = in.peek(k);
        if (c == ' ' || c == '\n') {
            ++k;
        } else if (c == '#') {
            ++k;
            while (in.peek(k) != '\n' && in.peek(k) >= 0)
                ++k;
        } else if (c == '-' && size == 2) {
            size = ++k;
        } else {
            break;
        }
    }
    const bool endTag = terms.endTagStart && in.peek(k) == 'e' && in.peek(k + 1) == 'n' && in.peek(k + 2) == 'd';
    in.acceptToken(endTag ? *terms.endTagStart : terms.tagStart, size);
}

// Text up to the next opener or through the next line feed; or the opener.
template <class In>
void base(In &in, const BaseTerms &terms) {
    const int start = in.pos();
    while (in.next() >= 0) {
        if (in.next() == '{') {
            const int after = in.peek(1);
            if (after == '{') {
                if (in.pos() > start) break;
                in.acceptToken(kInterpolationStart, 2);
                return;
            }
            if (after == '#' && terms.commentTagStart) {
                if (in.pos() > start) break;
                in.acceptToken(*terms.commentTagStart, 2);
                return;
            }
            if (after == '%') {
                if (in.pos() > start) break;
                tagStart(in, terms);
                return;
            }
        }
        const int passed = in.next();
        in.advance();
        if (passed == '\n') break;
    }
    if (in.pos() > start) in.acceptToken(terms.text);
}

// Raw text, a line per token, until "{%" followed (after blanks and line
// feeds) by exactly the end word; then that "{%" as `tagStartTerm`.
template <class In>
void raw(In &in, QStringView endWord, int text, int tagStartTerm) {
    const int start = in.pos();
    for (;;) {
        const int c = in.next();
        if (c == '{' && in.peek(1) == '%') {
            int k = 2;
            while (in.peek(k) == ' ' || in.peek(k) == '\n')
                ++k;
            const int wordStart = k;
            while (isAsciiLetter(in.peek(k)))
                ++k;
            bool matches = k - wordStart == endWord.size();
            for (int i = 0; matches && i < endWord.size(); ++i)
                matches = in.peek(wordStart + i) == endWord.at(i).unicode();
            if (matches) {
                if (in.pos() == start) in.acceptToken(tagStartTerm, 2);
                break;
            }
        }
        if (c < 0) break;
        in.advance();
        if (c == '\n') break;
    }
    if (in.pos() > start) in.acceptToken(text);
}

// The two tokenizers bound to a grammar's terms; neither is contextual, a
// fallback or extending.
std::shared_ptr<const lr::ExternalTokenizer> baseTokenizer(int tagStartTerm, int text,
                                                           std::optional<int> commentTagStart = std::nullopt,
                                                           std::optional<int> endTagStart = std::nullopt);
std::shared_ptr<const lr::ExternalTokenizer> rawTokenizer(QString endWord, int text, int tagStartTerm);

} // namespace stelvane::notes::code::grammars::template_tokens
