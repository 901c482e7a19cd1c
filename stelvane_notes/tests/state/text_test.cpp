/*
 * Checks the line tree behind Doc: how lines are shared out over leaves of at most 32, how
 * positions and line numbers are looked up, and how slices, replacements and the two cursors give
 * text back. Positions count a line break as one character, whatever separator is written out.
 * Expected results are plain strings and counts, and a long random run at the end keeps tree and
 * string side by side through hundreds of edits.
 */
#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/src/editor/state/text.h"

#include <random>

#include <gtest/gtest.h>

namespace stelvane::notes {
namespace {

QStringList textTestLines(int n, const QString &prefix = QStringLiteral("line ")) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << prefix + QString::number(i);
    return out;
}

QString textTestJoin(const QStringList &lines) { return lines.join(QLatin1Char('\n')); }

// Checks the tree's own bookkeeping against its flattened lines.
void textTestCheckTree(const DocRef &d) {
    if (d->isLeaf()) {
        EXPECT_LE(d->leafLines().size(), 32);
        EXPECT_EQ(d->length(), text::textLength(d->leafLines()));
        return;
    }
    // Each child but the last is followed by one break, so the sum starts at -1: children of
    // length 3 and 4 give -1 + 4 + 5 = 8.
    int length = -1, lines = 0;
    for (const DocRef &c : d->children()) {
        length += c->length() + 1;
        lines += c->lines();
        textTestCheckTree(c);
    }
    EXPECT_EQ(d->length(), length);
    EXPECT_EQ(d->lines(), lines);
}

TEST(DocText, BuildsLeavesAndNodes) {
    const DocRef e = Doc::of({QString()});
    // Compares pointers: a document of one empty line is the shared empty one. A document has at
    // least one line, which is why an empty list throws below.
    EXPECT_EQ(e, Doc::empty());
    EXPECT_EQ(e->length(), 0);
    EXPECT_EQ(e->lines(), 1);
    EXPECT_EQ(e->toString(), QString());
    EXPECT_EQ(e->toJson(), QStringList{QString()});
    EXPECT_THROW(Doc::of({}), RangeError);

    EXPECT_TRUE(Doc::of(textTestLines(31))->isLeaf());
    const DocRef d33 = Doc::of(textTestLines(33));
    ASSERT_FALSE(d33->isLeaf());
    ASSERT_EQ(d33->children().size(), 2u);
    EXPECT_EQ(d33->children()[0]->lines(), 32);
    EXPECT_EQ(d33->children()[1]->lines(), 1);
    EXPECT_EQ(d33->toString(), textTestJoin(textTestLines(33)));

    // Pieces that hold fewer than 32 lines together make one leaf.
    const DocRef joined = Doc::fromPieces({Doc::of({"a", "b"}), Doc::of({"c"})});
    EXPECT_TRUE(joined->isLeaf());
    EXPECT_EQ(joined->toString(), QString("a\nb\nc"));
}

TEST(DocText, LeafSplitsWhenItGrowsPast32Lines) {
    const DocRef d = Doc::of(textTestLines(32));
    ASSERT_TRUE(d->isLeaf());
    // Two lines put in at 0 bring one new break: "x" gets its own line and the empty one joins the
    // old first line, so 32 lines become 33.
    const DocRef grown = d->replace(0, 0, Doc::of({"x", ""}));
    ASSERT_FALSE(grown->isLeaf());
    EXPECT_EQ(grown->children()[0]->lines(), 32);
    EXPECT_EQ(grown->children()[1]->lines(), 1);
    EXPECT_EQ(grown->lines(), 33);
    EXPECT_EQ(grown->toString(), "x\n" + d->toString());
}

TEST(DocText, LineQueries) {
    const DocRef d = Doc::of({"ab", "", "cde"});
    EXPECT_EQ(d->lineAt(2).number, 1);  // the break belongs to the line before it
    EXPECT_EQ(d->lineAt(3).number, 2);
    EXPECT_EQ(d->lineAt(d->length()).number, 3);
    EXPECT_EQ(d->line(3).toString(), QString("Line(3, 4-7)"));
    EXPECT_EQ(d->line(3).text, QString("cde"));
    try {
        d->lineAt(-1);
        FAIL();
    } catch (const RangeError &e) {
        EXPECT_EQ(e.sentence(), QString("Invalid position -1 in document of length 7"));
    }
    EXPECT_THROW(d->lineAt(8), RangeError);
    try {
        Doc::empty()->line(0);
        FAIL();
    } catch (const RangeError &e) {
        EXPECT_EQ(e.sentence(), QString("Invalid line number 0 in 1-line document"));
    }

    const DocRef big = Doc::of(textTestLines(2000));
    for (int n : {1, 33, 1000, 2000}) {
        const Line l = big->line(n);
        EXPECT_EQ(l.text, "line " + QString::number(n - 1));
        EXPECT_EQ(big->lineAt(l.from).number, n);
        EXPECT_EQ(big->lineAt(l.to).number, n);
    }
}

TEST(DocText, SlicesClampAndSeparate) {
    const DocRef d = Doc::of({"one", "two", "three"});
    struct Case {
        int from, to;
        QString sep, want;
    };
    // Ends are clamped to 0 and 13, and an end before the start gives nothing. With "\r\n" the end
    // is still 13, because positions refer to the document and not to the written text.
    const Case cases[] = {
        {0, 100, "\n", "one\ntwo\nthree"},
        {5, 2, "\n", ""},
        {2, 4, "\n", "e\n"},        // ends at the start of a line: takes the break
        {0, 13, "\r\n", "one\r\ntwo\r\nthree"},
        {-5, 3, "\n", "one"},
        {4, 7, "\n", "two"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(d->sliceString(c.from, c.to, c.sep), c.want) << c.from << "-" << c.to;
        // slice gives a document, whose toString writes "\n", so it can be compared only for that
        // separator.
        if (c.sep == "\n") {
            EXPECT_EQ(d->slice(c.from, c.to)->toString(), c.want) << c.from << "-" << c.to;
        }
    }
}

TEST(DocText, ReplaceAndAppend) {
    const DocRef d = Doc::of({"abc", "def"});
    EXPECT_EQ(d->replace(5, 2, Doc::of({"X"}))->toString(), QString("abc\ndXef"));  // end raised to start
    EXPECT_EQ(d->replace(50, 60, Doc::of({"!"}))->toString(), QString("abc\ndef!"));
    // The first appended line goes on the end of "def"; being empty it adds nothing there, and "g"
    // starts a line of its own.
    EXPECT_EQ(d->append(Doc::of({"", "g"}))->toString(), QString("abc\ndef\ng"));
    EXPECT_EQ(d->append(Doc::empty())->toString(), d->toString());
    EXPECT_EQ(d->toString(), QString("abc\ndef"));  // the input is unchanged
}

TEST(DocText, CachedTextIsWrittenOnce) {
    const DocRef d = Doc::of({"a"});
    d->adoptString("a");
    d->adoptString("other");
    EXPECT_EQ(d->toString(), QString("a"));
    Slots slotList;
    text::keepIn(slotList, 3, 7);
    text::keepIn(slotList, 3, 9);
    ASSERT_NE(text::keptIn(slotList, 3), nullptr);
    EXPECT_EQ(std::any_cast<int>(*text::keptIn(slotList, 3)), 7);
    // Slot 1 lies below the one written and slot 10 beyond it; both read as null.
    EXPECT_EQ(text::keptIn(slotList, 1), nullptr);
    EXPECT_EQ(text::keptIn(slotList, 10), nullptr);
}

TEST(DocText, RawCursorWalksBothWays) {
    const DocRef d = Doc::of({"a", "", "b"});
    QStringList forward, backward;
    RawTextCursor f(d, 1);
    // A new cursor stands before the text, so next comes before the first read of value. Breaks
    // are chunks of their own and an empty line gives no chunk, hence two breaks in a row.
    for (f.next(); !f.done; f.next())
        forward << f.value;
    EXPECT_EQ(forward, (QStringList{"a", "\n", "\n", "b"}));
    RawTextCursor b(d, -1);
    for (b.next(); !b.done; b.next())
        backward << b.value;
    EXPECT_EQ(backward, (QStringList{"b", "\n", "\n", "a"}));
    EXPECT_EQ(b.value, QString());

    // Over a tree the chunks still spell out the text, with skips honoured.
    const DocRef big = Doc::of(textTestLines(100));
    QString all;
    RawTextCursor c(big);
    for (c.next(); !c.done; c.next())
        all += c.value;
    EXPECT_EQ(all, big->toString());
    RawTextCursor skipping(big);
    EXPECT_EQ(skipping.next(big->line(50).from + 2).value, QString("ne 49"));
}

TEST(DocText, PartialCursorStaysInRange) {
    const DocRef d = Doc::of({"abc", "defg"});
    PartialTextCursor back = iterRange(d, 5, 2);
    QString seen;
    for (back.next(); !back.done; back.next())
        seen.prepend(back.value);
    EXPECT_EQ(seen, QString("c\nd"));
    EXPECT_TRUE(back.done);

    const DocRef big = Doc::of(textTestLines(300));
    for (auto [from, to] : {std::pair{0, 10}, {17, 900}, {900, 17}, {1234, 1235}}) {
        PartialTextCursor cur = iterRange(big, from, to);
        // When from is past to, the cursor walks backwards: chunks arrive last first, but each
        // keeps its text in reading order, so it is put in front as a whole.
        QString got;
        for (cur.next(); !cur.done; cur.next())
            got = from > to ? cur.value + got : got + cur.value;
        EXPECT_EQ(got, big->sliceString(std::min(from, to), std::max(from, to))) << from << "-" << to;
    }
}

// Random replacements against a plain string model keep text, lines and the
// tree's counts in agreement.
TEST(DocText, RandomReplacementsMatchAPlainString) {
    std::mt19937 rng(4411);
    DocRef d = Doc::of(textTestLines(200));
    QString model = d->toString();
    for (int step = 0; step < 400; ++step) {
        const int len = d->length();
        int from = int(rng() % (len + 1));
        int to = std::min(len, from + int(rng() % 300));
        QStringList ins;
        // About one step in four inserts 1 to 80 lines, which can outgrow a leaf of 32; the others
        // insert 1 to 3. The count is at least 1 because Doc::of refuses an empty list.
        const int nLines = int(rng() % 4) == 0 ? int(rng() % 80) + 1 : int(rng() % 3) + 1;
        for (int i = 0; i < nLines; ++i)
            ins << QString(int(rng() % 6), QChar('a' + int(rng() % 26)));
        d = d->replace(from, to, Doc::of(ins));
        model.replace(from, to - from, textTestJoin(ins));
        // Counts are compared after each step, the whole text and tree on every 40th. The first
        // difference ends the run, since later steps build on this document.
        ASSERT_EQ(d->length(), model.size()) << step;
        ASSERT_EQ(d->lines(), model.count('\n') + 1) << step;
        if (step % 40 == 0) {
            ASSERT_EQ(d->toString(), model) << step;
            textTestCheckTree(d);
        }
    }
    EXPECT_EQ(d->toString(), model);
    EXPECT_EQ(Doc::of(d->toJson())->toString(), model);
    const Line l = d->lineAt(model.size() / 2);
    EXPECT_EQ(l.text, model.mid(l.from, l.to - l.from));
}

} // namespace
} // namespace stelvane::notes
