/*
 * Drives the undo history with real transactions and checks how edits group into events, how they
 * come back, and how changes left out of the history shift them. The fixture's helpers dispatch to
 * one state holder, and the tests then read the history field out of its current state. Grouping
 * depends on the fake clock, so the advances between dispatches are part of each scenario and
 * cannot be reordered freely.
 */
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_notes/src/editor/state/history.h"
#include "stelvane_notes/src/editor/state/undo_slot.h"

#include <gtest/gtest.h>

namespace stelvane::notes {
namespace {

class UndoHistory : public ::testing::Test {
protected:
    FakeClock clock;
    StateHolder view{EditorState::create("", extensionList({history::history(),
                                                             EditorState::allowMultipleSelections().of(true)}))};

    // The start time must also differ from 0 because isolate() sets lastTime to 0, and the
    // isolation test tells a recorded time from a reset one by that value.
    UndoHistory() { clock.advance(10000); }  // steady time is well past 0 on a running machine

    // Inserts without replacing anything and leaves the cursor behind the new text. A following
    // call at that cursor, such as type(0, "a") and then type(1, "b"), therefore counts as
    // adjacent typing.
    void type(int at, const QString &text, const QString &event = "input.type") {
        TransactionSpec s;
        s.changes = ChangeSpec(Change{at, std::nullopt, text});
        s.selection = EditorSelection::single(at + int(text.size()));
        s.userEvent = event;
        view.dispatch(s);
    }
    // Carries no changes, so the history sees a pure selection move.
    void select(int anchor, int head, const QString &event = "select.pointer") {
        TransactionSpec s;
        s.selection = EditorSelection::single(anchor, head);
        s.userEvent = event;
        view.dispatch(s);
    }
    // Refers into the state the view holds now, so call it again after each dispatch instead of
    // keeping the reference.
    const HistoryState &hist() const { return *view.state()->field(history::historyField()); }
    QString text() const { return view.state()->doc()->toString(); }
};

TEST_F(UndoHistory, GroupsTypingByTimeAndPlace) {
    type(0, "a");
    clock.advance(300);
    type(1, "b");
    EXPECT_EQ(hist().done.size(), 1u);
    // The place is adjacent this time, so the longer pause alone splits the event: 300 still
    // joined, 600 does not.
    clock.advance(600);
    type(2, "c");
    EXPECT_EQ(hist().done.size(), 2u);
    clock.advance(100);
    type(0, "far-away-");  // not adjacent: its own event
    EXPECT_EQ(hist().done.size(), 3u);

    // The three events come off newest first: "far-away-abc" becomes "abc", then "ab", then empty,
    // because "a" and "b" share one event.
    EXPECT_TRUE(history::undo(view));
    EXPECT_EQ(text(), QString("abc"));
    EXPECT_TRUE(history::undo(view));
    EXPECT_EQ(text(), QString("ab"));
    EXPECT_TRUE(history::undo(view));
    EXPECT_EQ(text(), QString(""));
    EXPECT_FALSE(history::undo(view));
    EXPECT_TRUE(history::redo(view));
    EXPECT_EQ(text(), QString("ab"));
    // Redo also restores the selection: the cursor is back behind "ab", not at the start of the
    // document.
    EXPECT_EQ(view.state()->selection().main().head(), 2);
    EXPECT_TRUE(history::redo(view));
    EXPECT_TRUE(history::redo(view));
    EXPECT_EQ(text(), QString("far-away-abc"));
    EXPECT_FALSE(history::redo(view));
}

TEST_F(UndoHistory, ComposeJoinsPasteNeverDoes) {
    type(0, "a");
    clock.advance(5000);
    type(0, "z", "input.type.compose");  // joins whatever the time and place
    EXPECT_EQ(hist().done.size(), 1u);
    // The clock has not moved since the composed "z", so the delay cannot be what separates the
    // paste.
    type(2, "p", "input.paste");
    EXPECT_EQ(hist().done.size(), 2u);
    select(0, 0);
    type(0, "q");  // after a selection move: a new event
    EXPECT_EQ(hist().done.size(), 3u);
}

TEST_F(UndoHistory, SelectionsAreRecordedAndGrouped) {
    type(0, "hello world");
    clock.advance(1000);
    // The cursor stood at 11, behind the typed text, and that is the position recorded here.
    select(0, 0);
    clock.advance(100);
    select(1, 1);  // same event, same shape, quick: the selection before the run stays
    clock.advance(100);
    select(2, 2);
    // Selection moves attach to the event of the last change, so the number of events stays at 1.
    ASSERT_EQ(hist().done.size(), 1u);
    // Each transaction records the selection before it; the quick run adds nothing.
    ASSERT_EQ(hist().done.back().selectionsAfter.size(), 1u);
    EXPECT_EQ(hist().done.back().selectionsAfter[0].main().head(), 11);

    EXPECT_TRUE(history::undoSelection(view));
    EXPECT_EQ(view.state()->selection().main().head(), 11);
    EXPECT_TRUE(history::undoSelection(view));  // nothing left after it: undoes the change
    EXPECT_EQ(text(), QString());
    EXPECT_FALSE(history::undoSelection(view));
    EXPECT_TRUE(history::redoSelection(view));
    EXPECT_EQ(text(), QString("hello world"));

    // Each step waits a full second and lands on another position than the step before, so the
    // moves are not grouped as one quick run. The 300 moves leave 201 entries, which shows that
    // the list is bounded.
    for (int i = 0; i < 300; ++i) {
        clock.advance(1000);
        select(i % 2, i % 2);
    }
    EXPECT_LE(hist().done.back().selectionsAfter.size(), 201u);
    EXPECT_EQ(hist().done.back().selectionsAfter.size(), 201u);
}

TEST_F(UndoHistory, ReadOnlyAndEmptyHistories) {
    StateHolder plain(EditorState::create("x"));
    EXPECT_FALSE(history::undo(plain));  // no history field
    EXPECT_FALSE(history::undo(view));   // nothing recorded
    select(0, 0);
    EXPECT_FALSE(history::undo(view));   // only selections recorded

    // A change is dispatched before undo is tried, so the refusal is tested with an edit behind
    // it, unlike the empty histories above.
    StateHolder locked(EditorState::create("", extensionList({history::history(), EditorState::readOnlyFacet().of(true)})));
    TransactionSpec s;
    s.changes = ChangeSpec(Change{0, std::nullopt, QString("a")});
    locked.dispatch(s);
    EXPECT_FALSE(history::undo(locked));
}

TEST_F(UndoHistory, UnrecordedChangesShiftTheEvents) {
    type(0, "abc");
    TransactionSpec remote;
    remote.changes = ChangeSpec(Change{0, std::nullopt, QString("XY")});
    remote.annotations = {Transaction::addToHistory().of(false)};
    view.dispatch(remote);
    EXPECT_EQ(text(), QString("XYabc"));
    // The recorded insertion covered 0 to 3 and now sits at 2 to 5. Undo must remove it there, or
    // it would cut into "XY".
    EXPECT_TRUE(history::undo(view));
    EXPECT_EQ(text(), QString("XY"));

    // An unrecorded change that swallows a recorded one makes it vanish.
    clock.advance(1000);
    type(2, "q");
    TransactionSpec wipe;
    // The document is "XYq" here, so deleting 0 to 3 also takes the recorded "q" and leaves undo
    // nothing to revert.
    wipe.changes = ChangeSpec(Change{0, 3, std::monostate{}});
    wipe.annotations = {Transaction::addToHistory().of(false)};
    view.dispatch(wipe);
    EXPECT_FALSE(history::undo(view));
}

TEST_F(UndoHistory, BranchesAreCutBackAndIsolationResetsTime) {
    HistEvent e = HistEvent::selection({});
    Branch branch(120, e);
    // Adding one event to 120 with a limit of 100 leaves 102, so the limit is approximate and
    // callers must not expect an exact size.
    EXPECT_EQ(history::updateBranch(branch, branch.size(), 100, e).size(), 102u);

    type(0, "a");
    const HistoryRef before = view.state()->field(history::historyField());
    EXPECT_NE(before->lastTime, 0);
    const HistoryRef isolated = history::isolate(before);
    EXPECT_EQ(isolated->lastTime, 0);
    // Isolating twice equals isolating once: the ref that comes back equals the one passed in.
    EXPECT_EQ(history::isolate(isolated), isolated);

    TransactionSpec full;
    full.changes = ChangeSpec(Change{1, std::nullopt, QString("b")});
    // "full" cuts on both sides. "b" does not join "a", and "c" does not join "b", although they
    // are adjacent and no time passes, hence three events.
    full.annotations = {history::isolateHistory().of("full")};
    view.dispatch(full);
    type(2, "c");
    EXPECT_EQ(hist().done.size(), 3u);

    const Json j = hist().toJson();
    ASSERT_EQ(j["done"].size(), 3u);
    EXPECT_EQ(dumpJson(j["done"][0]["changes"]), QByteArray("[[1]]"));
    EXPECT_TRUE(j["undone"].empty());
}

TEST_F(UndoHistory, NoteUndoSlotFallsThroughToTheHistory) {
    EXPECT_FALSE(undo_slot::undoNote(view));
    type(0, "a");
    EXPECT_TRUE(undo_slot::undoNote(view));
    EXPECT_EQ(text(), QString());
    EXPECT_TRUE(undo_slot::redoNote(view));
    EXPECT_EQ(text(), QString("a"));
    StateHolder bare(EditorState::create("x"));
    // With neither a slot nor a history there is nothing to fall through to, so the call reports
    // false.
    EXPECT_FALSE(undo_slot::undoNote(bare));

    const auto two = EditorState::create("", extensionList({undo_slot::noteUndo().of(NoteUndo{"first"}),
                                                             undo_slot::noteUndo().of(NoteUndo{"second"})}));
    // When several extensions fill the slot, the last one in the list wins; with none the facet is
    // empty.
    EXPECT_EQ(two->facet(undo_slot::noteUndo())->name, QString("second"));
    EXPECT_FALSE(EditorState::create()->facet(undo_slot::noteUndo()));
}

} // namespace
} // namespace stelvane::notes
