/*
 * Drives an EditorView from code, with ManualFrames supplying the frames. States come from
 * EditorState::create with the extensions under test, transactions go in through update() or
 * dispatch(), and the checks read back the viewport, dirty ranges, plug-in calls, scroll target,
 * panels and look. Plug-ins and listeners write into logs and counters local to each test, so the
 * order and number of calls can be compared exactly. Those locals and the frames are declared
 * before the view, because they must outlive it. Page steps and the skipping of atoms are checked
 * as plain functions.
 */
#include "stelvane_base/dev_log.h"
#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/looks/markdown_look.h"
#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/src/editor/view/editor_view.h"

#include <QSet>

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

QString linesText(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines.join(u'\n');
}

// An insertion, since both ends of the change are pos. The transaction belongs to the state passed
// in, and a view that has moved on from that state refuses it.
TransactionRef typeAt(const StateRef &state, int pos, const QString &text) {
    TransactionSpec desc;
    desc.changes = Change{pos, pos, text};
    return state->update(desc);
}

// A plug-in that counts its calls and can be told to throw.
struct CountingValue : PluginValue {
    // Keeps a reference to the caller's log, and the destructor writes to it as well, so the log
    // has to outlive the view that owns this value.
    explicit CountingValue(std::vector<QString> &log, QString name, bool *fail)
        : log(log), name(std::move(name)), fail(fail) {}
    ~CountingValue() override { log.push_back(name + QStringLiteral(":destroy")); }
    void update(const ViewUpdate &) override {
        log.push_back(name + QStringLiteral(":update"));
        // A null pointer means it never throws. The flag is read on each call, so a test can turn
        // the failure on after creation, and the call is logged before the throw. The message
        // imitates note text that must not reach the log.
        if (fail && *fail)
            throw std::runtime_error("secret note text");
    }
    std::vector<QString> &log;
    QString name;
    bool *fail;
};

ViewPluginRef countingPlugin(std::vector<QString> &log, QString name, bool *fail = nullptr) {
    return ViewPlugin::define(name, [&log, name, fail](EditorView &) {
        log.push_back(name + QStringLiteral(":create"));
        return std::make_unique<CountingValue>(log, name, fail);
    });
}

TEST(EditorViewDirty, RangesMergeWithinSixtyFourAndCollapseWhenFull) {
    ManualFrames frames;
    EditorView view(EditorState::create(linesText(400)), frames);
    // Takes away whatever a new view has marked, so the lists below hold only the ranges added
    // here.
    view.takeDirty();
    view.addDirty(0, 10);
    view.addDirty(74, 80); // 64 after the end: extends
    // The list is flat, start and end in turn. 74 is exactly 64 past the end at 10, so the range 0
    // to 10 grows to 80 instead of a second one being added.
    EXPECT_EQ(view.dirtyRanges(), (std::vector<int>{0, 80}));
    view.addDirty(145, 150); // 65 after: a new range
    EXPECT_EQ(view.dirtyRanges(), (std::vector<int>{0, 80, 145, 150}));
    view.addDirty(100, 101); // before the last start: appended even though it overlaps
    EXPECT_EQ(view.dirtyRanges().size(), 6u);
    view.takeDirty();
    // The ranges lie 1000 apart, too far to merge, so 32 of them fill the list with 64 numbers.
    for (int i = 0; i < 32; ++i)
        view.addDirty(i * 1000, i * 1000 + 1);
    EXPECT_EQ(view.dirtyRanges().size(), 64u);
    view.addDirty(40000, 40001); // the 33rd
    EXPECT_EQ(view.dirtyRanges(), (std::vector<int>{0, 40001}));
    const DirtyLines taken = view.takeDirty();
    // No added range covers 5 to 6. It counts as touched because the full list collapsed into one
    // span from the first start to the last end.
    EXPECT_TRUE(taken.touches(5, 6));
    EXPECT_TRUE(view.takeDirty().isNone());
}

TEST(EditorViewViewport, FirstViewportAndEnsure) {
    ManualFrames frames;
    EditorView small(EditorState::create(linesText(10)), frames);
    EXPECT_EQ(small.viewport(), (DocRange{0, small.state()->doc()->length()}));

    EditorView hundred(EditorState::create(linesText(100)), frames);
    EXPECT_EQ(hundred.viewport(), (DocRange{0, hundred.state()->doc()->line(60).to}));

    EditorView view(EditorState::create(linesText(1000)), frames);
    const Doc &doc = *view.state()->doc();
    EXPECT_EQ(view.viewport(), (DocRange{0, doc.line(60).to}));
    EXPECT_FALSE(view.ensureViewport(10, 30));
    EXPECT_TRUE(view.ensureViewport(100, 120));
    // 24 lines are added on either side: 100 - 24 = 76 and 120 + 24 = 144.
    EXPECT_EQ(view.viewport(), (DocRange{doc.line(76).from, doc.line(144).to}));
    EXPECT_FALSE(view.ensureViewport(100, 120));
}

