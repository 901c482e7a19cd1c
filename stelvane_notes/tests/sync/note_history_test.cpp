/*
 * Checks line merging and the note history that uses it. Line changes name places in the old text;
 * they are tested by rebuilding the new text with a separate helper and by comparing the matched
 * lines with a plain longest common subsequence table. The history tests save versions and hand
 * their JSON messages to other histories, which advance, wait, merge or refuse. Random cases use
 * fixed seeds, so a failing round can be repeated.
 */
#include "stelvane_base/json.h"
#include "stelvane_notes/src/sync/note_history.h"

#include <QFile>

#include <random>

#include <gtest/gtest.h>

namespace stelvane::notes {
namespace {

using line_merge::LineChange;

// Copies old lines up to each change, adds its put lines and skips its dropped ones; o is the next
// old line not yet dealt with, so changes must come in rising order. For a, b with {0, 1, {}} and
// {2, 0, {"a"}}: a is skipped, b is copied and a is added.
QStringList applyLineChanges(const QStringList &oldLines, const std::vector<LineChange> &changes) {
    QStringList out;
    int o = 0;
    for (const LineChange &c : changes) {
        out.append(oldLines.mid(o, c.at - o));
        out.append(c.put);
        o = c.at + c.drop;
    }
    out.append(oldLines.mid(o));
    return out;
}

// Length of a longest common subsequence, by the plain table.
int lcsLength(const QStringList &a, const QStringList &b) {
    // Two rows are enough, as each cell needs the row above and the cell to its left. Column 0
    // stays 0 for the empty prefix. The swap leaves the finished row in prev, which is why the
    // result is read there.
    std::vector<int> prev(size_t(b.size()) + 1, 0), cur(prev.size(), 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j)
            cur[size_t(j)] = a[i - 1] == b[j - 1] ? prev[size_t(j - 1)] + 1 : std::max(prev[size_t(j)], cur[size_t(j - 1)]);
        std::swap(prev, cur);
    }
    return prev.back();
}

// Peak resident memory of this process in kB, from the Linux status file, or -1 where the file or
// its line can't be found, so callers must check before subtracting.
qint64 peakKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

TEST(LineMerge, ChangesFromTheExamples) {
    struct Case {
        QString from, to;
        std::vector<LineChange> want;
    };
    // Places count old lines from 0. An empty text is one empty line, so going from "" to "a"
    // drops a line as well as adding one.
    const Case cases[] = {
        {"a\nb\nc", "a\nx\nc", {{1, 1, {"x"}}}},
        {"a", "a\nb", {{1, 0, {"b"}}}},
        {"", "a", {{0, 1, {"a"}}}},
        {"same\ntext", "same\ntext", {}},
        {"a\nb", "b\na", {{0, 1, {}}, {2, 0, {"a"}}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(line_merge::lineChanges(c.from, c.to), c.want) << c.from.toStdString() << " -> " << c.to.toStdString();
    EXPECT_EQ(line_merge::myers({"a", "b"}, {"b", "a"}, 0, 2, 0, 2), (line_merge::LinePairs{{1, 0}}));
    EXPECT_EQ(dumpJson(line_merge::changesToJson({{1, 1, {"x"}}, {3, 0, {}}})), QByteArray(R"([[1,1,["x"]],[3,0,[]]])"));
}

// Random edits: the changes rebuild the new text and keep a longest common
// run of lines, in both the traced and the middle-snake paths.
TEST(LineMerge, RandomEditsRebuildTheTextWithMinimalChanges) {
    std::mt19937 rng(44115);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 400; ++round) {
        QStringList a;
        for (int n = pick(40); n > 0; --n)
            a << QString(QChar('a' + pick(4)));
        QStringList b = a;
        for (int n = pick(8); n > 0; --n) {
            const int at = b.isEmpty() ? 0 : pick(int(b.size()) + 1);
            if (pick(2) && at < b.size())
                b.removeAt(at);
            else
                b.insert(at, QString(QChar('a' + pick(5))));
        }
        if (round % 3 == 0)
            std::shuffle(b.begin(), b.end(), rng);
        const QString from = a.join('\n'), to = b.join('\n');
        const auto changes = line_merge::lineChanges(from, to);
        // Uses linesOf(from) and not a: an empty a joins to "", which reads back as one empty
        // line, and the changes count in that form.
        ASSERT_EQ(applyLineChanges(line_merge::linesOf(from), changes).join('\n'), to) << round;
        const auto la = line_merge::linesOf(from), lb = line_merge::linesOf(to);
        ASSERT_EQ(int(line_merge::matchLines(la, lb).size()), lcsLength(la, lb)) << round;
    }
}

// Scripts longer than the traced search are found by middle snakes; they
// must stay shortest too.
TEST(LineMerge, LongScriptsStayMinimal) {
    std::mt19937 rng(44116);
    for (int round = 0; round < 3; ++round) {
        QStringList a, b;
        for (int i = 0; i < 1500; ++i) {
            a << QString(QChar('a' + int(rng() % 20)));
            b << QString(QChar('a' + int(rng() % 20)));
        }
        const auto changes = line_merge::lineChanges(a.join('\n'), b.join('\n'));
        ASSERT_EQ(applyLineChanges(a, changes), b);
        const auto pairs = line_merge::matchLines(a, b);
        ASSERT_EQ(int(pairs.size()), lcsLength(a, b));
        for (size_t k = 1; k < pairs.size(); ++k)
            ASSERT_TRUE(pairs[k].first > pairs[k - 1].first && pairs[k].second > pairs[k - 1].second);
    }
}

TEST(LineMerge, WholesaleRewriteStaysSmall) {
    QStringList a, b;
    for (int i = 0; i < 5000; ++i) {
        a << QStringLiteral("old line %1").arg(i);
        b << (i % 7 ? QStringLiteral("new line %1").arg(i) : QStringLiteral("old line %1").arg(i));
    }
    // Writing 5 to clear_refs sets the peak back to current use; without it an earlier, higher
    // peak could hide the growth measured here. The file is closed before the first reading so
    // that the buffered write has gone out.
    QFile reset("/proc/self/clear_refs");
    const bool canMeasure = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
    reset.close();
    const qint64 before = peakKb();
    const auto changes = line_merge::lineChanges(a.join('\n'), b.join('\n'));
    const qint64 after = peakKb();
    EXPECT_EQ(applyLineChanges(a, changes), b);
    if (canMeasure && before > 0) {
        EXPECT_LT(after - before, 64 * 1024) << "peak grew by " << (after - before) << " kB";
    }
}

TEST(NoteHistoryTest, StartAndSave) {
    NoteHistory h;
    EXPECT_FALSE(h.start("", "r"));
    EXPECT_FALSE(h.save("", 5, "r"));
    const auto root = h.save("first", 10, "v0");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->version.p.isEmpty());
    EXPECT_EQ(root->version.g, 0);
    EXPECT_EQ(dumpJson(root->toJson()), QByteArray(R"({"k":"v","i":"v0","p":[],"g":0,"at":10,"d":[],"t":"first"})"));
    EXPECT_FALSE(h.start("other", "s"));
    EXPECT_FALSE(h.save("first", 11, "v1"));

    const auto next = h.save("first\nsecond", 20, "v1");
    ASSERT_TRUE(next);
    // A version with a parent sends just its changes, so a receiver needs the parent's text to
    // rebuild it; the root above sends its whole text.
    EXPECT_EQ(dumpJson(next->toJson()), QByteArray(R"({"k":"v","i":"v1","p":["v0"],"g":1,"at":20,"d":[[1,0,["second"]]]})"));
    EXPECT_EQ(h.text(), QString("first\nsecond"));

    // An id already in use gets a fresh one: the head never points at old text.
    const auto reused = h.save("third", 30, "v0");
    ASSERT_TRUE(reused);
    EXPECT_NE(reused->version.i, QString("v0"));
    EXPECT_EQ(h.text(), QString("third"));
    EXPECT_EQ(h.find("v0")->t, QString("first"));

    NoteHistory fresh;
    const auto started = fresh.start("hello", "s0");
    ASSERT_TRUE(started);
    EXPECT_EQ(started->version.at, 0);
    EXPECT_EQ(dumpJson(fresh.toJson()), QByteArray(R"({"head":"s0","versions":[{"i":"s0","p":[],"g":0,"at":0,"t":"hello"}]})"));
}

TEST(NoteHistoryTest, TrimmingKeepsTheNewest) {
    NoteHistory h;
    h.start("t0", "v00");
    for (int i = 1; i <= 29; ++i)
        h.save(QStringLiteral("t%1").arg(i), i, QStringLiteral("v%1").arg(i, 2, 10, QChar('0')));
    ASSERT_EQ(h.versions().size(), 30u);
    int withText = 0;
    for (const NoteVersion &v : h.versions()) {
        if (v.t)
            ++withText;
        if (v.g < 5) {
            EXPECT_FALSE(v.t) << v.i.toStdString();
        }
    }
    EXPECT_EQ(withText, 25);  // the head and the 24 below it

    NoteHistory longChain;
    longChain.start("x", "c0");
    for (int i = 1; i < 700; ++i)
        longChain.save(QStringLiteral("x%1").arg(i), i, QStringLiteral("c%1").arg(i));
    // 700 versions were made, start included; the list is cut to 600 and the head is among those
    // kept.
    EXPECT_EQ(longChain.versions().size(), 600u);
    EXPECT_EQ(longChain.text(), QString("x699"));
}

TEST(NoteHistoryTest, ReadingSkipsBadEntries) {
    const auto json = parseJson(R"({"head":"b","versions":[
        {"i":"a","p":[],"g":0,"at":1,"t":"A"},
        {"i":"self","p":["self"],"g":1,"at":2,"t":"S"},
        {"i":"neg","p":[],"g":-1,"at":2,"t":"N"},
        {"i":"frac","p":[],"g":1.5,"at":2},
        {"i":"b","p":["a"],"g":1,"at":3},
        7,
        {"i":"a","p":[],"g":0,"at":9,"t":"A2"}]})");
    ASSERT_TRUE(json);
    const NoteHistory h = NoteHistory::fromJson(*json);
    // Left are a and b. Dropped are a version that is its own parent, one with a negative and one
    // with a fractional g, and the bare 7.
    ASSERT_EQ(h.versions().size(), 2u);
    EXPECT_EQ(h.find("a")->at, 9);  // the later entry replaces the earlier
    EXPECT_FALSE(h.headId());       // the head has no text
    EXPECT_EQ(h.text(), QString());
    EXPECT_TRUE(NoteHistory::fromJson(Json::array()).versions().empty());
    EXPECT_FALSE(NoteHistory::fromJson(*parseJson(R"({"head":"zz","versions":[]})")).headId());
}

