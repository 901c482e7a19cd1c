/*
 * Checks how keyboard edits reach the editor and how the editor's text goes back to the platform.
 * ImeFixture joins an EditorView, a RecordingTextInput and an EditorIme: a test hands in deltas,
 * as a rule written against ime.lastValue(), and the view's update listener records the resulting
 * changes. In the other direction sync pushes a window of lines around the selection, and the
 * recorder keeps the pushed values and counts opened connections. Offsets in deltas and pushed
 * values count from windowFrom, not from the start of the document. Tests that dispatch on the
 * view themselves call sync before they look at the window.
 */
#include "stelvane_notes/src/editor/view/input/editor_ime.h"

#include "stelvane_base/dev_log.h"

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

// One changed range: fromA and toA are offsets in the document before the change, text is what
// replaced them, and event is the transaction's user event, empty if it had none.
struct Applied {
    int fromA, toA;
    QString text;
    QString event;
};

// The order of the members matters. The listener writes to applied and events, so they are
// declared before view, and ime comes last because it is built from view and platform.
struct ImeFixture {
    explicit ImeFixture(const QString &text, int caret)
        : view(EditorState::create(text, EditorViewLike::updateListener().of([this](const ViewUpdate &u) {
                   for (const TransactionRef &tr : u.transactions) {
                       const QString event = tr->annotation(Transaction::userEvent()).value_or(QString());
                       tr->changes().iterChanges([&](int fa, int ta, int, int, const DocRef &t) {
                           applied.push_back({fa, ta, t->toString(), event});
                       });
                       // Added once for each transaction, even one that only moves the selection,
                       // while applied gets an entry for each changed range.
                       events.push_back(event);
                   }
               })),
               frames),
          ime(view, platform, [this](const QString &name) {
              keys.push_back(name);
              return keyAnswer;
          }) {
        TransactionSpec desc;
        desc.selection = EditorSelection::single(caret);
        view.dispatch(desc);
        // The caret is placed before attaching, so the first window is built around it. That
        // dispatch has already reached the listener, which is why the records are cleared
        // afterwards.
        ime.attach();
        applied.clear();
        events.clear();
    }
    EditingDelta delta(EditingDelta::Kind kind, int from, int to, const QString &text, int caret) {
        EditingDelta d;
        d.kind = kind;
        // Reading the last value at call time makes each delta fit the text the platform holds at
        // that moment, so several can be built one after another in a test.
        d.oldText = ime.lastValue().text;
        d.from = from;
        d.to = to;
        d.text = text;
        d.base = d.extent = caret;
        return d;
    }
    QString doc() const { return view.state()->doc()->toString(); }

    ManualFrames frames;
    std::vector<Applied> applied;
    std::vector<QString> events;
    std::vector<QString> keys;
    // What the key handler answers: true means the key map dealt with the key, false lets the edit
    // go on as text.
    bool keyAnswer = false;
    EditorView view;
    RecordingTextInput platform;
    EditorIme ime;
};

TEST(EditorIme, TypingAndAutocorrectBecomeSmallChanges) {
    ImeFixture f(QStringLiteral("zero\nhello teh"), 14);
    const int wf = f.ime.windowFrom();
    EXPECT_EQ(wf, 0);
    // Autocorrect replaces "teh" by "the": only "eh" -> "he" changes.
    f.ime.updateEditingValueWithDeltas({f.delta(EditingDelta::Kind::replacement, 11, 14, QStringLiteral("the"), 14)});
    ASSERT_EQ(f.applied.size(), 1u);
    // The "t" at 11 is the same in both words and is trimmed from the change, which leaves 12 to
    // 14.
    EXPECT_EQ(f.applied[0].fromA, 12);
    EXPECT_EQ(f.applied[0].toA, 14);
    EXPECT_EQ(f.applied[0].text, QStringLiteral("he"));
    EXPECT_EQ(f.applied[0].event, QStringLiteral("input.type"));
    EXPECT_EQ(f.doc(), QStringLiteral("zero\nhello the"));
    f.applied.clear();
    f.ime.updateEditingValueWithDeltas({f.delta(EditingDelta::Kind::insertion, 5, 5, QStringLiteral("a"), 6)});
    ASSERT_EQ(f.applied.size(), 1u);
    EXPECT_EQ(f.applied[0].fromA, 5);
    EXPECT_EQ(f.applied[0].event, QStringLiteral("input.type"));
    EXPECT_EQ(f.view.state()->selection().main().head(), 6);
}

