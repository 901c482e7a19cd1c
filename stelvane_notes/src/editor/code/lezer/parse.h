#pragma once

#include "stelvane_notes/src/editor/code/lezer/input.h"
#include "stelvane_notes/src/editor/code/lezer/parser.h"
#include "stelvane_notes/src/editor/code/lezer/stack.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace stelvane::notes::code::lr {

// Parse driver tuning numbers.
namespace parse_limits {
constexpr int kBigCountLimit = 300;
constexpr int kMaxFrames = 8400; // frame numbers
constexpr int kCutFrames = 6000; // frame numbers
constexpr int kRecoverSteps = 5;
constexpr int kMaxRemainingPerStep = 3;
constexpr int kMinBufferPrune = 500;
constexpr int kMaxStacks = 12;
constexpr int kForceReduceLimit = 10;
constexpr int kCheckpointDistance = 1024;
// A skipped sub-parse (a directive) that made more records than this is
// closed: it keeps every record after it open to change. A longer run of
// skipped nodes after the real content is taken into the content, as every
// split would copy it.
constexpr int kMaxSkippedRecords = 2500;
// Recovery's work (stacks tried by forced reductions and insertions) is
// allowed this much plus so much per character read; past it, recovery only
// deletes tokens from the best stack into one error node until the parse
// has read far enough to earn the allowance again.
constexpr qint64 kRecoveryWorkBase = 10000;
constexpr qint64 kRecoveryWorkPerChar = 1;
} // namespace parse_limits

// A finished (or snapshot) tree: the last piece of the record chain that
// holds every node. The tree owns the chain; no stack is kept.
struct ParsedCode {
    LRParser parser;
    RecordPieceRef records;
    int length = 0;
    // A cursor after the last record.
    RecordCursor cursor() const;
};
using ParsedCodeRef = std::shared_ptr<const ParsedCode>;

// A carried-on copy of the single running stack, never advanced afterwards.
struct Checkpoint {
    StackRef stack;
    int bigStart = -1;
    int bigSize = 0;
    int bigCount = 0;
    qint64 recoveryWork = 0;
    int pos = 0;
    int reach = 0; // no token before pos depends on text at or after reach
};
using CheckpointRef = std::shared_ptr<const Checkpoint>;

// For each tokenizer its last token, and the actions collected for a stack.
class TokenCache {
public:
    TokenCache(const LRParser &parser, InputStream &input);

    // Triples (action, term, token end); actionCount() numbers are valid.
    const std::vector<int> &getActions(Stack &stack);
    int actionCount() const { return _actionCount; }
    // What stopped a stack, for recovery.
    CachedToken getMainToken(const Stack &stack) const;
    const CachedToken *mainToken() const { return _mainToken; }
    void clearMainToken() { _mainToken = nullptr; }

private:
    void updateCachedToken(CachedToken &token, const Tokenizer &tokenizer, Stack &stack);
    int addActions(const Stack &stack, int term, int end, int count);
    int putAction(int action, int term, int end, int count);

    const LRParser *_parser;
    InputStream *_input;
    std::vector<CachedToken> _tokens;
    const CachedToken *_mainToken = nullptr;
    CachedToken _eofToken;
    std::vector<int> _actions;
    int _actionCount = 0;
};

// One grammar over one text, advanced in small steps. Every text gives a
// tree: syntax errors become error nodes (term 0). Used on one thread only.
class Parse {
public:
    Parse(LRParser parser, QString text);
    // A parse of a changed text continuing from checkpoint; checkpoints are
    // those up to and including it.
    static std::unique_ptr<Parse> resume(LRParser parser, QString text, const CheckpointRef &checkpoint,
                                         std::vector<CheckpointRef> checkpoints);
    Parse(const Parse &) = delete;
    Parse &operator=(const Parse &) = delete;

    // One step; the result once finished (the same one on every later call).
    ParsedCodeRef advance();
    // The best tree available now; the parse is not disturbed.
    ParsedCodeRef snapshot();
    // The last checkpoint whose reach is at or before pos, with the
    // checkpoints up to and including it.
    std::optional<std::pair<CheckpointRef, std::vector<CheckpointRef>>> checkpointBefore(int pos) const;

    const LRParser &parser() const { return _parser; }
    InputStream &input() { return _input; }
    int minPos() const { return _minPos; }
    const ParsedCodeRef &result() const { return _result; }
    const std::vector<StackRef> &stacks() const { return _stacks; }
    const std::vector<CheckpointRef> &checkpoints() const { return _checkpoints; }
    int recovering() const { return _recovering; }

    // The big-reduction counters stacks update.
    int bigStart = -1;
    int bigSize = 0;
    int bigCount = 0;

private:
    bool advanceStack(const StackRef &stack, std::vector<StackRef> *newStacks, std::vector<StackRef> *split);
    bool advanceFully(const StackRef &stack, std::vector<StackRef> &newStacks);
    StackRef runRecovery(const std::vector<StackRef> &stopped, const std::vector<int> &tokens,
                         std::vector<StackRef> &newStacks);
    ParsedCodeRef finish(const StackRef &stack);
    void takeCheckpoint();

    LRParser _parser;
    InputStream _input;
    TokenCache _tokens;
    std::vector<StackRef> _stacks;
    int _recovering = 0;
    qint64 _recoveryWork = 0;
    int _minPos = 0;
    std::vector<CheckpointRef> _checkpoints;
    int _lastCheckpoint = 0;
    ParsedCodeRef _result;
};

} // namespace stelvane::notes::code::lr
