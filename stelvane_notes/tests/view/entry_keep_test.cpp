#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/note_extensions.h"
#include "stelvane_notes/src/editor/view/front_fold.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

QString keepLinesText(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines.join(u'\n');
}

void keepDispatch(EditorView &view, int from, int to, const QString &text) {
    TransactionSpec desc;
    desc.changes = Change{from, to, text};
    view.dispatch(desc);
}

TEST(EntryKeep, AnUnchangedLineIsNotBuiltAgain) {
    ManualFrames frames;
    EditorView view(EditorState::create(QStringLiteral("a\nbb\nc"),
                                        noteExtensions(noteFormats(), {}, false)),
                    frames);
    // Without a look there is nothing to build.
    EntryKeep keep;
    EXPECT_EQ(buildEntry(view, 2, &keep, DirtyLines{true, {}}).kind, BuiltEntry::Kind::none);
    view.setLook(std::make_shared<looks::Look>(looks::LookEnv{}));

    const BuiltEntry first = buildEntry(view, 2, &keep, DirtyLines{true, {}});
    EXPECT_EQ(first.kind, BuiltEntry::Kind::line);
    EXPECT_TRUE(first.resolved);
    EXPECT_EQ(first.end, 4);
    EXPECT_EQ(keep.from, 2);
    EXPECT_TRUE(keep.plain);
    EXPECT_EQ(keep.desc, first.desc);
    EXPECT_EQ(buildEntry(view, 2, &keep, DirtyLines{}).kind, BuiltEntry::Kind::kept);
    // A dirty stretch elsewhere keeps it; one on the line (its edges count) makes it anew.
    EXPECT_EQ(buildEntry(view, 2, &keep, DirtyLines{false, {5, 6}}).kind, BuiltEntry::Kind::kept);
    EXPECT_TRUE(buildEntry(view, 2, &keep, DirtyLines{false, {4, 4}}).resolved);

    // A caret on the line: the same description with a new selection.
    view.setFocused(true);
    TransactionSpec caret;
    caret.selection = EditorSelection::single(3);
    view.dispatch(caret);
    const LineSpecRef desc = keep.desc;
    const BuiltEntry selected = buildEntry(view, 2, &keep, DirtyLines{});
    EXPECT_EQ(selected.kind, BuiltEntry::Kind::line);
    EXPECT_FALSE(selected.resolved);
    EXPECT_EQ(selected.desc, desc);
    ASSERT_EQ(selected.selection.carets.size(), 1u);
    EXPECT_EQ(selected.selection.carets[0].pos, 1);
    EXPECT_EQ(buildEntry(view, 2, &keep, DirtyLines{}).kind, BuiltEntry::Kind::kept);

    // A line start that moved reuses the description and records the new start.
    keepDispatch(view, 0, 0, QStringLiteral("xy"));
    const BuiltEntry moved = buildEntry(view, 2, &keep, DirtyLines{});
    EXPECT_EQ(moved.kind, BuiltEntry::Kind::line);
    EXPECT_FALSE(moved.resolved);
    EXPECT_EQ(keep.from, 4);

    // Another context (the line became the last one) or another look: made anew.
    keepDispatch(view, 6, 8, QString());
    EXPECT_EQ(view.state()->doc()->toString(), QStringLiteral("xya\nbb"));
    EXPECT_TRUE(buildEntry(view, 2, &keep, DirtyLines{}).resolved);
    EXPECT_TRUE(keep.context.last);
    EXPECT_EQ(buildEntry(view, 2, &keep, DirtyLines{}).kind, BuiltEntry::Kind::kept);
    view.setLook(std::make_shared<looks::Look>(looks::LookEnv{}));
    EXPECT_TRUE(buildEntry(view, 2, &keep, DirtyLines{}).resolved);
    // No keep: always made.
    EXPECT_TRUE(buildEntry(view, 2, nullptr, DirtyLines{}).resolved);
}

struct KeepWindow {
    explicit KeepWindow(const QString &text, std::vector<Extension> extensions = {}) {
        EditorHost::Options options;
        options.extensions = std::move(extensions);
        host = new EditorHost(text, options, &window);
        window.resize(480, 900);
        host->resize(480, 900);
        window.show();
        host->layoutLines();
    }
    const Doc &doc() const { return *host->view().state()->doc(); }
    QWidget window;
    EditorHost *host = nullptr;
};

TEST(EntryKeep, EntriesFollowTheirLinesThroughEdits) {
    KeepWindow w(keepLinesText(20));
    ASSERT_TRUE(w.host->lineOf(12));
    RenderEditorLine *six = w.host->lineOf(6), *nine = w.host->lineOf(9), *twelve = w.host->lineOf(12);
    int builds = w.host->specBuilds();

    // Typing on a line makes that line's description only.
    keepDispatch(w.host->view(), w.doc().line(3).to, w.doc().line(3).to, QStringLiteral("x"));
    w.host->layoutLines();
    EXPECT_EQ(w.host->specBuilds() - builds, 1);
    builds = w.host->specBuilds();

    // A new line after line 4: line 4 and the new line 5 are made; the lines
    // below keep their entries under their new numbers.
    keepDispatch(w.host->view(), w.doc().line(4).to, w.doc().line(4).to, QStringLiteral("\nnew"));
    w.host->layoutLines();
    EXPECT_EQ(w.host->specBuilds() - builds, 2);
    EXPECT_EQ(w.host->lineOf(7), six);
    EXPECT_EQ(w.host->lineOf(7)->desc().projection->text(), QStringLiteral("line 6"));
    EXPECT_EQ(w.host->lineOf(7)->from, w.doc().line(7).from);
    EXPECT_EQ(w.host->lineOf(10), nine);

    // Joining "line 9" into the line before drops its entry; the next one moves up.
    const int nineAt = w.doc().line(10).from;
    keepDispatch(w.host->view(), nineAt - 1, nineAt, QString());
    w.host->layoutLines();
    EXPECT_EQ(w.doc().line(9).text, QStringLiteral("line 8line 9"));
    EXPECT_EQ(w.host->lineOf(9)->desc().projection->text(), QStringLiteral("line 8line 9"));
    EXPECT_NE(w.host->lineOf(9), nine);
    EXPECT_NE(w.host->lineOf(10), nine);
    EXPECT_EQ(w.host->lineOf(12), twelve);
    EXPECT_EQ(w.host->lineOf(12)->desc().projection->text(), QStringLiteral("line 12"));
}

