/*
 * Represents edits to a document as a flat list of number pairs and supports applying, inverting,
 * combining and rebasing them. Each pair holds an old length and an inserted length, where -1 as
 * the second number marks text that is kept; inserted texts sit in a parallel list indexed by
 * section. Composing and mapping walk two such lists side by side, and both write their result
 * through addSection and addInsert, which merge neighbours and keep the two lists aligned.
 * ChangeSet::of turns requests into sections and uses the same compose and map steps when requests
 * are out of order. Lengths must agree throughout: a composed set starts from the result of the
 * first, while mapped sets start from the same document.
 */
#include "stelvane_notes/src/editor/state/change.h"

#include "stelvane_base/json.h"
#include "stelvane_notes/src/editor/state/errors.h"

namespace stelvane::notes {

QString toString(MapMode mode) {
    switch (mode) {
    case MapMode::simple: return QStringLiteral("MapMode.simple");
    case MapMode::trackDel: return QStringLiteral("MapMode.trackDel");
    case MapMode::trackBefore: return QStringLiteral("MapMode.trackBefore");
    case MapMode::trackAfter: return QStringLiteral("MapMode.trackAfter");
    }
    return {};
}

namespace {

[[noreturn]] void mismatched() { throw StateError(QStringLiteral("Mismatched change set lengths")); }

// A walk over the sections of one description.
struct SectionIter {
    const Sections &sections;
    const std::vector<DocRef> *texts;
    // Points past the current pair, which is why index() steps back by two.
    size_t i = 0;
    int len = 0;
    // -1 for a kept section, -2 once the walk has ended, otherwise the length of the insertion.
    int ins = -2;
    // How much of the current section has been consumed. A value above 0 tells callers that its
    // other side was already counted.
    int off = 0;

    explicit SectionIter(const ChangeDesc &set, const std::vector<DocRef> *texts = nullptr)
        : sections(set.sections()), texts(texts) {
        next();
    }

    bool done() const { return ins == -2; }
    // Remaining extent in B: what is left of the insertion, or of the kept length.
    int len2() const { return ins < 0 ? len : ins; }

