#pragma once

#include "stelvane_notes/src/editor/state/change.h"
#include "stelvane_notes/src/editor/state/text.h"
#include "stelvane_notes/src/editor/view/decoration.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

namespace stelvane::notes::view {

// A block widget that replaces lines.
struct BlockSpec {
    std::shared_ptr<const PointDecoration> deco;
    int from = 0, to = 0;
    // The class name of the widget kinds that carry one.
    std::optional<QString> className() const;
};

struct EntryInfo {
    int lastLine = 0;
    std::optional<BlockSpec> replace;
    std::vector<BlockSpec> before, after; // shown above and below the entry, in reading order
};

// Which lines start an entry, which lines each entry swallows, and which
// block widget replaces it.
class BlockStructure {
public:
    static const BlockStructure &none();
    static BlockStructure compute(const Doc &doc, const std::vector<RangeSetRef> &sets);

    QHash<int, EntryInfo> entries;
    std::vector<int32_t> coverStarts, coverEnds; // inclusive runs of swallowed lines

    bool isEmpty() const { return entries.isEmpty(); }
    int entryOf(int line) const;
    // Swallowed by an entry that starts on an earlier line.
    bool isCovered(int line) const { return entryOf(line) != line; }
    int lastLineOf(int line) const;
    void forEachCovered(const std::function<void(int first, int last)> &f) const;
};

// One height per document line, estimated until measured.
class HeightMap {
public:
    double lineHeight = 28;
    double charsPerLine = 40;
    double width = -1;
    std::vector<double> heights{0.0}; // index = line number
    std::vector<bool> measured{false};

    explicit HeightMap(const Doc &doc) { reset(doc); }
    void reset(const Doc &doc);
    double estimate(int length) const;
    double offsetOf(int line) const;
    double total() const;
    int lineAt(double y) const;
    void invalidate(double width, const Doc *again = nullptr);
    void cover(int first, int last);
    void uncover(int line, int length);
    void applyChanges(const ChangeDesc &changes, const Doc &oldDoc, const Doc &newDoc);
    int lineCount() const { return int(heights.size()) - 1; }
    // Records a measured height.
    void setMeasured(int line, double height);
    void dropSums() { _sums.clear(); }

private:
    const std::vector<double> &running() const;
    mutable std::vector<double> _sums;
};

} // namespace stelvane::notes::view
