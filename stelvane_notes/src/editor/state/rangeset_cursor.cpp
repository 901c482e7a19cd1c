/*
 * Reads several range sets at once in position order. A LayerCursor walks one layer, a HeapCursor
 * merges several of them, and SpanCursor turns that stream into steps: a stretch with the ranges
 * active over it, or a point. spans() reports the steps of one group of sets; compareIn() runs two
 * SpanCursors side by side over the unchanged text and reports where they differ. Cursors must be
 * placed with gotoPos() before they are read, and they hold raw pointers to layers, so the sets
 * have to outlive them.
 */
#include "stelvane_notes/src/editor/state/rangeset.h"

#include <unordered_set>

namespace stelvane::notes {

namespace {

int cmp(int pos1, int side1, int pos2, int side2) {
    return pos1 != pos2 ? (pos1 < pos2 ? -1 : 1) : (side1 > side2) - (side1 < side2);
}

using ChunkSet = std::unordered_set<const RangeChunk *>;

// After a move, a null value marks the end, with from and to at kFar. rank is the index of the set
// a range came from.
class Cursor {
public:
    virtual ~Cursor() = default;
    int from = 0;
    int to = 0;
    RangeValueRef value;
    int rank = 0;
    int startSide() const { return value ? value->startSide : 0; }
    int endSide() const { return value ? value->endSide : 0; }
    virtual void gotoPos(int pos) = 0;
    virtual void forward(int pos, int side) = 0;
    virtual void next() = 0;
};

// Walks one layer of one set.
class LayerCursor : public Cursor {
public:
    LayerCursor(const RangeSet *layer, const ChunkSet *skip, int minPointLength, int rank_)
        : _layer(layer), _skip(skip), _minPoint(minPointLength) {
        rank = rank_;
    }

    void gotoPos(int pos) override {
        _chunkAt = _rangeAt = 0;
        gotoInner(pos, -kFar, false);
    }

    // Moves to the first range that ends at or after (pos, side) and loads it. Chunks that are in
    // the skip set, end too early or hold no point long enough are passed over without looking
    // inside.
    void gotoInner(int pos, int side, bool forward) {
        const auto &chunks = _layer->chunks;
        while (_chunkAt < chunks.size()) {
            const RangeChunk *chunk = chunks[_chunkAt].get();
            if (!skipped(chunk) && _layer->chunkEnd(_chunkAt) >= pos && chunk->maxPoint >= _minPoint)
                break;
            ++_chunkAt;
            forward = false;
        }
        if (_chunkAt < chunks.size()) {
            const RangeChunk &chunk = *chunks[_chunkAt];
            const int rel = pos - _layer->chunkStarts[_chunkAt];
            size_t lo = 0, hi = chunk.size();
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                if (cmp(chunk.toOffsets[mid], chunk.rangeValues[mid]->endSide, rel, side) < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            // next() has already stepped _rangeAt past the loaded range, so a forward move must
            // not take a lower index and give that range twice. Once the loop above has changed
            // the chunk, forward is false and the index is set freely.
            if (!forward || lo > _rangeAt)
                setRangeIndex(lo);
        }
        next();
    }

    void forward(int pos, int side) override {
        if (cmp(to, endSide(), pos, side) < 0)
            gotoInner(pos, side, true);
    }

    // Loads the range at _rangeAt and then steps past it, so the indexes point at what comes next.
    // With a minimum length of 0 or more, ranges that aren't points and points that are too short
    // are passed over.
    void next() override {
        for (;;) {
            if (_chunkAt == _layer->chunks.size()) {
                from = to = kFar;
                value = nullptr;
                return;
            }
            const RangeChunk &chunk = *_layer->chunks[_chunkAt];
            const int start = _layer->chunkStarts[_chunkAt];
            from = start + chunk.fromOffsets[_rangeAt];
            to = start + chunk.toOffsets[_rangeAt];
            value = chunk.rangeValues[_rangeAt];
            setRangeIndex(_rangeAt + 1);
            if (_minPoint < 0 || (value->point && to - from >= _minPoint))
                return;
        }
    }

    // Equal start positions and sides fall back on rank, so a set with a lower index comes first,
    // and then on the end. An exhausted cursor has from at kFar and sinks below the others.
    int compare(const LayerCursor &o) const {
        if (from != o.from)
            return from - o.from;
        if (startSide() != o.startSide())
            return startSide() - o.startSide();
        if (rank != o.rank)
            return rank - o.rank;
        if (to != o.to)
            return to - o.to;
        return endSide() - o.endSide();
    }

private:
    bool skipped(const RangeChunk *c) const { return _skip && _skip->count(c); }
    void setRangeIndex(size_t index) {
        if (index == _layer->chunks[_chunkAt]->size()) {
            ++_chunkAt;
            while (_chunkAt < _layer->chunks.size() && skipped(_layer->chunks[_chunkAt].get()))
                ++_chunkAt;
            _rangeAt = 0;
        } else {
            _rangeAt = index;
        }
    }

    const RangeSet *_layer;
    const ChunkSet *_skip;
    int _minPoint;
    size_t _chunkAt = 0;
    size_t _rangeAt = 0;
};

void heapBubble(std::vector<std::unique_ptr<LayerCursor>> &heap, size_t index) {
    for (;;) {
        size_t child = 2 * index + 1;
        if (child >= heap.size())
            break;
        if (child + 1 < heap.size() && heap[child]->compare(*heap[child + 1]) >= 0)
            ++child;
        if (heap[index]->compare(*heap[child]) < 0)
            break;
        std::swap(heap[index], heap[child]);
        index = child;
    }
}

// Merges several layer cursors in position order.
class HeapCursor : public Cursor {
public:
    explicit HeapCursor(std::vector<std::unique_ptr<LayerCursor>> heap) : _heap(std::move(heap)) {}

