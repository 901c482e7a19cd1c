#include "stelvane_notes/src/editor/view/blocks.h"

#include <algorithm>
#include <cmath>

namespace stelvane::notes::view {

std::optional<QString> BlockSpec::className() const {
    if (!deco || !deco->widget)
        return std::nullopt;
    return deco->widget->className();
}

const BlockStructure &BlockStructure::none() {
    static const BlockStructure empty;
    return empty;
}

namespace {

class BlockReader : public SpanIterator {
public:
    BlockReader(const Doc &doc, QHash<int, EntryInfo> &entries) : _doc(doc), _entries(entries) {}
    void span(int, int, const Values &) override {}
    void point(int from, int to, const RangeValueRef &value, const Values &) override {
        const auto deco = std::dynamic_pointer_cast<const PointDecoration>(value);
        if (!deco)
            return;
        const Line first = _doc.lineAt(from);
        if (deco->block) {
            EntryInfo &info = entry(first.number);
            const BlockSpec block{deco, from, to};
            if (deco->startSide != deco->endSide) {
                info.replace = block;
                info.lastLine = std::max(info.lastLine, _doc.lineAt(to).number);
            } else if (deco->startSide > 0) {
                info.after.push_back(block);
            } else {
                info.before.push_back(block);
            }
        } else if (deco->isReplace && from < to && to > first.to) {
            EntryInfo &info = entry(first.number);
            info.lastLine = std::max(info.lastLine, _doc.lineAt(to).number);
        }
    }

private:
    EntryInfo &entry(int line) {
        auto it = _entries.find(line);
        if (it == _entries.end())
            it = _entries.insert(line, EntryInfo{line, std::nullopt, {}, {}});
        return *it;
    }
    const Doc &_doc;
    QHash<int, EntryInfo> &_entries;
};

} // namespace

BlockStructure BlockStructure::compute(const Doc &doc, const std::vector<RangeSetRef> &sets) {
    const bool anyPoints = std::any_of(sets.begin(), sets.end(),
                                       [](const RangeSetRef &s) { return s && !s->isEmpty() && s->maxPoint >= 0; });
    if (!anyPoints)
        return none();
    BlockStructure out;
    BlockReader reader(doc, out.entries);
    RangeSet::spans(sets, 0, doc.length(), reader, 0);
    if (out.entries.isEmpty())
        return none();
    QList<int> lines = out.entries.keys();
    std::sort(lines.begin(), lines.end());
    for (int k : lines) {
        const int last = out.entries.value(k).lastLine;
        if (last <= k)
            continue;
        if (!out.coverEnds.empty() && out.coverEnds.back() >= k)
            out.coverEnds.back() = std::max(out.coverEnds.back(), int32_t(last));
        else {
            out.coverStarts.push_back(k + 1);
            out.coverEnds.push_back(last);
        }
    }
    return out;
}

int BlockStructure::entryOf(int line) const {
    const auto it = std::upper_bound(coverStarts.begin(), coverStarts.end(), line);
    if (it == coverStarts.begin())
        return line;
    const size_t i = size_t(it - coverStarts.begin()) - 1;
    return line <= coverEnds[i] ? coverStarts[i] - 1 : line;
}

int BlockStructure::lastLineOf(int line) const {
    const auto it = entries.constFind(line);
    return it != entries.cend() && it->lastLine >= line ? it->lastLine : line;
}

void BlockStructure::forEachCovered(const std::function<void(int, int)> &f) const {
    for (size_t i = 0; i < coverStarts.size(); ++i)
        f(coverStarts[i], coverEnds[i]);
}

double HeightMap::estimate(int length) const {
    const double lines = length > charsPerLine ? std::ceil(length / charsPerLine) : 1;
    return lines * lineHeight;
}

void HeightMap::reset(const Doc &doc) {
    const int n = doc.lines();
    heights.assign(size_t(n) + 1, 0.0);
    measured.assign(size_t(n) + 1, false);
    for (int i = 1; i <= n; ++i)
        heights[size_t(i)] = estimate(doc.line(i).length());
    _sums.clear();
}

const std::vector<double> &HeightMap::running() const {
    if (_sums.empty()) {
        const size_t count = heights.size();
        _sums.assign(count + 1, 0.0);
        for (size_t i = 2; i <= count; ++i)
            _sums[i] = _sums[i - 1] + heights[i - 1];
    }
    return _sums;
}

double HeightMap::offsetOf(int line) const {
    const auto &sums = running();
    return sums[size_t(std::clamp(line, 1, int(heights.size())))];
}

double HeightMap::total() const {
    return running()[heights.size()];
}

int HeightMap::lineAt(double y) const {
    const auto &sums = running();
    int low = 1, high = lineCount();
    if (std::isnan(y) || high < 1)
        return 1;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (sums[size_t(mid)] <= y)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

void HeightMap::invalidate(double newWidth, const Doc *again) {
    width = newWidth;
    if (again) {
        reset(*again);
        return;
    }
    std::fill(measured.begin() + 1, measured.end(), false);
}

void HeightMap::cover(int first, int last) {
    for (int n = std::max(1, first); n <= last && n <= lineCount(); ++n) {
        if (heights[size_t(n)] != 0) {
            heights[size_t(n)] = 0;
            _sums.clear();
        }
        measured[size_t(n)] = true;
    }
}

void HeightMap::uncover(int line, int length) {
    if (line < 1 || line > lineCount() || heights[size_t(line)] != 0 || !measured[size_t(line)])
        return;
    heights[size_t(line)] = estimate(length);
    measured[size_t(line)] = false;
    _sums.clear();
}

void HeightMap::setMeasured(int line, double height) {
    if (line < 1 || line > lineCount())
        return;
    if (heights[size_t(line)] != height) {
        heights[size_t(line)] = height;
        _sums.clear();
    }
    measured[size_t(line)] = true;
}

void HeightMap::applyChanges(const ChangeDesc &changes, const Doc &oldDoc, const Doc &newDoc) {
    struct Record {
        int a1, a2, b1, b2;
    };
    std::vector<Record> records;
    changes.iterChangedRanges([&](int fromA, int toA, int fromB, int toB) {
        records.push_back({oldDoc.lineAt(fromA).number, oldDoc.lineAt(toA).number, newDoc.lineAt(fromB).number,
                           newDoc.lineAt(toB).number});
    });
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const Record &r = *it;
        std::vector<double> replaced;
        const bool sameCount = r.a2 - r.a1 == r.b2 - r.b1;
        for (int b = r.b1; b <= r.b2; ++b) {
            if (sameCount)
                replaced.push_back(heights[size_t(r.a1 + (b - r.b1))]);
            else
                replaced.push_back(estimate(newDoc.line(b).length()));
        }
        heights.erase(heights.begin() + r.a1, heights.begin() + r.a2 + 1);
        heights.insert(heights.begin() + r.a1, replaced.begin(), replaced.end());
        measured.erase(measured.begin() + r.a1, measured.begin() + r.a2 + 1);
        measured.insert(measured.begin() + r.a1, replaced.size(), false);
    }
    _sums.clear();
}

} // namespace stelvane::notes::view