TEST(LineMerge, ThreeWayMergesKeepBothSidesEdits) {
    struct Case {
        const char *what, *base, *first, *second, *merged;
    };
    // A line changed on one side takes that side's form. Where both add at one place, the first
    // text's lines go first; where one side removes a line the other edited, the edit stays.
    const Case cases[] = {
        {"different lines", "a\nb\nc", "a\nB\nc", "a\nb\nC", "a\nB\nC"},
        {"both put lines at one place", "a\nc", "a\nx\nc", "a\ny\nc", "a\nx\ny\nc"},
        {"the same change once", "a\nb\nc\nd", "A\nb\nc\nD", "A\nb\nC\nd", "A\nb\nC\nD"},
        {"a removed line against its edit", "a\nb\nc", "a\nc", "a\nB\nc", "a\nB\nc"},
        {"one side unchanged", "a\nb", "a\nb", "a\nb\nc", "a\nb\nc"},
        {"no base in common", "", "x", "y", "x\ny"},
        {"an edit beside a removal", "a\nb\nc\nd", "a\nd", "a\nb\nc\nd\ne", "a\nd\ne"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(line_merge::mergeTexts(c.base, c.first, c.second), QString(c.merged)) << c.what;
}

// Random edits on two copies of one text: no line either side added is lost,
// and edits to lines far apart merge the same whichever side comes first.
TEST(LineMerge, RandomMergesLoseNoAddedLine) {
    std::mt19937 rng(46);
    for (int round = 0; round < 200; ++round) {
        QStringList base;
        for (int i = 0; i < 12; ++i)
            base << QStringLiteral("l%1").arg(i);
        auto edited = [&](const QString &tag, int lo, int hi) {
            QStringList out = base;
            for (int k = 0; k < 3; ++k) {
                // Earlier removals may have shortened the list: two of them leave 10 lines, so an
                // index of 10 drawn from the range 8 to 11 is pulled back to 9, the last line.
                const int at = std::min(lo + int(rng() % unsigned(hi - lo)), int(out.size()) - 1);
                switch (rng() % 3) {
                case 0: out[at] = tag + QString::number(k); break;
                case 1: out.insert(at, tag + QStringLiteral("+") + QString::number(k)); break;
                default: out.removeAt(at);
                }
            }
            return out;
        };
        // The two sides' edits can't meet. At indices 0 to 2, even after two removals, the first
        // reaches l4 at most; the second works from index 8 up, so l0 to l7 keep their places
        // there. That leaves l5 to l7 untouched by both.
        const QStringList a = edited(QStringLiteral("a"), 0, 3), b = edited(QStringLiteral("b"), 8, 11);
        const QString merged = line_merge::mergeTexts(base.join('\n'), a.join('\n'), b.join('\n'));
        const QStringList lines = line_merge::linesOf(merged);
        for (const QStringList *side : {&a, &b})
            for (const QString &line : *side) {
                // Base lines are left out, since the other side may have removed them.
                if (!base.contains(line)) {
                    EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " lost in round " << round;
                }
            }
        EXPECT_EQ(merged, line_merge::mergeTexts(base.join('\n'), b.join('\n'), a.join('\n'))) << round;
        // lines neither side touched stay
        EXPECT_TRUE(lines.contains(QStringLiteral("l6")));
    }
}

TEST(LineMerge, ChangesReadBackOnlyWhenWellFormed) {
    const std::vector<LineChange> changes{{1, 1, {"x"}}, {3, 0, {"y", "z"}}};
    const auto back = line_merge::changesFromJson(line_merge::changesToJson(changes));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, changes);
    EXPECT_EQ(line_merge::applyChanges({"a", "b"}, changes), std::nullopt);  // past the end
    EXPECT_EQ(line_merge::applyChanges({"a", "b", "c", "d"}, changes), QStringList({"a", "x", "c", "y", "z", "d"}));
    // In turn: places that go backwards, a negative drop, a put line that is not a string, a
    // missing third part, no list at all and a fractional place.
    for (const char *bad : {R"([[2,0,[]],[1,0,[]]])", R"([[0,-1,[]]])", R"([[0,0,[1]]])", R"([[0,0]])", R"({})",
                            R"([[0.5,0,[]]])"})
        EXPECT_FALSE(line_merge::changesFromJson(*parseJson(bad))) << bad;
}

// Two devices' histories handing their version messages to each other.
TEST(NoteHistoryTest, VersionsFromAnotherDeviceAdvanceWaitAndMerge) {
    using Kind = NoteTaken::Kind;
    NoteHistory a, b;
    const Json one = a.save("one", 1, "s1")->toJson();
    const Json two = a.save("one\ntwo", 2, "s2")->toJson();
    // Out of order: the second waits for its parent.
    EXPECT_EQ(b.take(two).kind, Kind::waiting);
    EXPECT_EQ(b.take(one).kind, Kind::advanced);
    // Waiting did not store the message, so it has to be handed over again once its parent is
    // there.
    EXPECT_EQ(b.take(two).kind, Kind::advanced);
    EXPECT_EQ(b.text(), QString("one\ntwo"));
    EXPECT_EQ(b.take(two).kind, Kind::held);
    EXPECT_EQ(b.find("s2")->p, QStringList{"s1"});

    // Both write at once from the same head: each merges the other's in.
    const Json fromA = a.save("ONE\ntwo", 3, "sa")->toJson();
    const Json fromB = b.save("one\ntwo\nthree", 4, "sb")->toJson();
    const NoteTaken atA = a.take(fromB), atB = b.take(fromA);
    ASSERT_EQ(atA.kind, Kind::merged);
    ASSERT_EQ(atB.kind, Kind::merged);
    EXPECT_EQ(a.text(), QString("ONE\ntwo\nthree"));
    EXPECT_EQ(b.text(), a.text());
    ASSERT_TRUE(atA.merge && atB.merge);
    EXPECT_EQ(a.headId(), b.headId());  // the same merge on both devices
    // The parents stand in the same order on both devices, although a different one was local on
    // each. g is one above the parents': s2 has 1, sa and sb have 2, the merge 3.
    EXPECT_EQ(atA.merge->version.p, QStringList({"sa", "sb"}));
    EXPECT_EQ(atA.merge->version.g, 3);
    // Each one's merge reaches the other as already held; a third device
    // rebuilds it from its first parent.
    EXPECT_EQ(a.take(atB.merge->toJson()).kind, Kind::held);
    NoteHistory c;
    // Parents come before children: a message whose parent is not yet held would come back as
    // waiting, and this loop does not offer it twice.
    for (const Json &m : {one, two, fromA, fromB, atA.merge->toJson()})
        c.take(m);
    EXPECT_EQ(c.text(), a.text());
    EXPECT_EQ(c.headId(), a.headId());
    // A device that merges the two itself makes the very same merge.
    NoteHistory late;
    for (const Json &m : {one, two, fromA, fromB})
        late.take(m);
    EXPECT_EQ(late.headId(), a.headId());
    EXPECT_EQ(late.take(atA.merge->toJson()).kind, Kind::held);
}

TEST(NoteHistoryTest, MessagesThatDoNotReadAreRefused) {
    using Kind = NoteTaken::Kind;
    NoteHistory h;
    h.save("a\nb", 1, "s1");
    // The last three are changes that are not a list, a version that is its own parent, and a
    // message that is no object.
    for (const char *bad : {
             R"({"k":"x","i":"r","p":[],"g":0,"at":1,"d":[],"t":"x"})",  // not a version
             R"({"k":"v","i":"r","p":[],"g":0,"at":1,"d":[]})",          // a root without its text
             R"({"k":"v","i":"r","p":["s1"],"g":1,"at":2,"d":[[5,1,["z"]]]})", // past the parent's end
             R"({"k":"v","i":"r","p":["s1"],"g":1,"at":2,"d":"x"})",
             R"({"k":"v","i":"r","p":["r"],"g":1,"at":2,"d":[]})",
             R"([1])",
         })
        EXPECT_EQ(h.take(*parseJson(bad)).kind, Kind::refused) << bad;
    EXPECT_EQ(h.versions().size(), 1u);
    EXPECT_EQ(h.text(), QString("a\nb"));
}

} // namespace
} // namespace stelvane::notes
