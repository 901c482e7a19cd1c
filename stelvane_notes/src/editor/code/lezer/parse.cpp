/*
 * Runs an LR parse in steps over competing stacks, so that ambiguous or broken text still ends in
 * one tree. Each advance() takes the stacks at _minPos past that position, prunes rivals and works
 * out the next _minPos; when no stack can move, runRecovery() repairs the stopped ones. Stacks
 * update the big counters of their Parse, so work on a side copy has to put them back. While a
 * single stack runs without recovery, checkpoints are taken from which resume() can continue over
 * a changed text.
 */
#include "stelvane_notes/src/editor/code/lezer/parse.h"

#include <algorithm>

namespace stelvane::notes::code::lr {

using namespace parse_limits;

namespace {

int recordInts(const Stack &s)
{
    return s.carried() + int(s.buffer().size());
}

// Keeps at most one stack per position and state. The newcomer takes the other's place only with a
// strictly better score; on a tie the listed one stays.
void pushStackDedup(const StackRef &stack, std::vector<StackRef> &list)
{
    for (StackRef &other : list) {
        if (other->pos() == stack->pos() && other->sameState(*stack)) {
            if (other->score() < stack->score())
                other = stack;
            return;
        }
    }
    list.push_back(stack);
}

// count must not exceed the list's size, or resize() would append null stacks; both callers see to
// that. The stable sort leaves equal scores in list order.
void keepBest(std::vector<StackRef> &list, size_t count)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const StackRef &a, const StackRef &b) { return a->score() > b->score(); });
    list.resize(count);
}

// How many stacks share the best score.
size_t tiedWithBest(const std::vector<StackRef> &list)
{
    int best = list[0]->score();
    for (const StackRef &s : list)
        best = std::max(best, s->score());
    return size_t(std::count_if(list.begin(), list.end(), [&](const StackRef &s) { return s->score() == best; }));
}

// Of two stacks in the same state, or two with long buffers, keeps the one
// with the better score (on equal scores the one holding more records, the
// later one when those are equal too); then at most kMaxStacks.
void dropRivals(std::vector<StackRef> &newStacks)
{
    for (size_t i = 0; i + 1 < newStacks.size(); ++i) {
        bool droppedA = false;
        for (size_t j = i + 1; j < newStacks.size(); ++j) {
            const Stack &a = *newStacks[i];
            const Stack &b = *newStacks[j];
            // Two long stacks compete even in different states: with equal scores and 600 and 700
            // record numbers, both over 500, the one with 700 stays.
            if (a.sameState(b) || (recordInts(a) > kMinBufferPrune && recordInts(b) > kMinBufferPrune)) {
                const int byScore = a.score() - b.score();
                if (byScore > 0 || (byScore == 0 && recordInts(a) > recordInts(b))) {
                    newStacks.erase(newStacks.begin() + qsizetype(j));
                    --j;
                } else {
                    newStacks.erase(newStacks.begin() + qsizetype(i));
                    droppedA = true;
                    break;
                }
            }
        }
        // At i = 0 the decrement wraps, which is well defined for size_t, and the loop's ++i
        // brings it back to 0.
        if (droppedA)
            --i; // go on with the stack that now stands at a's place
    }
    if (newStacks.size() > size_t(kMaxStacks))
        keepBest(newStacks, size_t(kMaxStacks));
}

} // namespace

RecordCursor ParsedCode::cursor() const
{
    return RecordCursor(records.get(), records->offset + int(records->records.size()));
}

// _tokens holds pointers to _parser and _input, so both are declared, and thus built, before it,
// and the object must not move.
Parse::Parse(LRParser parser, QString text)
    : _parser(std::move(parser)), _input(std::move(text)), _tokens(_parser, _input)
{
    _stacks.push_back(Stack::start(this, _parser.topState()));
}