    void gotoPos(int pos) override {
        for (auto &c : _heap)
            c->gotoPos(pos);
        // Builds the heap from the middle up to the root. i is unsigned, so the loop leaves at 0
        // before the decrement can wrap.
        for (size_t i = _heap.size() >> 1;; --i) {
            heapBubble(_heap, i);
            if (i == 0)
                break;
        }
        next();
    }

    // The layer cursors stand past the loaded range, so they are moved and put back in heap order
    // first; the loaded range is replaced only if it too ends before the target.
    void forward(int pos, int side) override {
        for (auto &c : _heap)
            c->forward(pos, side);
        for (size_t i = _heap.size() >> 1;; --i) {
            heapBubble(_heap, i);
            if (i == 0)
                break;
        }
        if (cmp(to, endSide(), pos, side) < 0)
            next();
    }

    void next() override {
        if (_heap.empty()) {
            from = to = kFar;
            value = nullptr;
            rank = -1;
            return;
        }
        LayerCursor &top = *_heap[0];
        from = top.from;
        to = top.to;
        value = top.value;
        rank = top.rank;
        if (top.value)
            top.next();
        heapBubble(_heap, 0);
    }

private:
    std::vector<std::unique_ptr<LayerCursor>> _heap;
};

// Makes one cursor per layer, ranked by set index, and leaves out layers with no point long
// enough. A single layer is walked without a heap; no layers gives an empty heap, whose next()
// reports the end.
std::unique_ptr<Cursor> cursorOf(const std::vector<RangeSetRef> &sets, const ChunkSet *skip, int minPointLength) {
    std::vector<std::unique_ptr<LayerCursor>> heap;
    for (size_t i = 0; i < sets.size(); ++i)
        for (const RangeSet *layer = sets[i].get(); !layer->isEmpty(); layer = layer->nextLayer.get())
            if (layer->maxPoint >= minPointLength)
                heap.push_back(std::make_unique<LayerCursor>(layer, skip, minPointLength, int(i)));
    if (heap.size() == 1)
        return std::move(heap[0]);
    return std::make_unique<HeapCursor>(std::move(heap));
}

// Turns the merged stream into spans with their active ranges, or points.
class SpanCursor {
public:
    SpanCursor(const std::vector<RangeSetRef> &sets, const ChunkSet *skip, int minPointLength)
        : _cursor(cursorOf(sets, skip, minPointLength)) {}

    Values active;
    // Parallel to active, sorted by rank and then by end. firstEnding is the index of the range
    // that closes first, or -1 for none.
    std::vector<int> activeEnds, activeRanks;
    int firstEnding = -1;
    RangeValueRef point;
    int pointStart = 0;
    int pointLayerRank = 0;
    int to = -kFar;
    int endSide = 0;

    void gotoPos(int pos) {
        _cursor->gotoPos(pos);
        active = Values();
        activeEnds.clear();
        activeRanks.clear();
        firstEnding = -1;
        to = pos;
        endSide = -kFar;
        next();
    }

    void forward(int pos, int side) {
        while (firstEnding >= 0 && cmp(activeEnds[size_t(firstEnding)], active[size_t(firstEnding)]->endSide, pos, side) < 0)
            removeActive(size_t(firstEnding));
        _cursor->forward(pos, side);
    }

