/*
 * Tests the command palette on two levels: the cursor functions on plain lists of matches, then
 * the widget in a themed window, driven by key presses. The widget tests go through
 * PaletteFixture, which writes open changes and runs into a single log, so the order between them
 * is tested too. A disabled command stays in the list but the keys pass over it, and most expected
 * indices follow from that.
 */
#include "brisomar/src/components/command_palette.h"
#include "brisomar/src/components/panel_accessibility.h"
#include "overlay_fixture.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace brisomar;
using namespace brisomar::command_palette;
using brisomar::testing::ThemedWindow;

namespace {

CommandDescriptor cmd(QString id, QString title, bool disabled = false) {
    CommandDescriptor c;
    c.id = std::move(id);
    c.title = std::move(title);
    c.disabled = disabled;
    return c;
}

// Builds one match per flag with ids c0, c1 and so on; {false, true, false} gives three commands
// with only c1 disabled.
std::vector<CommandMatch> matchesOf(std::initializer_list<bool> disabled) {
    std::vector<CommandMatch> out;
    int i = 0;
    for (bool d : disabled)
        out.push_back({cmd(QStringLiteral("c%1").arg(i++), QStringLiteral("Command"), d)});
    return out;
}

TEST(CommandCursor, MovesOverEnabledCommandsAndWraps) {
    const auto m = matchesOf({false, true, false});
    EXPECT_EQ(firstCommandCursor(m), 0);
    // Index 1 is disabled, so one step from 0 lands on 2.
    EXPECT_EQ(moveCommandCursor(m, 0, +1), 2);
    EXPECT_EQ(moveCommandCursor(m, 2, +1), 0);
    EXPECT_EQ(moveCommandCursor(m, 0, -1), 2);
    // A cursor of -1 means no command is chosen, and a step forward from there enters the list at
    // its start.
    EXPECT_EQ(moveCommandCursor(m, -1, +1), 0);
    EXPECT_EQ(moveCommandCursor(m, 0, 0), 2); // a step of 0 counts as +1
    const auto lastOff = matchesOf({false, false, true});
    // Stepping back from 0 wraps to 2, which is disabled, so the search goes on to 1.
    EXPECT_EQ(moveCommandCursor(lastOff, 0, -1), 1); // End: the last enabled one
    const auto none = matchesOf({true, true});
    EXPECT_EQ(firstCommandCursor(none), -1);
    EXPECT_EQ(moveCommandCursor(none, 0, 1), -1);
    EXPECT_EQ(moveCommandCursor({}, 0, 1), -1);
}

// The layout hands the palette to the window's page, so the fixture does not delete it. The
// callbacks capture this, so the fixture must stay where it was built.
struct PaletteFixture {
    ThemedWindow w{QStringLiteral("light"), QSize(480, 360)};
    BrisomarCommandPalette *palette = new BrisomarCommandPalette;
    std::vector<QString> log;
    explicit PaletteFixture(std::vector<CommandDescriptor> commands) {
        palette->setCommands(std::move(commands));
        palette->setOnOpenChange([this](bool open) { log.push_back(open ? "open" : "close"); });
        palette->setOnRun([this](const QString &id) { log.push_back("run " + id); });
        w.column->addWidget(palette, 1);
        w.show();
        // key() sends to the focused widget, so the field needs focus before the first key.
        palette->field()->setFocus();
        w.settle(32);
    }
};

TEST(CommandPalette, TheKeyTable) {
    PaletteFixture f({cmd("new", "New note"), cmd("off", "Disabled thing", true), cmd("open", "Open note")});
    EXPECT_EQ(f.palette->cursor(), 0);
    // Each step starts where the last one ended, so their order matters. With index 1 disabled,
    // Down goes 0 to 2, Down again wraps to 0, and Up wraps back to 2.
    const struct {
        int key;
        int cursor;
    } steps[] = {{Qt::Key_Down, 2}, {Qt::Key_Down, 0}, {Qt::Key_Up, 2}, {Qt::Key_Home, 0}, {Qt::Key_End, 2}};
    for (const auto &s : steps) {
        f.w.key(s.key);
        EXPECT_EQ(f.palette->cursor(), s.cursor) << QKeySequence(s.key).toString().toStdString();
    }
    f.w.key(Qt::Key_Enter); // the keypad's Enter as well as Return
    // End left the cursor on 2, the command "open". The palette reports closing before it runs the
    // command.
    EXPECT_EQ(f.log, (std::vector<QString>{"close", "run open"}));
    f.palette->setCursor(1); // a disabled command put under the cursor by other means
    f.w.key(Qt::Key_Return);
    // Still the two entries from before: Return on a disabled command neither closes nor runs.
    EXPECT_EQ(f.log.size(), 2u);
    // Letters go to the field and filter the list.
    f.w.key(Qt::Key_O);
    EXPECT_EQ(f.palette->field()->text(), "o");
    f.w.key(Qt::Key_P);
    // "op" is found in "Open note" alone; "o" by itself also occurs in "New note".
    ASSERT_EQ(f.palette->matches().size(), 1u);
    EXPECT_EQ(f.palette->matches()[0].command.id, "open");
    // The cursor is an index into the filtered matches, so the only match is at 0, though the
    // command was third in the full list.
    EXPECT_EQ(f.palette->cursor(), 0);
}

TEST(CommandPalette, AllDisabledLeavesNoCursorAndEnterDoesNothing) {
    PaletteFixture f({cmd("a", "Alpha", true), cmd("b", "Beta", true)});
    // With no enabled command to land on, even Home and End must leave the cursor at -1.
    for (int k : {Qt::Key_Home, Qt::Key_End, Qt::Key_Down, Qt::Key_Up}) {
        f.w.key(k);
        EXPECT_EQ(f.palette->cursor(), -1);
    }
    f.w.key(Qt::Key_Return);
    EXPECT_TRUE(f.log.empty());
}

TEST(CommandPalette, ArrowDownThrough200KeepsTheRowInViewScrollingJustEnough) {
    std::vector<CommandDescriptor> many;
    for (int i = 0; i < 200; ++i)
        many.push_back(cmd(QStringLiteral("c%1").arg(i), QStringLiteral("Command %1").arg(i)));
    PaletteFixture f(many);
    QScrollBar *bar = f.palette->list()->verticalScrollBar();
    QWidget *view = f.palette->list()->viewport();
    int lastValue = 0;
    // The cursor starts on row 0, so 199 presses reach row 199 and the press after the loop is the
    // one that wraps.
    for (int i = 1; i < 200; ++i) {
        f.w.key(Qt::Key_Down);
        CommandPaletteRow *row = f.palette->row(f.palette->cursor());
        // The row's rectangle is mapped into the viewport, so containment there means the whole
        // row is visible.
        const QRect r(row->mapTo(view, QPoint(0, 0)), row->size());
        ASSERT_TRUE(view->rect().contains(r)) << i;
        // Just enough: the row sits on the bottom edge once scrolling started.
        if (bar->value() != lastValue) {
            EXPECT_EQ(r.bottom(), view->rect().bottom()) << i;
        }
        // Kept so that the edge check applies only to presses that scrolled; the first rows fit
        // without scrolling and end above the bottom edge.
        lastValue = bar->value();
    }
    f.w.key(Qt::Key_Down); // wraps to the first
    EXPECT_EQ(f.palette->cursor(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(accessibleRoleOf(f.palette), QAccessible::Dialog);
    EXPECT_EQ(accessibleRoleOf(f.palette->row(0)), QAccessible::ListItem);
    EXPECT_EQ(f.palette->row(0)->accessibleName(), "Command 0");
}

TEST(CommandActions, RunsRegisteredActionsAndIgnoresUnknownIds) {
    CommandActions actions;
    int ran = 0;
    actions.add("new", [&] { ++ran; });
    EXPECT_TRUE(actions.run("new"));
    EXPECT_FALSE(actions.run("nope"));
    // The unknown id returned false and left the count at the single run.
    EXPECT_EQ(ran, 1);
}

} // namespace
