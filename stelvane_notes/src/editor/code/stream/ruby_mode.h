#pragma once

#include "stelvane_notes/src/editor/code/stream/stream_mode.h"

#include <vector>

namespace stelvane::notes::code::stream {

// One reader of Ruby's tokenizer stack; the fields that matter depend on the kind.
struct RubyTokenizer {
    enum class Kind { Base, Quoted, HereDoc, BlockComment, BaseUntilBrace, BaseOnce };
    Kind kind = Kind::Base;
    QChar end;           // Quoted: the closing character
    QString style;       // Quoted
    bool embed = false;  // Quoted: interpolation allowed
    bool unescaped = false; // Quoted: a backslash does not protect the closer
    QString delimiter;   // HereDoc
    int depth = 1;       // BaseUntilBrace
    bool done = false;   // BaseOnce
};

struct RubyContext {
    mutable std::shared_ptr<const RubyContext> prev; // taken out only as the record goes
    QString type;
    int indented = 0;
    // A long chain is freed in a loop, not by recursion.
    ~RubyContext() {
        std::shared_ptr<const RubyContext> next = std::move(prev);
        while (next && next.use_count() == 1) next = std::move(next->prev);
    }
};

struct RubyState {
    std::vector<RubyTokenizer> tokenize; // never empty; the base at the bottom
    int indented = 0;
    std::shared_ptr<const RubyContext> context;
    QString lastTok;
    bool varList = false;
    QString curPunc;
};

class Ruby final : public StreamMode<RubyState> {
public:
    RubyState startState(int) override;
    // Tokenizers are values, so the copied stack holds copies of each.
    RubyState copyState(const RubyState &state) override { return state; }
    QString token(StringStream &stream, RubyState &state) override;
};

std::shared_ptr<StreamModeBase> rubyMode();

} // namespace stelvane::notes::code::stream
