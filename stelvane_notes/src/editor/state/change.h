#pragma once

#include "stelvane_notes/src/editor/state/text.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace stelvane::notes {

// When mapPosTracked reports a position as deleted instead of mapping it.
enum class MapMode { simple, trackDel, trackBefore, trackAfter };
QString toString(MapMode mode);

using Sections = std::vector<int>;

// How a change meets a stretch [from, to]: not at all, touches it (an end
// point counts), or replaces text on both sides of it.
enum class Touch { none, touches, cover };

// The section lengths of an edit: pairs (length in A, inserted), inserted -1
// for a kept stretch. Enough to map positions and other changes through it.
class ChangeDesc {
public:
    ChangeDesc() : _sections(std::make_shared<const Sections>()) {}
    explicit ChangeDesc(Sections sections) : _sections(std::make_shared<const Sections>(std::move(sections))) {}

    const Sections &sections() const { return *_sections; }
    int length() const;     // of document A
    int newLength() const;  // of document B
    bool empty() const;

    int mapPos(int pos, int assoc = -1) const { return *mapPosTracked(pos, assoc, MapMode::simple); }
    std::optional<int> mapPosTracked(int pos, int assoc, MapMode mode) const;
    Touch touchesRange(int from, int to) const;

    void iterGaps(const std::function<void(int fromA, int fromB, int length)> &f) const;
    void iterChangedRanges(const std::function<void(int fromA, int toA, int fromB, int toB)> &f,
                           bool individual = false) const;

    ChangeDesc composeDesc(const ChangeDesc &other) const;
    ChangeDesc mapDesc(const ChangeDesc &other, bool before = false) const;
    ChangeDesc invertedDesc() const;
    QString toString() const;
    bool operator==(const ChangeDesc &o) const { return sections() == o.sections(); }

protected:
    explicit ChangeDesc(std::shared_ptr<const Sections> sections) : _sections(std::move(sections)) {}
    std::shared_ptr<const Sections> _sections;
    friend class ChangeSet;
};

class ChangeSet;

// One edit as a caller states it; `to` defaults to `from`.
struct Change {
    int from = 0;
    std::optional<int> to;
    std::variant<std::monostate, QString, DocRef> insert;
};

// What ChangeSet::of accepts: nothing, a Change, a ChangeSet, or a list of them.
struct ChangeSpec;
using ChangeSpecs = std::vector<ChangeSpec>;

// A ChangeDesc with the inserted texts: enough to apply, invert and store it.
class ChangeSet : public ChangeDesc {
public:
    ChangeSet() = default;
    ChangeSet(Sections sections, std::vector<DocRef> inserted)
        : ChangeDesc(std::move(sections)), _inserted(std::move(inserted)) {}
    ChangeSet(const ChangeDesc &desc, std::vector<DocRef> inserted)
        : ChangeDesc(desc._sections), _inserted(std::move(inserted)) {}

    static ChangeSet of(const ChangeSpec &changes, int length, const std::optional<QString> &lineSep = {});
    static ChangeSet emptyOf(int length);

    const std::vector<DocRef> &inserted() const { return _inserted; }
    // The text that replaces section k (empty for kept sections).
    DocRef insertedAt(size_t k) const;

    DocRef apply(const DocRef &doc) const;
    ChangeSet invert(const DocRef &doc) const;
    ChangeSet compose(const ChangeSet &other) const;
    ChangeSet map(const ChangeDesc &other) const;
    ChangeSet mapDesc(const ChangeDesc &other, bool before) const;
    struct Filtered;
    Filtered filter(const std::vector<int> &bounds) const;
    ChangeDesc desc() const { return ChangeDesc(_sections); }
    void iterChanges(const std::function<void(int fromA, int toA, int fromB, int toB, const DocRef &text)> &f,
                     bool individual = false) const;
    nlohmann::ordered_json toJson() const;

private:
    std::vector<DocRef> _inserted;
};

struct ChangeSet::Filtered {
    ChangeSet changes;
    ChangeDesc filtered;
};

struct ChangeSpec {
    std::variant<std::monostate, Change, ChangeSet, ChangeSpecs> value;
    ChangeSpec() = default;
    ChangeSpec(Change c) : value(std::move(c)) {}
    ChangeSpec(ChangeSet s) : value(std::move(s)) {}
    ChangeSpec(ChangeSpecs list) : value(std::move(list)) {}
    ChangeSpec(std::initializer_list<ChangeSpec> list) : value(ChangeSpecs(list)) {}
};

namespace change {
void addSection(Sections &sections, int length, int inserted, bool join = false);
void addInsert(std::vector<DocRef> &texts, const Sections &sections, const DocRef &text);
} // namespace change

} // namespace stelvane::notes