TEST(EditorIme, ReplacementThatDropsACharacterIsADeletion) {
    ImeFixture f(QStringLiteral("abc"), 3);
    // The keyboard sends "abc" to "ac" as a replacement. Trimming the shared "a" in front and "c"
    // behind leaves only the removal of 1 to 2, and the event is named after that, not after the
    // delta's kind.
    f.ime.updateEditingValueWithDeltas({f.delta(EditingDelta::Kind::replacement, 0, 3, QStringLiteral("ac"), 2)});
    ASSERT_EQ(f.applied.size(), 1u);
    EXPECT_EQ(f.applied[0].fromA, 1);
    EXPECT_EQ(f.applied[0].toA, 2);
    EXPECT_EQ(f.applied[0].event, QStringLiteral("delete.backward"));
    EXPECT_EQ(f.doc(), QStringLiteral("ac"));
}

TEST(EditorIme, SurrogatePairsStayWhole) {
    // The two emoji share their first UTF-16 unit and differ in the second. Comparing unit by unit
    // would put the start of the change at 2, inside the pair; it has to move back to 1 so that
    // the whole pair is replaced.
    const QString oldPair = QString::fromUtf8("x\xF0\x9F\x98\x80"), newPair = QString::fromUtf8("x\xF0\x9F\x98\x81");
    ImeFixture f(oldPair, 3);
    f.ime.updateEditingValueWithDeltas({f.delta(EditingDelta::Kind::replacement, 0, 3, newPair, 3)});
    ASSERT_EQ(f.applied.size(), 1u);
    EXPECT_EQ(f.applied[0].fromA, 1);
    EXPECT_EQ(f.applied[0].toA, 3);
    EXPECT_EQ(f.doc(), newPair);
}

TEST(EditorIme, KeysGoThroughTheKeyMapFirst) {
    ImeFixture f(QStringLiteral("- a"), 3);
    f.keyAnswer = true;
    // A line break from the keyboard is offered as "Enter" first. As the handler says yes, the
    // break is not inserted: the text is still "- a" when the next delta is built.
    f.ime.updateEditingValueWithDeltas({f.delta(EditingDelta::Kind::insertion, 3, 3, QStringLiteral("\n"), 4)});
    EXPECT_EQ(f.keys, std::vector<QString>{QStringLiteral("Enter")});
    f.keyAnswer = false;
    f.keys.clear();
    // Removing the one character before the caret is offered as "Backspace"; when the handler
    // declines, the deletion is carried out.
    f.ime.updateEditingValueWithDeltas({f.delta(EditingDelta::Kind::deletion, 2, 3, QString(), 2)});
    EXPECT_EQ(f.keys, std::vector<QString>{QStringLiteral("Backspace")});
    EXPECT_EQ(f.events.back(), QStringLiteral("delete.backward"));
    EXPECT_EQ(f.doc(), QStringLiteral("- "));
    // Not handled: a plain line break with "input".
    f.ime.updateEditingValueWithDeltas({f.delta(EditingDelta::Kind::insertion, 2, 2, QStringLiteral("\n"), 3)});
    EXPECT_EQ(f.events.back(), QStringLiteral("input"));
    EXPECT_EQ(f.doc(), QStringLiteral("- \n"));
}

TEST(EditorIme, PastesAndCompositions) {
    ImeFixture f(QStringLiteral("ab"), 2);
    // An insertion of several characters with a break among them counts as a paste, unlike the
    // lone break that stands for Enter.
    f.ime.updateEditingValueWithDeltas({f.delta(EditingDelta::Kind::insertion, 2, 2, QStringLiteral("x\ny"), 5)});
    EXPECT_EQ(f.events.back(), QStringLiteral("input.paste"));
    EditingDelta compose = f.delta(EditingDelta::Kind::insertion, 5, 5, QStringLiteral("k"), 6);
    // The composing range covers the inserted "k". It marks the event as composing and is what
    // composition() reports.
    compose.composeStart = 5;
    compose.composeEnd = 6;
    f.ime.updateEditingValueWithDeltas({compose});
    EXPECT_EQ(f.events.back(), QStringLiteral("input.type.compose"));
    EXPECT_TRUE(f.view.isComposing());
    EXPECT_EQ(f.ime.composition(), (std::pair<int, int>(5, 6)));
    // This delta sets no composing range, and that is what ends the composition while its text
    // "ka" stays.
    EditingDelta done = f.delta(EditingDelta::Kind::replacement, 5, 6, QStringLiteral("ka"), 7);
    f.ime.updateEditingValueWithDeltas({done});
    EXPECT_FALSE(f.view.isComposing());
    EXPECT_FALSE(f.ime.composition());
    EXPECT_EQ(f.doc(), QStringLiteral("abx\nyka"));
}

