#include "stelvane_notes/src/editor/tables/drawn_tables.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/tests/commands/command_tables.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

// A laid-out editor holding a marked text ("§" a caret, "«" … "»" a selection).
struct MarkedHost {
    explicit MarkedHost(const QString &marked, std::vector<Extension> extra = {}, int width = 480) {
        const StateRef parsed = cmdtest::markedState(marked);
        EditorHost::Options options;
        options.extensions = std::move(extra);
        options.extensions.push_back(EditorState::allowMultipleSelections().of(true));
        host = new EditorHost(parsed->doc()->toString(), options, &window);
        window.resize(width, 400);
        host->resize(width, 400);
        window.show();
        host->layoutLines();
        TransactionSpec select;
        select.selection = parsed->selection();
        host->view().dispatch(select);
        host->layoutLines();
        host->view().addUpdateObserver([this](const ViewUpdate &u) { applied += int(u.transactions.size()); });
    }
    std::string marked() const { return cmdtest::marked(*host->view().state()); }
    QWidget window;
    EditorHost *host = nullptr;
    int applied = 0;
};

// The commands' tables again, each row run on a real view instead of a bare state.
void runOnView(const std::vector<cmdtest::CommandCase> &cases, std::vector<Extension> extra = {}) {
    int row = 0;
    for (const cmdtest::CommandCase &c : cases) {
        ++row;
        MarkedHost m(QString::fromUtf8(c.before), extra);
        const bool handled = c.run(m.host->view());
        EXPECT_EQ(handled, c.after != nullptr) << "row " << row << ": " << c.before;
        EXPECT_EQ(m.marked(), c.after ? c.after : c.before) << "row " << row << ": " << c.before;
        if (!handled) {
            EXPECT_EQ(m.applied, 0) << "row " << row << ": declined but dispatched";
        }
    }
}

TEST(ViewCommandTables, MotionDeletionAndIndentRunAlikeOnTheView) {
    using namespace cmdtest;
    const Extension atoms =
        commands::atomicRangesFor().of([](const EditorState &) { return commands::AtomicSpans{{5, 10}}; });
    for (const auto *table : {&characterAndGroupSteps(), &lineBoundariesAndDocumentEnds(), &matchingBrackets(),
                              &syntaxSteps(), &charactersAndIndentation(), &groupsAndLineBoundaries(), &wholeLines(),
                              &lineAndSyntaxSelection(), &newLinesCarryIndentation(), &selectedLinesIndentOnce(),
                              &commentsNeverChangeTheNote()})
        runOnView(*table);
    // The view's own atomic ranges join the given ones.
    runOnView(atomicRangesAreSteppedOverWhole(), {atoms});
    runOnView(atomicRangesAndUserEvents(), {atoms});
}

TEST(ViewCommandTables, UpAndDownGoByVisualLineKeepingTheGoalColumn) {
    // The first line wraps in a narrow editor; the keys go by what is drawn.
    const QString words = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu");
    MarkedHost m(QStringLiteral("§") + words + QStringLiteral("\nshort\n") + words, {}, 180);
    EditorHost &host = *m.host;
    const RenderEditorLine *first = host.lineOf(1);
    ASSERT_TRUE(first);
    ASSERT_GT(first->coordsAtPos(int(words.size()), -1)->top(), first->coordsAtPos(0, 1)->top()) << "no wrap";
    const auto headTop = [&] { return host.view().coordsAtPos(host.view().state()->selection().main().head(), 1)->top(); };
    const auto line = [&] { return host.view().state()->doc()->lineAt(host.view().state()->selection().main().head()).number; };

    // Down stays in the wrapped line, one visual line lower.
    const double top0 = headTop();
    ASSERT_TRUE(host.runKey(QStringLiteral("ArrowDown")));
    EXPECT_EQ(line(), 1);
    EXPECT_GT(headTop(), top0);
    EXPECT_LT(host.view().state()->selection().main().head(), int(words.size()));
    // Down to the end of the wrap, then on to "short", the next line.
    int steps = 0;
    while (line() == 1 && steps++ < 12)
        ASSERT_TRUE(host.runKey(QStringLiteral("ArrowDown")));
    EXPECT_EQ(line(), 2);
    // Up goes back the same way, through each wrap, and keeps the first column.
    steps = 0;
    while ((line() != 1 || headTop() > top0) && steps++ < 12)
        ASSERT_TRUE(host.runKey(QStringLiteral("ArrowUp")));
    EXPECT_EQ(host.view().state()->selection().main().head(), 0);
    // At the top nothing further: the caret stays at the line's start.
    host.runKey(QStringLiteral("ArrowUp"));
    EXPECT_EQ(host.view().state()->selection().main().head(), 0);
    // Shift keeps the anchor.
    ASSERT_TRUE(host.runKey(QStringLiteral("Shift-ArrowDown")));
    EXPECT_EQ(host.view().state()->selection().main().anchor(), 0);
    EXPECT_GT(host.view().state()->selection().main().head(), 0);
}

