/*
 * Tests the note items that react to presses: footnotes with their panel, and task boxes that flip
 * when tapped. Footnote definitions are read from the document and kept on it, then decorations,
 * marker lookup and the panel plug-in build on that list. The press tests run a real view over a
 * fixed character grid, so a point in pixels maps to a known text position: pointerDown goes
 * through the host hooks to the item code, which may dispatch a change.
 */
#include "stelvane_notes/src/editor/items/box_taps.h"
#include "stelvane_notes/src/editor/items/items.h"
#include "stelvane_notes/src/editor/looks/look_sheets.h"
#include "stelvane_notes/src/editor/state/state.h"

#include <gtest/gtest.h>

namespace stelvane::notes::items {
namespace {

using view::EditorView;
using view::PointerPress;

// The view over a grid where every character is 10 px wide and every line 20 px high.
struct GridView {
    explicit GridView(StateRef state) : view(std::move(state), frames) {
        EditorView::HostHooks hooks;
        // The hooks capture this, so a GridView must stay where it was built and not be copied or
        // moved.
        hooks.posAtCoords = [this](QPointF p, bool) -> std::optional<int> {
            const Doc &doc = *view.state()->doc();
            const int n = int(p.y() / 20) + 1;
            if (p.y() < 0 || n > doc.lines()) return std::nullopt;
            const Line line = doc.line(n);
            // Rounding picks the nearest gap between characters, so x = 57 gives offset 6, and a
            // point past the text is clamped to the end of the line.
            return line.from + std::clamp(int(std::lround(p.x() / 10)), 0, line.length());
        };
        // The width is worked out from the start of the line holding from, so the rectangle is
        // right only for a range within one line.
        hooks.coordsOfRange = [this](int from, int to) {
            const Line line = view.state()->doc()->lineAt(from);
            return QRectF((from - line.from) * 10, (line.number - 1) * 20, (to - from) * 10, 20);
        };
        hooks.haptic = [this](const QString &kind) { haptics << kind; };
        view.setHostHooks(std::move(hooks));
    }
    // Must stand before view: members are built in the order they are declared, and the view is
    // handed the frames while it is being built. They are also destroyed after it.
    view::ManualFrames frames;
    EditorView view;
    QStringList haptics;
};

TEST(Footnotes, DefinitionsMarkersAndLooks) {
    const StateRef state = EditorState::create(
        QStringLiteral("See [^a] and [^b] and [^zz].\n[^a]: First  \n    [^b]: not a definition\n[^a]: again\n[^c]:"));
    const Footnotes &notes = footnotesOf(state->doc());
    // Two notes remain of four candidate lines: the later [^a] does not replace the first, and the
    // line indented by four spaces defines nothing. Text is trimmed, and an empty definition such
    // as [^c]: still counts.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].toString(), "Footnote(a, \"First\", line 2)");
    EXPECT_EQ(notes[1].toString(), "Footnote(c, \"\", line 5)");
    EXPECT_EQ(&footnotesOf(state->doc()), &notes);  // kept on the document
    EXPECT_EQ(qHash(notes[0]), qHash(Footnote{"a", "First", 2}));

    std::vector<std::string> shown;
    // Line looks have no width and sit at the line's start. The repeated [^a] at 70 gets one
    // although it added no note, while the undefined [^b] and [^zz] in the first line get no mark.
    for (const ItemDecoration &d : footnoteDecorations(*state))
        shown.push_back(QStringLiteral("%1-%2 %3").arg(d.from).arg(d.to).arg(d.className).toStdString());
    // "[^b]" is indented four spaces, so it is a marker, and b stays undefined
    EXPECT_EQ(shown, (std::vector<std::string>{"4-8 cm-footMark", "29-29 cm-footDefinition", "70-70 cm-footDefinition",
                                               "82-82 cm-footDefinition"}));

    // at the marker's start and end it is found; past the line's last marker not
    struct At {
        int pos;
        const char *name;
    };
    // Positions 15 and 26 lie inside markers whose names have no definition, and 30 lies in the
    // label of the definition itself, which is not a marker.
    for (At at : {At{4, "a"}, At{8, "a"}, At{6, "a"}, At{15, nullptr}, At{26, nullptr}, At{28, nullptr}, At{30, nullptr}}) {
        const auto note = noteAtPos(*state, notes, at.pos);
        EXPECT_EQ(note ? note->name.toStdString() : "", at.name ? at.name : "") << at.pos;
    }
}

TEST(Footnotes, NamesEndAndDefinitionsStartAtAnyWhiteSpace) {
    struct Case {
        const char *doc;
        QStringList notes;
    };
    // The no-break space, the ideographic space and U+FEFF all count as white space. They may
    // indent a definition, they are trimmed from its text, and inside the brackets they make the
    // name invalid.
    const Case cases[] = {
        {"[^a]: A\n\u00A0[^b]: B", {"Footnote(a, \"A\", line 1)", "Footnote(b, \"B\", line 2)"}},
        {"x\n\u3000[^b]:\u00A0B\u00A0", {"Footnote(b, \"B\", line 2)"}},
        {"x\n[^c]: C\uFEFF", {"Footnote(c, \"C\", line 2)"}},
        {"[^a\u00A0b]: A", {}},
        {"[^a\uFEFFb]: A", {}},
    };
    for (const Case &c : cases) {
        const StateRef state = EditorState::create(QString::fromUtf8(c.doc));
        QStringList shown;
        for (const Footnote &note : footnotesOf(state->doc()))
            shown.push_back(note.toString());
        EXPECT_EQ(shown, c.notes) << c.doc;
    }
}

TEST(Footnotes, PressOpensAndEditsCloseThePanel) {
    GridView grid(EditorState::create(QStringLiteral("x [^n] [^m]\n[^n]:"), itemExtensions()));
    EditorView &view = grid.view;
    auto *notes = static_cast<FootnoteLooks *>(view.plugin(footnotePlugin()));
    ASSERT_TRUE(notes);
    // The plug-in's marks and line looks reach the view.
    ASSERT_FALSE(view.decorationSets().empty());
    // On the grid x = 40 is offset 4, inside [^n], which spans 2 to 6. The press at x = 90 below
    // is offset 9, inside [^m].
    EXPECT_FALSE(view.pointerDown({QPointF(40, 5)}));  // never consumed
    EXPECT_EQ(notes->shown()->name, "n");
    EXPECT_EQ(notes->title(*view.state()), "Footnote n");
    EXPECT_EQ(notes->emptyNote(*view.state()), "Nothing written under [^n] yet.");
    EXPECT_EQ(view.openPanels(), QStringList{kFootPanel});
    EXPECT_FALSE(view.pointerDown({QPointF(90, 5)}));  // undefined name
    // Pressing a marker without a definition does more than nothing: it closes the panel that was
    // open.
    EXPECT_FALSE(notes->shown());
    EXPECT_TRUE(view.openPanels().isEmpty());

    // The last press closed the panel, so it is opened again for the edit to close. The inserted
    // character also moves the first marker from 2 to 3, which shows the items are computed anew.
    view.pointerDown({QPointF(40, 5)});
    TransactionSpec edit;
    edit.changes = ChangeSpec(Change{0, 0, QStringLiteral("y")});
    view.dispatch(edit);
    EXPECT_TRUE(view.openPanels().isEmpty());
    EXPECT_EQ(notes->items().front().from, 3);
}

TEST(Footnotes, MarkersAreRaisedSmallAndPlainInTheLook) {
    // The document is empty because only the style sheets that the item extensions bring along
    // matter here.
    const StateRef state = EditorState::create(QString(), itemExtensions());
    const looks::Look look(looks::LookEnv(), looks::sheetsOf(*state));
    const auto line = look.root();
    const auto mark = look.run(line, QStringList{QStringLiteral("link"), QStringLiteral("cm-footMark")});
    // Both figures start from the line's 16 px: a size of 11.52 and a shift of about 6.33. The run
    // also has the link class, yet no underline may show.
    EXPECT_DOUBLE_EQ(mark->size, 16 * 0.72);
    EXPECT_DOUBLE_EQ(mark->shift, 16.0 / 3 + 1);
    EXPECT_FALSE(mark->style.underline);
    EXPECT_FALSE(mark->strike);
    const auto definition = look.line({QStringLiteral("cm-footDefinition")}, {}, {});
    EXPECT_DOUBLE_EQ(definition->run->size, 16 * 0.88);
}

TEST(TaskToggle, PlainPressesFlipTheBox) {
    struct Case {
        const char *text;
        PointerPress press;
        bool readOnly;
        bool allowReadOnly;
        const char *after;  // nullptr: untouched, press not consumed
    };
    const PointerPress onBox{QPointF(30, 5)};
    // The box covers offsets 2 to 5, so 20 to 50 px. A press at 57 is 7 px beside it and counts,
    // one at 70 is 20 px away. A read-only state refuses the press unless boxTapsWhileReadOnly
    // allows it.
    const Case cases[] = {
        {"- [ ] a", onBox, false, false, "- [x] a"},
        {"- [x] a", onBox, false, false, "- [ ] a"},
        {"- [X] a", {QPointF(20, 5), true, Qt::LeftButton}, false, false, "- [ ] a"},
        {"- [ ] a", {QPointF(30, 5), true, Qt::RightButton}, false, false, nullptr},
        {"- [ ] a", {QPointF(30, 5), false, Qt::NoButton, Qt::ShiftModifier}, false, false, nullptr},
        {"- [ ] a", onBox, true, false, nullptr},
        {"- [ ] a", {QPointF(30, 5), true, Qt::LeftButton, Qt::NoModifier, 2}, false, false, nullptr},
        {"- [ ] a", onBox, true, true, "- [x] a"},
        // within 8 px beside the box counts, further does not
        {"- [ ] a", {QPointF(57, 5)}, false, false, "- [x] a"},
        {"- [ ] abcdef", {QPointF(70, 5)}, false, false, nullptr},
        {"- a", onBox, false, false, nullptr},
    };
    for (const Case &c : cases) {
        // Each case gets its own view, because a toggle changes the document and haptics keeps
        // growing.
        GridView grid(EditorState::create(
            QString::fromUtf8(c.text), extensionList({EditorState::readOnlyFacet().of(c.readOnly),
                                                      boxTapsWhileReadOnly().of(c.allowReadOnly), itemExtensions()})));
        const bool consumed = grid.view.pointerDown(c.press);
        EXPECT_EQ(consumed, c.after != nullptr) << c.text;
        EXPECT_EQ(grid.view.state()->doc()->toString().toStdString(), c.after ? c.after : c.text) << c.text;
        // The tap is felt only when a box really flipped.
        EXPECT_EQ(grid.haptics, consumed ? QStringList{"selection"} : QStringList{}) << c.text;
    }
    const StateRef state = EditorState::create(QStringLiteral("a\n  - [x] b"));
    // Position 3 lies in the indentation of the second line, not on the box, and still finds it.
    // The range is in document offsets: the line starts at 2 and the box four characters later.
    const auto box = boxAt(*state, 3);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->checked);
    EXPECT_EQ(box->from, 6);
    EXPECT_EQ(box->to, 9);
    EXPECT_TRUE(toggleBox(*state, *box)->isUserEvent(QStringLiteral("input.toggle")));
}

} // namespace
} // namespace stelvane::notes::items
