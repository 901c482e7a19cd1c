#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/src/editor/view/decoration.h"
#include "stelvane_notes/src/editor/view/line/line_projection.h"

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

// Carries a number so that two widgets can be told apart by value. The cast in eq is unchecked, so
// it must be compared with its own type. build may return null because these tests read segments
// and never make a window for the widget.
class DotWidget : public EditorWidget {
public:
    explicit DotWidget(int n = 0) : n(n) {}
    int n;
    bool eq(const EditorWidget &other) const override { return static_cast<const DotWidget &>(other).n == n; }
    QWidget *build(QWidget *) const override { return nullptr; }
};

// With the line starting at 0, document positions and offsets in the line are the same numbers, so
// ranges can be read straight off the text.
LineProjectionRef project(const QString &text, std::vector<Range> ranges,
                          std::vector<LineProjection::AtomicRange> atomic = {}) {
    return LineProjection::build(text, 0, {Decoration::set(std::move(ranges), true)}, atomic);
}

TEST(Decorations, MarksMergeTheirClassFirst) {
    const auto mark = Decoration::mark(QStringLiteral("a"), Attrs{{"class", "b"}, {"style", "x"}});
    EXPECT_EQ(mark->attributes.value("class"), QStringLiteral("a b"));
    EXPECT_EQ(mark->attributes.value("style"), QStringLiteral("x"));
    const Attrs empty;
    EXPECT_TRUE(Decoration::mark(std::nullopt)->attributes.isEmpty());
    EXPECT_TRUE(attrsEq(nullptr, &empty));
    // The class argument is folded into the attributes before comparing, so both ways of naming a
    // class give equal marks.
    EXPECT_TRUE(Decoration::mark(QStringLiteral("a"))->eq(*Decoration::mark(std::nullopt, Attrs{{"class", "a"}})));
}

TEST(Decorations, SidesAndRangeChecks) {
    // A side of 0 counts as before the position: it gets the negative base, as negative sides do,
    // while sides above 0 get the positive one. The side is then added, so 1 gives 100000000 + 1.
    EXPECT_EQ(Decoration::widgetAt(nullptr, 0)->startSide, -100000000);
    EXPECT_EQ(Decoration::widgetAt(nullptr, 1)->startSide, 100000001);
    EXPECT_EQ(Decoration::widgetAt(nullptr, 20000)->startSide, 100010000); // the side stops at 10000
    EXPECT_EQ(Decoration::widgetAt(nullptr, 50000)->startSide, 100010000);
    EXPECT_EQ(Decoration::widgetAt(nullptr, -50000)->endSide, -100010000);
    // An empty replacement is accepted with this flag set; the first refused case below has the
    // same range without it.
    EXPECT_NO_THROW(Decoration::replace(true)->range(3, 3));
    struct Case {
        // Held as a function so that the throwing call happens inside the try block and not while
        // the table is built.
        std::function<void()> make;
        QString message;
    };
    const Case refused[] = {
        {[] { Decoration::replace()->range(3, 3); }, "Invalid range for replacement decoration"},
        {[] { Decoration::replace()->range(4, 3); }, "Invalid range for replacement decoration"},
        {[] { Decoration::mark(QStringLiteral("a"))->range(2, 2); }, "Mark decorations may not be empty"},
        {[] { Decoration::line(QStringLiteral("a"))->range(2, 3); }, "Line decoration ranges must be zero-length"},
        {[] { Decoration::widgetAt(nullptr)->range(2, 3); }, "Widget decorations can only have zero-length ranges"},
    };
    for (const Case &c : refused) {
        try {
            c.make();
            ADD_FAILURE() << "accepted: " << c.message.toStdString();
        } catch (const RangeError &e) {
            EXPECT_EQ(e.sentence(), c.message);
        }
    }
}

