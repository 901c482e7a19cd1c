/*
 * Reads the tokens at a parse stack's position and turns them into the actions its state allows.
 * getActions() asks the tokenizers that the state's mask switches on, each through a cached token
 * of its own; the table-driven ones run their automaton in readToken(). Specializers may then
 * replace the token's term or add a second one, and addActions() looks the terms up in the state's
 * tables. The action list, its count and the main token belong to the last getActions() call, so
 * getMainToken() has to come after it and before the next one.
 */
#include "stelvane_notes/src/editor/code/lezer/parse.h"

#include <algorithm>

namespace stelvane::notes::code::lr {

namespace {

// The place of term in the precedence list at start, -1 when absent.
int findOffset(const quint16 *data, int start, int term)
{
    for (int i = start, next; (next = data[i]) != seq::kEnd; ++i)
        if (next == term)
            return i - start;
    return -1;
}

// A lower index in the list wins. With the list 7, 4, term 7 (index 0) may replace 4 (index 1),
// but 4 may not replace 7. A term missing from the list gets -1 and so also beats a listed prev,
// and an unlisted prev gives way to any term.
bool mayOverride(int term, int prev, const quint16 *data, int precStart)
{
    const int prevPrec = findOffset(data, precStart, prev);
    return prevPrec < 0 || findOffset(data, precStart, term) < prevPrec;
}

// Runs a token automaton from its state 0 at the input's position, accepting
// the longest token of group that the dialect allows (unless the precedence
// list says otherwise).
void readToken(const quint16 *data, InputStream &input, const Stack &stack, int group, const quint16 *precData,
               int precOffset)
{
    const quint64 groupMask = group < 64 ? quint64(1) << group : 0;
    const Dialect &dialect = stack.parser().dialect();
    int state = 0;
    for (;;) {
        // A state holds a group mask, the end of its accept pairs and an edge count, then the
        // pairs (term, mask), then the edges (from, to, target). The run ends at a state whose
        // mask lacks the group's bit.
        if ((quint64(data[state]) & groupMask) == 0)
            break;
        const int accEnd = data[state + 1];
        for (int i = state + 3; i < accEnd; i += 2) {
            if ((quint64(data[i + 1]) & groupMask) == 0)
                continue;
            const int term = data[i];
            // An earlier state's match is shorter, so replacing it here is what makes the longest
            // token win. Precedence matters only between different terms.
            if (dialect.allows(term) && (input.token().value == -1 || input.token().value == term ||
                                         mayOverride(term, input.token().value, precData, precOffset))) {
                input.acceptToken(term);
                break;
            }
        }
        const int next = input.next();
        const int edges = data[state + 2];
        if (next < 0) {
            // At the end of input only the last edge can apply, and only when its from is the end
            // mark. It is followed without advancing, so the target state can still accept.
            if (edges > 0 && data[accEnd + edges * 3 - 3] == seq::kEnd) {
                state = data[accEnd + edges * 3 - 1];
                continue;
            }
            break;
        }
        // Bisect the edges by their first code unit.
        int low = 0, high = edges;
        bool moved = false;
        while (low < high) {
            const int mid = (low + high) >> 1;
            const int index = accEnd + mid * 3;
            const int from = data[index];
            // An edge covers from up to, but not including, to. The bound 0x10000 does not fit in
            // 16 bits and is stored as 0.
            const int to = data[index + 1] ? data[index + 1] : 0x10000;
            if (next < from) {
                high = mid;
            } else if (next >= to) {
                low = mid + 1;
            } else {
                state = data[index + 2];
                input.advance();
                moved = true;
                break;
            }
        }
        if (!moved)
            break;
    }
}

} // namespace

void TokenGroup::token(InputStream &input, Stack &stack) const
{
    readToken(_tables->tokenData.data(), input, stack, _id, _tables->data.data(), _tables->record.tokenPrec);
}

LocalTokenGroup::LocalTokenGroup(std::vector<quint16> data, int precTable, int elseToken)
    : _data(std::move(data)), _precTable(precTable), _elseToken(elseToken)
{
}

void LocalTokenGroup::token(InputStream &input, Stack &stack) const
{
    if (_data.empty())
        return;
    const int start = input.pos();
    int skipped = 0;
    for (;;) {
        const bool atEof = input.next() < 0;
        // Taken before readToken(), which may move the input even when it accepts nothing.
        const int nextPos = input.pos() + 1;
        readToken(_data.data(), input, stack, 0, _data.data(), _precTable);
        if (input.token().value > -1)
            break;
        if (_elseToken < 0)
            return;
        if (!atEof)
            ++skipped;
        if (nextPos >= input.end())
            break;
        input.reset(nextPos, &input.token());
    }
    // Three unmatched units followed by a token give skipped = 3: that token is dropped and the
    // else term is accepted from start instead. A later call at the token's own position finds it
    // with skipped = 0 and keeps it.
    if (skipped) {
        input.reset(start, &input.token());
        input.acceptToken(_elseToken, skipped);
    }
}

// One slot per tokenizer. _mainToken may point into this vector, so it must not be resized while
// that pointer is in use.
TokenCache::TokenCache(const LRParser &parser, InputStream &input)
    : _parser(&parser), _input(&input), _tokens(parser.tables().tokenizers.size())
{
}

void TokenCache::updateCachedToken(CachedToken &token, const Tokenizer &tokenizer, Stack &stack)
{
    const int start = std::clamp(stack.pos(), 0, _input->end());
    _input->reset(start, &token);
    tokenizer.token(*_input, stack);
    if (token.value > -1) {
        const Tables &t = _parser->tables();
        for (size_t i = 0; i < t.specialized.size(); ++i) {
            if (t.specialized[i] != token.value)
                continue;
            const int result = t.specializers[i](_input->read(token.start, token.end), stack);
            // 84 replaces the value with term 42; 85 keeps the value and sets extended to 42. A
            // negative result or a term the dialect forbids does not end the loop, so a later
            // specializer for the same term can still answer.
            if (result >= 0 && stack.parser().dialect().allows(result >> 1)) {
                if (result & 1)
                    token.extended = result >> 1;
                else
                    token.value = result >> 1;
                break;
            }
        }
    } else {
        // Value 0 tells getActions() that there is nothing to look up here.
        token.value = 0;
        token.end = std::min(_input->end(), start + 1);
    }
}

int TokenCache::putAction(int action, int term, int end, int count)
{
    // An action already listed is not added again, even with another term or end, so the token
    // that came first keeps it.
    for (int i = 0; i < count; i += 3)
        if (_actions[size_t(i)] == action)
            return count;
    // The vector only grows. Slots from the returned count onward may hold values of earlier
    // calls, so readers must stop at _actionCount.
    if (size_t(count) + 3 > _actions.size())
        _actions.resize(size_t(count) + 3);
    _actions[size_t(count)] = action;
    _actions[size_t(count) + 1] = term;
    _actions[size_t(count) + 2] = end;
    return count + 3;
}

int TokenCache::addActions(const Stack &stack, int term, int end, int count)
{
    const int state = stack.state();
    const LRParser &parser = *_parser;
    const auto &data = parser.tables().data;
    // The state's own actions come first, then those for skipped content. Entries are three
    // numbers: the term, then the action's low and high 16 bits.
    for (int set = 0; set < 2; ++set) {
        int i = parser.stateSlot(state, set ? state_slot::kSkip : state_slot::kActions);
        for (;; i += 3) {
            if (data[size_t(i)] == seq::kEnd) {
                if (data[size_t(i) + 1] == seq::kNext) {
                    // The list continues elsewhere; the 3 taken off is added back by the loop's
                    // step.
                    i = int(data[size_t(i) + 2] | (quint32(data[size_t(i) + 3]) << 16)) - 3;
                    continue;
                }
                // The default action counts only while nothing at all has been listed, including
                // by earlier tokens in this getActions() call.
                if (count == 0 && data[size_t(i) + 1] == seq::kOther)
                    count =
                        putAction(int(data[size_t(i) + 2] | (quint32(data[size_t(i) + 3]) << 16)), term, end, count);
                break;
            }
            if (data[size_t(i)] == term)
                count = putAction(int(data[size_t(i) + 1] | (quint32(data[size_t(i) + 2]) << 16)), term, end, count);
        }
    }
    return count;
}

const std::vector<int> &TokenCache::getActions(Stack &stack)
{
    int actionIndex = 0;
    const CachedToken *main = nullptr;
    const LRParser &parser = *_parser;
    const auto &tokenizers = parser.tables().tokenizers;
    const int mask = parser.stateSlot(stack.state(), state_slot::kTokenizerMask);
    const int context = stack.contextHash();
    int lookAhead = 0;
    for (size_t i = 0; i < tokenizers.size(); ++i) {
        if (i >= 32 || ((1u << i) & unsigned(mask)) == 0)
            continue;
        const Tokenizer &tokenizer = *tokenizers[i];
        CachedToken &token = _tokens[i];
        if (main && !tokenizer.fallback())
            continue;
        // Stacks at the same position with the same mask and context hash share one reading; a
        // contextual tokenizer is run again each time.
        if (tokenizer.contextual() || token.start != stack.pos() || token.mask != mask || token.context != context) {
            updateCachedToken(token, tokenizer, stack);
            token.mask = mask;
            token.context = context;
        }
        if (token.lookAhead > token.end + stack_limits::kLookAheadMargin)
            lookAhead = std::max(token.lookAhead, lookAhead);
        if (token.value != 0) {
            const int startIndex = actionIndex;
            // The extended term goes first, so its actions precede those of the plain term.
            if (token.extended > -1)
                actionIndex = addActions(stack, token.extended, token.end, actionIndex);
            actionIndex = addActions(stack, token.value, token.end, actionIndex);
            // A main token without actions does not end the search, but from then on only fallback
            // tokenizers are asked, and one of them may replace it.
            if (!tokenizer.extend()) {
                main = &token;
                if (actionIndex > startIndex)
                    break;
            }
        }
    }
    _actionCount = actionIndex;
    if (lookAhead)
        stack.setLookAhead(lookAhead);
    if (!main && stack.pos() == _input->end()) {
        _eofToken = CachedToken();
        _eofToken.value = parser.eofTerm();
        _eofToken.start = _eofToken.end = stack.pos();
        main = &_eofToken;
        _actionCount = addActions(stack, _eofToken.value, _eofToken.end, actionIndex);
    }
    _mainToken = main;
    return _actions;
}

CachedToken TokenCache::getMainToken(const Stack &stack) const
{
    // Returns a copy, because the cached token is overwritten by later readings.
    if (_mainToken)
        return *_mainToken;
    CachedToken token;
    token.start = stack.pos();
    token.end = std::min(stack.pos() + 1, _input->end());
    token.value = stack.pos() == _input->end() ? _parser->eofTerm() : 0;
    return token;
}

} // namespace stelvane::notes::code::lr
