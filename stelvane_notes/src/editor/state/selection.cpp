/*
 * Builds, orders, remaps and compares selections. A list of ranges enters through create, which
 * keeps it when it is already in order and sends it to normalized for sorting and merging
 * otherwise. Mapping a selection over a change maps its ranges one by one and runs the result
 * through create again, since an edit can push ranges into each other. Direction, side and level
 * travel together in one flags integer.
 */
#include "stelvane_notes/src/editor/state/selection.h"

#include "stelvane_base/json.h"
#include "stelvane_notes/src/editor/state/errors.h"

namespace stelvane::notes {

namespace {
// Stored levels stop at 6 because 7 in these three bits means that no level is set. A level of 9
// is kept as 6 and reads back as 6.
int levelBits(std::optional<int> level) { return level ? std::min(*level, 6) : 7; }
} // namespace

std::optional<int> SelectionRange::bidiLevel() const {
    const int level = _flags & LevelMask;
    return level == 7 ? std::nullopt : std::optional<int>(level);
}

// A cursor maps through a single call, so it stays a cursor. The ends of a wider range map with
// opposite sides, the start forward and the end backward, which leaves text inserted right at an
// edge outside the range. Flags and preferredX are carried over.
SelectionRange SelectionRange::map(const ChangeDesc &changes, int assoc) const {
    int from, to;
    if (empty()) {
        from = to = changes.mapPos(_from, assoc);
    } else {
        from = changes.mapPos(_from, 1);
        to = changes.mapPos(_to, -1);
        // A range wholly inside a replaced stretch would come out reversed.
        if (from > to)
            from = to;
    }
    if (from == _from && to == _to)
        return *this;
    return SelectionRange(from, to, _flags, _preferredX);
}

// Direction counts, so 2 -> 5 differs from 5 -> 2. The side is compared only for cursors and only
// on request; bidi level and the Undirected flag are not compared.
bool SelectionRange::eq(const SelectionRange &other, bool includeAssoc) const {
    return anchor() == other.anchor() && head() == other.head() && _preferredX == other._preferredX
        && (!includeAssoc || !empty() || assoc() == other.assoc());
}

Json SelectionRange::toJson() const { return Json{{"anchor", anchor()}, {"head", head()}}; }

QString SelectionRange::toString() const {
    if (empty())
        return QStringLiteral("SelectionRange(%1)").arg(_from);
    return QStringLiteral("SelectionRange(%1 -> %2)").arg(anchor()).arg(head());
}

SelectionRange EditorSelection::cursor(int pos, int assoc, std::optional<int> level, std::optional<int> preferredX) {
    const int flags = (assoc > 0 ? SelectionRange::AssocAfter : assoc < 0 ? SelectionRange::AssocBefore : 0)
                    | levelBits(level);
    return SelectionRange(pos, pos, flags, preferredX);
}

// Accepts the ends in either order and stores the smaller one first. range(5, 2) becomes from 2,
// to 5 with Inverted set, so anchor() still gives 5 and head() gives 2.
SelectionRange EditorSelection::range(int anchor, int head, std::optional<int> preferredX, std::optional<int> level,
                                      std::optional<int> assoc) {
    // An assoc of 0 counts as not given. The head then leans back towards the selected text: -1
    // when it lies after the anchor, 1 when it lies before.
    int a = assoc.value_or(0);
    if (a == 0 && anchor != head)
        a = head >= anchor ? -1 : 1;
    const int flags = levelBits(level)
                    | (a > 0 ? SelectionRange::AssocAfter : a < 0 ? SelectionRange::AssocBefore : 0);
    if (head >= anchor)
        return SelectionRange(anchor, head, flags, preferredX);
    return SelectionRange(head, anchor, flags | SelectionRange::Inverted, preferredX);
}

// Stores the ends without ordering them, so from must not exceed to.
SelectionRange EditorSelection::undirectionalRange(int from, int to) {
    return SelectionRange(from, to, SelectionRange::Undirected);
}

EditorSelection EditorSelection::single(int anchor, std::optional<int> head) {
    return EditorSelection({range(anchor, head.value_or(anchor))}, 0);
}

EditorSelection EditorSelection::create(std::vector<SelectionRange> ranges, int mainIndex) {
    if (ranges.empty())
        throw RangeError(QStringLiteral("A selection needs at least one range"));
    // Starting at 0 sends a leading cursor at 0 through normalized as well, which leaves an
    // ordered list the same.
    int pos = 0;
    for (const SelectionRange &r : ranges) {
        if (r.empty() ? r.from() <= pos : r.from() < pos)
            return normalized(std::move(ranges), mainIndex);
        pos = r.to();
    }
    return EditorSelection(std::move(ranges), mainIndex);
}

EditorSelection EditorSelection::normalized(std::vector<SelectionRange> ranges, int mainIndex) {
    // Tag each range with its place so the main one is found after sorting.
    std::vector<std::pair<SelectionRange, bool>> list;
    list.reserve(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i)
        list.emplace_back(ranges[i], int(i) == mainIndex);
    std::stable_sort(list.begin(), list.end(),
                     [](const auto &a, const auto &b) { return a.first.from() < b.first.from(); });
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].second)
            mainIndex = int(i);
    for (size_t i = 1; i < list.size(); ++i) {
        const SelectionRange &range = list[i].first, &prev = list[i - 1].first;
        // A cursor touching the end of the previous range is absorbed, while two wider ranges that
        // only touch, such as 2-5 and 5-8, stay apart. The test in create follows the same rule.
        if (range.empty() ? range.from() <= prev.to() : range.from() < prev.to()) {
            const int from = prev.from(), to = std::max(range.to(), prev.to());
            // Removing an entry at or before the main one shifts it down. With 1-4, 3-6, 8-9 and
            // main 2, merging the first two gives main 1, still 8-9.
            if (int(i) <= mainIndex)
                --mainIndex;
            // The later range decides the direction. Both references point into list, so the
            // merged range is built before its slot is overwritten.
            const SelectionRange merged = range.anchor() > range.head() ? EditorSelection::range(to, from)
                                                                        : EditorSelection::range(from, to);
            list[i - 1] = {merged, false};
            list.erase(list.begin() + long(i));
            // Stepping back compares the merged range with its next neighbour, as it may now reach
            // over that one too.
            --i;
        }
    }
    std::vector<SelectionRange> out;
    out.reserve(list.size());
    for (auto &entry : list)
        out.push_back(entry.first);
    return EditorSelection(std::move(out), mainIndex);
}