// The checkpoints' stacks are shared, not copied: from here on they belong to the new Parse. The
// text must be unchanged before the checkpoint's reach, as nothing before its position is parsed
// again.
std::unique_ptr<Parse> Parse::resume(LRParser parser, QString text, const CheckpointRef &checkpoint,
                                     std::vector<CheckpointRef> checkpoints)
{
    auto parse = std::make_unique<Parse>(std::move(parser), std::move(text));
    for (const CheckpointRef &kept : checkpoints)
        kept->stack->setParse(parse.get());
    checkpoint->stack->setParse(parse.get());
    // The checkpoint's own stack must stay unadvanced for later resumes, so a carried-on copy does
    // the running.
    StackRef running = checkpoint->stack->carryOn();
    running->setParse(parse.get());
    parse->_stacks = {running};
    parse->_minPos = running->pos();
    parse->_checkpoints = std::move(checkpoints);
    parse->_lastCheckpoint = checkpoint->pos;
    parse->bigStart = checkpoint->bigStart;
    parse->bigSize = checkpoint->bigSize;
    parse->bigCount = checkpoint->bigCount;
    parse->_recoveryWork = checkpoint->recoveryWork;
    return parse;
}

ParsedCodeRef Parse::advance()
{
    if (_result)
        return _result;
    std::vector<StackRef> stacks = std::move(_stacks);
    _stacks.clear();
    const int pos = _minPos;
    std::vector<StackRef> newStacks;
    std::vector<StackRef> stopped;
    std::vector<int> stoppedTokens;

    // With one stack and more than 300 big reductions counted, forced reductions close the frames
    // that start at or after bigStart, and counting begins anew.
    if (bigCount > kBigCountLimit && stacks.size() == 1) {
        Stack &s = *stacks[0];
        while (s.forceReduce() && !s.frames().empty() && s.frames()[s.frames().size() - 2] >= bigStart) {
        }
        bigCount = bigSize = 0;
    }

    // Goes by index and copies the reference because advanceStack() may append splits to stacks
    // and so move its storage; this same loop then handles them.
    for (size_t i = 0; i < stacks.size(); ++i) {
        StackRef stack = stacks[i];
        for (;;) {
            // A main token left by another stack would give advanceStack() a wrong token start.
            _tokens.clearMainToken();
            if (stack->pos() > pos) {
                newStacks.push_back(stack);
            } else if (advanceStack(stack, &newStacks, &stacks)) {
                continue;
            } else {
                stopped.push_back(stack);
                const CachedToken tok = _tokens.getMainToken(*stack);
                // Stored as a pair: runRecovery() finds the token of stopped stack i at 2 * i and
                // its end at 2 * i + 1.
                stoppedTokens.push_back(tok.value);
                stoppedTokens.push_back(tok.end);
            }
            break;
        }
    }

    // Acceptance is looked at only when no stack has moved on, so a reading that can still consume
    // text goes first.
    if (newStacks.empty()) {
        StackRef finished;
        for (const StackRef &s : stopped)
            if (s->pos() == _input.end() && _parser.stateFlag(s->state(), state_flag::kAccepting) &&
                (!finished || finished->score() < s->score()))
                finished = s;
        if (finished)
            return finish(finished);
        if (!_recovering)
            _recovering = kRecoverSteps;
    }

    if (_recovering && !stopped.empty()) {
        StackRef finished = runRecovery(stopped, stoppedTokens, newStacks);
        if (finished) {
            finished->forceAll();
            return finish(finished);
        }
    }

    if (newStacks.empty()) {
        // Nothing can go on (tables that give no way out): end with the best
        // stopped stack rather than step in place forever.
        StackRef best;
        for (const StackRef &s : stopped.empty() ? stacks : stopped)
            if (!best || best->score() < s->score())
                best = s;
        best->forceAll();
        return finish(best);
    }

    // The limit narrows as recovery goes on: 5 steps left allow min(15, 12) = 12 stacks, 3 allow
    // 9, 2 allow 6 and the last allows one, ties aside.
    if (_recovering) {
        const size_t maxRemaining =
            _recovering > 1 ? std::min(size_t(_recovering) * kMaxRemainingPerStep, size_t(kMaxStacks)) : 1;
        // Stacks that tie with the best are an ambiguity the grammar settles
        // later (a name read as a type and as a value), not rival repairs:
        // cutting between them would drop a reading by its place in the list.
        if (newStacks.size() > maxRemaining)
            keepBest(newStacks, std::max(maxRemaining, std::min(tiedWithBest(newStacks), size_t(kMaxStacks))));
        // A step counts toward leaving recovery only if some stack has reduced beyond the old
        // position; merely moving on is not enough.
        if (std::any_of(newStacks.begin(), newStacks.end(), [&](const StackRef &s) { return s->reducedTo() > pos; }))
            --_recovering;
    } else if (newStacks.size() > 1) {
        dropRivals(newStacks);
    }

    _stacks = std::move(newStacks);
    _minPos = _stacks[0]->pos();
    for (size_t i = 1; i < _stacks.size(); ++i)
        _minPos = std::min(_minPos, _stacks[i]->pos());
    // A checkpoint records one stack and no recovery count, so it can be taken only when there is
    // nothing more to restore.
    if (_stacks.size() == 1 && !_recovering && _minPos - _lastCheckpoint >= kCheckpointDistance)
        takeCheckpoint();
    return nullptr;
}