TEST(EditorViewViewport, PlugInsLookAgainWhenABlockShowsOrHidesLines) {
    ManualFrames frames;
    std::vector<QString> log;
    const ViewPluginRef counted = countingPlugin(log, QStringLiteral("a"));
    // Lines 1 to 3 replaced by a block while the note starts with "hide".
    const Extension fold = EditorViewLike::decorations().compute({Dependency::doc()}, [](const EditorState &state) {
        const Doc &doc = *state.doc();
        // Worked out again whenever the document changes. The first three lines run from 0 to 8,
        // so typing one letter at 5 moves the block's end to 9 and hides no other line.
        return DecorationSource(doc.line(1).text.startsWith(QStringLiteral("hide"))
                                    ? Decoration::set({Decoration::replace(true)->range(0, doc.line(3).to)})
                                    : Decoration::none());
    });
    EditorView view(EditorState::create(QStringLiteral("hide\nb\nc\nd\ne"), extensionList({counted->extension(), fold})),
                    frames);
    ASSERT_EQ(view.visible().size(), 1u);
    EXPECT_GT(view.visible()[0].from, 0); // the hidden lines are out of sight
    const auto updates = [&] { return std::count(log.begin(), log.end(), QStringLiteral("a:update")); };
    // Typing that moves the block's end but hides no other line: one update.
    view.dispatch(typeAt(view.state(), 5, QStringLiteral("x")));
    EXPECT_EQ(updates(), 1);
    // The block gone: the plug-ins are asked once more, now over the shown lines.
    TransactionSpec show;
    show.changes = Change{0, 4, QStringLiteral("show")};
    view.dispatch(show);
    // The log is not cleared, so this is one update from the typing plus two from this dispatch:
    // one for the change and one for the lines that came into view.
    EXPECT_EQ(updates(), 3);
    ASSERT_EQ(view.visible().size(), 1u);
    EXPECT_EQ(view.visible()[0].from, 0);
}

TEST(EditorViewViewport, RangesAsValues) {
    EXPECT_EQ((DocRange{3, 8}).toString(), QStringLiteral("DocRange(3, 8)"));
    QSet<DocRange> seen{DocRange{3, 8}, DocRange{3, 8}, DocRange{8, 3}};
    EXPECT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen.contains(DocRange{8, 3}));
}

TEST(EditorViewLife, FocusEstimatesPluginsAndDestroy) {
    ManualFrames frames;
    std::vector<QString> log;
    const ViewPluginRef counted = countingPlugin(log, QStringLiteral("a"));
    int told = 0;
    const StateRef state = EditorState::create(
        QString(100, u'x') + QStringLiteral("\n"),
        extensionList({counted->extension(),
                       EditorViewLike::focusChangeEffect().of(FocusChangeFn([&told](const EditorState &, bool) {
                           ++told;
                           return std::optional<StateEffect>();
                       }))}));
    EditorView view(state, frames);
    EXPECT_EQ(view.heights().heights[1], 3 * 28);
    EXPECT_EQ(view.heights().heights[2], 28);
    // No effect from the focus function: the change still runs one update.
    log.clear();
    view.setFocused(true);
    view.setFocused(true);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(log, std::vector<QString>{QStringLiteral("a:update")});
    EXPECT_EQ(view.plugin(countingPlugin(log, QStringLiteral("absent"))), nullptr);
    int heard = 0;
    view.addListener([&heard] { ++heard; });
    view.destroy();
    view.destroy();
    EXPECT_EQ(std::count(log.begin(), log.end(), QStringLiteral("a:destroy")), 1);
    // A destroyed view ignores the change of focus: neither the focus function nor the listener is
    // called.
    view.setFocused(false);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(heard, 0);
}