TEST(LineProjection, EmptyLine) {
    // The line starts at 10, yet both translations give 0: positions passed to and returned by a
    // projection count from the start of the line.
    const auto p = LineProjection::build(QString(), 10, {}, {});
    EXPECT_TRUE(p->segments().empty());
    EXPECT_TRUE(p->isEmpty());
    EXPECT_EQ(p->toDisplay(0, 1), 0);
    EXPECT_EQ(p->toDoc(0, 1), 0);
    EXPECT_EQ(p->segmentAt(0, 1), nullptr);
}

TEST(LineProjection, HiddenLastCharacter) {
    const auto p = project(QStringLiteral("ab"), {Decoration::replace()->range(1, 2)});
    EXPECT_EQ(p->display(), QStringLiteral("a"));
    // Positions 1 and 2 share display offset 1, because the hidden character between them takes no
    // room. Going back, the side chooses: -1 gives the start of the hidden run and 1 its end.
    for (int side : {-1, 1}) {
        EXPECT_EQ(p->toDisplay(1, side), 1);
        EXPECT_EQ(p->toDisplay(2, side), 1);
    }
    EXPECT_EQ(p->toDoc(1, -1), 1);
    EXPECT_EQ(p->toDoc(1, 1), 2);
}

TEST(LineProjection, WidgetsInsertedAndReplacing) {
    const auto w = std::make_shared<DotWidget>();
    const auto before = project(QStringLiteral("abcd"), {Decoration::widgetAt(w, -1)->range(2)});
    EXPECT_EQ(before->display(), QStringLiteral("ab") + QChar(0xFFFC) + QStringLiteral("cd"));
    // The widget of side -1 stands before position 2 and takes one display character, so the
    // position lands after it, at 3. With side 1 below, the widget follows the position, which
    // stays at 2.
    EXPECT_EQ(before->toDisplay(2, 1), 3);
    const auto after = project(QStringLiteral("abcd"), {Decoration::widgetAt(w, 1)->range(2)});
    EXPECT_EQ(after->toDisplay(2, 1), 2);

    const auto repl = project(QStringLiteral("abcdefg"), {Decoration::replace(false, w)->range(2, 5)});
    const Segment *seg = repl->segmentAt(3, 1);
    ASSERT_NE(seg, nullptr);
    EXPECT_EQ(seg->kind, SegmentKind::widget);
    // The display is "ab", one object character, "fg", so the widget spans 2 to 3. Position 3 lies
    // inside the replaced text and has no place of its own: side -1 sends it to 2 and side 1 to 3.
    EXPECT_EQ(repl->toDisplay(3, -1), seg->displayFrom);
    EXPECT_EQ(repl->toDisplay(3, 1), seg->displayTo);
    EXPECT_EQ(repl->toDisplay(2, 1), seg->displayFrom);
    EXPECT_EQ(repl->toDoc(seg->displayFrom, 1), 2);
    EXPECT_EQ(repl->toDoc(seg->displayTo, -1), 5);
}

TEST(LineProjection, WritesItsSegments) {
    const auto w = std::make_shared<DotWidget>();
    const auto p = project(QStringLiteral("abcdefg"),
                           {Decoration::mark(QStringLiteral("strong"))->range(0, 7), Decoration::mark(QStringLiteral("em"))->range(0, 2),
                            Decoration::replace(false, w)->range(2, 5), Decoration::replace()->range(6, 7)});
    // Each segment reads as kind, range in the line, range in the display after the @, then its
    // marks from the outermost in. Three replaced characters shrink to one, so 5-6 shows at 3-4.
    // The hidden run is empty at 4-4 and lists no marks, though strong covers it.
    EXPECT_EQ(p->toString().toStdString(), std::string("LineProjection(text(0-2 @0-2 strong>em), widget(2-5 @2-3 strong), "
                                            "text(5-6 @3-4 strong), hidden(6-7 @4-4))"));
    EXPECT_EQ(project(QStringLiteral("ab"), {})->segments().front().toString(), QStringLiteral("text(0-2 @0-2)"));
}

