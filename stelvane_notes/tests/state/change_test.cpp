/*
 * Checks change sets on small edits worked out by hand, then on random edits compared with a
 * plain-string model. ChangeSet::of turns specs into a set for a document of a given length, and
 * most results are read through toString, where a bare number is a kept stretch and "2:3" replaces
 * 2 characters with 3. Lengths tie the sets together: apply, compose and map each throw when they
 * do not match.
 */
#include "stelvane_base/json.h"
#include "stelvane_notes/src/editor/state/change.h"
#include "stelvane_notes/src/editor/state/errors.h"

#include <random>

#include <gtest/gtest.h>

namespace stelvane::notes {
namespace {

DocRef changeTestDoc(const QString &s) { return Doc::of(text::defaultSplit(s)); }

Change ins(int at, const QString &text) { return Change{at, std::nullopt, text}; }
Change del(int from, int to) { return Change{from, to, std::monostate{}}; }
Change repl(int from, int to, const QString &text) { return Change{from, to, text}; }

TEST(ChangeSets, BuildsSectionsFromChanges) {
    struct Case {
        ChangeSpec changes;
        int length;
        QString sections;
    };
    // Offsets in a list all refer to the starting document, so the insertions at 5 and 1 give the
    // same sections in either order. An edit without effect, such as del(3, 3), leaves no section
    // of its own, and nested lists are flattened.
    const Case cases[] = {
        {repl(2, 4, "ab"), 10, "2 2:2 6"},
        {ChangeSpecs{ins(5, "x"), ins(1, "y")}, 10, "1 0:1 4 0:1 5"},
        {ChangeSpecs{ins(1, "y"), ins(5, "x")}, 10, "1 0:1 4 0:1 5"},
        {ins(3, "abc"), 10, "3 0:3 7"},
        {del(3, 3), 10, "10"},
        {ChangeSpecs{}, 7, "7"},
        {ChangeSpec(), 0, ""},
        {ChangeSpecs{ChangeSpecs{del(0, 2)}, ChangeSpecs{ChangeSpecs{ins(4, "z")}}}, 6, "2:0 2 0:1 2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChangeSet::of(c.changes, c.length).toString(), c.sections) << c.sections.toStdString();
    // An overlapping change starts a new batch, mapped over the first.
    const ChangeSet overlapping = ChangeSet::of(ChangeSpecs{del(1, 3), repl(2, 5, "q")}, 6);
    // The deletion leaves "adef"; the range 2 to 5 then maps to 1 to 3, so "de" becomes "q".
    EXPECT_EQ(overlapping.apply(changeTestDoc("abcdef"))->toString(), QString("aqf"));
    EXPECT_TRUE(ChangeSet::emptyOf(0).sections().empty());
    EXPECT_TRUE(ChangeSet::emptyOf(0).empty());
    EXPECT_TRUE(ChangeSet::emptyOf(5).empty());
}

TEST(ChangeSets, RejectsBadSpecs) {
    try {
        ChangeSet::of(del(4, 2), 10);
        FAIL();
    } catch (const RangeError &e) {
        EXPECT_EQ(e.sentence(), QString("Invalid change range 4 to 2 (in doc of length 10)"));
    }
    EXPECT_THROW(ChangeSet::of(ins(11, "x"), 10), RangeError);
    EXPECT_THROW(ChangeSet::of(ins(-1, "x"), 10), RangeError);
    try {
        ChangeSet::of(ChangeSet::emptyOf(3), 10);
        FAIL();
    } catch (const RangeError &e) {
        EXPECT_EQ(e.sentence(), QString("Mismatched change set length (got 3, expected 10)"));
    }
    const ChangeSet set = ChangeSet::of(ins(0, "x"), 4);
    // The set turns length 4 into 5, but mapPos takes positions from before the change, so 5 is
    // refused although the new document has it.
    try {
        set.mapPos(5);
        FAIL();
    } catch (const RangeError &e) {
        EXPECT_EQ(e.sentence(), QString("Position 5 is out of range for changeset of length 4"));
    }
    try {
        set.apply(changeTestDoc("abc"));
        FAIL();
    } catch (const RangeError &e) {
        EXPECT_EQ(e.sentence(), QString("Applying change set to a document with the wrong length"));
    }
    // The second set must start from the length the first produces, 5 here and not 4. The map call
    // below needs both sets to start from the same length instead.
    try {
        set.compose(ChangeSet::of(ins(0, "y"), 4));
        FAIL();
    } catch (const StateError &e) {
        EXPECT_EQ(e.sentence(), QString("Mismatched change set lengths"));
    }
    EXPECT_THROW(set.map(ChangeSet::of(ins(0, "y"), 7)), StateError);
}

TEST(ChangeSets, MapsPositionsInEveryMode) {
    const ChangeSet insert3 = ChangeSet::of(ins(2, "abc"), 10);
    // At the insertion point the side decides: -1 stays before the new text, 1 moves past it to 2
    // + 3 = 5.
    EXPECT_EQ(insert3.mapPos(2, -1), 2);
    EXPECT_EQ(insert3.mapPos(2, 1), 5);
    EXPECT_EQ(insert3.mapPos(10), 13);

    const ChangeSet replace = ChangeSet::of(repl(2, 6, "xy"), 10);
    struct Case {
        int pos, assoc;
        MapMode mode;
        std::optional<int> want;
    };
    // Characters 2 to 6 become "xy", so later positions move back by 2. trackDel gives no position
    // when the text on both sides was deleted, trackAfter when the text just after was,
    // trackBefore when the text just before was. At the edges 2 and 6 one neighbour survives, so
    // trackDel still answers.
    const Case cases[] = {
        {4, -1, MapMode::trackDel, std::nullopt},
        {2, 1, MapMode::trackAfter, std::nullopt},
        {6, 1, MapMode::trackBefore, std::nullopt},
        {6, -1, MapMode::trackDel, 4},
        {2, 1, MapMode::trackDel, 2},
        {4, -1, MapMode::simple, 2},
        {4, 1, MapMode::simple, 4},
        {2, 1, MapMode::simple, 2},  // the start of a replaced stretch stays at the start
        {8, -1, MapMode::simple, 6},
    };
    for (const Case &c : cases)
        EXPECT_EQ(replace.mapPosTracked(c.pos, c.assoc, c.mode), c.want) << c.pos << " " << toString(c.mode).toStdString();
}

TEST(ChangeSets, ComposeMapInvertAndApply) {
    const ChangeSet insertOne = ChangeSet::of(ins(0, "a"), 5);
    const ChangeSet deleteIt = ChangeSet::of(del(0, 1), 6);
    EXPECT_EQ(insertOne.compose(deleteIt).toString(), QString("5"));

    const ChangeSet mine = ChangeSet::of(ins(2, "A"), 4);
    const ChangeSet theirs = ChangeSet::of(ins(2, "B"), 4);
    const DocRef doc = changeTestDoc("wxyz");
    // Both sets insert at 2; true puts the mapped set's text before the other's, false after it.
    EXPECT_EQ(mine.mapDesc(theirs, true).apply(theirs.apply(doc))->toString(), QString("wxAByz"));
    EXPECT_EQ(mine.mapDesc(theirs, false).apply(theirs.apply(doc))->toString(), QString("wxBAyz"));

    const ChangeSet set = ChangeSet::of(ChangeSpecs{repl(0, 2, "Q\nR"), del(3, 4)}, 4);
    EXPECT_EQ(set.apply(doc)->toString(), QString("Q\nRy"));
    // Inverting takes the document from before the change, because the sections hold only the
    // length of the deleted text.
    EXPECT_EQ(set.invert(doc).apply(set.apply(doc))->toString(), QString("wxyz"));
    const ChangeSet pure = ChangeSet::of(ins(1, "k"), 4).invert(doc);
    EXPECT_EQ(pure.toString(), QString("1 1:0 3"));
    EXPECT_EQ(pure.insertedAt(1)->length(), 0);
}

TEST(ChangeSets, FilterSplitsAtBounds) {
    const ChangeSet all = ChangeSet::of(repl(0, 10, "new"), 10);
    // The bounds cut the replacement in three: 0 to 3 takes the whole "new", 3 to 8 goes to the
    // filtered part, and 8 to 10 is only deleted. Both results start from the same 10 characters.
    const ChangeSet::Filtered f = all.filter({3, 8});
    EXPECT_EQ(f.changes.toString(), QString("3:3 5 2:0"));
    EXPECT_EQ(f.filtered.toString(), QString("3 5:0 2"));
    const DocRef doc = changeTestDoc("0123456789");
    EXPECT_EQ(f.changes.apply(doc)->toString(), QString("new34567"));
    // An insertion right at a bound is outside the range.
    EXPECT_EQ(ChangeSet::of(ins(3, "x"), 10).filter({3, 8}).changes.toString(), QString("3 0:1 7"));
}

TEST(ChangeSets, ChangedRangesJoinNeighbours) {
    // Keep 2, delete 3, insert 2, keep 1. The deletion and the insertion touch, so they are
    // reported as one range, old 2 to 5 and new 2 to 4.
    const ChangeSet set(Sections{2, -1, 3, 0, 0, 2, 1, -1}, {Doc::empty(), Doc::empty(), changeTestDoc("xy")});
    std::vector<std::array<int, 4>> ranges;
    set.iterChangedRanges([&](int a, int b, int c, int d) { ranges.push_back({a, b, c, d}); });
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0], (std::array<int, 4>{2, 5, 2, 4}));
    set.iterChanges([](int, int, int, int, const DocRef &text) { EXPECT_EQ(text->toString(), QString("xy")); });
    std::vector<std::array<int, 3>> gaps;
    set.iterGaps([&](int a, int b, int n) { gaps.push_back({a, b, n}); });
    EXPECT_EQ(gaps, (std::vector<std::array<int, 3>>{{0, 0, 2}, {5, 4, 1}}));
}

TEST(ChangeSets, JsonForm) {
    const ChangeSet set = ChangeSet::of(ChangeSpecs{del(0, 4), ins(6, "\n")}, 8);
    // A change is written as its deleted length followed by the inserted lines, so a lone line
    // break becomes two empty lines.
    EXPECT_EQ(dumpJson(set.toJson()), QByteArray(R"([[4],2,[0,"",""],2])"));
    EXPECT_EQ(toString(MapMode::trackBefore), QString("MapMode.trackBefore"));
}

// Random edits over a plain-string model: composition, mapping and
// inversion keep their laws.
class ChangeSetLaws : public ::testing::Test {
protected:
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 rng{44103};
    // Gives 0 to n - 1, and 0 for an n that would make the modulo fail.
    int pick(int n) { return n <= 0 ? 0 : int(rng() % unsigned(n)); }