TEST(EditorViewViewport, BlockSplitsTheVisibleRanges) {
    class Box : public EditorWidget {
    public:
        QWidget *build(QWidget *) const override { return nullptr; }
    };
    // This state only supplies positions. The view's own state is made from the same text, so the
    // offsets fit it too.
    const DocRef doc = EditorState::create(linesText(20))->doc();
    const int from = doc->line(5).from, to = doc->line(9).to;
    const RangeSetRef blocks = Decoration::set({Decoration::replace(true, std::make_shared<Box>())->range(from, to)});
    ManualFrames frames;
    EditorView view(EditorState::create(linesText(20), EditorViewLike::decorations().of(DecorationSource(blocks))),
                    frames);
    const auto visible = view.visibleIn({0, doc->line(20).to});
    ASSERT_EQ(visible.size(), 2u);
    // The visible pieces end and start exactly at the block's edges; only what the block replaces
    // is left out.
    EXPECT_EQ(visible[0], (DocRange{0, from}));
    EXPECT_EQ(visible[1], (DocRange{to, doc->line(20).to}));
    EXPECT_EQ(view.blockStructure().entryOf(7), 5);
    EXPECT_DOUBLE_EQ(view.heights().heights[7], 0);
}

TEST(EditorViewPlugins, OneInstancePerPluginKeptAcrossReorders) {
    std::vector<QString> log;
    const auto a = countingPlugin(log, QStringLiteral("a"));
    const auto b = countingPlugin(log, QStringLiteral("b"));
    auto slot = Compartment::make();
    ManualFrames frames;
    EditorView view(EditorState::create(QStringLiteral("x"),
                                        slot->of(std::make_shared<ExtensionList>(std::vector<Extension>{
                                            a->extension(), b->extension(), a->extension()}))),
                    frames);
    // Plug-in a is listed twice but gets one instance, created at its first place in the list.
    EXPECT_EQ(log, (std::vector<QString>{"a:create", "b:create"}));
    log.clear();
    TransactionSpec reorder;
    reorder.effects.push_back(slot->reconfigure(
        std::make_shared<ExtensionList>(std::vector<Extension>{b->extension(), a->extension()})));
    view.update({view.state()->update(reorder)});
    // No create or destroy appears: both instances live on and are only updated in the new order,
    // b before a.
    EXPECT_EQ(log, (std::vector<QString>{"b:update", "a:update"}));
}

TEST(EditorViewPlugins, AThrowingPluginIsLoggedDroppedAndEverythingRebuilt) {
    std::vector<QString> log;
    bool fail = false;
    const auto bad = countingPlugin(log, QStringLiteral("bad"), &fail);
    const auto good = countingPlugin(log, QStringLiteral("good"));
    std::vector<QString> heard;
    ManualFrames frames;
    EditorView view(EditorState::create(QStringLiteral("hello"),
                                        std::make_shared<ExtensionList>(std::vector<Extension>{
                                            bad->extension(), good->extension(),
                                            EditorViewLike::updateListener().of(
                                                [&](const ViewUpdate &) { heard.push_back("listener"); })})),
                    frames);
    // Clears the marks of the new view, so that dirtyAll() below can only come from the failure.
    view.takeDirty();
    fail = true;
    LogCapture capture;
    ASSERT_NO_THROW(view.update({typeAt(view.state(), 5, QStringLiteral(" world"))}));
    EXPECT_EQ(view.state()->doc()->toString(), QStringLiteral("hello world"));
    EXPECT_EQ(view.plugin(bad), nullptr);
    EXPECT_NE(view.plugin(good), nullptr);
    EXPECT_TRUE(view.dirtyAll());
    EXPECT_EQ(heard.size(), 1u); // the cycle went on
    ASSERT_EQ(capture.count(u"editor: "), 1);
    // The log line names the plug-in, but carries neither the exception's message nor the text
    // that was typed.
    EXPECT_TRUE(capture.contains(u"bad"));
    EXPECT_FALSE(capture.contains(u"secret"));
    EXPECT_FALSE(capture.contains(u"world"));
    // It stays dropped.
    log.clear();
    view.update({typeAt(view.state(), 0, QStringLiteral(">"))});
    EXPECT_EQ(log, (std::vector<QString>{"good:update"}));
}

