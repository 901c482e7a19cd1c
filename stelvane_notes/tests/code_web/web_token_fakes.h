#pragma once

#include <QString>

#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>

// A text-only input stream and a parse stack with chosen answers, so the
// grammars' tokenizers can be driven one call at a time.
namespace stelvane::notes::code::webtest {

struct Token {
    int term;
    int from;
    int to;
    bool operator==(const Token &) const = default;
};

inline void PrintTo(const Token &t, std::ostream *os) { *os << "term " << t.term << " [" << t.from << "," << t.to << ")"; }

class FakeInput {
public:
    FakeInput(QString text, int at) : _text(std::move(text)), _start(at) {
        pos = at;
        next = codeAt(at);
    }
    int peek(int offset) const { return codeAt(pos + offset); }
    int advance(int count = 1) {
        pos += count;
        if (pos >= _text.size()) {
            pos = int(_text.size());
            next = -1;
        } else {
            next = codeAt(pos);
        }
        return next;
    }
    void acceptToken(int term, int endOffset = 0) {
        const int end = pos + endOffset;
        if (end < _start || end > _text.size()) throw std::range_error("Token end out of bounds");
        _token = Token{term, _start, end};
    }
    const std::optional<Token> &token() const { return _token; }

    int next = -1;
    int pos = 0;

private:
    int codeAt(int at) const { return at < 0 || at >= _text.size() ? -1 : _text.at(at).unicode(); }
    QString _text;
    int _start;
    std::optional<Token> _token;
};

struct FakeStack {
    std::set<int> shiftable;
    std::set<int> dialects;
    int pos = 0;
    bool canShift(int term) const { return shiftable.count(term) > 0; }
    bool dialectEnabled(int index) const { return dialects.count(index) > 0; }
};

} // namespace stelvane::notes::code::webtest
