#pragma once

#include "stelvane_notes/src/editor/code/lezer/input.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

// Drives the markup grammars' tokenizers one call at a time on the runtime's
// own input stream, with a stand-in stack that answers canShift from a set.
namespace stelvane::notes::code::markuptest {

using TestInput = lr::InputStream;

struct Token {
    int term;
    int from;
    int to;
    bool operator==(const Token &) const = default;
};

inline void PrintTo(const Token &t, std::ostream *os) {
    *os << "term " << t.term << " [" << t.from << "," << t.to << ")";
}

struct TestStack {
    std::set<int> shiftable;
    bool canShift(int term) const { return shiftable.count(term) > 0; }
};

// The token a tokenizer accepts when called at `at`, none when it accepts nothing.
inline std::optional<Token> readAt(const QString &text, int at, const std::function<void(TestInput &)> &run) {
    lr::InputStream input(text);
    lr::CachedToken token;
    input.reset(at, &token);
    run(input);
    if (token.value < 0) return std::nullopt;
    return Token{token.value, token.start, token.end};
}

struct TokenCase {
    const char *what;
    std::function<void(TestInput &)> run;
    QString text;
    int at;
    std::optional<Token> expected;
};

inline void expectTokens(const std::vector<TokenCase> &cases) {
    for (const TokenCase &c : cases)
        EXPECT_EQ(readAt(c.text, c.at, c.run), c.expected) << c.what << ": " << c.text.toStdString();
}

} // namespace stelvane::notes::code::markuptest
