/*
 * Checks the two walks over range sets: one cuts a stretch into spans and points with the values
 * active there, the other reports where two groups of sets differ. Small recorders turn the
 * callbacks into short strings, so a whole walk can be compared in one line. A brute force cover
 * over random sets backs up the handwritten cases.
 */
#include "stelvane_notes/src/editor/state/rangeset.h"

#include <random>

#include <gtest/gtest.h>

namespace stelvane::notes {
namespace {

class CursorTestMark : public RangeValue {
public:
    CursorTestMark(int id, bool isPoint) : id(id) { point = isPoint; }
    int id;
    // The cast is unchecked, so these marks may only be compared with marks of the same type.
    bool eq(const RangeValue &other) const override { return static_cast<const CursorTestMark &>(other).id == id; }
    QString toString() const override { return QString::number(id); }
};
RangeValueRef cmark(int id, bool isPoint = false) { return std::make_shared<CursorTestMark>(id, isPoint); }

QString ids(const Values &values) {
    QStringList out;
    for (const RangeValueRef &v : values)
        out << v->toString();
    return out.join(',');
}

// Logs "s3-4[1,2]" for a span from 3 to 4 with marks 1 and 2 active, and "p4-5:8[1]" for point 8
// inside mark 1.
struct SpanLog : SpanIterator {
    QStringList log;
    void span(int from, int to, const Values &active) override { log << QStringLiteral("s%1-%2[%3]").arg(from).arg(to).arg(ids(active)); }
    void point(int from, int to, const RangeValueRef &v, const Values &active) override {
        // The last two strings go in through one arg() call, so a percent sign in the first could
        // not be taken for a placeholder by the second.
        log << QStringLiteral("p%1-%2:%3[%4]").arg(from).arg(to).arg(v->toString(), ids(active));
    }
};

// Logs "r8-9[2|3]" where the active values differ, with the old side left of the bar, and "b8" for
// a moved boundary.
struct CompareLog : RangeComparator {
    QStringList log;
    void compareRange(int from, int to, const Values &a, const Values &b) override {
        log << QStringLiteral("r%1-%2[%3|%4]").arg(from).arg(to).arg(ids(a), ids(b));
    }
    void comparePoint(int from, int to, const RangeValueRef &a, const RangeValueRef &b) override {
        // One side may have no point here; its value is then null and is logged as "-".
        log << QStringLiteral("p%1-%2[%3|%4]").arg(from).arg(to).arg(a ? a->toString() : "-", b ? b->toString() : "-");
    }
    void boundChange(int pos) override { log << QStringLiteral("b%1").arg(pos); }
};

TEST(RangeSetSpans, ReportsSpansAndPoints) {
    SpanLog none;
    // A set without ranges still yields the whole stretch as one span, so a caller gets text to
    // draw even where nothing is marked.
    RangeSet::spans({RangeSet::empty()}, 0, 10, none);
    EXPECT_EQ(none.log, QStringList{"s0-10[]"});

    SpanLog log;
    const RangeSetRef marks = RangeSet::of({{0, 6, cmark(1)}, {3, 8, cmark(2)}});
    // Marks 1 and 2 both cover 4 to 5, but they belong to the earlier set, so point 8 is logged
    // with an empty list.
    const RangeSetRef points = RangeSet::of({{0, 0, cmark(9, true)}, {4, 5, cmark(8, true)}});
    RangeSet::spans({marks, points}, 0, 10, log);
    // A point wraps only active ranges of its own set or later ones.
    EXPECT_EQ(log.log.join(' '), QString("p0-0:9[] s0-3[1] s3-4[1,2] p4-5:8[] s5-6[1,2] s6-8[2] s8-10[]"));
    SpanLog wrapped;
    // With mark 1 and point 8 in the same set, the point does list the mark around it.
    RangeSet::spans({RangeSet::of({{0, 6, cmark(1)}, {4, 5, cmark(8, true)}})}, 0, 6, wrapped);
    EXPECT_EQ(wrapped.log.join(' '), QString("s0-4[1] p4-5:8[1] s5-6[1]"));

    // A non-empty point ending where the previous point ended is passed over.
    SpanLog twice;
    // The second point, 4 to 5, lies within the first, 2 to 5, and ends with it. The walk goes on
    // at 5 without reporting it.
    RangeSet::spans({RangeSet::of({{2, 5, cmark(1, true)}}), RangeSet::of({{4, 5, cmark(2, true)}})}, 0, 6, twice);
    EXPECT_EQ(twice.log.join(' '), QString("s0-2[] p2-5:1[] s5-6[]"));
}

// Over random sets, the active list of every unit equals the ranges that
// cover it.
TEST(RangeSetSpans, ActiveRangesMatchABruteForceCover) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(44113);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 200; ++round) {
        std::vector<std::vector<Range>> all(size_t(1 + pick(3)));
        std::vector<RangeSetRef> sets;
        // The counter runs on across the sets of a round, so an id names exactly one range.
        int id = 0;
        for (auto &ranges : all) {
            for (int n = pick(400); n > 0; --n) {
                const int from = pick(300);
                // Ranges are at least 1 long and end at 319 at the latest, so the walk up to 330
                // passes all their ends.
                ranges.push_back({from, from + 1 + pick(20), cmark(id++)});
            }
            sets.push_back(RangeSet::of(ranges, true));
        }
        struct Units : SpanIterator {
            // A multiset keeps repeats, so a range reported twice for one unit would show up as a
            // difference.
            std::map<int, std::multiset<int>> seen;
            void span(int from, int to, const Values &active) override {
                for (int p = from; p < to; ++p)
                    for (const RangeValueRef &v : active)
                        seen[p].insert(static_cast<const CursorTestMark &>(*v).id);
            }
            void point(int, int, const RangeValueRef &, const Values &) override { ADD_FAILURE() << "no points here"; }
        } units;
        RangeSet::spans(sets, 0, 330, units);
        for (int p = 0; p < 330; ++p) {
            std::multiset<int> want;
            for (const auto &ranges : all)
                for (const Range &r : ranges)
                    if (r.from <= p && r.to > p)
                        want.insert(static_cast<const CursorTestMark &>(*r.value).id);
            // Indexing the map creates an empty entry for a unit with no active range, which then
            // matches an empty expectation.
            ASSERT_EQ(units.seen[p], want) << round << " at " << p;
        }
    }
}