    // Steps from the old value of to up to the next change. With one plain range 2-6 and a start
    // at 0, the steps are 0-2 with nothing active, 2-6 with the range active, and 6 to kFar. A
    // range ending at or before the start of the step is removed from active, and a plain one
    // starting there is added.
    void next() {
        const int start = to;
        const bool wasPoint = bool(point);
        point = nullptr;
        for (;;) {
            const int a = firstEnding;
            if (a >= 0 && cmp(activeEnds[size_t(a)], active[size_t(a)]->endSide, _cursor->from, _cursor->startSide()) < 0) {
                if (activeEnds[size_t(a)] > start) {
                    to = activeEnds[size_t(a)];
                    endSide = active[size_t(a)]->endSide;
                    return;
                }
                removeActive(size_t(a));
            } else if (!_cursor->value) {
                to = endSide = kFar;
                return;
            } else if (_cursor->from > start) {
                to = _cursor->from;
                endSide = _cursor->value->startSide;
                return;
            } else if (!_cursor->value->point) {
                addActive();
                _cursor->next();
            } else if (wasPoint && _cursor->to == start && _cursor->from < _cursor->to) {
                // After a point, another nonempty one that ends at the same place is already
                // covered, so it is passed over.
                _cursor->next();
            } else {
                point = _cursor->value;
                pointStart = _cursor->from;
                pointLayerRank = _cursor->rank;
                to = _cursor->to;
                endSide = point->endSide;
                _cursor->next();
                // The point covers what lies under it: ranges that end before its end are dropped
                // from active and from the stream.
                forward(to, endSide);
                return;
            }
        }
    }

    Values activeForPoint(int pos) const {
        if (active.empty())
            return active;
        Values out;
        // Walks back from the highest rank and stops below the point's own, keeping ranges that
        // reach the point's end. Reversing afterwards restores rank order.
        for (size_t i = active.size(); i-- > 0 && activeRanks[i] >= pointLayerRank;)
            if (activeEnds[i] > pos || (activeEnds[i] == pos && active[i]->endSide >= point->endSide))
                out.push_back(active[i]);
        std::reverse(out.begin(), out.end());
        return out;
    }

    int openEnd(int pos) const {
        int open = 0;
        for (size_t i = activeEnds.size(); i-- > 0 && activeEnds[i] > pos;)
            ++open;
        return open;
    }

private:
    void addActive() {
        size_t i = 0;
        const int rank = _cursor->rank, end = _cursor->to;
        // With ends 5 and 9 held at the same rank, an end of 7 goes in at index 1.
        while (i < activeRanks.size() && (rank != activeRanks[i] ? rank > activeRanks[i] : end > activeEnds[i]))
            ++i;
        active.insert(active.begin() + long(i), _cursor->value);
        activeEnds.insert(activeEnds.begin() + long(i), end);
        activeRanks.insert(activeRanks.begin() + long(i), rank);
        firstEnding = findMinIndex();
    }
    void removeActive(size_t i) {
        active.erase(active.begin() + long(i));
        activeEnds.erase(activeEnds.begin() + long(i));
        activeRanks.erase(activeRanks.begin() + long(i));
        firstEnding = findMinIndex();
    }
    int findMinIndex() const {
        int found = -1, min = kFar;
        for (size_t i = 0; i < activeEnds.size(); ++i) {
            if (activeEnds[i] < min
                || (found >= 0 && activeEnds[i] == min && active[i]->endSide < active[size_t(found)]->endSide)) {
                found = int(i);
                min = activeEnds[i];
            }
        }
        return found;
    }

