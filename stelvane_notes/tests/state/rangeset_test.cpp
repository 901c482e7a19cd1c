/*
 * Checks how range sets are built, mapped through changes, updated and queried. The builder packs
 * sorted ranges into chunks and moves overlapping ones into further layers, and the later tests
 * depend on that layout, for instance when they expect untouched chunks to be shared. Most results
 * are compared as text dumps of the ranges. The last test checks mapping and updating against a
 * simple model that treats each range alone.
 */
#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/src/editor/state/rangeset.h"

#include <random>

#include <gtest/gtest.h>

namespace stelvane::notes {
namespace {

class RangeTestMark : public RangeValue {
public:
    // The sides and the point flag are inherited fields, which a derived constructor can only
    // assign in its body, not in its initializer list.
    explicit RangeTestMark(int id, int start = 0, int end = 0, bool isPoint = false) : id(id) {
        startSide = start;
        endSide = end;
        point = isPoint;
    }
    int id;
    bool eq(const RangeValue &other) const override { return static_cast<const RangeTestMark &>(other).id == id; }
    QString toString() const override { return QString::number(id); }
};

RangeValueRef mark(int id, int start = 0, int end = 0, bool isPoint = false) {
    return std::make_shared<RangeTestMark>(id, start, end, isPoint);
}

// Every range of the set as "from-to:id", layer by layer.
QStringList rangeTestDump(const RangeSetRef &set, int from = 0, int to = kFar) {
    QStringList out;
    set->between(from, to, [&](int f, int t, const RangeValueRef &v) {
        out << QStringLiteral("%1-%2:%3").arg(f).arg(t).arg(v->toString());
        // True keeps the walk going; false would end it after this range.
        return true;
    });
    return out;
}

// The chain of layers ends in an empty set, which is the stop condition, so an empty set has 0
// layers. The raw pointers stay valid because the caller's ref keeps the chain alive.
int layers(const RangeSetRef &set) {
    int n = 0;
    for (const RangeSet *s = set.get(); !s->isEmpty(); s = s->nextLayer.get())
        ++n;
    return n;
}

TEST(RangeSets, BuilderFillsChunksAndLayers) {
    const RangeSetRef none = RangeSetBuilder().finish();
    EXPECT_TRUE(none->isEmpty());
    EXPECT_EQ(none->length(), 0);
    // A set without points has -1 here, which keeps it apart from one whose points have length 0.
    EXPECT_EQ(none->maxPoint, -1);

    // One range more than fits: a chunk takes 250, so the last range opens a second chunk. As the
    // ranges do not overlap, no further layer appears.
    RangeSetBuilder many;
    for (int i = 0; i < 251; ++i)
        many.add(i * 2, i * 2 + 1, mark(i));
    const RangeSetRef big = many.finish();
    ASSERT_EQ(big->chunks.size(), 2u);
    EXPECT_EQ(big->chunks[0]->size(), 250u);
    EXPECT_EQ(big->chunks[1]->size(), 1u);
    EXPECT_TRUE(big->nextLayer->isEmpty());
    // The length is the end of the last range, 250 * 2 + 1.
    EXPECT_EQ(big->length(), 501);

    // The range 2 to 3 overlaps 0 to 10 and goes to the second layer. The range 5 to 20 also
    // overlaps 0 to 10, but it fits behind 2 to 3, so two layers are enough.
    const RangeSetRef two = RangeSet::of({{0, 10, mark(1)}, {2, 3, mark(2)}, {5, 20, mark(3)}});
    EXPECT_EQ(layers(two), 2);
    EXPECT_EQ(rangeTestDump(two), (QStringList{"0-10:1", "2-3:2", "5-20:3"}));
    EXPECT_EQ(two->nextLayer->chunks[0]->size(), 2u);
    // The length spans the layers: the first one ends at 10, the second at 20.
    EXPECT_EQ(two->length(), 20);

    // Touching ends share a layer unless the sides put the new one first.
    EXPECT_EQ(layers(RangeSet::of({{0, 5, mark(1)}, {5, 8, mark(2)}})), 1);
    // Both ranges meet at 5, but the first ends on side 1 and the second starts on side -1, so
    // they overlap by side and need two layers.
    EXPECT_EQ(layers(RangeSet::of({{0, 5, mark(1, 0, 1)}, {5, 8, mark(2, -1, 0)}})), 2);

    // The longest point counts, here 0 to 4 with length 4, not the number of points.
    EXPECT_EQ(RangeSet::of({{0, 4, mark(1, 0, 0, true)}, {6, 7, mark(2, 0, 0, true)}})->maxPoint, 4);
}

TEST(RangeSets, BuilderRejectsMisuse) {
    try {
        RangeSet::of({{10, 12, mark(1)}, {5, 6, mark(2)}});
        FAIL();
    } catch (const StateError &e) {
        EXPECT_EQ(e.sentence(), QString("Ranges must be added sorted by `from` position and `startSide`"));
    }
    // Against 0 to 10 in the first layer the start 1 is still in order. It is out of order only
    // against 2 to 3 in the second layer, so the check must hold there as well.
    EXPECT_THROW(RangeSet::of({{0, 10, mark(1)}, {2, 3, mark(2)}, {1, 5, mark(3)}}), StateError);
    EXPECT_EQ(rangeTestDump(RangeSet::of({{10, 12, mark(1)}, {5, 6, mark(2)}}, true)),
              (QStringList{"5-6:2", "10-12:1"}));

    RangeSetBuilder b;
    b.add(0, 1, mark(1));
    b.finish();
    try {
        b.add(2, 3, mark(2));
        FAIL();
    } catch (const StateError &e) {
        EXPECT_EQ(e.sentence(), QString("This RangeSetBuilder was already finished"));
    }
    RangeSetBuilder idle;
    idle.finish();
    EXPECT_NO_THROW(idle.add(0, 1, mark(1)));  // finished while empty: still usable
}

TEST(RangeSets, MapMovesDropsAndShares) {
    const RangeSetRef set = RangeSet::of({{2, 4, mark(1)}, {6, 6, mark(2)}, {8, 12, mark(3)}});
    // An empty change hands back the same set, so callers can compare refs to see that nothing
    // moved.
    EXPECT_EQ(RangeSet::map(set, ChangeSet::emptyOf(20)), set);

    // Insert 3 at 0: everything moves.
    EXPECT_EQ(rangeTestDump(RangeSet::map(set, ChangeSet::of(Change{0, std::nullopt, QString("abc")}, 20))),
              (QStringList{"5-7:1", "9-9:2", "11-15:3"}));
    // Replace [5, 7): the point at 6 is deleted (track-del), the rest stays.
    EXPECT_EQ(rangeTestDump(RangeSet::map(set, ChangeSet::of(Change{5, 7, QString("xy")}, 20))),
              (QStringList{"2-4:1", "8-12:3"}));
    // A chunk strictly inside a replaced stretch is dropped whole.
    EXPECT_EQ(rangeTestDump(RangeSet::map(set, ChangeSet::of(Change{1, 13, QString("z")}, 20))), QStringList());

    // Untouched chunks are shared by the mapped set.
    RangeSetBuilder b;
    for (int i = 0; i < 600; ++i)
        b.add(i * 3, i * 3 + 1, mark(i));
    const RangeSetRef big = b.finish();
    // The 600 ranges fill chunks of 250, 250 and 100. The second chunk ends at 499 * 3 + 1 = 1498,
    // before the deletion at 1700, so only the third has to be rebuilt.
    const RangeSetRef moved = RangeSet::map(big, ChangeSet::of(Change{1700, 1701, std::monostate{}}, 1800));
    ASSERT_EQ(moved->chunks.size(), 3u);
    EXPECT_EQ(moved->chunks[0], big->chunks[0]);
    EXPECT_EQ(moved->chunks[1], big->chunks[1]);
    EXPECT_NE(moved->chunks[2], big->chunks[2]);
}

TEST(RangeSets, UpdateAddsAndFilters) {
    const RangeSetRef set = RangeSet::of({{0, 2, mark(1)}, {4, 6, mark(2)}, {8, 9, mark(3)}});
    // An update that asks for nothing returns the set itself, and so does filtering an empty one.
    EXPECT_EQ(RangeSet::update(set, {}), set);
    const RangeSetRef none = RangeSet::empty();
    RangeSet::Update onlyFilter;
    onlyFilter.filter = [](int, int, const RangeValueRef &) { return false; };
    EXPECT_EQ(RangeSet::update(none, onlyFilter), none);

    RangeSet::Update u;
    // The new range 3 to 5 overlaps 4 to 6 and therefore lands in a second layer.
    u.add = {{3, 5, mark(7)}};
    u.filter = [](int, int, const RangeValueRef &v) { return static_cast<const RangeTestMark &>(*v).id != 3; };
    u.filterFrom = 5;
    u.filterTo = 9;
    int asked = 0;
    auto counting = u;
    // Calls the filter of u, not its own copy, which this assignment replaces; going through
    // counting.filter would recurse without end.
    counting.filter = [&](int f, int t, const RangeValueRef &v) {
        ++asked;
        // Touching the stretch at either edge is enough for a range to be asked about.
        EXPECT_TRUE(t >= 5 && f <= 9);
        return u.filter(f, t, v);
    };
    const RangeSetRef updated = RangeSet::update(set, counting);
    EXPECT_EQ(asked, 2);  // (0, 2) lies outside the filter stretch
    QStringList all = rangeTestDump(updated);
    // The dump goes layer by layer, not by position, so it is sorted before comparing.
    all.sort();
    EXPECT_EQ(all, (QStringList{"0-2:1", "3-5:7", "4-6:2"}));
    EXPECT_EQ(layers(updated), 2);
}

TEST(RangeSets, BetweenStopsWhenAsked) {
    const RangeSetRef set = RangeSet::of({{0, 10, mark(1)}, {2, 3, mark(2)}, {5, 20, mark(3)}});
    EXPECT_EQ(rangeTestDump(set, 11, 30), (QStringList{"5-20:3"}));
    // A range that merely touches the queried position is included: 2 to 3 ends exactly at 3.
    EXPECT_EQ(rangeTestDump(set, 3, 3), (QStringList{"0-10:1", "2-3:2"}));
    int calls = 0;
    // The first call already returns false, and that must end the walk across the layers, not only
    // in the current one.
    set->between(0, 30, [&](int, int, const RangeValueRef &) { return ++calls < 1; });
    EXPECT_EQ(calls, 1);
}

// Random sets and edits: mapping agrees with mapping each range alone
// (ranges whose own stretch is covered by a replacement may go), and
// update keeps exactly the filtered old ranges plus the additions.
TEST(RangeSets, RandomMapAndUpdateAgreeWithAPerRangeModel) {
    std::mt19937 rng(44112);
    // Guards against a zero bound, for which the remainder would be undefined.
    auto pick = [&](int n) { return n <= 0 ? 0 : int(rng() % unsigned(n)); };
    for (int round = 0; round < 300; ++round) {
        const int length = 50 + pick(600);
        std::vector<Range> ranges;
        for (int n = pick(700); n > 0; --n) {
            const int from = pick(length + 1);
            // About a quarter of the ranges are made empty on purpose, and the others can become
            // empty by a draw of 0 or at the document's end.
            const int to = pick(4) ? std::min(length, from + pick(8)) : from;
            // Empty ranges get side -1 or 0 at both ends, so mapping is tried with either lean at
            // an insertion.
            const int side = from == to ? pick(2) - 1 : 0;
            // The index serves as id, so no two dump entries are equal and the size checks below
            // can detect lost or doubled ranges.
            ranges.push_back({from, to, mark(int(ranges.size()), side, side)});
        }
        const RangeSetRef set = RangeSet::of(ranges, true);
        ASSERT_EQ(rangeTestDump(set).size(), qsizetype(ranges.size()));

        ChangeSpecs changes;
        for (int n = pick(5); n > 0; --n) {
            const int from = pick(length + 1);
            // The inserted text may be empty, which makes the change a plain deletion, or no
            // change at all when its stretch is empty too.
            changes.push_back(Change{from, std::min(length, from + pick(30)), QString(pick(5), QChar('x'))});
        }
        const ChangeSet cs = ChangeSet::of(changes, length);
        QStringList got = rangeTestDump(RangeSet::map(set, cs));
        QSet<QString> gotSet(got.begin(), got.end());
        ASSERT_EQ(gotSet.size(), got.size());
        QSet<QString> model, optional;
        for (const Range &r : ranges) {
            const RangeValue &v = *r.value;
            int nf, nt;
            if (r.from == r.to) {
                // An empty range can be lost when the text around it is deleted; the tracked
                // mapping then gives no position, and the model expects the range to be gone.
                auto m = cs.mapPosTracked(r.from, v.startSide, v.mapMode());
                if (!m)
                    continue;
                nf = nt = *m;
            } else {
                nf = cs.mapPos(r.from, v.startSide);
                nt = cs.mapPos(r.to, v.endSide);
                // The two ends are mapped separately and can cross; such a range has no place
                // left.
                if (nf > nt)
                    continue;
            }
            // A mapped empty range, or one that no change touches, must be in the result. One that
            // is touched may be there or not, because a whole chunk can be dropped at once.
            const QString key = QStringLiteral("%1-%2:%3").arg(nf).arg(nt).arg(v.toString());
            (cs.touchesRange(r.from, r.to) == Touch::none || r.from == r.to ? model : optional).insert(key);
        }
        // The check runs both ways: required ranges must be present, and nothing may appear that
        // the model does not know.
        for (const QString &k : model)
            ASSERT_TRUE(gotSet.contains(k)) << round << " missing " << k.toStdString();
        for (const QString &k : gotSet)
            ASSERT_TRUE(model.contains(k) || optional.contains(k)) << round << " extra " << k.toStdString();

        RangeSet::Update u;
        // The position only grows, so the additions are sorted by start, as the builder demands.
        // Their ids start above 100000 and cannot collide with the at most 699 ids of the old
        // ranges.
        for (int n = pick(20), pos = 0; n > 0; --n) {
            pos += pick(40);
            u.add.push_back({pos, pos + pick(5), mark(100000 + n)});
        }
        u.filterFrom = pick(length);
        u.filterTo = u.filterFrom + pick(200);
        u.filter = [](int, int, const RangeValueRef &v) { return static_cast<const RangeTestMark &>(*v).id % 3 != 0; };
        QStringList want;
        for (const Range &r : ranges) {
            // Both limits are inclusive, and a range outside them is kept without asking the
            // filter.
            const bool touched = r.to >= u.filterFrom && r.from <= *u.filterTo;
            if (!touched || u.filter(r.from, r.to, r.value))
                want << QStringLiteral("%1-%2:%3").arg(r.from).arg(r.to).arg(r.value->toString());
        }
        // Additions are expected unfiltered, even when their id is divisible by 3.
        for (const Range &r : u.add)
            want << QStringLiteral("%1-%2:%3").arg(r.from).arg(r.to).arg(r.value->toString());
        QStringList have = rangeTestDump(RangeSet::update(set, u));
        want.sort();
        have.sort();
        ASSERT_EQ(have, want) << round;
    }
}

} // namespace
} // namespace stelvane::notes