TEST(EditorIme, StaleDeltaIsPlacedAndTheConnectionRestarted) {
    ImeFixture f(QStringLiteral("hello"), 5);
    const EditingValue before = f.ime.lastValue();
    // Something else types "!" at the end; the push moves the platform on...
    TransactionSpec other;
    other.changes = Change{5, 5, QStringLiteral("!")};
    f.view.dispatch(other);
    f.ime.sync();
    // Read after the sync, so that a connection opened by the sync itself is not counted below.
    const int opened = f.platform.opened;
    // ...but the keyboard still edits the text it had.
    EditingDelta stale;
    stale.kind = EditingDelta::Kind::insertion;
    stale.oldText = before.text;
    stale.from = 0;
    stale.text = QStringLiteral(">");
    stale.base = stale.extent = 1;
    f.ime.updateEditingValueWithDeltas({stale});
    // Both edits survive: the insertion is placed in the current text instead of the old text
    // being put back.
    EXPECT_EQ(f.doc(), QStringLiteral(">hello!"));
    EXPECT_EQ(f.platform.opened, opened + 1);
}

TEST(EditorIme, DeltasOutsideTheirTextAreDroppedAndThePlatformPutRight) {
    ImeFixture f(QStringLiteral("secret words"), 12);
    // Created before the bad batches so that whatever they log is caught.
    LogCapture log;
    const int opened = f.platform.opened;
    const size_t pushes = f.platform.pushed.size();
    struct Case {
        EditingDelta::Kind kind;
        int from, to;
    };
    // The text has 12 characters. The ranges end beyond it, run backwards, start at 13 just past
    // the last valid place, and begin below zero.
    const Case cases[] = {
        {EditingDelta::Kind::replacement, 10, 40},
        {EditingDelta::Kind::deletion, 5, 3},
        {EditingDelta::Kind::insertion, 13, 13},
        {EditingDelta::Kind::deletion, -1, 2},
    };
    for (const Case &c : cases) {
        ASSERT_NO_THROW(f.ime.updateEditingValueWithDeltas({f.delta(c.kind, c.from, c.to, QStringLiteral("zz"), 2)}));
        EXPECT_EQ(f.doc(), QStringLiteral("secret words"));
    }
    EXPECT_TRUE(f.applied.empty());
    EXPECT_EQ(f.platform.opened, opened + 4); // restarted after each batch
    EXPECT_EQ(f.platform.pushed.size(), pushes + 4);
    EXPECT_EQ(f.platform.pushed.back().text, QStringLiteral("secret words"));
    // Neither the note's words nor the delta's text may show up in the trace, even when an edit is
    // refused.
    for (const QString &line : f.ime.trace())
        EXPECT_FALSE(line.contains(QStringLiteral("secret")) || line.contains(QStringLiteral("zz")))
            << line.toStdString();
    EXPECT_FALSE(log.contains(u"secret"));
}

TEST(EditorIme, ReadOnlyPushesTheDocumentBack) {
    ManualFrames frames;
    EditorView view(EditorState::create(QStringLiteral("fixed"), EditorViewLike::editable().of(false)), frames);
    RecordingTextInput platform;
    // The empty braces pass no key handler. The view is built by hand because the fixture has no
    // way to make it uneditable.
    EditorIme ime(view, platform, {});
    ime.attach();
    const size_t pushes = platform.pushed.size();
    EditingDelta d;
    d.kind = EditingDelta::Kind::insertion;
    d.oldText = ime.lastValue().text;
    d.text = QStringLiteral("x");
    ime.updateEditingValueWithDeltas({d});
    EXPECT_EQ(view.state()->doc()->toString(), QStringLiteral("fixed"));
    // The document did not change, but the keyboard's own copy already has the "x", so the value
    // must be sent again to bring it back in line.
    EXPECT_EQ(platform.pushed.size(), pushes + 1);
}

} // namespace
} // namespace stelvane::notes::view

