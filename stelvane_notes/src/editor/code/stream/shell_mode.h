#pragma once

#include "stelvane_notes/src/editor/code/stream/stream_mode.h"

#include <vector>

namespace stelvane::notes::code::stream {

// A tokenizer of the shell mode's stack; never changed once made.
struct ShellTokenizer {
    enum class Kind { String, StringStart, Dollar, HereDoc };
    Kind kind = Kind::Dollar;
    QChar quote;       // String, StringStart
    QString style;     // String
    QString delimiter; // HereDoc
};

struct ShellState {
    // The active tokenizer is the last; empty: the base tokenizer reads.
    std::vector<ShellTokenizer> tokens;
};

class Shell final : public StreamMode<ShellState> {
public:
    ShellState startState(int) override { return {}; }
    ShellState copyState(const ShellState &state) override { return state; }
    QString token(StringStream &stream, ShellState &state) override;
};

std::shared_ptr<StreamModeBase> shellMode();

} // namespace stelvane::notes::code::stream