// False means that the state has no action for the next token. With split given, each action is
// followed, the last by stack itself and the others by copies, which go to newStacks if they moved
// and to split if not. With null lists only the first action is taken.
bool Parse::advanceStack(const StackRef &stack, std::vector<StackRef> *newStacks, std::vector<StackRef> *split)
{
    const int start = stack->pos();
    if (stack->skippedRecords() > kMaxSkippedRecords)
        stack->leaveSkipped();
    else if (!stack->inSkipped() && stack->recordsPastReduced() > kMaxSkippedRecords)
        stack->takeSkippedAsContent();
    const int defaultReduce = _parser.stateSlot(stack->state(), state_slot::kDefaultReduce);
    if (defaultReduce > 0) {
        stack->reduce(defaultReduce);
        return true;
    }
    // Cuts down to 6000 frame numbers, not just below 8400, so that the next few pushes do not set
    // it off again.
    if (int(stack->frames().size()) >= kMaxFrames) {
        while (int(stack->frames().size()) > kCutFrames && stack->forceReduce()) {
        }
    }
    const std::vector<int> &actions = _tokens.getActions(*stack);
    const int count = _tokens.actionCount();
    for (int i = 0; i < count;) {
        const int action = actions[size_t(i++)];
        const int term = actions[size_t(i++)];
        const int end = actions[size_t(i++)];
        const bool last = i == count || !split;
        StackRef local = last ? stack : stack->split();
        const CachedToken *main = _tokens.mainToken();
        const int tokenStart = main ? main->start : local->pos();
        if (action & int(action::kReduceFlag))
            local->reduce(action);
        else
            local->shift(action, term, tokenStart, end);
        if (last)
            return true;
        if (local->pos() > start)
            newStacks->push_back(local);
        else
            split->push_back(local);
    }
    return false;
}

// Follows a single path through reductions until the stack gets past where it stood. On false the
// stack is not listed, but reductions made on the way remain in it.
bool Parse::advanceFully(const StackRef &stack, std::vector<StackRef> &newStacks)
{
    const int pos = stack->pos();
    for (;;) {
        if (!advanceStack(stack, nullptr, nullptr))
            return false;
        if (stack->pos() > pos) {
            pushStackDedup(stack, newStacks);
            return true;
        }
    }
}

