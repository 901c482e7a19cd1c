#pragma once

// Runs hand-written tokenizers, trackers and specializers on small texts.

#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/parser.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>

namespace stelvane::notes::code::codetest {

struct Lexed {
    int term = -1; // -1: no token
    int end = -1;
};

// What read accepts when started at `at` with a fresh token.
inline Lexed lexWith(const std::function<void(lr::InputStream &)> &read, const QString &text, int at = 0) {
    lr::InputStream input(text);
    lr::CachedToken token;
    input.reset(at, &token);
    read(input);
    return {token.value, token.end};
}

// A tokenizer that does not look at the parse stack, run at `at`.
inline Lexed lexAt(const lr::TokenizerRef &tokenizer, const QString &text, int at = 0) {
    lr::Stack stack(nullptr);
    return lexWith([&](lr::InputStream &input) { tokenizer->token(input, stack); }, text, at);
}

struct TokenCase {
    const char *text;
    int term; // -1: no token
    int end;
};

// Each text read from its start: the term and, for a token, its end.
inline void expectTokens(const lr::TokenizerRef &tokenizer, const std::vector<TokenCase> &cases) {
    for (const TokenCase &c : cases) {
        const Lexed got = lexAt(tokenizer, QString::fromUtf8(c.text));
        EXPECT_EQ(got.term, c.term) << c.text;
        if (c.term >= 0) {
            EXPECT_EQ(got.end, c.end) << c.text;
        }
    }
}

// Token after token from the start: "Name:text" joined by blanks, ending
// with "none@N" where no token starts at N.
inline QString lexAll(const lr::TokenizerRef &tokenizer, const QString &text,
                      const std::function<QString(int)> &name) {
    QStringList out;
    for (int at = 0; at < text.size();) {
        const Lexed got = lexAt(tokenizer, text, at);
        if (got.term < 0 || got.end <= at) {
            out << QStringLiteral("none@%1").arg(at);
            break;
        }
        out << name(got.term) + u':' + text.mid(at, got.end - at);
        at = got.end;
    }
    return out.join(u' ');
}

inline int peekAt(const QString &text, int (*probe)(lr::InputStream &)) {
    lr::InputStream input(text);
    lr::CachedToken token;
    input.reset(0, &token);
    return probe(input);
}

inline int specialize(const lr::SpecializerFn &fn, const char *word) {
    lr::Stack stack(nullptr);
    return fn(QString::fromUtf8(word), stack);
}

// The truth-value context a tracker's shift gives after term.
inline bool shiftBool(const std::shared_ptr<const lr::ContextTracker> &tracker, bool before, int term) {
    lr::Stack stack(nullptr);
    lr::InputStream input(QString{});
    return tracker->shift(lr::ContextValue::boolean(before), term, stack, input).toBool();
}

} // namespace stelvane::notes::code::codetest
