/*
 * Checks selection ranges and the lists made of them: how direction and hints are packed into
 * flags, how a list is sorted and merged, and how it maps through document changes. Creating and
 * mapping share one normal form, sorted and without overlap, with the main range followed by
 * index. The random test at the end holds both to that form.
 */
#include "stelvane_base/json.h"
#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/src/editor/state/selection.h"

#include <random>

#include <gtest/gtest.h>

namespace stelvane::notes {
namespace {

TEST(Selections, RangesCarryDirectionAssocAndLevel) {
    const SelectionRange back = EditorSelection::range(5, 2);
    EXPECT_EQ(back.from(), 2);
    EXPECT_EQ(back.to(), 5);
    EXPECT_TRUE(back.flags() & SelectionRange::Inverted);
    // The association points from the head into the range: the head is at 2 and the text lies
    // after it, hence 1. For the forward range below it is -1.
    EXPECT_EQ(back.assoc(), 1);
    EXPECT_EQ(back.anchor(), 5);
    EXPECT_EQ(back.head(), 2);

    const SelectionRange fwd = EditorSelection::range(2, 5);
    EXPECT_EQ(fwd.assoc(), -1);
    EXPECT_FALSE(fwd.flags() & SelectionRange::Inverted);

    const SelectionRange point = EditorSelection::range(3, 3);
    EXPECT_EQ(point.assoc(), 0);
    // The low three bits hold the bidi level, and 7 means that there is none.
    EXPECT_EQ(point.flags() & 7, 7);
    EXPECT_EQ(point.bidiLevel(), std::nullopt);

    EXPECT_EQ(EditorSelection::cursor(4, 1).flags(), 16 + 7);
    EXPECT_EQ(EditorSelection::cursor(4, -1, 9).flags(), 8 + 6);  // levels cap at 6
    EXPECT_EQ(EditorSelection::undirectionalRange(1, 4).flags(), 64);
    EXPECT_EQ(EditorSelection::range(3, 3, 120).preferredX(), 120);
}

TEST(Selections, CreateSortsAndMerges) {
    const EditorSelection merged = EditorSelection::create({EditorSelection::range(5, 8), EditorSelection::range(2, 6)});
    ASSERT_EQ(merged.ranges().size(), 1u);
    EXPECT_EQ(merged.main().from(), 2);
    EXPECT_EQ(merged.main().to(), 8);
    // The main range runs forward from 5 to 8, and the merged range keeps that direction, so its
    // head is at the far end.
    EXPECT_EQ(merged.main().head(), 8);
    EXPECT_EQ(merged.mainIndex(), 0);

    EXPECT_EQ(EditorSelection::create({EditorSelection::cursor(5), EditorSelection::cursor(5)}).ranges().size(), 1u);
    // A cursor sitting at the start of a range stays separate, while two equal cursors become one.
    EXPECT_EQ(EditorSelection::create({EditorSelection::cursor(5), EditorSelection::range(5, 8)}).ranges().size(), 2u);

    // The main range is followed through sorting and merging.
    const EditorSelection s = EditorSelection::create(
        {EditorSelection::cursor(20), EditorSelection::range(9, 3), EditorSelection::cursor(1),
         EditorSelection::range(4, 12)},
        3);
    // Sorted by start, 9 to 3 and 4 to 12 overlap and join as 3 to 12. Main index 3 pointed to 4
    // to 12, so it becomes 1, and the result runs forward like that range.
    EXPECT_EQ(s.toString(), QString("EditorSelection([SelectionRange(1), SelectionRange(3 -> 12), "
                                    "SelectionRange(20)], main: 1)"));
    EXPECT_EQ(EditorSelection::create({EditorSelection::cursor(0)}).toString(),
              QString("EditorSelection([SelectionRange(0)], main: 0)"));

    try {
        EditorSelection::create({});
        FAIL();
    } catch (const RangeError &e) {
        EXPECT_EQ(e.sentence(), QString("A selection needs at least one range"));
    }
    // Only the main range is kept, so its index has to go back to 0.
    EXPECT_EQ(s.asSingle().toString(), QString("EditorSelection([SelectionRange(3 -> 12)], main: 0)"));
}

TEST(Selections, MapThroughChanges) {
    const ChangeSet insertAt4 = ChangeSet::of(Change{4, std::nullopt, QString("xyz")}, 10);
    const EditorSelection cursor = EditorSelection::single(4);
    EXPECT_EQ(cursor.map(insertAt4).main().head(), 4);
    // Without a side the cursor stays before text inserted at its position; with side 1 it moves
    // behind it, 4 + 3 = 7.
    EXPECT_EQ(cursor.map(insertAt4, 1).main().head(), 7);
    const EditorSelection range = EditorSelection::single(1, 4);
    EXPECT_EQ(range.map(insertAt4).main().to(), 4);  // does not grow at its edge
    // The start leans inward too: text inserted at 4 stays outside, and the range begins at 7.
    EXPECT_EQ(EditorSelection::single(4, 6).map(insertAt4).main().from(), 7);

    // A range inside a replaced stretch collapses instead of turning over.
    const SelectionRange inside = EditorSelection::range(2, 3).map(ChangeSet::of(Change{1, 5, QString("qqq")}, 10));
    // Leaning inward, the start would go to 4 and the end to 1, behind each other. Both ends are
    // put at 1 instead.
    EXPECT_EQ(inside.from(), 1);
    EXPECT_EQ(inside.to(), 1);

    const EditorSelection same = range.map(ChangeSet::emptyOf(10));
    EXPECT_TRUE(same.sameAs(range));

    // Deleting the text between two ranges merges them.
    const EditorSelection two = EditorSelection::create({EditorSelection::range(0, 2), EditorSelection::cursor(6)}, 1);
    const EditorSelection mapped = two.map(ChangeSet::of(Change{2, 6, std::monostate{}}, 10));
    // The deletion moves the cursor from 6 to 2, the end of the first range. A cursor touching a
    // range is absorbed, and the main index drops from 1 to 0.
    EXPECT_EQ(mapped.ranges().size(), 1u);
    EXPECT_EQ(mapped.mainIndex(), 0);
}

TEST(Selections, EqualityCheckAndJson) {
    // The association is ignored unless the second argument asks for a strict comparison.
    EXPECT_TRUE(EditorSelection::cursor(3, 1).eq(EditorSelection::cursor(3, -1)));
    EXPECT_FALSE(EditorSelection::cursor(3, 1).eq(EditorSelection::cursor(3, -1), true));
    EXPECT_FALSE(EditorSelection::cursor(3, 0, {}, 10).eq(EditorSelection::cursor(3)));
    // On a range that is not empty, the last argument makes no difference, even in a strict
    // comparison.
    EXPECT_TRUE(EditorSelection::range(2, 5).eq(EditorSelection::range(2, 5, {}, {}, 1), true));
    EXPECT_FALSE(EditorSelection::single(2, 5).eq(EditorSelection::single(5, 2)));

    // A position equal to the document length is still valid; 11 in a document of 10 is not.
    EXPECT_NO_THROW(selection::checkSelection(EditorSelection::single(2, 10), 10));
    try {
        selection::checkSelection(EditorSelection::single(2, 11), 10);
        FAIL();
    } catch (const RangeError &e) {
        EXPECT_EQ(e.sentence(), QString("Selection points outside of document"));
    }
    // The JSON stores anchor and head, not the sorted ends, so a backward range keeps its
    // direction.
    EXPECT_EQ(dumpJson(EditorSelection::single(5, 2).toJson()),
              QByteArray(R"({"ranges":[{"anchor":5,"head":2}],"main":0})"));
}

// Random multi-range selections mapped through random edits stay sorted,
// disjoint and inside the new document, and the main range survives.
TEST(Selections, RandomMappingKeepsTheInvariants) {
    std::mt19937 rng(44104);
    auto pick = [&](int n) { return n <= 0 ? 0 : int(rng() % unsigned(n)); };
    for (int round = 0; round < 2000; ++round) {
        const int length = 5 + pick(40);
        std::vector<SelectionRange> ranges;
        // At least one range is made, because creating a selection from an empty list throws.
        for (int n = 1 + pick(5); n > 0; --n) {
            const int a = pick(length + 1);
            // Roughly one range in three is built backward, so direction passes through merging
            // and mapping as well.
            ranges.push_back(pick(3) ? EditorSelection::range(a, std::min(length, a + pick(6)))
                                     : EditorSelection::range(std::min(length, a + pick(6)), a));
        }
        const EditorSelection sel = EditorSelection::create(ranges, pick(int(ranges.size())));
        ChangeSpecs changes;
        for (int n = pick(4); n > 0; --n) {
            const int from = pick(length + 1);
            changes.push_back(Change{from, std::min(length, from + pick(5)), QString(pick(4), QChar('q'))});
        }
        const ChangeSet set = ChangeSet::of(changes, length);
        const EditorSelection mapped = sel.map(set);
        ASSERT_LT(mapped.mainIndex(), int(mapped.ranges().size()));
        // The limit is the new length, since the mapped positions belong to the changed document.
        ASSERT_NO_THROW(selection::checkSelection(mapped, set.newLength()));
        // Starting at -1 lets a cursor at position 0 pass the strict comparison below.
        int prevTo = -1;
        for (const SelectionRange &r : mapped.ranges()) {
            ASSERT_LE(r.from(), r.to());
            // A cursor must lie strictly behind the previous range, as touching it would have
            // merged them. A range with text may start right where the previous one ended.
            ASSERT_TRUE(r.empty() ? r.from() > prevTo : r.from() >= prevTo) << mapped.toString().toStdString();
            prevTo = r.to();
        }
        // Creating from an already normal list changes nothing.
        ASSERT_TRUE(EditorSelection::create(mapped.ranges(), mapped.mainIndex()).eq(mapped, true));
    }
}

} // namespace
} // namespace stelvane::notes