// Tries forced reductions, insertions and then deletion on each stopped stack. At the end of the
// text nothing is left to delete, so there the force-reduced copies compete to be returned as the
// finished stack.
StackRef Parse::runRecovery(const std::vector<StackRef> &stopped, const std::vector<int> &tokens,
                            std::vector<StackRef> &newStacks)
{
    StackRef finished;
    bool restarted = false;
    // Over the allowance only the best stack goes on, by deletion alone.
    const bool thrifty = _recoveryWork > kRecoveryWorkBase + kRecoveryWorkPerChar * _minPos;
    size_t best = 0;
    for (size_t i = 1; i < stopped.size(); ++i)
        if (stopped[i]->score() > stopped[best]->score())
            best = i;
    for (size_t i = 0; i < stopped.size(); ++i) {
        // The allowance grows with the position: at 2000 it is 10000 + 2000 = 12000 tries, and
        // beyond it the other stacks are dropped here.
        if (thrifty && i != best)
            continue;
        const StackRef &stack = stopped[i];
        int token = tokens[i * 2];
        int tokenEnd = tokens[i * 2 + 1];
        // Only the first dead end of a round is restarted, later ones are dropped. If the restart
        // gets nowhere, the stack goes on to the repairs below.
        if (stack->deadEnd()) {
            if (restarted)
                continue;
            restarted = true;
            stack->restart();
            if (advanceFully(stack, newStacks))
                continue;
        }
        const bool atEnd = _input.end() <= stack->pos();
        // Must be split off before the deletion changes stack. At the end it is needed even when
        // thrifty, as the candidate for finished.
        StackRef force = !thrifty || atEnd ? stack->split() : nullptr;
        if (!thrifty) {
            for (int j = 0; j < kForceReduceLimit && force->forceReduce(); ++j) {
                ++_recoveryWork;
                if (advanceFully(force, newStacks))
                    break;
            }
            for (const StackRef &insert : stack->recoverByInsert(token)) {
                ++_recoveryWork;
                advanceFully(insert, newStacks);
            }
        }
        if (!atEnd) {
            // Deleting an empty token would leave the parse in place, so one character is taken as
            // an error instead: a token at 40..40 becomes 40..41.
            if (tokenEnd == stack->pos()) {
                ++tokenEnd;
                token = 0;
            }
            stack->recoverByDelete(token, tokenEnd);
            pushStackDedup(stack, newStacks);
        } else if (!finished || finished->score() < force->score()) {
            finished = force;
        }
    }
    return finished;
}

ParsedCodeRef Parse::finish(const StackRef &stack)
{
    stack->close();
    _stacks.clear();
    _result = std::make_shared<const ParsedCode>(ParsedCode{_parser, stack->records(), stack->pos()});
    return _result;
}

// The running stacks stay as they are because a split copy is forced to its end; its reductions
// can still touch this Parse's counters, hence the saving and restoring. Only finish() leaves
// _stacks empty, and then _result has answered already.
ParsedCodeRef Parse::snapshot()
{
    if (_result)
        return _result;
    StackRef best;
    for (const StackRef &s : _stacks)
        if (!best || best->score() < s->score())
            best = s;
    StackRef copy = best->split();
    const int savedStart = bigStart, savedSize = bigSize, savedCount = bigCount;
    copy->forceAll();
    bigStart = savedStart;
    bigSize = savedSize;
    bigCount = savedCount;
    return std::make_shared<const ParsedCode>(ParsedCode{_parser, copy->records(), copy->pos()});
}

void Parse::takeCheckpoint()
{
    // A reference into _stacks, so both copies must be made before _stacks[0] is replaced.
    const StackRef &single = _stacks[0];
    StackRef kept = single->carryOn();
    StackRef running = single->carryOn();
    auto cp = std::make_shared<Checkpoint>();
    cp->stack = kept;
    cp->bigStart = bigStart;
    cp->bigSize = bigSize;
    cp->bigCount = bigCount;
    cp->recoveryWork = _recoveryWork;
    cp->pos = kept->pos();
    cp->reach = std::max(kept->lookAhead(), kept->pos() + stack_limits::kLookAheadMargin);
    _checkpoints.push_back(std::move(cp));
    _stacks[0] = running;
    _lastCheckpoint = running->pos();
}

// Checkpoints are stored in order of position, so the search from the back finds the latest usable
// one: with reaches 1100, 2150 and 3200, pos 2500 gives the second and a list of two.
std::optional<std::pair<CheckpointRef, std::vector<CheckpointRef>>> Parse::checkpointBefore(int pos) const
{
    for (size_t i = _checkpoints.size(); i-- > 0;) {
        if (_checkpoints[i]->reach <= pos)
            return std::make_pair(_checkpoints[i], std::vector<CheckpointRef>(_checkpoints.begin(),
                                                                              _checkpoints.begin() + qsizetype(i) + 1));
    }
    return std::nullopt;
}

} // namespace stelvane::notes::code::lr
