#pragma once

#include "stelvane_notes/src/editor/code/stream/stream_mode.h"

#include <vector>

namespace stelvane::notes::code::stream {

struct SwiftTokenizer {
    enum class Kind { String, Comment, UntilClosingParen };
    Kind kind = Kind::Comment;
    QString open; // String: the opening quote text
    int depth = 0; // UntilClosingParen: unclosed "(" inside the interpolation
};

struct SwiftState {
    QString prevToken;                    // "define" after a defining keyword
    std::vector<SwiftTokenizer> tokenize; // empty: the base tokenizer reads
};

class Swift final : public StreamMode<SwiftState> {
public:
    SwiftState startState(int) override { return {}; }
    SwiftState copyState(const SwiftState &state) override { return state; }
    QString token(StringStream &stream, SwiftState &state) override;
};

std::shared_ptr<StreamModeBase> swiftMode();

} // namespace stelvane::notes::code::stream