    QString randomText() {
        static const QString alphabet = QStringLiteral("abc\n\u00e9");
        QString s;
        for (int n = pick(5); n > 0; --n)
            s += alphabet[pick(int(alphabet.size()))];
        return s;
    }
    // Sorted, non-overlapping changes with the string they produce.
    ChangeSet randomSet(const QString &doc, QString *result) {
        ChangeSpecs requests;
        QString out;
        int pos = 0;
        for (int n = pick(4); n > 0 && pos <= doc.size(); --n) {
            const int from = pos + pick(int(doc.size()) - pos + 1);
            const int to = std::min(int(doc.size()), from + pick(4));
            const QString t = randomText();
            requests.push_back(Change{from, to, t});
            out += doc.mid(pos, from - pos) + t;
            // Skipping one character keeps changes from touching; two insertions at one point
            // would depend on their order, which is reversed at random below. With "abcd",
            // replacing 1 to 2 by "x" gives "ax", then "c" is copied and pos is 3.
            pos = to + 1;
            // The change reached the end of the document, so neither a separating character nor a
            // tail is left to copy.
            if (pos > doc.size())
                break;
            out += doc.mid(to, 1);
        }
        if (pos <= doc.size())
            out += doc.mid(pos);
        if (result)
            *result = out;
        if (pick(2))
            std::reverse(requests.begin(), requests.end());  // order must not matter
        return ChangeSet::of(requests, int(doc.size()));
    }
};

TEST_F(ChangeSetLaws, HoldOverRandomEdits) {
    for (int round = 0; round < 3000; ++round) {
        QString start = randomText() + randomText() + randomText();
        const DocRef doc = changeTestDoc(start);
        QString afterA, afterB;
        const ChangeSet a = randomSet(start, &afterA);
        const DocRef docA = a.apply(doc);
        ASSERT_EQ(docA->toString(), afterA) << round;
        ASSERT_EQ(a.newLength(), afterA.size());

        // Inversion gives the start back, and its description agrees.
        ASSERT_EQ(a.invert(doc).apply(docA)->toString(), start) << round;
        // invertedDesc takes no document, as lengths alone are enough for it.
        ASSERT_EQ(a.invert(doc).desc(), a.invertedDesc()) << round;

        // Composition equals applying in turn, with or without texts.
        const ChangeSet b = randomSet(afterA, &afterB);
        const ChangeSet ab = a.compose(b);
        ASSERT_EQ(ab.apply(doc)->toString(), afterB) << round;
        ASSERT_EQ(ab.desc(), a.desc().composeDesc(b.desc())) << round;
        // Inside the stretches the composition keeps, positions map as in turn.
        ab.iterGaps([&](int fromA, int fromB, int length) {
            // The ends of the stretch are left out, since a neighbouring change makes the result
            // there depend on the side.
            for (int p = fromA + 1; p < fromA + length; ++p) {
                ASSERT_EQ(b.mapPos(a.mapPos(p, 1), 1), fromB + (p - fromA)) << round << " " << p;
                ASSERT_EQ(ab.mapPos(p, -1), fromB + (p - fromA)) << round << " " << p;
            }
        });
        ASSERT_EQ(ab.invert(doc).apply(ab.apply(doc))->toString(), start) << round;

        // Two edits of the same document converge whichever is mapped.
        const ChangeSet c = randomSet(start, nullptr);
        // Both routes must settle ties alike. If a inserts "A" and c inserts "B" at the same
        // point, c mapped over a lands after "A", and a mapped with true lands before "B", so both
        // give "AB".
        const QString left = a.compose(c.map(a)).apply(doc)->toString();
        const QString right = c.compose(a.mapDesc(c, true)).apply(doc)->toString();
        ASSERT_EQ(left, right) << round;
        ASSERT_EQ(c.map(a).desc(), c.desc().mapDesc(a.desc())) << round;

    }
}

} // namespace
} // namespace stelvane::notes
