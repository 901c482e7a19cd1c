#pragma once

#include <QString>

namespace stelvane::notes::code::lr {

// A token being read or kept by the token cache. A fresh token has -1 in
// start, value, end and extended and 0 in the rest.
struct CachedToken {
    int start = -1;
    int value = -1; // term; -1 while nothing is accepted, 0 for an error token
    int end = -1;
    int extended = -1; // an extra term from a specializer, -1 when none
    int lookAhead = 0; // one past the furthest position looked at
    int mask = 0;      // the tokenizer mask it was read under
    int context = 0;   // the context hash it was read under
};

// The one cursor over the parsed text that every tokenizer reads. Positions
// and characters are UTF-16 code units; -1 stands for outside the text.
class InputStream {
public:
    explicit InputStream(QString text);
    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;

    const QString &text() const { return _text; }
    int end() const { return _end; }
    // The code unit at pos, -1 at or past the end.
    int next() const { return _next; }
    int pos() const { return _pos; }
    // The token being filled (a shared null token when the input was
    // repositioned without one).
    CachedToken &token() { return *_token; }
    const CachedToken &token() const { return *_token; }

    // The code unit at pos + offset, -1 outside the text; raises the token's
    // lookAhead to that position + 1.
    int peek(int offset);
    // Moves forward; answers the new next, -1 at the end (pos stops there).
    int advance(int count = 1);
    // Accepts term ending at pos + endOffset; an end outside the text or before
    // the token's start throws RangeError "Token end out of bounds".
    void acceptToken(int term, int endOffset = 0);
    // Accepts term ending at endPos, unchecked.
    void acceptTokenTo(int term, int endPos);
    // The text from `from` up to the smaller of `to` and the end.
    QString read(int from, int to) const;

    // Moves to pos with token as the current token (or the null token).
    InputStream &reset(int pos, CachedToken *token = nullptr);

private:
    QString _text;
    const char16_t *_data = nullptr;
    int _end = 0;
    int _next = -1;
    int _pos = 0;
    CachedToken *_token = nullptr;
    CachedToken _nullToken;
};

} // namespace stelvane::notes::code::lr
