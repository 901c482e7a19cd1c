#pragma once

#include "stelvane_notes/src/editor/code/lezer/input.h"

#include <QString>

#include <optional>
#include <ostream>
#include <set>

// Drives one of the grammars' tokenizers over a text at a position, with a
// parse stack whose answers the test chooses.
namespace stelvane::notes::code::webtest {

struct Token {
    int term;
    int from;
    int to;
    bool operator==(const Token &) const = default;
};

inline void PrintTo(const Token &t, std::ostream *os) {
    *os << "term " << t.term << " [" << t.from << "," << t.to << ")";
}

struct FakeStack {
    std::set<int> shiftable;
    std::set<int> dialects;
    bool canShift(int term) const { return shiftable.count(term) > 0; }
    bool dialectEnabled(int index) const { return dialects.count(index) > 0; }
};

// The token `run(input)` accepts when the input stands at `at`, or none.
template <class Run> std::optional<Token> readToken(const QString &text, int at, Run &&run) {
    lr::InputStream input(text);
    lr::CachedToken token;
    input.reset(at, &token);
    run(input);
    if (token.value < 0) return std::nullopt;
    return Token{token.value, token.start, token.end};
}

} // namespace stelvane::notes::code::webtest
