/*
 * Describes what is selected as plain values: a range is two ordered offsets with packed flags,
 * and a selection is a shared, constant list of ranges with the index of the main one. Neither
 * type has a method that changes it; map and asSingle return a value instead. Selections come from
 * single or create, because the constructor is private.
 */
#pragma once

#include "stelvane_notes/src/editor/state/change.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace stelvane::notes {

// One range of a selection: anchor where it started, head where the caret is.
class SelectionRange {
public:
    // The low three bits hold a number, the bidi level or 7 for none; the others are separate
    // switches. A value of 47 is 32 + 8 + 7: inverted, leaning before, no level.
    enum Flag {
        LevelMask = 7,
        AssocBefore = 8,
        AssocAfter = 16,
        Inverted = 32,
        Undirected = 64,
    };

    // Takes the values unchecked: from must not exceed to, and a backward range is expressed by
    // Inverted alone. EditorSelection::range puts the ends in that order.
    SelectionRange(int from, int to, int flags, std::optional<int> preferredX = {})
        : _from(from), _to(to), _flags(flags), _preferredX(preferredX) {}

    int from() const { return _from; }
    int to() const { return _to; }
    int flags() const { return _flags; }
    std::optional<int> preferredX() const { return _preferredX; }
    int anchor() const { return (_flags & Inverted) ? _to : _from; }
    int head() const { return (_flags & Inverted) ? _from : _to; }
    bool empty() const { return _from == _to; }
    int assoc() const { return (_flags & AssocBefore) ? -1 : (_flags & AssocAfter) ? 1 : 0; }
    std::optional<int> bidiLevel() const;
    bool undirected() const { return _flags & Undirected; }

    SelectionRange map(const ChangeDesc &changes, int assoc = -1) const;
    bool eq(const SelectionRange &other, bool includeAssoc = false) const;
    nlohmann::ordered_json toJson() const;
    QString toString() const;

private:
    int _from;
    int _to;
    int _flags;
    // Kept by SelectionRange::map and compared by eq, but left out of the JSON form.
    std::optional<int> _preferredX;
};

// One or more ranges, sorted and free of overlaps, one of them the main.
class EditorSelection {
public:
    static SelectionRange cursor(int pos, int assoc = 0, std::optional<int> level = {},
                                 std::optional<int> preferredX = {});
    static SelectionRange range(int anchor, int head, std::optional<int> preferredX = {},
                                std::optional<int> level = {}, std::optional<int> assoc = {});
    static SelectionRange undirectionalRange(int from, int to);
    static EditorSelection single(int anchor, std::optional<int> head = {});
    // Throws RangeError on an empty list. mainIndex refers to the list as passed in and follows
    // its range through sorting and merging.
    static EditorSelection create(std::vector<SelectionRange> ranges, int mainIndex = 0);

    const std::vector<SelectionRange> &ranges() const { return *_ranges; }
    int mainIndex() const { return _mainIndex; }
    // The reference points into the shared list, so it must not outlive the last selection holding
    // that list.
    const SelectionRange &main() const { return (*_ranges)[size_t(_mainIndex)]; }
    // The same value object (shared ranges), as readers detect "unchanged".
    bool sameAs(const EditorSelection &o) const { return _ranges == o._ranges && _mainIndex == o._mainIndex; }

    EditorSelection asSingle() const;
    EditorSelection map(const ChangeDesc &changes, int assoc = -1) const;
    bool eq(const EditorSelection &other, bool includeAssoc = false) const;
    nlohmann::ordered_json toJson() const;
    QString toString() const;

private:
    // Does not check order or overlap; create does so before it gets here.
    EditorSelection(std::vector<SelectionRange> ranges, int mainIndex)
        : _ranges(std::make_shared<const std::vector<SelectionRange>>(std::move(ranges))), _mainIndex(mainIndex) {}
    static EditorSelection normalized(std::vector<SelectionRange> ranges, int mainIndex);

    // Copies of a selection share this list. sameAs compares the pointer, so two equal lists built
    // separately are equal under eq but not under sameAs.
    std::shared_ptr<const std::vector<SelectionRange>> _ranges;
    int _mainIndex;
};

namespace selection {
// Throws when a range ends past the document.
void checkSelection(const EditorSelection &selection, int docLength);
} // namespace selection

} // namespace stelvane::notes
