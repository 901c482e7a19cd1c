/*
 * Advances one candidate parse of an LR grammar: shifts and reductions move a state stack, and the
 * resulting tree is written as flat records of four ints, children before their parent. The live
 * state sits in _state, while _frames holds triples of the state below, the start position and the
 * record total at the moment of the push. A reduction reads the span and record count of its node
 * from those triples. Copies made by split share older records through a parent chain, so code
 * here rewrites only records at the tail of a stack's own buffer. RecordCursor walks that chain
 * from the newest record back to the oldest. The recovery methods bend the same stack into a
 * usable state, mark the spot with error nodes (term 0) and mostly lower the score.
 */
#include "stelvane_notes/src/editor/code/lezer/stack.h"

#include "stelvane_notes/src/editor/code/lezer/chain.h"
#include "stelvane_notes/src/editor/code/lezer/parse.h"
#include "stelvane_notes/src/editor/state/errors.h"

#include <algorithm>

namespace stelvane::notes::code::lr {

using namespace stack_limits;

namespace {
// Raised before a popped index would read outside _frames, or when the goto table has no target,
// so malformed tables end in an exception and not in an out-of-range read.
[[noreturn]] void badReduction()
{
    throw RangeError(QStringLiteral("The grammar tables are malformed: a reduction leaves the stack"));
}
} // namespace

const LRParser &Stack::parser() const
{
    return _parse->parser();
}

StackRef Stack::start(Parse *parse, int state)
{
    auto stack = std::make_shared<Stack>(parse);
    stack->_state = state;
    const LRParser &parser = parse->parser();
    if (const ContextTracker *tracker = parser.tables().context.get()) {
        // The hash stays 0 for a tracker that is not strict. updateContext then sees no hash
        // change and writes no context records for it.
        stack->_context.tracker = tracker;
        stack->_context.value = tracker->start;
        stack->_context.hash = tracker->strict && tracker->hash ? tracker->hash(tracker->start) : 0;
    }
    return stack;
}

// Saves the state being left, not the one entered. Callers push before they write the record of
// the pushed element, so the total saved here counts only older records and the new one falls
// inside the frame.
void Stack::pushState(int state, int start)
{
    _frames.push_back(_state);
    _frames.push_back(start);
    _frames.push_back(_records->offset + int(_buffer.size()));
    _state = state;
    if (_skipSlot < 0 && parser().stateFlag(state, state_flag::kSkipped)) {
        // The slot is the index at which the entered state will itself be saved by the next push.
        // It is set only by the outermost skipped state, since nested pushes find _skipSlot
        // already at 0 or above.
        _skipSlot = int(_frames.size());
        _skipRecordsAt = _records->offset + int(_buffer.size());
    }
}

// Updates the skipped marker once _frames has been cut to base. With _skipSlot 6, a normal
// reduction to base 6 replaces the entering state and ends the sub-parse, while a stay to base 6
// resumes that state and keeps it open.
void Stack::skipAfterPop(int base, bool stay)
{
    // A reduction that replaced the entering state's slot (a stay keeps the
    // state at base) ends the sub-parse.
    if (_skipSlot >= 0 && (stay ? base < _skipSlot : base <= _skipSlot))
        _skipSlot = -1;
    if (_skipSlot < 0 && parser().stateFlag(_state, state_flag::kSkipped)) {
        _skipSlot = base;
        _skipRecordsAt = _records->offset + int(_buffer.size());
    }
}

// Pops depth elements and replaces them with one term. The node's start and record count must be
// read from _frames before the cut, and the context tracker runs last, when the new state is in
// place.
void Stack::reduce(int action)
{
    const int depth = action >> action::kReduceDepthShift;
    const int type = action & int(action::kValueMask);
    const LRParser &parser = this->parser();

    // A look-ahead record written here comes before the node's own record. A zero-depth node
    // therefore needs size 8 instead of 4, while deeper reductions pick it up through count.
    const bool lookaheadRecord = _reducedTo < _pos - kLookAheadMargin && setLookAhead(_pos);
    const int dPrec = parser.dynamicPrecedence(type);
    if (dPrec)
        _score += dPrec;

    const bool skipped = inSkipped() || parser.stateFlag(_state, state_flag::kSkipped);
    // Nothing is popped for an empty rule. The term is pushed on top of the current state, and the
    // node, if the term has one, is zero-width at _reducedTo.
    if (depth == 0) {
        if (type < parser.minRepeatTerm() && _reducedTo < _pos && !skipped)
            _reducedTo = _pos;
        const int target = parser.getGoto(_state, type, true);
        if (target < 0)
            badReduction();
        pushState(target, _reducedTo);
        if (type < parser.minRepeatTerm())
            storeNode(type, _reducedTo, _reducedTo, lookaheadRecord ? 8 : 4, true);
        reduceContext(type, _reducedTo);
        return;
    }

    // The lowest popped frame is kept, because its state, start and record total also describe the
    // reduced term. With 9 ints and depth 2, base is 6: start comes from slot 4, the record total
    // from slot 5 and the state below from slot 3. A stay drops two more triples to get back to
    // the saved state.
    int base = int(_frames.size()) - (depth - 1) * 3 - ((action & int(action::kStayFlag)) ? 6 : 0);
    if (base < 0 || ((action & int(action::kStayFlag)) && size_t(base) >= _frames.size()))
        badReduction();
    const int start = base ? _frames[size_t(base) - 2] : 0;
    // The node has gained no real content since its start, so its end moves up to _pos. With start
    // 4, _reducedTo 4 and _pos 6 it spans 4 to 6 instead of being empty.
    if (type < parser.minRepeatTerm() && start == _reducedTo && _reducedTo < _pos && !skipped)
        _reducedTo = _pos;
    const int size = _reducedTo - start;
    // Counts large reductions that share one start, the pattern of a deeply left-nested tree. A
    // different start takes over only when its node is larger than the last size noted. The
    // counters live on the parse, so its stacks share them.
    if (size >= kBigReduction && (type < parser.minRepeatTerm() || type > parser.maxNode())) {
        if (start == _parse->bigStart) {
            _parse->bigCount++;
            _parse->bigSize = size;
        } else if (_parse->bigSize < size) {
            _parse->bigCount = 1;
            _parse->bigStart = start;
            _parse->bigSize = size;
        }
    }
    const int bufferBase = base ? _frames[size_t(base) - 1] : 0;
    // Ints written since the lowest popped element began. Two leaf children give 8, and the node's
    // own record brings the stored size to 12.
    const int count = _records->offset + int(_buffer.size()) - bufferBase;
    if (type < parser.minRepeatTerm() || (action & int(action::kRepeatFlag))) {
        // While content is skipped, _reducedTo still marks the end of the real content before it,
        // so a node in there has to end at _pos.
        const int end = skipped ? _pos : _reducedTo;
        storeNode(type, start, end, count + 4, true);
    }
    const bool stay = action & int(action::kStayFlag);
    if (stay) {
        _state = _frames[size_t(base)];
    } else {
        if (base < 3)
            badReduction();
        const int baseState = _frames[size_t(base) - 3];
        const int target = parser.getGoto(baseState, type, true);
        if (target < 0)
            badReduction();
        _state = target;
    }
    _frames.resize(size_t(base));
    skipAfterPop(base, stay);
    reduceContext(type, start);
}

// Appends a record, or places it further down when mustSink is set and skipped tokens were
// recorded past its end. size counts the ints of the node's whole subtree, its own four included.
void Stack::storeNode(int term, int start, int end, int size, bool mustSink)
{
    // Merging is allowed only if records were written since the top frame was pushed. Otherwise
    // the previous error lies before that frame, and widening it would pull the new error out of
    // the element it belongs to.
    if (term == 0 && (_frames.empty() || _frames.back() < _records->offset + int(_buffer.size()))) {
        // Merge with an error node right before.
        if (!_buffer.empty()) {
            const size_t n = _buffer.size();
            // A record with a negative size is no node, even if its first slot holds 0, so the
            // sign has to be checked along with the term.
            if (_buffer[n - 4] == 0 && _buffer[n - 1] > -1) {
                if (start == end)
                    return;
                // Touching or overlapping errors become one: 5 to 7 followed by 7 to 9 ends as 5
                // to 9. A gap between them keeps two records.
                if (_buffer[n - 2] >= start) {
                    _buffer[n - 2] = end;
                    return;
                }
            }
        }
    }

    if (!mustSink || _pos == end) {
        _buffer.insert(_buffer.end(), {term, start, end, size});
        return;
    }
    // Sink the node below records of skipped tokens that end after it.
    size_t index = _buffer.size();
    if (index > 0 && (_buffer[index - 4] != 0 || _buffer[index - 1] < 0)) {
        bool mustMove = false;
        // Only a real node ending past end justifies the move. If just records with negative sizes
        // lie there, the new node goes on top of them.
        for (size_t scan = index; scan > 0 && _buffer[scan - 2] > end; scan -= 4) {
            if (_buffer[scan - 1] >= 0) {
                mustMove = true;
                break;
            }
        }
        if (mustMove) {
            _buffer.resize(_buffer.size() + 4);
            while (index > 0 && _buffer[index - 2] > end) {
                _buffer[index] = _buffer[index - 4];
                _buffer[index + 1] = _buffer[index - 3];
                _buffer[index + 2] = _buffer[index - 2];
                _buffer[index + 3] = _buffer[index - 1];
                index -= 4;
                // Each record passed was counted in size but no longer lies under the node. With
                // one child and one trailing comment, size 12 drops to 8 once the comment is moved
                // above.
                if (size > 4)
                    size -= 4;
            }
            _buffer[index] = term;
            _buffer[index + 1] = start;
            _buffer[index + 2] = end;
            _buffer[index + 3] = size;
            return;
        }
    }
    _buffer.insert(_buffer.begin() + qsizetype(index), {term, start, end, size});
}

// Handles three kinds of shift: a goto pushes a state without consuming, a stay consumes a token
// but keeps the state, and a plain shift does both.
void Stack::shift(int action, int term, int start, int end)
{
    const LRParser &parser = this->parser();
    if (action & int(action::kGotoFlag)) {
        pushState(action & int(action::kValueMask), _pos);
    } else if (action & int(action::kStayFlag)) {
        // _reducedTo is left alone, so the token lies past the real content. That is how storeNode
        // later recognises it as a record to sink below.
        _pos = end;
        shiftContext(term, start);
        if (term <= parser.maxNode())
            _buffer.insert(_buffer.end(), {term, start, end, 4});
    } else {
        // With neither flag set, the action word is the bare state number.
        const int nextState = action;
        const bool skipped = inSkipped() || parser.stateFlag(nextState, state_flag::kSkipped);
        _pos = end;
        // An empty token without a node adds no content, so it does not pull _reducedTo over the
        // skipped text before it.
        if (!skipped && (end > start || term <= parser.maxNode()))
            _reducedTo = end;
        // After a token with content, _reducedTo is its end and start wins. For an empty token
        // without a node at 10 with _reducedTo at 8, the frame starts at 8.
        pushState(nextState, skipped ? start : std::min(start, _reducedTo));
        shiftContext(term, start);
        if (term <= parser.maxNode())
            _buffer.insert(_buffer.end(), {term, start, end, 4});
    }
}

// Makes an independent copy without duplicating the whole record history. Records that either
// stack may still rewrite are copied, and the rest is reached through the parent piece.
StackRef Stack::split()
{
    // A trailing error may be widened in place by storeNode, and records ending past _reducedTo
    // may be moved up by it. Both kinds must therefore be in the copy's own buffer.
    size_t cut = _buffer.size();
    if (cut > 0 && _buffer[cut - 4] == 0)
        cut -= 4;
    while (cut > 0 && _buffer[cut - 2] > _reducedTo)
        cut -= 4;
    auto copy = std::make_shared<Stack>(_parse);
    copy->_buffer.assign(_buffer.begin() + qsizetype(cut), _buffer.end());
    copy->_records->offset = _records->offset + int(cut);
    // The nearest piece in the chain whose records reach where the copy's start.
    RecordPieceRef parent = _records;
    // A piece starting exactly at the copy's offset has no records below it to contribute. This
    // happens when cut is 0, and climbing past it keeps empty links out of the chain.
    while (parent && parent->offset == copy->_records->offset)
        parent = parent->parent;
    copy->_records->parent = std::move(parent);
    copy->_frames = _frames;
    copy->_state = _state;
    copy->_reducedTo = _reducedTo;
    copy->_pos = _pos;
    copy->_score = _score;
    copy->_context = _context;
    copy->_lookAhead = _lookAhead;
    copy->_skipSlot = _skipSlot;
    copy->_skipRecordsAt = _skipRecordsAt;
    copy->_reducedSeen = _reducedSeen;
    copy->_reducedRecords = _reducedRecords;
    // The records copied were made before the two parted (a run of skipped
    // nodes since the last real content can be long): they are not the copy's.
    copy->_carried = -int(copy->_buffer.size());
    return copy;
}

StackRef Stack::carryOn()
{
    StackRef copy = split();
    // Replaces the fresh count set by split: the copy continues this stack's own count, adjusted
    // by how far its buffer offset moved.
    copy->_carried = _carried + (copy->bufferOffset() - bufferOffset());
    return copy;
}

// Skips over a token that does not fit by wrapping it in an error node. The token is written first
// because children precede parents, and the error's size 8 covers both records.
void Stack::recoverByDelete(int term, int end)
{
    const bool isNode = term <= parser().maxNode();
    if (isNode)
        storeNode(term, _pos, end, 4);
    storeNode(0, _pos, end, isNode ? 8 : 4);
    _pos = end;
    // Inside a skipped node the real content still ends where it did.
    if (!inSkipped())
        _reducedTo = end;
    _score -= kDeletePenalty;
}

// Plays through the reductions that would precede a shift of term, touching neither the stack nor
// its records. Default reductions are followed without consulting term, and a missing action or
// goto gives false.
bool Stack::canShift(int term) const
{
    const LRParser &parser = this->parser();
    int state = _state;
    const std::vector<int> *frames = &_frames;
    std::vector<int> own;
    int base = int(_frames.size());
    for (;;) {
        const int deflt = parser.stateSlot(state, state_slot::kDefaultReduce);
        const int action = deflt ? deflt : parser.hasAction(state, term);
        if (action == 0)
            return false;
        if ((action & int(action::kReduceFlag)) == 0)
            return true;
        if ((action >> action::kReduceDepthShift) == 0) {
            if (frames != &own) {
                // Frames are copied only at the first zero-depth reduction, the one case that adds
                // a frame. Until then, popping is just a smaller base over the real frames.
                own.assign(frames->begin(), frames->begin() + base);
                frames = &own;
            }
            own.resize(size_t(base));
            own.insert(own.end(), {state, 0, 0});
            base += 3;
        } else {
            // Same arithmetic as in reduce: 9 ints and depth 3 leave base at 3, and the goto is
            // looked up from slot 0.
            base -= ((action >> action::kReduceDepthShift) - 1) * 3;
        }
        if (base < 3 || base > int(frames->size()))
            return false;
        const int gotoState = parser.getGoto((*frames)[size_t(base) - 3], action & int(action::kValueMask), true);
        if (gotoState < 0)
            return false;
        state = gotoState;
    }
}

// Returns copies of this stack, each acting as if one missing token had been present; the stack
// itself stays unchanged. The depth limits compare against ints in _frames, three per level.
std::vector<StackRef> Stack::recoverByInsert(int next)
{
    if (int(_frames.size()) >= kInsertRefused)
        return {};
    const LRParser &parser = this->parser();
    std::vector<int> nextStates = parser.nextStates(_state);
    // nextStates is a flat list of pairs, hence the doubled limit. With too many candidates, the
    // states that can act on next go first; on a deep stack they are the only ones kept.
    if (int(nextStates.size()) > kInsertCandidates * 2 || int(_frames.size()) >= kInsertDamped) {
        std::vector<int> best;
        for (size_t i = 0; i < nextStates.size(); i += 2) {
            const int s = nextStates[i + 1];
            if (s != _state && parser.hasAction(s, next)) {
                best.push_back(nextStates[i]);
                best.push_back(s);
            }
        }
        if (int(_frames.size()) < kInsertDamped) {
            for (size_t i = 0; best.size() < size_t(kInsertCandidates) * 2 && i < nextStates.size(); i += 2) {
                const int s = nextStates[i + 1];
                bool taken = false;
                for (size_t j = 1; j < best.size(); j += 2)
                    if (best[j] == s)
                        taken = true;
                if (!taken) {
                    best.push_back(nextStates[i]);
                    best.push_back(s);
                }
            }
        }
        nextStates = std::move(best);
    }
    std::vector<StackRef> result;
    for (size_t i = 0; i < nextStates.size() && result.size() < size_t(kInsertCandidates); i += 2) {
        const int s = nextStates[i + 1];
        // Inserting a token that leads back to the same state would gain nothing.
        if (s == _state)
            continue;
        StackRef stack = split();
        // Pushing first makes the top frame's record total equal to the current one, so storeNode
        // keeps this error as its own node instead of merging it into one before the push.
        stack->pushState(s, _pos);
        stack->storeNode(0, stack->_pos, stack->_pos, 4, true);
        stack->shiftContext(nextStates[i], _pos);
        if (!stack->inSkipped())
            stack->_reducedTo = _pos;
        stack->_score -= kInsertPenalty;
        result.push_back(std::move(stack));
    }
    return result;
}

// Closes the innermost open construct whether or not its rule is complete. False means that no
// reduction was found, and the stack is then unchanged.
bool Stack::forceReduce()
{
    const LRParser &parser = this->parser();
    int reduce = parser.stateSlot(_state, state_slot::kForcedReduce);
    if ((reduce & int(action::kReduceFlag)) == 0)
        return false;
    if (!parser.validAction(_state, reduce)) {
        const int depth = reduce >> action::kReduceDepthShift;
        const int term = reduce & int(action::kValueMask);
        // The slot of the state below the popped elements, as reduce would find it. A depth of 0
        // gives the frame count itself, which fails the range check and leads to the backup
        // search.
        const int target = int(_frames.size()) - depth * 3;
        if (target < 0 || size_t(target) >= _frames.size() ||
            parser.getGoto(_frames[size_t(target)], term, false) < 0) {
            const int backup = findForcedReduction();
            if (backup == 0)
                return false;
            reduce = backup;
        }
        // The reduction is not a listed action here, so something is missing from the node. The
        // error is stored before reducing and so becomes its child.
        storeNode(0, _pos, _pos, 4, true);
        _score -= kForcedPenalty;
    }
    if (!inSkipped())
        _reducedTo = _pos;
    this->reduce(reduce);
    return true;
}

// Searches depth first through states reachable by plain shifts for a reduction that works on the
// real frames. It returns a ready action word, or 0 if there is none; seen stops cycles in the
// state graph.
int Stack::findForcedReduction() const
{
    const LRParser &parser = this->parser();
    std::vector<int> seen;
    std::function<int(int, int)> explore = [&](int state, int depth) -> int {
        if (std::find(seen.begin(), seen.end(), state) != seen.end())
            return 0;
        seen.push_back(state);
        return parser
            .allActions(state,
                        [&](int action) -> std::optional<int> {
                            if (action & int(action::kStayFlag | action::kGotoFlag)) {
                                // goto shifts and stay actions are not followed
                            } else if (action & int(action::kReduceFlag)) {
                                // Elements from imagined shifts are not on the stack and must not
                                // be popped. A reduction of depth 3 found after one such shift
                                // pops 2 real elements.
                                const int rDepth = (action >> action::kReduceDepthShift) - depth;
                                if (rDepth > 1) {
                                    const int term = action & int(action::kValueMask);
                                    const int target = int(_frames.size()) - rDepth * 3;
                                    if (target >= 0 && parser.getGoto(_frames[size_t(target)], term, false) >= 0)
                                        return (rDepth << action::kReduceDepthShift) | int(action::kReduceFlag) | term;
                                }
                            } else {
                                const int found = explore(action, depth + 1);
                                if (found)
                                    return found;
                            }
                            return std::nullopt;
                        })
            .value_or(0);
    };
    return explore(_state, 0);
}

// Forces reductions until the state accepts. If none applies, it leaves an error node and stops
// short of an accepting state.
Stack &Stack::forceAll()
{
    while (!parser().stateFlag(_state, state_flag::kAccepting)) {
        if (!forceReduce()) {
            storeNode(0, _pos, _pos, 4, true);
            break;
        }
    }
    return *this;
}

void Stack::leaveSkipped()
{
    // inSkipped is tested again after each reduction, since skipAfterPop may have ended the
    // sub-parse. The count bounds the run when reductions keep succeeding without leaving it.
    for (int i = 0; inSkipped() && i < kLeaveSkippedReductions && forceReduce(); ++i) {
    }
    if (inSkipped()) {
        // No reduction closes it: what it holds is taken as real content.
        storeNode(0, _pos, _pos, 4, true);
        _skipSlot = -1;
        _reducedTo = _pos;
    }
}

// Counts records written since _reducedTo last changed, as noticed by calls to this method. The
// first call after a change sets the baseline and returns 0; from a baseline of 40 ints, a total
// of 64 gives 6.
int Stack::recordsPastReduced()
{
    const int at = _records->offset + int(_buffer.size());
    if (_reducedSeen != _reducedTo) {
        _reducedSeen = _reducedTo;
        _reducedRecords = at;
    }
    return (at - _reducedRecords) / 4;
}

void Stack::takeSkippedAsContent()
{
    // Records up to _pos no longer end past the real content, so later nodes ending there enclose
    // them instead of sinking below, and split can leave them in the shared piece.
    _reducedTo = _pos;
}

void Stack::restart()
{
    storeNode(0, _pos, _pos, 4, true);
    // The lowest frame holds the state that was current before the first push. The records stay,
    // so the tree built so far is kept while parsing begins again from that state.
    if (!_frames.empty())
        _state = _frames[0];
    _frames.clear();
    _skipSlot = parser().stateFlag(_state, state_flag::kSkipped) ? 0 : -1;
    _skipRecordsAt = _records->offset + int(_buffer.size());
}

// True when exactly one element is on the stack and its state has neither listed actions nor a
// default reduction.
bool Stack::deadEnd() const
{
    if (_frames.size() != 3)
        return false;
    const LRParser &parser = this->parser();
    return parser.tables().data[size_t(parser.stateSlot(_state, state_slot::kActions))] == seq::kEnd &&
           !parser.stateSlot(_state, state_slot::kDefaultReduce);
}

bool Stack::sameState(const Stack &other) const
{
    if (_state != other._state || _frames.size() != other._frames.size())
        return false;
    // Compares only the state of each triple. Stacks with equal states but different starts or
    // records count as the same.
    for (size_t i = 0; i < _frames.size(); i += 3)
        if (_frames[i] != other._frames[i])
            return false;
    return true;
}

bool Stack::dialectEnabled(int index) const
{
    const auto &flags = parser().dialect().flags;
    return index >= 0 && size_t(index) < flags.size() && flags[size_t(index)];
}

void Stack::shiftContext(int term, int start)
{
    if (_context.tracker)
        updateContext(_context.tracker->shift(_context.value, term, *this, _parse->input().reset(start)));
}

void Stack::reduceContext(int term, int start)
{
    if (_context.tracker && _context.tracker->reduce)
        updateContext(_context.tracker->reduce(_context.value, term, *this, _parse->input().reset(start)));
}

// Readers go backwards through the records, so the old hash is written before the new one takes
// over: the record then speaks for what lies before it.
void Stack::updateContext(const ContextValue &value)
{
    if (value == _context.value)
        return;
    const ContextTracker *tracker = _context.tracker;
    const int hash = tracker->strict && tracker->hash ? tracker->hash(value) : 0;
    if (hash != _context.hash)
        emitContext();
    _context.value = value;
    _context.hash = hash;
}

void Stack::emitContext()
{
    // If the last record is already a context record, no node was written under the current hash,
    // so that hash needs no record of its own.
    if (_buffer.empty() || _buffer.back() != record::kContextSize)
        _buffer.insert(_buffer.end(), {_context.hash, _pos, _pos, record::kContextSize});
}

void Stack::emitLookAhead()
{
    if (_buffer.empty() || _buffer.back() != record::kLookAheadSize)
        _buffer.insert(_buffer.end(), {_lookAhead, _pos, _pos, record::kLookAheadSize});
}

// The mark only grows. The previous value is recorded first, and the result tells reduce that a
// look-ahead may have added four ints.
bool Stack::setLookAhead(int lookAhead)
{
    if (lookAhead > _lookAhead) {
        emitLookAhead();
        _lookAhead = lookAhead;
        return true;
    }
    return false;
}

// Context and look-ahead are otherwise written only when they change, so the values still in force
// at the end must be stored here.
void Stack::close()
{
    if (_context.tracker && _context.tracker->strict)
        emitContext();
    if (_lookAhead > 0)
        emitLookAhead();
}

RecordPiece::~RecordPiece()
{
    // With plain member destruction, a long chain would nest one destructor call per piece, so the
    // parent is handed over here instead.
    releaseParentChain(parent);
}

RecordCursor::RecordCursor(const RecordPiece *piece, int offset)
    : _piece(piece), _offset(offset), _index(offset - piece->offset), _buffer(&piece->records)
{
    settle();
}

// Keeps _index pointing just past the record to read, relative to the current piece. With piece
// offset 40 and parent offset 16, index 0 becomes 24 in the parent; anything the parent holds
// beyond 24 is not part of this history. In the root piece, an index of 0 means the records are
// used up.
void RecordCursor::settle()
{
    while (_index <= 0 && _piece->parent) {
        const RecordPiece *parent = _piece->parent.get();
        _index += _piece->offset - parent->offset;
        _piece = parent;
        _buffer = &parent->records;
    }
}

void RecordCursor::next()
{
    _offset -= 4;
    _index -= 4;
    if (_index <= 0)
        settle();
}

// Jumps to an absolute record offset, for instance past a whole subtree. It suits moves towards
// older records, because settle climbs to parents and does not come back down.
void RecordCursor::moveTo(int offset)
{
    _index += offset - _offset;
    _offset = offset;
    if (_index < 1)
        settle();
}

} // namespace stelvane::notes::code::lr