EditorSelection EditorSelection::asSingle() const {
    if (_ranges->size() == 1)
        return *this;
    return EditorSelection({main()}, 0);
}

// An empty change returns a copy sharing the same list, so sameAs still holds.
EditorSelection EditorSelection::map(const ChangeDesc &changes, int assoc) const {
    if (changes.empty())
        return *this;
    std::vector<SelectionRange> mapped;
    mapped.reserve(_ranges->size());
    for (const SelectionRange &r : *_ranges)
        mapped.push_back(r.map(changes, assoc));
    return create(std::move(mapped), _mainIndex);
}

bool EditorSelection::eq(const EditorSelection &other, bool includeAssoc) const {
    if (_ranges->size() != other._ranges->size() || _mainIndex != other._mainIndex)
        return false;
    for (size_t i = 0; i < _ranges->size(); ++i)
        if (!(*_ranges)[i].eq((*other._ranges)[i], includeAssoc))
            return false;
    return true;
}

Json EditorSelection::toJson() const {
    Json list = Json::array();
    for (const SelectionRange &r : *_ranges)
        list.push_back(r.toJson());
    return Json{{"ranges", std::move(list)}, {"main", _mainIndex}};
}

QString EditorSelection::toString() const {
    QStringList parts;
    for (const SelectionRange &r : *_ranges)
        parts << r.toString();
    return QStringLiteral("EditorSelection([%1], main: %2)").arg(parts.join(QStringLiteral(", "))).arg(_mainIndex);
}

namespace selection {
// A range may end exactly at docLength, the place after the last character.
void checkSelection(const EditorSelection &selection, int docLength) {
    for (const SelectionRange &r : selection.ranges())
        if (r.to() > docLength)
            throw RangeError(QStringLiteral("Selection points outside of document"));
}
} // namespace selection

} // namespace stelvane::notes