TEST(EditorViewCycle, RefusalsAndEmptyUpdates) {
    ManualFrames frames;
    int listened = 0;
    EditorView view(EditorState::create(QStringLiteral("abc"),
                                        EditorViewLike::updateListener().of([&](const ViewUpdate &) { ++listened; })),
                    frames);
    int notified = 0;
    view.addListener([&] { ++notified; });
    const StateRef start = view.state();
    const TransactionRef first = typeAt(start, 0, QStringLiteral("x"));
    view.update({first});
    try {
        // Built on the starting state while the view already holds the result of first, so it must
        // be refused. Afterwards the listener count is still 1, which shows that the refusal ran
        // no cycle.
        view.update({typeAt(start, 0, QStringLiteral("y"))});
        ADD_FAILURE() << "a stale transaction was taken";
    } catch (const RangeError &e) {
        EXPECT_EQ(e.sentence(),
                  QStringLiteral("Trying to update state with a transaction that doesn't start from the previous state."));
    }
    EXPECT_EQ(listened, 1);
    view.refresh(0, true); // empty: listeners of the view hear it, update listeners do not
    // One call for the accepted update and one for the refresh; the refused transaction told
    // nobody.
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(listened, 1);
    view.destroy();
    // After destroy() an update is dropped without an error, so the text keeps only the first
    // insertion.
    view.update({typeAt(view.state(), 0, QStringLiteral("z"))});
    EXPECT_EQ(view.state()->doc()->toString(), QStringLiteral("xabc"));
}

TEST(EditorViewScroll, EffectWinsAndRevealIsTriedFourTimes) {
    ManualFrames frames;
    EditorView view(EditorState::create(linesText(50)), frames);
    int reveals = 0;
    std::optional<ScrollTarget> revealed;
    // Answering true says that the place is still estimated, so the view tries again on a later
    // frame. Answering false, as further down, settles it after one call.
    view.setReveal([&](const ScrollTarget &t, const ScrollInsets &) {
        ++reveals;
        revealed = t;
        return true; // always estimated
    });
    TransactionSpec desc;
    desc.selection = EditorSelection::single(3);
    desc.scrollIntoView = true;
    // The same transaction also asks to scroll to its selection at 3. The effect's target, 40, has
    // to win.
    desc.effects.push_back(EditorViewLike::scrollIntoView(40));
    view.update({view.state()->update(desc)});
    frames.flush(20);
    // The first reveal and three more. The target is then given up, since a callback that keeps
    // answering true would otherwise be called without end.
    EXPECT_EQ(reveals, 4);
    ASSERT_TRUE(revealed);
    EXPECT_EQ(revealed->range.head(), 40);
    EXPECT_FALSE(view.scrollTarget());

    // A target past the end after a deletion is revealed at the end.
    reveals = 0;
    view.setReveal([&](const ScrollTarget &t, const ScrollInsets &) {
        revealed = t;
        ++reveals;
        return false;
    });
    view.scrollIntoView(ScrollTarget{EditorSelection::cursor(10000)});
    frames.flush();
    EXPECT_EQ(reveals, 1);
    // The 50 lines hold 390 characters with their line feeds, so the target at 10000 is brought
    // back to 390 before the callback sees it.
    EXPECT_EQ(revealed->range.head(), view.state()->doc()->length());
}

TEST(EditorViewCycle, WholeDocumentFollowsEveryChange) {
    ManualFrames frames;
    // The last argument makes the view cover the whole document, so its viewport grows with the
    // text and ensureViewport() has nothing to move.
    EditorView view(EditorState::create(linesText(200)), frames, {true});
    view.update({typeAt(view.state(), 0, QStringLiteral("more\n"))});
    EXPECT_EQ(view.viewport(), (DocRange{0, view.state()->doc()->length()}));
    EXPECT_FALSE(view.ensureViewport(150, 160));
}

} // namespace
} // namespace stelvane::notes::view

#include "stelvane_notes/src/editor/view/motion.h"