TEST(ViewCommandTables, HomeEndAndLineDeletionFollowTheWrap) {
    const QString words = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu");
    MarkedHost m(QStringLiteral("  ") + words + QStringLiteral("§\nnext"), {}, 180);
    EditorHost &host = *m.host;
    const int end = int(words.size()) + 2;
    const auto head = [&] { return host.view().state()->selection().main().head(); };
    const auto top = [&](int pos, int side) { return host.view().coordsAtPos(pos, side)->top(); };
    // Home from the line's end: the start of its last visual line, then the text after the indentation, then the line start.
    ASSERT_TRUE(host.runKey(QStringLiteral("Home")));
    const int lastStart = head();
    EXPECT_GT(lastStart, 2);
    EXPECT_EQ(top(lastStart, 1), top(end, -1));
    ASSERT_TRUE(host.runKey(QStringLiteral("Home")));
    EXPECT_EQ(head(), 2);
    ASSERT_TRUE(host.runKey(QStringLiteral("Home")));
    EXPECT_EQ(head(), 0);
    // End from the first visual line: that visual line's end, drawn on it; again: the line's end.
    ASSERT_TRUE(host.runKey(QStringLiteral("End")));
    const int firstEnd = head();
    EXPECT_LT(firstEnd, end);
    EXPECT_EQ(host.view().state()->selection().main().assoc(), -1);
    EXPECT_EQ(top(firstEnd, -1), top(0, 1));
    ASSERT_TRUE(host.runKey(QStringLiteral("End")));
    EXPECT_EQ(head(), end);
    // Deleting to the visual line's end keeps the rest of the wrapped line.
    TransactionSpec desc;
    desc.selection = EditorSelection::single(0);
    host.view().dispatch(desc);
    host.layoutLines();
    ASSERT_TRUE(commands::deleteLineBoundaryForward(host.view()));
    EXPECT_EQ(host.text().toStdString(), (words.mid(firstEnd - 2) + QStringLiteral("\nnext")).toStdString());
}

TEST(ViewCommandTables, DownStopsAtADrawnTablesStartThenItsEnd) {
    const QString table = QStringLiteral("| a | b |\n| - | - |\n| 1 | 2 |");
    // (A blank line ends the table; "below" right under it would be a row.)
    MarkedHost m(QStringLiteral("ab§ove\n") + table + QStringLiteral("\n\nbelow"), {tables::drawnTables()});
    EditorHost &host = *m.host;
    ASSERT_FALSE(host.blockWidgets().empty());
    const auto main = [&] { return host.view().state()->selection().main(); };
    const int from = 6, to = from + int(table.size());
    // Onto the table's start, then its end, then the line below; and back up the same way.
    struct Step {
        const char *key;
        int head, assoc;
    };
    const Step steps[] = {{"ArrowDown", from, 1}, {"ArrowDown", to, -1}, {"ArrowDown", to + 1, 0},
                          {"ArrowUp", to, -1},   {"ArrowUp", from, 1},  {"ArrowUp", 2, 0}};
    for (const Step &step : steps) {
        ASSERT_TRUE(host.runKey(QString::fromLatin1(step.key)));
        EXPECT_EQ(main().head(), step.head) << step.key << " to " << step.head;
        if (step.assoc != 0) {
            EXPECT_EQ(main().assoc(), step.assoc) << step.key << " to " << step.head;
        }
    }
}

} // namespace
} // namespace stelvane::notes::view
