#pragma once

#include "stelvane_notes/src/editor/state/change.h"

#include <functional>
#include <memory>
#include <vector>

namespace stelvane::notes {

// Places after and before every position and side.
constexpr int kFar = 1000000000;

// A value carried by ranges of a RangeSet (decorations, atomic ranges).
class RangeValue {
public:
    virtual ~RangeValue() = default;
    int startSide = 0;
    int endSide = 0;
    bool point = false;
    virtual MapMode mapMode() const { return MapMode::trackDel; }
    // Value equality with another value of the same concrete kind.
    virtual bool eq(const RangeValue &other) const { return this == &other; }
    virtual QString toString() const { return QStringLiteral("RangeValue"); }
};
using RangeValueRef = std::shared_ptr<const RangeValue>;

// The same object, or the same concrete kind and eq.
bool sameValue(const RangeValueRef &a, const RangeValueRef &b);

struct Range {
    int from;
    int to;
    RangeValueRef value;
    QString toString() const;
};

// Up to 250 non-overlapping ranges of one layer, offsets relative to its start.
class RangeChunk {
public:
    static constexpr int kSize = 250;
    RangeChunk(std::vector<int> from, std::vector<int> to, std::vector<RangeValueRef> value, int maxPoint)
        : fromOffsets(std::move(from)), toOffsets(std::move(to)), rangeValues(std::move(value)), maxPoint(maxPoint) {}

    const std::vector<int> fromOffsets;
    const std::vector<int> toOffsets;
    const std::vector<RangeValueRef> rangeValues;
    const int maxPoint;
    int length() const { return toOffsets.back(); }
    size_t size() const { return rangeValues.size(); }

    using Spill = std::function<void(int from, int to, const RangeValueRef &value)>;
    // The mapped chunk (null when nothing is left) and its new start.
    std::pair<std::shared_ptr<const RangeChunk>, int> map(int offset, const ChangeDesc &changes, int &prevTo,
                                                          int &prevEndSide, const Spill &spill) const;
    using Visit = std::function<bool(int from, int to, const RangeValueRef &value)>;
    bool between(int offset, int from, int to, const Visit &f) const;
};
using ChunkRef = std::shared_ptr<const RangeChunk>;

class RangeSet;
using RangeSetRef = std::shared_ptr<const RangeSet>;
using Values = std::vector<RangeValueRef>;

// Receives the spans and points of RangeSet::spans. `active` lives only
// during the call.
class SpanIterator {
public:
    virtual ~SpanIterator() = default;
    virtual void span(int from, int to, const Values &active) = 0;
    virtual void point(int from, int to, const RangeValueRef &value, const Values &active) = 0;
};

// Receives where two generations of range sets differ (new positions).
class RangeComparator {
public:
    virtual ~RangeComparator() = default;
    virtual void compareRange(int from, int to, const Values &activeA, const Values &activeB) = 0;
    virtual void comparePoint(int from, int to, const RangeValueRef &pointA, const RangeValueRef &pointB) = 0;
    virtual void boundChange(int pos) = 0;
};

// An immutable sorted collection of valued ranges: a chain of layers, each
// free of overlaps, sharing untouched chunks between generations.
class RangeSet {
public:
    RangeSet(std::vector<int> chunkStarts, std::vector<ChunkRef> chunks, RangeSetRef nextLayer, int maxPoint)
        : chunkStarts(std::move(chunkStarts)), chunks(std::move(chunks)), nextLayer(std::move(nextLayer)),
          maxPoint(maxPoint) {}
    static RangeSetRef empty();
    static RangeSetRef of(std::vector<Range> ranges, bool sort = false);

    const std::vector<int> chunkStarts;
    const std::vector<ChunkRef> chunks;
    const RangeSetRef nextLayer;  // null only in an empty set
    const int maxPoint;

    bool isEmpty() const { return !nextLayer; }
    int length() const;
    int chunkEnd(size_t i) const { return chunkStarts[i] + chunks[i]->length(); }

    struct Update {
        std::vector<Range> add;
        std::function<bool(int from, int to, const RangeValueRef &value)> filter;
        int filterFrom = 0;
        std::optional<int> filterTo;
    };
    // `self` is this set (answered unchanged where nothing changes).
    static RangeSetRef update(const RangeSetRef &self, const Update &u);
    static RangeSetRef map(const RangeSetRef &self, const ChangeDesc &changes);
    // Calls f for every range touching [from, to]; f answering false stops.
    void between(int from, int to, const RangeChunk::Visit &f) const;

    // Spans and points of several sets (rank = index) over [from, to].
    static void spans(const std::vector<RangeSetRef> &sets, int from, int to, SpanIterator &iterator,
                      int minPointLength = -1);
    // Where the old and new sets differ across textDiff, within [from, to]
    // of the new document.
    static void compareIn(const std::vector<RangeSetRef> &oldSets, const std::vector<RangeSetRef> &newSets,
                          const ChangeDesc &textDiff, RangeComparator &comparator, int from, int to);
};

class RangeSetBuilder {
public:
    RangeSetBuilder() = default;
    void add(int from, int to, const RangeValueRef &value) { addRange(from, to, value, true); }
    RangeSetRef finish() { return finishInner(RangeSet::empty()); }

    // Inner steps, shared with update and map.
    void addRange(int from, int to, const RangeValueRef &value, bool force);
    bool addInner(int from, int to, const RangeValueRef &value, bool force);
    bool addChunk(int start, const ChunkRef &chunk);
    void finishChunk(bool newLists);
    RangeSetRef finishInner(RangeSetRef next);

private:
    std::vector<ChunkRef> _chunks;
    std::vector<int> _chunkStarts;
    int _chunkStart = -1;
    std::vector<int> _from, _to;
    std::vector<RangeValueRef> _values;
    RangeValueRef _last;
    int _lastFrom = -kFar;
    int _lastTo = -kFar;
    int _chunkMaxPoint = -1;
    int _setMaxPoint = -1;
    std::unique_ptr<RangeSetBuilder> _nextLayer;
    bool _finished = false;
};

namespace rangeset {
std::vector<Range> lazySort(std::vector<Range> ranges);
bool sameValues(const Values &a, const Values &b);
} // namespace rangeset

} // namespace stelvane::notes