TEST(EntryKeep, ALineSwallowedByABlockLosesItsEntry) {
    // The front matter is drawn as one block once its closing fence is there.
    KeepWindow w(QStringLiteral("---\ntitle: x\n--\nafter"), {extendedMarkdown()});
    ASSERT_TRUE(w.host->lineOf(2));
    keepDispatch(w.host->view(), 14, 14, QStringLiteral("-"));
    w.host->layoutLines();
    EXPECT_FALSE(w.host->lineOf(2)) << "line 2 lies inside the block";
    EXPECT_FALSE(w.host->lineOf(1)) << "the block replaces its lines";
    ASSERT_TRUE(w.host->lineOf(4));
    EXPECT_EQ(w.host->lineOf(4)->desc().projection->text(), QStringLiteral("after"));
    EXPECT_EQ(w.host->blockWidgets().size(), 1u);
}

// Where a position's caret stands in the viewport after a reveal has settled.
QRectF revealedCaret(KeepWindow &w, const ScrollTarget &target) {
    w.host->view().scrollIntoView(target);
    for (int i = 0; i < 6; ++i) {
        w.host->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    w.host->layoutLines();
    return w.host->view().coordsAtPos(target.range.head(), 1).value_or(QRectF());
}

TEST(SliverReveal, StrategiesAndTheNearestEdges) {
    KeepWindow w(keepLinesText(200));
    const double D = w.host->viewport()->height();
    const auto startOf = [&](int line) { return w.doc().line(line).from; };
    // Scrolls so that a line's caret top stands at a height in the viewport.
    const auto placeLine = [&](int line, double at) {
        w.host->setScrollY(w.host->lineTop(line) - D / 2);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(w.host->lineOf(line));
            w.host->setScrollY(w.host->lineTop(line) + w.host->lineOf(line)->coordsAtPos(0, 1)->top() - at);
        }
    };
    ScrollTarget target{EditorSelection::cursor(0)};
    target.yMargin = 5;

    // Nearest: a caret in sight stays, even inside the margin; one cut at the top comes down to the margin.
    placeLine(50, 2);
    target.range = EditorSelection::cursor(startOf(50));
    EXPECT_NEAR(revealedCaret(w, target).top(), 2, 0.5);
    placeLine(50, -3);
    EXPECT_NEAR(revealedCaret(w, target).top(), 5, 0.5);

    // A selection taller than the viewport shows the end its head is at.
    placeLine(80, 0);
    target.range = EditorSelection::range(startOf(150), startOf(10));
    EXPECT_NEAR(revealedCaret(w, target).top(), 5, 0.5);
    placeLine(80, 0);
    target.range = EditorSelection::range(startOf(10), startOf(150));
    EXPECT_NEAR(revealedCaret(w, target).bottom(), D - 5, 0.5);

    // The other strategies, from far away.
    struct Case {
        const char *y;
        double where; // the caret's top, bottom or middle in the viewport
    };
    for (const Case c : {Case{"start", 5}, Case{"end", D - 5}, Case{"center", D / 2}}) {
        w.host->setScrollY(0);
        target.y = QString::fromLatin1(c.y);
        target.range = EditorSelection::cursor(startOf(120));
        const QRectF caret = revealedCaret(w, target);
        const double at = target.y == u"start" ? caret.top() : target.y == u"end" ? caret.bottom() : caret.center().y();
        EXPECT_NEAR(at, c.where, 0.5) << c.y;
    }
}

TEST(SliverHeights, EstimatesCountTheDigitsAPlainLineHoldsAtItsWidth) {
    const QString wide(2000, u'0');
    KeepWindow w(keepLinesText(400) + u'\n' + wide);
    const HeightMap &heights = w.host->view().heights();
    const looks::LineLookRef plain = w.host->view().look()->line(QStringList{}, {}, {});
    const double digit = QFontMetricsF(plain->run->font()).horizontalAdvance(QStringLiteral("0000000000")) / 10;
    const double usable = w.host->viewport()->width() - 32 - plain->insetX();
    EXPECT_NEAR(heights.charsPerLine, usable / digit, usable / digit * 0.02);
    // The long line far below is not laid out: it is estimated from that count.
    ASSERT_FALSE(heights.measured[401]);
    EXPECT_DOUBLE_EQ(heights.heights[401], std::ceil(2000 / heights.charsPerLine) * heights.lineHeight);

    // A later width change keeps the heights as estimates and only forgets that they were measured.
    ASSERT_TRUE(heights.measured[2]);
    const double second = heights.heights[2];
    const double before = heights.charsPerLine;
    w.host->resize(300, 900);
    w.host->layoutLines();
    EXPECT_LT(heights.charsPerLine, before);
    EXPECT_DOUBLE_EQ(heights.heights[401], std::ceil(2000 / before) * heights.lineHeight);
    EXPECT_DOUBLE_EQ(heights.heights[300], second) << "an unmeasured line keeps its old height";
}

} // namespace
} // namespace stelvane::notes::view