TEST(LineProjection, AtomicRangeCutsATextSegment) {
    // Atomic ranges are given in document positions: 101 to 103 on a line starting at 100 becomes
    // 1 to 3 in the segments. The cut is made without any decoration there.
    const auto p = LineProjection::build(QStringLiteral("abcde"), 100, {}, {{101, 103}});
    ASSERT_EQ(p->segments().size(), 3u);
    // Each row holds start, end and whether the segment is atomic. Nothing is hidden, so the
    // display range equals the line range.
    const int expected[3][3] = {{0, 1, 0}, {1, 3, 1}, {3, 5, 0}};
    for (int i = 0; i < 3; ++i) {
        const Segment &s = p->segments()[i];
        EXPECT_EQ(s.from, expected[i][0]);
        EXPECT_EQ(s.to, expected[i][1]);
        EXPECT_EQ(s.displayFrom, expected[i][0]);
        EXPECT_EQ(s.displayTo, expected[i][1]);
        EXPECT_EQ(s.atomic, bool(expected[i][2]));
    }
}

TEST(LineProjection, HiddenBreaksOnlyBetweenText) {
    const auto w = std::make_shared<DotWidget>();
    struct Case {
        const char *name;
        std::vector<Range> ranges;
        QSet<int> breaks;
    };
    // A break is recorded where hiding brings two pieces of text together. Two hidden runs side by
    // side give one break, at 2. At either end of the line, or right after a widget, text is
    // missing on one side and there is none.
    Case cases[] = {
        {"between text", {Decoration::replace()->range(2, 4)}, {2}},
        {"two hidden runs in a row", {Decoration::replace()->range(2, 3), Decoration::replace()->range(3, 4)}, {2}},
        {"at the start", {Decoration::replace()->range(0, 2)}, {}},
        {"at the end", {Decoration::replace()->range(4, 6)}, {}},
        {"after a widget", {Decoration::replace(false, w)->range(0, 2), Decoration::replace()->range(2, 4)}, {}},
    };
    for (Case &c : cases)
        EXPECT_EQ(project(QStringLiteral("abcdef"), c.ranges)->hiddenBreaks(), c.breaks) << c.name;
}

TEST(LineProjection, LineDecorationsCombine) {
    const auto p = project(QStringLiteral("abc"),
                           {Decoration::line(QStringLiteral("a"), Attrs{{"class", "x"}, {"style", "s1"}, {"k", "1"}})
                                ->range(0),
                            Decoration::line(QStringLiteral("b"), Attrs{{"class", "y"}, {"style", "s2"}, {"k", "2"}})
                                ->range(0)});
    // The class argument and the class attribute stay apart here, unlike in a mark. Each is joined
    // with a space, styles are joined with a semicolon, and for another key the later decoration
    // wins.
    EXPECT_EQ(p->classes(), QStringLiteral("a b"));
    EXPECT_EQ(p->attributes().value("class"), QStringLiteral("x y"));
    EXPECT_EQ(p->attributes().value("style"), QStringLiteral("s1;s2"));
    EXPECT_EQ(p->attributes().value("k"), QStringLiteral("2"));
}

TEST(LineProjection, SameComparesByValue) {
    // Makes a new widget at each call, so two projections can match only through the widget's eq
    // and not by sharing a pointer.
    auto make = [](int n) {
        return project(QStringLiteral("abcd"), {Decoration::mark(QStringLiteral("m"))->range(0, 2),
                                                Decoration::widgetAt(std::make_shared<DotWidget>(n))->range(3)});
    };
    EXPECT_TRUE(make(1)->same(*make(1)));
    EXPECT_FALSE(make(1)->same(*make(2)));
    const auto marks = project(QStringLiteral("abcd"), {Decoration::mark(QStringLiteral("m"))->range(0, 4)});
    ASSERT_EQ(marks->segments().size(), 1u);
    EXPECT_EQ(marks->segments()[0].marks->size(), 1u);
}

} // namespace
} // namespace stelvane::notes::view
