#pragma once

#include "stelvane_notes/src/editor/code/lezer/chain.h"

#include "stelvane_notes/src/editor/code/lezer/context.h"

#include <memory>
#include <vector>

namespace stelvane::notes::code::lr {

class LRParser;
class Parse;
class Stack;
using StackRef = std::shared_ptr<Stack>;
struct RecordPiece;
using RecordPieceRef = std::shared_ptr<const RecordPiece>;

// Record buffer: records of four integers (term, start, end, size) in
// post-order. Size is 4 * (1 + records inside); marker records carry size -3
// (context hash) or -4 (look-ahead).
namespace record {
constexpr int kContextSize = -3;
constexpr int kLookAheadSize = -4;
} // namespace record

// One piece of a record chain: records that follow the parent's first
// `offset - parent->offset` records. A stack appends to a piece of its own; a
// split leaves the records that can no longer change in the pieces it shares.
// Trees hold pieces, never stacks, so a stack's frames die with the stack.
struct RecordPiece {
    RecordPiece() = default;
    RecordPiece(const RecordPiece &) = delete;
    RecordPiece &operator=(const RecordPiece &) = delete;
    // Frees a chain this piece alone holds in a loop, not by recursion.
    ~RecordPiece();

    std::vector<int> records;
    int offset = 0;                // records in the chain before this piece's
    mutable RecordPieceRef parent; // taken out only as the piece goes
};

// Stack tuning numbers.
namespace stack_limits {
constexpr int kLookAheadMargin = 25;
constexpr int kBigReduction = 2000;
constexpr int kForcedPenalty = 100;
constexpr int kInsertPenalty = 200;
constexpr int kDeletePenalty = 190;
constexpr int kInsertRefused = 300; // frame numbers
constexpr int kInsertDamped = 120;  // frame numbers
constexpr int kInsertCandidates = 4;
constexpr int kLeaveSkippedReductions = 64;
} // namespace stack_limits

// One branch of an LR parse: frames, state, positions, score and the records
// of the nodes made so far. Hand-written tokenizers and context trackers use
// pos(), context(), canShift() and dialectEnabled(); the rest is the parse
// driver's.
class Stack {
public:
    // Position after the last consumed token.
    int pos() const { return _pos; }
    // The tracker's current context; none without a tracker.
    const ContextValue &context() const { return _context.value; }
    // Whether term could be shifted after the reductions the tables give for
    // it, simulated without touching the stack.
    bool canShift(int term) const;
    // Flag number index of the parser's dialect.
    bool dialectEnabled(int index) const;

    // ---- the parse driver's side ----
    struct StackContext {
        const ContextTracker *tracker = nullptr;
        ContextValue value;
        int hash = 0;
    };

    static StackRef start(Parse *parse, int state);

    Parse *parse() const { return _parse; }
    void setParse(Parse *parse) { _parse = parse; }
    const LRParser &parser() const;
    int state() const { return _state; }
    int reducedTo() const { return _reducedTo; }
    int score() const { return _score; }
    const std::vector<int> &frames() const { return _frames; }
    const std::vector<int> &buffer() const { return _records->records; }
    int bufferOffset() const { return _records->offset; }
    // The piece holding this stack's own records, and the chain before it.
    RecordPieceRef records() const { return _records; }
    const RecordPieceRef &parent() const { return _records->parent; }
    // What to add to buffer().size() for the records this stack made on its
    // own: those a checkpoint carried into the chain, less those a split
    // copied from the stack it parted from.
    int carried() const { return _carried; }
    // Whether the stack is inside a skipped sub-parse (a comment or directive
    // node the grammar skips): a state flagged skipped, or any state above one.
    bool inSkipped() const { return _skipSlot >= 0; }
    // Records made since the skipped sub-parse began; 0 outside one.
    int skippedRecords() const
    {
        return inSkipped() ? (_records->offset + int(_buffer.size()) - _skipRecordsAt) / 4 : 0;
    }
    // Records made since the real content last reached further (the skipped
    // nodes after it, which a split copies): counted from the first call
    // after reducedTo() moved.
    int recordsPastReduced();
    int lookAhead() const { return _lookAhead; }
    int contextHash() const { return _context.tracker ? _context.hash : 0; }
    bool hasContext() const { return _context.tracker != nullptr; }

    void shift(int action, int term, int start, int end);
    void reduce(int action);
    void storeNode(int term, int start, int end, int size = 4, bool mustSink = false);
    StackRef split();
    StackRef carryOn();
    bool forceReduce();
    Stack &forceAll();
    int findForcedReduction() const; // 0 when none
    std::vector<StackRef> recoverByInsert(int next);
    void recoverByDelete(int term, int end);
    void restart();
    // Closes a skipped sub-parse by forced reductions (an error where none
    // serve), so that what follows is read as real content again.
    void leaveSkipped();
    // Takes the skipped nodes since the real content as part of it, so that
    // a long run of them is no longer copied by every split.
    void takeSkippedAsContent();
    bool deadEnd() const;
    bool sameState(const Stack &other) const;
    bool setLookAhead(int lookAhead);
    void close();

    // For tests of single moves.
    void setReducedTo(int v) { _reducedTo = v; }
    void setPos(int v) { _pos = v; }
    void setScore(int v) { _score = v; }

    explicit Stack(Parse *parse) : _parse(parse), _records(std::make_shared<RecordPiece>()), _buffer(_records->records) {}
    Stack(const Stack &) = delete;
    Stack &operator=(const Stack &) = delete;

private:
    void pushState(int state, int start);
    void skipAfterPop(int base, bool stay);
    void shiftContext(int term, int start);
    void reduceContext(int term, int start);
    void updateContext(const ContextValue &value);
    void emitContext();
    void emitLookAhead();

    Parse *_parse;
    std::vector<int> _frames;
    int _state = 0;
    int _reducedTo = 0;
    int _pos = 0;
    int _score = 0;
    std::shared_ptr<RecordPiece> _records;
    std::vector<int> &_buffer; // _records->records
    StackContext _context;
    int _lookAhead = 0;
    int _carried = 0;
    // Where the state that entered a skipped sub-parse stands (the frames
    // index it takes once covered, so frames.size() while it is the state);
    // -1 outside one. States the tables share between skipped and real
    // content carry no flag, so the flag alone does not tell.
    int _skipSlot = -1;
    int _skipRecordsAt = 0; // the record position where it began
    int _reducedSeen = 0;    // reducedTo() when _reducedRecords was taken
    int _reducedRecords = 0; // the record position then
};

// A cursor walking a record chain backwards. The record at the cursor is the
// four integers just before index in the current piece. The cursor does not
// own the chain: whoever made it keeps the last piece alive.
class RecordCursor {
public:
    RecordCursor(const RecordPiece *piece, int offset);

    int offset() const { return _offset; }
    int term() const { return (*_buffer)[_index - 4]; }
    int start() const { return (*_buffer)[_index - 3]; }
    int end() const { return (*_buffer)[_index - 2]; }
    int size() const { return (*_buffer)[_index - 1]; }
    // Whether a record lies before the cursor in the chain.
    bool atStart() const { return _offset <= 0; }

    RecordCursor fork() const { return *this; }
    void next();
    void moveTo(int offset);

private:
    void settle();

    const RecordPiece *_piece;
    int _offset;
    int _index;
    const std::vector<int> *_buffer;
};

} // namespace stelvane::notes::code::lr