TEST(RangeSetCompare, ReportsOnlyDifferences) {
    CompareLog quiet;
    RangeSet::compareIn({RangeSet::empty()}, {RangeSet::empty()}, ChangeSet::emptyOf(0), quiet, 0, 0);
    EXPECT_TRUE(quiet.log.isEmpty());

    CompareLog point;
    // Even in a document of length 0 a point that exists on one side only must be reported.
    RangeSet::compareIn({RangeSet::empty()}, {RangeSet::of({{0, 0, cmark(1, true)}})}, ChangeSet::emptyOf(0), point, 0, 0);
    EXPECT_EQ(point.log, QStringList{"p0-0[-|1]"});

    const RangeSetRef before = RangeSet::of({{2, 6, cmark(1)}, {8, 9, cmark(2)}});
    CompareLog same;
    RangeSet::compareIn({before}, {before}, ChangeSet::emptyOf(20), same, 0, 20);
    EXPECT_TRUE(same.log.isEmpty());

    CompareLog changed;
    const RangeSetRef after = RangeSet::of({{2, 6, cmark(1)}, {8, 9, cmark(3)}});
    RangeSet::compareIn({before}, {after}, ChangeSet::emptyOf(20), changed, 0, 20);
    // Mark 1 is the same on both sides and stays silent; only the stretch where 2 became 3 is
    // logged.
    EXPECT_EQ(changed.log, QStringList{"r8-9[2|3]"});

    // Moved through an insertion, the unchanged ranges compare equal.
    const ChangeSet insert = ChangeSet::of(Change{0, std::nullopt, QString("xx")}, 20);
    CompareLog mapped;
    // The stretch is given in positions of the new document, which is 20 + 2 long. The ranges now
    // lie at 4 to 8 and 10 to 11.
    RangeSet::compareIn({before}, {RangeSet::map(before, insert)}, insert, mapped, 0, 22);
    EXPECT_TRUE(mapped.log.isEmpty()) << mapped.log.join(' ').toStdString();

    // A boundary that moved is reported, then at each following plain step.
    CompareLog bound;
    RangeSet::compareIn({RangeSet::of({{2, 6, cmark(1)}})}, {RangeSet::of({{2, 6, cmark(1)}, {6, 8, cmark(1)}})},
                        ChangeSet::emptyOf(20), bound, 0, 20);
    // The old side has nothing from 6 to 8, so the left half of the entry is empty, although the
    // added range carries the same id as the one before it.
    EXPECT_EQ(bound.log.join(' '), QString("r6-8[|1] b8"));

    // Order counts: the same two values swapped are not the same list.
    EXPECT_FALSE(rangeset::sameValues({cmark(1), cmark(2)}, {cmark(2), cmark(1)}));
    EXPECT_TRUE(rangeset::sameValues({cmark(1), cmark(2)}, {cmark(1), cmark(2)}));
}

} // namespace
} // namespace stelvane::notes
