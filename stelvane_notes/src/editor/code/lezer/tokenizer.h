#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace stelvane::notes::code::lr {

class InputStream;
class Stack;
struct Tables;

struct TokenizerFlags {
    bool contextual = false; // depends on the stack: never reused from the cache
    bool fallback = false;   // still asked after an earlier token without actions
    bool extend = false;     // adds actions but never ends the search
};

// Everything that reads tokens. token() fills the input's current token, or
// leaves its value at -1 when it finds nothing.
class Tokenizer {
public:
    using Flags = TokenizerFlags;

    explicit Tokenizer(Flags flags = {}) : _flags(flags) {}
    virtual ~Tokenizer() = default;

    virtual void token(InputStream &input, Stack &stack) const = 0;

    bool contextual() const { return _flags.contextual; }
    bool fallback() const { return _flags.fallback; }
    bool extend() const { return _flags.extend; }

private:
    Flags _flags;
};

using TokenFn = std::function<void(InputStream &input, Stack &stack)>;

// A hand-written tokenizer: accepts through InputStream::acceptToken or
// acceptTokenTo, or returns without accepting for no token.
class ExternalTokenizer final : public Tokenizer {
public:
    explicit ExternalTokenizer(TokenFn fn, Flags flags = {}) : Tokenizer(flags), _fn(std::move(fn)) {}
    void token(InputStream &input, Stack &stack) const override { _fn(input, stack); }

private:
    TokenFn _fn;
};

using TokenizerRef = std::shared_ptr<const Tokenizer>;
// Hand-written tokenizers by the name the record gives them.
using TokenizerMap = std::map<QString, TokenizerRef>;
// (word, stack) -> term, or negative for no specialization.
using SpecializerFn = std::function<int(const QString &word, Stack &stack)>;
using SpecializerMap = std::map<QString, SpecializerFn>;

// A group of the grammar's shared token automaton.
class TokenGroup final : public Tokenizer {
public:
    TokenGroup(const Tables *tables, int id) : _tables(tables), _id(id) {}
    void token(InputStream &input, Stack &stack) const override;

private:
    const Tables *_tables; // owned by the tables this group belongs to
    int _id;
};

// A token automaton of its own, with its own precedence list and optional
// else term over text that none of its tokens match.
class LocalTokenGroup final : public Tokenizer {
public:
    LocalTokenGroup(std::vector<quint16> data, int precTable, int elseToken = -1);
    void token(InputStream &input, Stack &stack) const override;
    const std::vector<quint16> &data() const { return _data; }

private:
    std::vector<quint16> _data;
    int _precTable;
    int _elseToken;
};

} // namespace stelvane::notes::code::lr