namespace stelvane::notes::view {
namespace {

TEST(ViewMotion, PageStepsAndAtomSkipping) {
    // 900 - 300 - 5 = 595. A view only 20 high would leave 15, so the step is held at one line of
    // 28, and without a known height it is 20 lines, 560.
    EXPECT_DOUBLE_EQ(pageHeight(28, 900.0, 300), 595);
    EXPECT_DOUBLE_EQ(pageHeight(28, 20.0, 0), 28);
    EXPECT_DOUBLE_EQ(pageHeight(28, std::nullopt), 560);
    const auto atom = Decoration::replace();
    const RangeSetRef two = Decoration::set({atom->range(3, 9), atom->range(8, 12)}, true);
    // 5 lies inside 3 to 9, two from the start and four from the end, so it goes to 3. In the next
    // check 6 is three from both ends and goes to 9. A position on an edge, like 3, stays.
    EXPECT_EQ(skipAtoms({two}, 5), 3);
    EXPECT_EQ(skipAtoms({Decoration::set({atom->range(3, 9)})}, 6), 9);
    EXPECT_EQ(skipAtoms({two}, 3), 3);
    EXPECT_EQ(skipAtoms({two}, 10), 12); // equally near both ends of 8..12: the end
}

TEST(EditorViewPanels, ShowingAgainMovesAPanelLastClosingAnUnshownOneTellsNobody) {
    ManualFrames frames;
    EditorView view(EditorState::create(QStringLiteral("x")), frames);
    int told = 0;
    view.addListener([&] { ++told; });
    view.showTextPanel(QStringLiteral("cm-footPanel"));
    view.showTextPanel(QStringLiteral("cm-mathsPanel"));
    view.showTextPanel(QStringLiteral("cm-footPanel"));
    EXPECT_EQ(view.openPanels(), (QStringList{QStringLiteral("cm-mathsPanel"), QStringLiteral("cm-footPanel")}));
    // Showing the open foot panel again counts as a change too, since it moves behind the other
    // one.
    EXPECT_EQ(told, 3);
    view.closeTextPanel(QStringLiteral("cm-markNotePanel"));
    EXPECT_EQ(told, 3);
    view.closeTextPanel(QStringLiteral("cm-mathsPanel"));
    EXPECT_EQ(view.openPanels(), QStringList{QStringLiteral("cm-footPanel")});
    EXPECT_EQ(told, 4);
}


// A look sheet that comes with a reconfigured extension reaches the view's
// look at once, after the markdown sheet and before the host's own sheets.
TEST(EditorViewCycle, ReconfiguredSheetsBuildTheLookAgain) {
    ManualFrames frames;
    const CompartmentRef slot = Compartment::make();
    EditorView view(EditorState::create(QStringLiteral("text"), slot->of(extensionList({}))), frames);
    const looks::LookSheetRef host = std::make_shared<const looks::LookSheet>(looks::LookSheet{{}});
    const looks::LookSheetRef brought = std::make_shared<const looks::LookSheet>(looks::LookSheet{{}});
    view.setLook(std::make_shared<looks::Look>(looks::LookEnv(), looks::sheetsOf(*view.state(), {host})));
    // Holding the old look keeps its address in use, so a new look cannot appear equal by being
    // allocated at the same place.
    const looks::LookRef before = view.look();
    ASSERT_EQ(before->sheets().size(), 2u);

    TransactionSpec desc;
    desc.effects.push_back(slot->reconfigure(looks::baseTheme(brought)));
    view.dispatch(desc);
    ASSERT_NE(view.look(), before);
    const std::vector<looks::LookSheetRef> &sheets = view.look()->sheets();
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0], looks::markdownLook());
    EXPECT_EQ(sheets[1], brought);
    EXPECT_EQ(sheets[2], host);

    // A transaction that leaves the sheets alone keeps the look.
    const looks::LookRef kept = view.look();
    TransactionSpec typing;
    typing.changes = Change{0, 0, QStringLiteral("a")};
    view.dispatch(typing);
    EXPECT_EQ(view.look(), kept);
}

// The editor's attributes reach the look's environment, and a change of them
// builds the look again.
TEST(EditorViewCycle, EditorAttributesReachTheLook) {
    ManualFrames frames;
    const CompartmentRef slot = Compartment::make();
    const AttributeMap reading{{QStringLiteral("data-look"), QStringLiteral("reading")}};
    EditorView view(
        EditorState::create(QStringLiteral("text"), slot->of(EditorViewLike::editorAttributes().of(reading))), frames);
    view.setLook(std::make_shared<looks::Look>(looks::LookEnv(), looks::sheetsOf(*view.state(), {})));
    // The look was given a default environment, so the attributes can only have been filled in by
    // setLook() from the view's state.
    EXPECT_EQ(view.look()->env().attrs, reading);
    EXPECT_FALSE(view.look()->env().coding);

    const looks::LookRef before = view.look();
    TransactionSpec desc;
    desc.effects.push_back(slot->reconfigure(extensionList({})));
    view.dispatch(desc);
    ASSERT_NE(view.look(), before);
    EXPECT_TRUE(view.look()->env().attrs.isEmpty());
    // Only the environment was built again; the new look carries the same sheets in the same
    // order.
    EXPECT_EQ(view.look()->sheets(), before->sheets());

    // Typing leaves the attributes, and so the look, alone.
    const looks::LookRef kept = view.look();
    TransactionSpec typing;
    typing.changes = Change{0, 0, QStringLiteral("a")};
    view.dispatch(typing);
    EXPECT_EQ(view.look(), kept);
}

} // namespace
} // namespace stelvane::notes::view