    void next() {
        if (i < sections.size()) {
            len = sections[i++];
            ins = sections[i++];
        } else {
            len = 0;
            ins = -2;
        }
        off = 0;
    }
    // Consumes n units of old length. The insertion stays whole in ins, so callers must check off,
    // or track it themselves, to avoid writing it twice.
    void forward(int n) {
        if (n == len)
            next();
        else {
            len -= n;
            off += n;
        }
    }
    // Consumes n units of new length. In a changed section this counts ins down and leaves len
    // whole, so off then indexes into the inserted text.
    void forward2(int n) {
        if (ins == -1)
            forward(n);
        else if (n == ins)
            next();
        else {
            ins -= n;
            off += n;
        }
    }
    size_t index() const { return (i - 2) >> 1; }
    // The text list may be shorter than the section list, because trailing sections without an
    // insertion get no entry.
    DocRef text() const {
        if (!texts || index() >= texts->size())
            return Doc::empty();
        return (*texts)[index()];
    }
    DocRef textBit(int n) const {
        if ((!texts || index() >= texts->size()) && n == 0)
            return Doc::empty();
        return text()->slice(off, off + n);
    }
};

// Both walks advance over the document in between, the result of A and the start of B. A's pure
// deletions and B's pure insertions have no extent there, so they are written first; everything
// else is consumed in pieces of the shorter extent. For example, 2:5 followed by "2 1:0 2" gives
// 2:4: the insertion loses its third character, and its two remaining parts join into one section.
ChangeDesc composeSets(const ChangeDesc &setA, const std::vector<DocRef> *textsA, const ChangeDesc &setB,
                       const std::vector<DocRef> *textsB, std::vector<DocRef> *insert) {
    Sections sections;
    SectionIter a(setA, textsA), b(setB, textsB);
    // True while the last written section is still being continued, so the next piece is added to
    // it instead of starting another.
    bool open = false;
    for (;;) {
        if (a.done() && b.done()) {
            return ChangeDesc(std::move(sections));
        } else if (a.ins == 0) {
            change::addSection(sections, a.len, 0, open);
            a.next();
        } else if (b.len == 0 && !b.done()) {
            change::addSection(sections, 0, b.ins, open);
            if (insert)
                change::addInsert(*insert, sections, b.text());
            b.next();
        } else if (a.done() || b.done()) {
            mismatched();
        } else {
            const int n = std::min(a.len2(), b.len);
            const size_t before = sections.size();
            if (a.ins == -1) {
                // B's insertion belongs to the first piece of its section; later pieces count as
                // deletion only. A kept section passes the test below with -1, but its text is
                // empty and addInsert ignores it.
                const int insB = b.ins == -1 ? -1 : b.off ? 0 : b.ins;
                change::addSection(sections, n, insB, open);
                if (insert && insB)
                    change::addInsert(*insert, sections, b.text());
            } else if (b.ins == -1) {
                // A's deletion is counted with the first piece only, while the inserted text is
                // copied bit by bit as B keeps it.
                change::addSection(sections, a.off ? 0 : a.len, n, open);
                if (insert)
                    change::addInsert(*insert, sections, a.textBit(n));
            } else {
                // B removes what A inserted, so that text vanishes: A's old length is paired
                // directly with B's insertion.
                change::addSection(sections, a.off ? 0 : a.len, b.off ? 0 : b.ins, open);
                if (insert && !b.off)
                    change::addInsert(*insert, sections, b.text());
            }
            // Stays open only if one side has a changed section left over, and this step either
            // wrote a new section or continued an open one. It must be computed before the walks
            // advance, as it reads their remaining lengths.
            open = (a.ins > n || (b.ins >= 0 && b.len > n)) && (open || sections.size() > before);
            a.forward2(n);
            b.forward(n);
        }
    }
}

// Both sets start from the same document; the result is A rewritten to apply after B. B's
// insertions become kept text, and B's deletions shorten whatever A kept or deleted there. With
// insertions 0:2 in A and 0:3 in B at one place, the result is "0:2 3" when before is true and "3
// 0:2" when it is false.
ChangeDesc mapSet(const ChangeDesc &setA, const std::vector<DocRef> *textsA, const ChangeDesc &setB, bool before,
                  std::vector<DocRef> *insert) {
    Sections sections;
    SectionIter a(setA, textsA), b(setB);
    size_t inserted = 0;  // one past the index of the last A section whose insertion is written
    // Compares section positions, so it turns false by itself as soon as A moves to its next
    // section.
    auto written = [&] { return inserted == a.i; };
    for (;;) {
        if ((a.done() && b.len) || (b.done() && a.len)) {
            mismatched();
        } else if (a.ins == -1 && b.ins == -1) {
            const int n = std::min(a.len, b.len);
            change::addSection(sections, n, -1);
            a.forward(n);
            b.forward(n);
        } else if (b.ins >= 0
                   && (a.ins < 0 || written() || (a.off == 0 && (b.len < a.len || (b.len == a.len && !before))))) {
            int left = b.len;
            change::addSection(sections, b.ins, -1);
            // Passes over the part of A that B deletes. An A section ending inside it still gets
            // its insertion written, now with no old length: "3 0:2 3" mapped over 6:0 gives 0:2.
            while (left) {
                if (a.done())
                    mismatched();
                const int piece = std::min(a.len, left);
                if (a.ins >= 0 && !written() && a.len <= piece) {
                    change::addSection(sections, 0, a.ins);
                    if (insert)
                        change::addInsert(*insert, sections, a.text());
                    inserted = a.i;
                }
                a.forward(piece);
                left -= piece;
            }
            b.next();
        } else if (a.ins >= 0) {
            // Counts how much of A's deletion is still there after B. Mapping 4:1 over "1 2:0 1"
            // gives 2:1, as two of the four characters are already gone.
            int counted = 0, left = a.len;
            while (left) {
                if (b.ins == -1) {
                    const int piece = std::min(left, b.len);
                    counted += piece;
                    left -= piece;
                    b.forward(piece);
                } else if (b.ins == 0 && b.len < left) {
                    left -= b.len;
                    b.next();
                } else {
                    // B inserts here or deletes up to or past A's end. A's insertion is marked as
                    // written below, so the next round takes the B branch and then returns to what
                    // is left of A.
                    break;
                }
            }
            // A section split by B writes its insertion once; further pieces only delete.
            const bool fresh = !written();
            change::addSection(sections, counted, fresh ? a.ins : 0);
            if (insert && fresh)
                change::addInsert(*insert, sections, a.text());
            inserted = a.i;
            a.forward(a.len - left);
        } else if (a.done() && b.done()) {
            return ChangeDesc(std::move(sections));
        } else {
            mismatched();
        }
    }
}

} // namespace

namespace change {

// Keeps the list compact: empty sections are dropped, and neighbours merge when both are kept,
// both are pure deletions or both are pure insertions. Adding a kept 2 after a kept 3 leaves a
// single kept 5. Other adjacent changes stay separate unless join is set.
void addSection(Sections &sections, int length, int inserted, bool join) {
    if (length == 0 && inserted <= 0)
        return;
    const size_t last = sections.size();
    if (last) {
        int &lastLen = sections[last - 2];
        int &lastIns = sections[last - 1];
        if (inserted <= 0 && inserted == lastIns) {
            lastLen += length;
            return;
        }
        if (length == 0 && lastLen == 0) {
            lastIns += inserted;
            return;
        }
        if (join) {
            lastLen += length;
            lastIns += inserted;
            return;
        }
    }
    sections.push_back(length);
    sections.push_back(inserted);
}

// Call this after addSection for the same change, because the text goes to whatever section is now
// last; at least one section must exist.
void addInsert(std::vector<DocRef> &texts, const Sections &sections, const DocRef &text) {
    if (text->length() == 0)
        return;
    const size_t index = (sections.size() - 2) >> 1;
    // The last section already has a text, so addSection merged into it and the new text follows
    // the old.
    if (index < texts.size()) {
        texts.back() = texts.back()->append(text);
    } else {
        // Sections without a text get empty entries, so that list index and section index agree.
        while (texts.size() < index)
            texts.push_back(Doc::empty());
        texts.push_back(text);
    }
}

} // namespace change

int ChangeDesc::length() const {
    int n = 0;
    for (size_t i = 0; i < sections().size(); i += 2)
        n += sections()[i];
    return n;
}

int ChangeDesc::newLength() const {
    int n = 0;
    for (size_t i = 0; i < sections().size(); i += 2) {
        const int ins = sections()[i + 1];
        n += ins < 0 ? sections()[i] : ins;
    }
    return n;
}

// Tells whether nothing changes, not whether the length is zero. One pair is enough to test
// because addSection merges adjacent kept sections.
bool ChangeDesc::empty() const {
    const Sections &s = sections();
    return s.empty() || (s.size() == 2 && s[1] < 0);
}

// Walks to the section that holds pos. For "2 3:1 4", position 3 lies inside the deleted stretch 2
// to 5: in simple mode it maps to 2 with a negative assoc and to 3 otherwise, and with trackDel it
// yields nullopt.
std::optional<int> ChangeDesc::mapPosTracked(int pos, int assoc, MapMode mode) const {
    const Sections &s = sections();
    int posA = 0, posB = 0;
    for (size_t i = 0; i < s.size(); i += 2) {
        const int len = s[i], ins = s[i + 1], endA = posA + len;
        if (ins < 0) {
            if (endA > pos)
                return posB + (pos - posA);
            posB += len;
        } else {
            // trackDel needs text removed on both sides of pos; trackBefore and trackAfter need it
            // only on the named side. A pure insertion meets none of these tests.
            if (mode != MapMode::simple && endA >= pos
                && ((mode == MapMode::trackDel && posA < pos && endA > pos)
                    || (mode == MapMode::trackBefore && posA < pos) || (mode == MapMode::trackAfter && endA > pos)))
                return std::nullopt;
            // A position at the start of a replacement stays at its start whatever assoc is. At a
            // pure insertion only a negative assoc stops here; otherwise the walk goes on and adds
            // the inserted length.
            if (endA > pos || (endA == pos && assoc < 0 && !len))
                return pos == posA || assoc < 0 ? posB : posB + ins;
            posB += ins;
        }
        posA = endA;
    }
    // The end of the document itself is a valid position and falls through to the return.
    if (pos > posA)
        throw RangeError(
            QStringLiteral("Position %1 is out of range for changeset of length %2").arg(pos).arg(posA));
    return posB;
}

// The first changed section reaching the range decides, and touching an edge is enough. For a
// deletion from 4 to 8, the range 5 to 7 is covered, while 4 to 7 is only touched.
Touch ChangeDesc::touchesRange(int from, int to) const {
    const Sections &s = sections();
    int pos = 0;
    for (size_t i = 0; i < s.size() && pos <= to; i += 2) {
        const int len = s[i], end = pos + len;
        if (s[i + 1] >= 0 && end >= from)
            return pos < from && end > to ? Touch::cover : Touch::touches;
        pos = end;
    }
    return Touch::none;
}

void ChangeDesc::iterGaps(const std::function<void(int, int, int)> &f) const {
    const Sections &s = sections();
    int posA = 0, posB = 0;
    for (size_t i = 0; i < s.size(); i += 2) {
        const int len = s[i], ins = s[i + 1];
        if (ins < 0) {
            f(posA, posB, len);
            posB += len;
        } else {
            posB += ins;
        }
        posA += len;
    }
}

namespace {

// Joins each run of adjacent changed sections into one range.
template <typename F>
void walkChanges(const Sections &s, bool individual, F &&f) {
    int posA = 0, posB = 0;
    for (size_t i = 0; i < s.size();) {
        int len = s[i++], ins = s[i++];
        if (ins < 0) {
            posA += len;
            posB += len;
            continue;
        }
        int endA = posA, endB = posB;
        const size_t first = (i - 2) >> 1;
        size_t lastIndex = first;
        // Takes in further changed sections until a kept one or the end. "2 1:0 0:3 4" reports one
        // change, 2 to 3 becoming 2 to 5; with individual set it reports two.
        for (;;) {
            endA += len;
            endB += ins;
            lastIndex = (i - 2) >> 1;
            if (individual || i == s.size() || s[i + 1] < 0)
                break;
            len = s[i++];
            ins = s[i++];
        }
        f(posA, endA, posB, endB, first, lastIndex);
        posA = endA;
        posB = endB;
    }
}

} // namespace

void ChangeDesc::iterChangedRanges(const std::function<void(int, int, int, int)> &f, bool individual) const {
    walkChanges(sections(), individual,
                [&](int fromA, int toA, int fromB, int toB, size_t, size_t) { f(fromA, toA, fromB, toB); });
}

void ChangeSet::iterChanges(const std::function<void(int, int, int, int, const DocRef &)> &f, bool individual) const {
    walkChanges(sections(), individual, [&](int fromA, int toA, int fromB, int toB, size_t first, size_t last) {
        DocRef text = Doc::empty();
        // A joined range can span several sections, so their texts are strung together in order.
        for (size_t k = first; k <= last; ++k)
            if (sections()[k * 2 + 1] > 0)
                text = text->append(insertedAt(k));
        f(fromA, toA, fromB, toB, text);
    });
}

ChangeDesc ChangeDesc::composeDesc(const ChangeDesc &other) const {
    if (empty())
        return other;
    if (other.empty())
        return *this;
    return composeSets(*this, nullptr, other, nullptr, nullptr);
}

ChangeDesc ChangeDesc::mapDesc(const ChangeDesc &other, bool before) const {
    if (other.empty())
        return *this;
    return mapSet(*this, nullptr, other, before, nullptr);
}

// Swapping the numbers of each change turns "2 3:1" into "2 1:3"; kept sections read the same both
// ways.
ChangeDesc ChangeDesc::invertedDesc() const {
    Sections s = sections();
    for (size_t i = 0; i < s.size(); i += 2)
        if (s[i + 1] >= 0)
            std::swap(s[i], s[i + 1]);
    return ChangeDesc(std::move(s));
}

QString ChangeDesc::toString() const {
    QStringList parts;
    const Sections &s = sections();
    for (size_t i = 0; i < s.size(); i += 2)
        parts << (s[i + 1] >= 0 ? QStringLiteral("%1:%2").arg(s[i]).arg(s[i + 1]) : QString::number(s[i]));
    return parts.join(QLatin1Char(' '));
}

DocRef ChangeSet::insertedAt(size_t k) const { return k < _inserted.size() ? _inserted[k] : Doc::empty(); }

ChangeSet ChangeSet::emptyOf(int length) {
    return ChangeSet(length ? Sections{length, -1} : Sections{}, {});
}

DocRef ChangeSet::apply(const DocRef &doc) const {
    if (length() != doc->length())
        throw RangeError(QStringLiteral("Applying change set to a document with the wrong length"));
    DocRef out = doc;
    iterChanges([&](int fromA, int toA, int fromB, int, const DocRef &text) {
        // Earlier replacements have already shifted the text, so the start is in new coordinates
        // while the length is the old one. In "0:2 3 1:0" the deletion at old position 3 is
        // carried out at 5.
        out = out->replace(fromB, fromB + (toA - fromA), text);
    });
    return out;
}

// Needs the document as it was before the change, since the deleted text is cut from it by old
// positions.
ChangeSet ChangeSet::invert(const DocRef &doc) const {
    Sections s = sections();
    std::vector<DocRef> texts;
    int pos = 0;
    for (size_t i = 0; i < s.size(); i += 2) {
        const int len = s[i], ins = s[i + 1];
        if (ins >= 0) {
            s[i] = ins;
            s[i + 1] = len;
            const size_t index = i >> 1;
            while (texts.size() < index)
                texts.push_back(Doc::empty());
            texts.push_back(len ? doc->slice(pos, pos + len) : Doc::empty());
        }
        pos += len;
    }
    return ChangeSet(std::move(s), std::move(texts));
}

ChangeSet ChangeSet::compose(const ChangeSet &other) const {
    if (empty())
        return other;
    if (other.empty())
        return *this;
    std::vector<DocRef> texts;
    ChangeDesc d = composeSets(*this, &_inserted, other, &other._inserted, &texts);
    return ChangeSet(d, std::move(texts));
}

// Insertions of the other set at the same position end up in front of this set's.
ChangeSet ChangeSet::map(const ChangeDesc &other) const {
    if (other.empty())
        return *this;
    return mapDesc(other, false);
}

ChangeSet ChangeSet::mapDesc(const ChangeDesc &other, bool before) const {
    std::vector<DocRef> texts;
    ChangeDesc d = mapSet(*this, &_inserted, other, before, &texts);
    return ChangeSet(d, std::move(texts));
}

// Splits the set by pairs of bounds: changes outside the ranges stay in the first result, those
// inside go to the second. Each side records the other's changes as kept text, so both still span
// the original document.
ChangeSet::Filtered ChangeSet::filter(const std::vector<int> &bounds) const {
    Sections kept, filtered;
    std::vector<DocRef> texts;
    SectionIter it(*this, &_inserted);
    size_t i = 0;
    int pos = 0;
    for (;;) {
        // An odd last bound has no end: the ranges stop there.
        const bool more = i + 1 < bounds.size();
        const int next = more ? bounds[i] : Doc::kEnd;
        const int end = more ? bounds[i + 1] : Doc::kEnd;
        i += 2;
        // An insertion exactly at the start of a range counts as outside, hence the test for zero
        // length. One at the end of a range is also outside, as the inner loop stops there.
        while (pos < next || (pos == next && it.len == 0)) {
            if (it.done())
                return {ChangeSet(std::move(kept), std::move(texts)), ChangeDesc(std::move(filtered))};
            const int len = std::min(it.len, next - pos);
            change::addSection(filtered, len, -1);
            // A replacement cut by a bound gives its whole insertion to the side holding its first
            // piece. With 4:2 at the start and a range from 2, the first result gets 2:2 and the
            // second 2:0.
            const int ins = it.ins == -1 ? -1 : it.off == 0 ? it.ins : 0;
            change::addSection(kept, len, ins);
            if (ins > 0)
                change::addInsert(texts, kept, it.text());
            it.forward(len);
            pos += len;
        }
        while (pos < end) {
            if (it.done())
                return {ChangeSet(std::move(kept), std::move(texts)), ChangeDesc(std::move(filtered))};
            const int len = std::min(it.len, end - pos);
            change::addSection(kept, len, -1);
            change::addSection(filtered, len, it.ins == -1 ? -1 : it.off == 0 ? it.ins : 0);
            it.forward(len);
            pos += len;
        }
    }
}

// A kept section becomes a bare number, a change an array of the deleted length followed by the
// inserted lines; a pure deletion has the length alone.
Json ChangeSet::toJson() const {
    Json out = Json::array();
    const Sections &s = sections();
    for (size_t i = 0; i < s.size(); i += 2) {
        const int len = s[i], ins = s[i + 1];
        if (ins < 0) {
            out.push_back(len);
            continue;
        }
        Json part = Json::array({len});
        if (ins > 0)
            for (const QString &line : insertedAt(i >> 1)->toJson())
                part.push_back(toStd(line));
        out.push_back(std::move(part));
    }
    return out;
}

ChangeSet ChangeSet::of(const ChangeSpec &changes, int length, const std::optional<QString> &lineSep) {
    Sections sections;
    std::vector<DocRef> texts;
    int pos = 0;
    std::optional<ChangeSet> total;
    // Every request is given in positions of the original document, so a later set is mapped over
    // the total before being composed with it.
    auto addSet = [&](const ChangeSet &set) { total = total ? total->compose(set.map(*total)) : set; };
    auto flush = [&](bool force) {
        if (!force && sections.empty())
            return;
        // Text after the last change is added as kept, because a set must span the full document
        // for map and compose to match lengths.
        if (pos < length)
            change::addSection(sections, length - pos, -1);
        addSet(ChangeSet(std::move(sections), std::move(texts)));
        // The vectors were moved from, so they are reset before the next batch collects into them.
        sections = {};
        texts = {};
        pos = 0;
    };
    std::function<void(const ChangeSpec &)> process = [&](const ChangeSpec &request) {
        if (auto *list = std::get_if<ChangeSpecs>(&request.value)) {
            for (const ChangeSpec &item : *list)
                process(item);
        } else if (auto *set = std::get_if<ChangeSet>(&request.value)) {
            if (set->length() != length)
                throw RangeError(QStringLiteral("Mismatched change set length (got %1, expected %2)")
                                     .arg(set->length())
                                     .arg(length));
            // Changes gathered so far are added first, which keeps the requests in the order
            // given.
            flush(false);
            addSet(*set);
        } else if (auto *c = std::get_if<Change>(&request.value)) {
            const int from = c->from, to = c->to.value_or(c->from);
            DocRef text = Doc::empty();
            if (auto *s = std::get_if<QString>(&c->insert)) {
                if (!s->isEmpty())
                    text = Doc::of(text::splitLines(*s, lineSep));
            } else if (auto *d = std::get_if<DocRef>(&c->insert)) {
                if (*d)
                    text = *d;
            }
            if (from > to || from < 0 || to > length)
                throw RangeError(QStringLiteral("Invalid change range %1 to %2 (in doc of length %3)")
                                     .arg(from)
                                     .arg(to)
                                     .arg(length));
            if (!text->length() && from == to)
                return;
            // One batch can only run left to right. After a change ending at 6, another from 2
            // closes the batch and starts a new one, while one from 6 continues it.
            if (from < pos)
                flush(false);
            if (from > pos)
                change::addSection(sections, from - pos, -1);
            change::addSection(sections, to - from, text->length());
            change::addInsert(texts, sections, text);
            pos = to;
        }
    };
    process(changes);
    // Forced when there is no total yet, so a request without any change still yields a set of the
    // right length and the dereference below has a value.
    flush(!total);
    return *total;
}

} // namespace stelvane::notes