    std::unique_ptr<Cursor> _cursor;
};

// Walks both cursors over the same unchanged text, with old positions shifted by offset into new
// ones. For startA 10 and startB 13 the offset is 3; an old step to 15 ends at 18, and if the new
// one ends at 20, the stretch up to 18 is compared and only a moves on.
void compareStretch(SpanCursor &a, int startA, SpanCursor &b, int startB, int length, RangeComparator &comparator) {
    a.gotoPos(startA);
    b.gotoPos(startB);
    const int endB = startB + length;
    int pos = startB;
    const int offset = startB - startA;
    bool boundPending = false;
    for (;;) {
        const int endA = a.to + offset, dEnd = endA - b.to;
        const int diff = dEnd ? dEnd : a.endSide - b.endSide;
        const int end = diff < 0 ? endA : b.to, clipEnd = std::min(end, endB);
        if (!a.point && !b.point) {
            if (boundPending)
                comparator.boundChange(pos);
            if (pos < clipEnd && !rangeset::sameValues(a.active, b.active))
                comparator.compareRange(pos, clipEnd, a.active, b.active);
            // Where the two sides end apart or differ in what stays open, the boundary is held
            // back until the next step and reported there if that step is a plain stretch. A point
            // clears it.
            if (clipEnd < endB && (dEnd || a.openEnd(end) != b.openEnd(end)))
                boundPending = true;
        } else {
            if (!(a.point && b.point && sameValue(a.point, b.point)
                  && rangeset::sameValues(a.activeForPoint(a.to), b.activeForPoint(b.to))))
                comparator.comparePoint(pos, clipEnd, a.point, b.point);
            boundPending = false;
        }
        // A step ending exactly at endB goes round once more, so that an empty point sitting there
        // is compared.
        if (end > endB)
            return;
        if (diff <= 0)
            a.next();
        if (diff >= 0)
            b.next();
        pos = end;
    }
}

// Collects chunks that both cursors can skip: the same object, at the mapped start, over untouched
// text. Chunks with a point longer than 0 are left out, and chunks of lower layers aren't
// gathered.
ChunkSet findSharedChunks(const std::vector<RangeSetRef> &oldSets, const std::vector<RangeSetRef> &newSets,
                          const ChangeDesc &textDiff) {
    std::unordered_map<const RangeChunk *, int> inOld;
    for (const RangeSetRef &set : oldSets)
        for (size_t i = 0; i < set->chunks.size(); ++i)
            if (set->chunks[i]->maxPoint < 1)
                inOld[set->chunks[i].get()] = set->chunkStarts[i];
    ChunkSet shared;
    for (const RangeSetRef &set : newSets) {
        for (size_t i = 0; i < set->chunks.size(); ++i) {
            auto found = inOld.find(set->chunks[i].get());
            if (found == inOld.end())
                continue;
            const int s = found->second;
            if (textDiff.mapPos(s, -1) == set->chunkStarts[i]
                && textDiff.touchesRange(s, s + set->chunks[i]->length()) == Touch::none)
                shared.insert(set->chunks[i].get());
        }
    }
    return shared;
}

} // namespace

bool rangeset::sameValues(const Values &a, const Values &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameValue(a[i], b[i]))
            return false;
    return true;
}

void RangeSet::spans(const std::vector<RangeSetRef> &sets, int from, int to, SpanIterator &iterator,
                     int minPointLength) {
    SpanCursor cursor(sets, nullptr, minPointLength);
    cursor.gotoPos(from);
    int pos = from;
    for (;;) {
        const int stepEnd = std::min(cursor.to, to);
        // Empty points are reported, empty stretches aren't.
        if (cursor.point)
            iterator.point(pos, stepEnd, cursor.point, cursor.activeForPoint(cursor.to));
        else if (stepEnd > pos)
            iterator.span(pos, stepEnd, cursor.active);
        // Reaching the limit exactly is not the end yet: an empty point there comes in the next
        // step.
        if (cursor.to > to)
            return;
        pos = cursor.to;
        cursor.next();
    }
}

void RangeSet::compareIn(const std::vector<RangeSetRef> &oldSets, const std::vector<RangeSetRef> &newSets,
                         const ChangeDesc &textDiff, RangeComparator &comparator, int from, int to) {
    std::vector<RangeSetRef> a, b;
    for (const RangeSetRef &s : oldSets)
        if (!s->isEmpty())
            a.push_back(s);
    for (const RangeSetRef &s : newSets)
        if (!s->isEmpty())
            b.push_back(s);
    if (a.empty() && b.empty())
        return;
    const ChunkSet shared = findSharedChunks(a, b, textDiff);
    SpanCursor sideA(a, &shared, -1), sideB(b, &shared, -1);
    textDiff.iterGaps([&](int fromA, int fromB, int length) {
        // Clips the gap to the asked window in new positions and shifts the start back below: for
        // a gap at old 4 and new 9 with from 12, the old start is 12 - 9 + 4 = 7.
        const int s = std::max(fromB, from), e = std::min(fromB + length, to);
        if (e >= s)
            compareStretch(sideA, s - fromB + fromA, sideB, s, e - s, comparator);
    });
    // An unchanged empty document gets a comparison of length 0 at position 0, so points there are
    // still compared.
    if (textDiff.empty() && textDiff.length() == 0)
        compareStretch(sideA, 0, sideB, 0, 0, comparator);
}

} // namespace stelvane::notes