namespace stelvane::notes::view {
namespace {

// Each line is three characters and a break for counts up to 99, so line n starts at (n - 1) * 4.
// The tests below work out their offsets from this.
QString imeWindowLines(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("l%1").arg(i, 2, 10, QLatin1Char('0')));
    return lines.join(u'\n');
}

// The first and last line numbers of the window the platform holds.
std::pair<int, int> imeWindowOf(const ImeFixture &f) {
    const Doc &doc = *f.view.state()->doc();
    return {doc.lineAt(f.ime.windowFrom()).number,
            doc.lineAt(f.ime.windowFrom() + int(f.ime.lastValue().text.size())).number};
}

void imeMoveTo(ImeFixture &f, int anchor, int head) {
    TransactionSpec desc;
    desc.selection = EditorSelection::single(anchor, head);
    f.view.dispatch(desc);
    f.ime.sync();
}

TEST(EditorImeWindow, TheSelectionsLinesWithOneAroundThem) {
    struct Case {
        int lines, caretLine;
        std::pair<int, int> window;
    };
    const Case cases[] = {{3, 1, {1, 2}}, {3, 3, {2, 3}}, {3, 2, {1, 3}}, {20, 10, {9, 11}}, {1, 1, {1, 1}}};
    for (const Case &c : cases) {
        const QString text = imeWindowLines(c.lines);
        ImeFixture f(text, (c.caretLine - 1) * 4 + 1);
        EXPECT_EQ(imeWindowOf(f), c.window) << c.lines << " lines, caret on " << c.caretLine;
        // The window reaches the end of the text exactly when its last line is the document's
        // last.
        EXPECT_EQ(f.ime.windowFrom() + int(f.ime.lastValue().text.size()) == int(text.size()), c.window.second == c.lines);
    }
}

TEST(EditorImeWindow, KeptWhileTypingInsideItUntilItGrowsPastThirteenLines) {
    ImeFixture f(imeWindowLines(20), 9 * 4 + 3); // the end of line 10
    ASSERT_EQ(imeWindowOf(f), std::make_pair(9, 11));
    for (int k = 1; k <= 11; ++k) {
        const int head = f.view.state()->selection().main().head();
        TransactionSpec desc;
        desc.changes = Change{head, head, QStringLiteral("\nx")};
        desc.selection = EditorSelection::single(head + 2);
        f.view.dispatch(desc);
        f.ime.sync();
        if (k <= 10)
            EXPECT_EQ(imeWindowOf(f), std::make_pair(9, 11 + k)) << k << " new lines";
        else
            EXPECT_EQ(imeWindowOf(f), std::make_pair(20, 22)) << "rebuilt around the caret";
        EXPECT_EQ(f.ime.lastValue().text,
                  f.doc().mid(f.ime.windowFrom(), f.ime.lastValue().text.size()));
    }
}

TEST(EditorImeWindow, ALostMarginRebuildsItExceptAtTheNotesTop) {
    ImeFixture f(imeWindowLines(20), 9 * 4);
    ASSERT_EQ(imeWindowOf(f), std::make_pair(9, 11));
    imeMoveTo(f, 10 * 4, 10 * 4); // line 11: still inside, but no margin below
    EXPECT_EQ(imeWindowOf(f), std::make_pair(10, 12));
    imeMoveTo(f, 10 * 4 + 1, 10 * 4 + 1); // within line 11 again: margins both sides
    EXPECT_EQ(imeWindowOf(f), std::make_pair(10, 12));

    ImeFixture top(imeWindowLines(20), 4);
    ASSERT_EQ(imeWindowOf(top), std::make_pair(1, 3));
    imeMoveTo(top, 0, 0);
    EXPECT_EQ(imeWindowOf(top), std::make_pair(1, 3)) << "line 1 needs no margin above";
}

TEST(EditorImeWindow, AWideSelectionSendsTheHeadsLinesFromTheWindowsEdge) {
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QString(99, QChar(u'a' + i % 26)) + u'\n';
    ImeFixture f(text, 0);
    imeMoveTo(f, 0, 8001);
    const int headLine = f.view.state()->doc()->lineAt(8001).number;
    EXPECT_EQ(imeWindowOf(f), std::make_pair(headLine - 1, headLine + 1));
    EXPECT_EQ(f.ime.lastValue().base, 0) << "the anchor stands at the window's edge";
    EXPECT_EQ(f.ime.windowFrom() + f.ime.lastValue().extent, 8001);
    // Typing over the platform's part of the selection replaces the whole selection.
    f.ime.updateEditingValueWithDeltas({[&] {
        EditingDelta d = f.delta(EditingDelta::Kind::replacement, 0, f.ime.lastValue().extent, QStringLiteral("Z"), 1);
        return d;
    }()});
    EXPECT_TRUE(f.doc().startsWith(QStringLiteral("Z") + text.mid(8001, 20)));
    // The selection of 8001 characters is replaced by one, although the delta itself covered only
    // 101 of them.
    EXPECT_EQ(f.doc().size(), text.size() - 8000);
}

TEST(EditorImeWindow, NewTextUnderAnUnchangedSelectionGoesOnANewConnection) {
    ImeFixture f(QStringLiteral("abc\ndef"), 0);
    const int opened = f.platform.opened;
    TransactionSpec other;
    other.changes = Change{6, 7, QStringLiteral("X")};
    f.view.dispatch(other);
    f.ime.sync();
    EXPECT_EQ(f.platform.opened, opened + 1);
    EXPECT_EQ(f.platform.pushed.back().text, QStringLiteral("abc\ndeX"));
    // A forced push does not reopen, and an unchanged value is not sent again.
    other.changes = Change{6, 7, QStringLiteral("Y")};
    f.view.dispatch(other);
    f.ime.sync(true);
    EXPECT_EQ(f.platform.opened, opened + 1);
    const size_t pushes = f.platform.pushed.size();
    f.ime.sync();
    EXPECT_EQ(f.platform.pushed.size(), pushes);
}

} // namespace
} // namespace stelvane::notes::view
