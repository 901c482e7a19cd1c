/*
 * Builds, updates and maps sorted sets of ranges stored as layers of chunks. Within a layer no
 * range starts before the previous one ends, compared by position and then side; a range that
 * can't fit goes to a layer further down. RangeSetBuilder keeps this rule through addInner, which
 * refuses such a range and leaves its caller to place it. update() and map() make new sets but
 * reuse chunk objects that the edit left alone. A chain of layers ends in an empty set, the one
 * whose nextLayer is null.
 */
#include "stelvane_notes/src/editor/state/rangeset.h"

#include "stelvane_notes/src/editor/state/errors.h"

#include <typeinfo>

namespace stelvane::notes {

namespace {

// Orders (pos, side) pairs: negative when the first comes before the second.
int cmp(int pos1, int side1, int pos2, int side2) { return pos1 != pos2 ? (pos1 < pos2 ? -1 : 1) : (side1 > side2) - (side1 < side2); }

} // namespace

// Types are compared before eq runs, so an override gets an argument of its own concrete type.
bool sameValue(const RangeValueRef &a, const RangeValueRef &b) {
    if (a == b)
        return true;
    return a && b && typeid(*a) == typeid(*b) && a->eq(*b);
}

QString Range::toString() const {
    return QStringLiteral("Range(%1, %2, %3)").arg(from).arg(to).arg(value ? value->toString() : QString());
}

// Maps the ranges one at a time and drops those the change removed. prevTo and prevEndSide carry
// the end of the last range placed, across chunks too, so order holds over the whole layer.
std::pair<ChunkRef, int> RangeChunk::map(int offset, const ChangeDesc &changes, int &prevTo, int &prevEndSide,
                                         const Spill &spill) const {
    std::vector<int> from, to;
    std::vector<RangeValueRef> values;
    int newStart = -1, newMaxPoint = -1;
    for (size_t i = 0; i < size(); ++i) {
        const int curFrom = fromOffsets[i] + offset, curTo = toOffsets[i] + offset;
        const RangeValueRef &v = rangeValues[i];
        int newFrom, newTo;
        if (curFrom == curTo) {
            const std::optional<int> mapped = changes.mapPosTracked(curFrom, v->startSide, v->mapMode());
            if (!mapped)
                continue;
            newFrom = *mapped;
            if (v->startSide != v->endSide) {
                newTo = changes.mapPos(curFrom, v->endSide);
                if (newTo < newFrom)
                    continue;
            } else {
                newTo = newFrom;
            }
        } else {
            newFrom = changes.mapPos(curFrom, v->startSide);
            newTo = changes.mapPos(curTo, v->endSide);
            // A range whose text is gone may live on as an empty one, unless its start side is
            // positive and its end side is not.
            if (newFrom > newTo || (newFrom == newTo && v->startSide > 0 && v->endSide <= 0))
                continue;
        }
        // The same position with an end side below the start side, such as start (7, 2) and end
        // (7, 1), would put the end before the start.
        if (cmp(newTo, v->endSide, newFrom, v->startSide) < 0)
            continue;
        if (newStart < 0)
            newStart = newFrom;
        if (v->point)
            newMaxPoint = std::max(newMaxPoint, newTo - newFrom);
        if (cmp(newFrom, v->startSide, prevTo, prevEndSide) >= 0) {
            from.push_back(newFrom - newStart);
            to.push_back(newTo - newStart);
            values.push_back(v);
            prevTo = newTo;
            prevEndSide = v->endSide;
            continue;
        }
        // Out of order: an empty range may still fit at an earlier place.
        bool placed = false;
        // Walks back from the last range to find a gap. Behind a range that ends at or before it,
        // the empty range is inserted; if it lies inside a range, the search stops and it spills.
        // prevTo stays, since the last range is still last.
        if (newFrom == newTo) {
            for (size_t j = values.size(); j > 0; --j) {
                if (cmp(newFrom, v->startSide, to[j - 1] + newStart, values[j - 1]->endSide) >= 0) {
                    from.insert(from.begin() + long(j), newFrom - newStart);
                    to.insert(to.begin() + long(j), newTo - newStart);
                    values.insert(values.begin() + long(j), v);
                    placed = true;
                    break;
                }
                if (cmp(newFrom, v->endSide, from[j - 1] + newStart, values[j - 1]->startSide) > 0)
                    break;
            }
        }
        if (!placed)
            spill(newFrom, newTo, v);
    }
    if (values.empty())
        return {nullptr, newStart};
    return {std::make_shared<RangeChunk>(std::move(from), std::move(to), std::move(values), newMaxPoint), newStart};
}

// Two binary searches bound the visit, one over ends and one over starts. The extreme sides make
// touching count: for 0-3, 5-8 and 10-12 asked from 3 to 5, the first gives index 0 and the second
// 2, so 0-3 and 5-8 are visited.
bool RangeChunk::between(int offset, int from, int to, const Visit &f) const {
    auto findIndex = [&](int pos, int side, bool end, size_t lo) {
        size_t hi = size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            const int c = end ? cmp(toOffsets[mid], rangeValues[mid]->endSide, pos, side)
                              : cmp(fromOffsets[mid], rangeValues[mid]->startSide, pos, side);
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    size_t i = findIndex(from, -kFar, true, 0);
    const size_t e = findIndex(to, kFar, false, i);
    for (; i < e; ++i)
        if (!f(offset + fromOffsets[i], offset + toOffsets[i], rangeValues[i]))
            return false;
    return true;
}

// Makes a new object on each call, so test isEmpty() rather than comparing pointers.
RangeSetRef RangeSet::empty() { return std::make_shared<const RangeSet>(std::vector<int>{}, std::vector<ChunkRef>{}, nullptr, -1); }

int RangeSet::length() const {
    if (isEmpty())
        return 0;
    return std::max(chunkEnd(chunks.size() - 1), nextLayer->length());
}

RangeSetRef RangeSet::of(std::vector<Range> ranges, bool sort) {
    RangeSetBuilder builder;
    if (sort)
        ranges = rangeset::lazySort(std::move(ranges));
    for (const Range &r : ranges)
        builder.addRange(r.from, r.to, r.value, true);
    return builder.finish();
}

// Goes layer by layer, so visits are ordered by start within a layer but not across layers. A
// false from f skips the rest of this layer and the layers below.
void RangeSet::between(int from, int to, const RangeChunk::Visit &f) const {
    if (isEmpty())
        return;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const int start = chunkStarts[i];
        if (start <= to && start + chunks[i]->length() >= from && !chunks[i]->between(start, from - start, to - start, f))
            return;
    }
    nextLayer->between(from, to, f);
}

// Merges add into this layer's ranges; add must already be sorted as lazySort would leave it. Take
// a layer holding 0-5 and 10-12, and add 3-4: 0-5 goes in, 3-4 comes next but starts before 5, so
// it spills and the recursive call puts it in a layer below.
RangeSetRef RangeSet::update(const RangeSetRef &self, const Update &u) {
    const int filterTo = u.filterTo.value_or(self->length());
    const auto &add = u.add;
    if (add.empty() && !u.filter)
        return self;
    if (self->isEmpty())
        return add.empty() ? self : of(add);

    RangeSetBuilder builder;
    std::vector<Range> spill;
    size_t i = 0;
    // The walk over this layer's ranges.
    size_t chunkIndex = 0, rangeIndex = 0;
    const auto &chunks = self->chunks;
    auto atEnd = [&] { return chunkIndex >= chunks.size(); };
    auto curFrom = [&] { return self->chunkStarts[chunkIndex] + chunks[chunkIndex]->fromOffsets[rangeIndex]; };
    auto curTo = [&] { return self->chunkStarts[chunkIndex] + chunks[chunkIndex]->toOffsets[rangeIndex]; };
    auto curValue = [&] { return chunks[chunkIndex]->rangeValues[rangeIndex]; };
    auto advance = [&] {
        if (++rangeIndex >= chunks[chunkIndex]->size()) {
            ++chunkIndex;
            rangeIndex = 0;
        }
    };
    for (;;) {
        if (atEnd() && i == add.size())
            break;
        const int cFrom = atEnd() ? kFar : curFrom();
        const int cSide = atEnd() ? 0 : curValue()->startSide;
        if (i < add.size() && cmp(add[i].from, add[i].value->startSide, cFrom, cSide) <= 0) {
            const Range &r = add[i++];
            if (!builder.addInner(r.from, r.to, r.value, false))
                spill.push_back(r);
            continue;
        }
        // A whole chunk is reused if the next addition starts past its end and the filter window
        // misses it. Chunks of one range are added as single ranges instead, so they can join
        // neighbours in a larger chunk.
        if (rangeIndex == 0 && chunks[chunkIndex]->size() > 1
            && (i == add.size() || self->chunkEnd(chunkIndex) < add[i].from)
            && (!u.filter || self->chunkEnd(chunkIndex) < u.filterFrom || filterTo < self->chunkStarts[chunkIndex])
            && builder.addChunk(self->chunkStarts[chunkIndex], chunks[chunkIndex])) {
            ++chunkIndex;
            rangeIndex = 0;
            continue;
        }
        const int cTo = curTo();
        const RangeValueRef v = curValue();
        const bool touched = cTo >= u.filterFrom && cFrom <= filterTo;
        if (!u.filter || !touched || u.filter(cFrom, cTo, v)) {
            if (!builder.addInner(cFrom, cTo, v, false))
                spill.push_back(Range{cFrom, cTo, v});
        }
        advance();
    }
    // Spilled ranges come out of the merge in order, so they can serve as the sorted additions for
    // the next layer. filterTo is passed on resolved, as a lower layer may be shorter than the
    // whole set.
    RangeSetRef next = (!self->nextLayer->isEmpty() || !spill.empty())
                           ? update(self->nextLayer, Update{spill, u.filter, u.filterFrom, filterTo})
                           : empty();
    return builder.finishInner(next);
}

RangeSetRef RangeSet::map(const RangeSetRef &self, const ChangeDesc &changes) {
    if (changes.empty() || self->isEmpty())
        return self;
    std::vector<ChunkRef> chunks;
    std::vector<int> starts;
    int maxPoint = -1;
    std::unique_ptr<RangeSetBuilder> spill;
    const RangeChunk::Spill addSpill = [&](int from, int to, const RangeValueRef &value) {
        if (!spill)
            spill = std::make_unique<RangeSetBuilder>();
        // Not forced: mapped ranges can arrive out of order, and forcing would throw.
        spill->addRange(from, to, value, false);
    };
    for (size_t i = 0; i < self->chunks.size(); ++i) {
        const int start = self->chunkStarts[i];
        const ChunkRef &chunk = self->chunks[i];
        const Touch touch = changes.touchesRange(start, start + chunk->length());
        // Only the start moves: with 3 characters inserted at 2, a chunk at 10 is shared and
        // placed at 13.
        if (touch == Touch::none) {
            maxPoint = std::max(maxPoint, chunk->maxPoint);
            chunks.push_back(chunk);
            starts.push_back(changes.mapPos(start));
        } else if (touch == Touch::touches) {
            int prevTo = -1, prevEndSide = -1;
            if (!chunks.empty()) {
                prevTo = starts.back() + chunks.back()->length();
                prevEndSide = chunks.back()->rangeValues.back()->endSide;
            }
            auto [mapped, pos] = chunk->map(start, changes, prevTo, prevEndSide, addSpill);
            if (mapped) {
                maxPoint = std::max(maxPoint, mapped->maxPoint);
                chunks.push_back(mapped);
                starts.push_back(pos);
            }
        }
    }
    RangeSetRef next = map(self->nextLayer, changes);
    if (spill)
        next = spill->finishInner(next);
    if (chunks.empty())
        return next;
    return std::make_shared<const RangeSet>(std::move(starts), std::move(chunks), next, maxPoint);
}

// Refuses a range that starts before the last one ends. After 0-5, 3-8 gets false, while 5-8 is
// taken if its start side is not below the last end side. With force, a range that sorts before
// the last one's start means the caller's order is wrong, and this throws.
bool RangeSetBuilder::addInner(int from, int to, const RangeValueRef &value, bool force) {
    if (_finished)
        throw StateError(QStringLiteral("This RangeSetBuilder was already finished"));
    const int lastEndSide = _last ? _last->endSide : 0;
    const int diff = cmp(from, value->startSide, _lastTo, lastEndSide);
    if (force && diff <= 0 && _last && cmp(from, value->startSide, _lastFrom, _last->startSide) < 0)
        throw StateError(QStringLiteral("Ranges must be added sorted by `from` position and `startSide`"));
    if (diff < 0)
        return false;
    if (_values.size() == size_t(RangeChunk::kSize))
        finishChunk(true);
    if (_chunkStart < 0)
        _chunkStart = from;
    _from.push_back(from - _chunkStart);
    _to.push_back(to - _chunkStart);
    _values.push_back(value);
    _last = value;
    _lastFrom = from;
    _lastTo = to;
    if (value->point && to - from > _chunkMaxPoint)
        _chunkMaxPoint = to - from;
    return true;
}

// Each refusal passes the range one builder deeper, ending at the latest in a new one, whose
// _lastTo of -kFar lets it in.
void RangeSetBuilder::addRange(int from, int to, const RangeValueRef &value, bool force) {
    if (!addInner(from, to, value, force)) {
        if (!_nextLayer)
            _nextLayer = std::make_unique<RangeSetBuilder>();
        _nextLayer->addRange(from, to, value, force);
    }
}

// Takes a finished chunk unchanged if it fits after the last range. Pending ranges are closed into
// a chunk first to keep chunk order, and _last moves on so the next range is checked against this
// chunk.
bool RangeSetBuilder::addChunk(int start, const ChunkRef &chunk) {
    if (cmp(start, chunk->rangeValues[0]->startSide, _lastTo, _last ? _last->endSide : 0) < 0)
        return false;
    if (!_values.empty())
        finishChunk(true);
    _setMaxPoint = std::max(_setMaxPoint, chunk->maxPoint);
    _chunks.push_back(chunk);
    _chunkStarts.push_back(start);
    _last = chunk->rangeValues.back();
    _lastFrom = chunk->fromOffsets.back() + start;
    _lastTo = chunk->toOffsets.back() + start;
    return true;
}

void RangeSetBuilder::finishChunk(bool) {
    _chunks.push_back(std::make_shared<RangeChunk>(std::move(_from), std::move(_to), std::move(_values), _chunkMaxPoint));
    _chunkStarts.push_back(_chunkStart);
    _chunkStart = -1;
    _setMaxPoint = std::max(_setMaxPoint, _chunkMaxPoint);
    _chunkMaxPoint = -1;
    _from.clear();
    _to.clear();
    _values.clear();
}

RangeSetRef RangeSetBuilder::finishInner(RangeSetRef next) {
    if (!_values.empty())
        finishChunk(false);
    // A deeper builder exists only after a range was taken here, so a builder with no chunks has
    // no lower layers to lose.
    if (_chunks.empty())
        return next;
    if (_nextLayer)
        next = _nextLayer->finishInner(std::move(next));
    auto result = std::make_shared<const RangeSet>(_chunkStarts, _chunks, std::move(next), _setMaxPoint);
    _finished = true;
    return result;
}

namespace rangeset {
// Sorts only once a pair is found out of order, and stably, so ranges with equal start and side
// keep the order they were given.
std::vector<Range> lazySort(std::vector<Range> ranges) {
    if (ranges.size() < 2)
        return ranges;
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (cmp(ranges[i].from, ranges[i].value->startSide, ranges[i - 1].from, ranges[i - 1].value->startSide) < 0) {
            std::stable_sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) {
                return cmp(a.from, a.value->startSide, b.from, b.value->startSide) < 0;
            });
            break;
        }
    }
    return ranges;
}
} // namespace rangeset

} // namespace stelvane::notes
