#include "stelvane_notes/src/editor/commands/keymaps.h"
#include "stelvane_notes/src/editor/commands/motion.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"
#include "stelvane_notes/tests/view/host_window.h"

#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

namespace stelvane::notes::view {
namespace {

struct HostWindow {
    explicit HostWindow(const QString &text, bool formatted = false) {
        EditorHost::Options options;
        options.display = formatted ? NoteView::formatted : NoteView::mixed;
        host = new EditorHost(text, options, &window);
        testing::showFocused(window, host);
    }
    void caretAt(int pos) {
        TransactionSpec desc;
        desc.selection = EditorSelection::single(pos);
        host->view().dispatch(desc);
        host->layoutLines();
    }
    int head() const { return host->view().state()->selection().main().head(); }
    QWidget window;
    EditorHost *host = nullptr;
};

// The display text of a laid-out line.
QString shownLine(EditorHost &host, int number) {
    host.layoutLines();
    const RenderEditorLine *line = host.lineOf(number);
    return line ? line->desc().projection->display() : QString();
}

TEST(HostKeys, CanonicalNames) {
    EXPECT_EQ(commands::normalizeKeyName(QStringLiteral("Mod-Shift-z")), QStringLiteral("Shift-Ctrl-z"));
    EXPECT_EQ(keyNameOf(Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier, QString()), QStringLiteral("Shift-Ctrl-z"));
    EXPECT_EQ(keyNameOf(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")), QStringLiteral("Enter"));
    EXPECT_EQ(keyNameOf(Qt::Key_Up, Qt::AltModifier, QString()), QStringLiteral("Alt-ArrowUp"));
}

TEST(HostKeys, EnterContinuesAListAndShortcutsEdit) {
    HostWindow w(QStringLiteral("- a"));
    w.caretAt(3);
    QTest::keyClick(w.host, Qt::Key_Return);
    QTest::keyClicks(w.host, QStringLiteral("b"));
    EXPECT_EQ(w.host->text(), QStringLiteral("- a\n- b"));

    // On a note of its own, so that no typing joins the deletion's undo step.
    HostWindow lines(QStringLiteral("- a\n- b"));
    lines.caretAt(6);
    QTest::keyClick(lines.host, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(lines.host->text(), QStringLiteral("- a"));
    QTest::keyClick(lines.host, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(lines.host->text(), QStringLiteral("- a\n- b"));
}

TEST(HostKeys, FormattedModeHidesMarkupOffTheCaretLine) {
    HostWindow w(QStringLiteral("# One\ntext\n## Two"), true);
    w.caretAt(7);
    EXPECT_EQ(shownLine(*w.host, 1), QStringLiteral("One"));
    EXPECT_EQ(shownLine(*w.host, 3), QStringLiteral("Two"));
    w.caretAt(0);
    EXPECT_EQ(shownLine(*w.host, 1), QStringLiteral("# One"));
    EXPECT_EQ(shownLine(*w.host, 3), QStringLiteral("Two"));
    // From the end of "text", right steps over the hidden "## " of the next line.
    w.caretAt(10);
    QTest::keyClick(w.host, Qt::Key_Right);
    const int after = w.head();
    EXPECT_TRUE(after == 11 || after == 14) << after; // the line start or past the hidden marks
    if (after == 11) {
        // At the line start the marks show; moving on from there skips nothing hidden.
        EXPECT_EQ(shownLine(*w.host, 3), QStringLiteral("## Two"));
    }
    w.host->clearFocus();
    w.host->view().setFocused(false);
    EXPECT_EQ(shownLine(*w.host, 1), QStringLiteral("One"));
}

TEST(HostKeys, ArrowsSkipHiddenMarkupInsideALine) {
    HostWindow w(QStringLiteral("x\na **b** c"), true);
    w.caretAt(0);
    EXPECT_EQ(shownLine(*w.host, 2), QStringLiteral("a b c"));
    // The caret is on line 1; line 2's stars are hidden and atomic for motion
    // that starts on a neighbouring line.
    const auto atomic = atomicRangesOf(w.host->view(), *w.host->view().state());
    ASSERT_FALSE(atomic.empty());
    EXPECT_EQ(atomic.front().from, 4);
    EXPECT_EQ(atomic.front().to, 6);
}

TEST(HostKeys, PageMotionFollowsWhatIsDrawn) {
    QString text;
    for (int i = 1; i <= 300; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    HostWindow w(text);
    w.caretAt(0);
    QTest::keyClick(w.host, Qt::Key_PageDown);
    const Doc &doc = *w.host->view().state()->doc();
    const int line = doc.lineAt(w.head()).number;
    const double moved = w.host->lineTop(line) - w.host->lineTop(1);
    const double page = 400 - 5; // the viewport less the 5 px of the page step
    EXPECT_NEAR(moved, page, w.host->view().heights().lineHeight);
    w.host->setCovered(300);
    const int before = w.head();
    QTest::keyClick(w.host, Qt::Key_PageDown);
    const double small = w.host->lineTop(doc.lineAt(w.head()).number) - w.host->lineTop(doc.lineAt(before).number);
    EXPECT_NEAR(small, 400 - 300 - 5, w.host->view().heights().lineHeight);
    // Less than a page below the top: page up lands at the start.
    w.host->setCovered(0);
    QTest::keyClick(w.host, Qt::Key_PageUp);
    QTest::keyClick(w.host, Qt::Key_PageUp);
    EXPECT_EQ(w.head(), 0);
}

TEST(HostInput, PreeditEntersAsCompositionAndCommitsOnce) {
    HostWindow w(QStringLiteral("ab"));
    w.caretAt(2);
    std::vector<QString> events;
    w.host->view().addListener([&] {});
    QInputMethodEvent preedit(QStringLiteral("x"), {});
    QApplication::sendEvent(w.host, &preedit);
    EXPECT_TRUE(w.host->view().isComposing());
    EXPECT_EQ(w.host->text(), QStringLiteral("abx"));
    QInputMethodEvent more(QStringLiteral("xy"), {});
    QApplication::sendEvent(w.host, &more);
    EXPECT_EQ(w.host->text(), QStringLiteral("abxy"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("xyz"));
    QApplication::sendEvent(w.host, &commit);
    EXPECT_FALSE(w.host->view().isComposing());
    EXPECT_EQ(w.host->text(), QStringLiteral("abxyz"));
    EXPECT_EQ(w.head(), 5);
}

// Qt's events reach the note as the text-input client's deltas, which keep
// the window the input method holds in step with the note.
TEST(HostInput, InputMethodEventsBecomeTheClientsDeltasOverItsWindow) {
    HostWindow w(QStringLiteral("one\ntwo\nhelp"));
    w.caretAt(12);
    // A replacement of the letter before the caret: "help" becomes "hello".
    QInputMethodEvent fix;
    fix.setCommitString(QStringLiteral("lo"), -1, 1);
    QApplication::sendEvent(w.host, &fix);
    EXPECT_EQ(w.host->text(), QStringLiteral("one\ntwo\nhello"));
    EXPECT_EQ(w.head(), 13);
    const EditorIme &input = w.host->textInput();
    EXPECT_TRUE(input.connected());
    EXPECT_EQ(input.lastValue().text, w.host->text().mid(input.windowFrom()));
    EXPECT_EQ(input.windowFrom() + input.lastValue().extent, 13);
    ASSERT_FALSE(input.trace().filter(QStringLiteral("replacement")).isEmpty());

    // Typed keys move the window too, so the next event lands where the caret is.
    QTest::keyClicks(w.host, QStringLiteral("!"));
    EXPECT_EQ(input.lastValue().text, w.host->text().mid(input.windowFrom()));
    QInputMethodEvent compose(QStringLiteral("ab"), {});
    QApplication::sendEvent(w.host, &compose);
    EXPECT_EQ(input.composition(), std::make_pair(14, 16));
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("abc"));
    QApplication::sendEvent(w.host, &typed);
    EXPECT_EQ(w.host->text(), QStringLiteral("one\ntwo\nhello!abc"));
    EXPECT_FALSE(input.composition());
    EXPECT_FALSE(w.host->view().isComposing());
}

// The input method reads the text it was given: the client's window, with a
// composition in progress left out as its preedit.
TEST(HostInput, QueriesAnswerFromTheClientsWindow) {
    HostWindow w(QStringLiteral("one\ntwo\nthree\nfour\nfive"));
    w.caretAt(10); // "th|ree"
    const auto ask = [&](Qt::InputMethodQuery q) { return static_cast<QWidget *>(w.host)->inputMethodQuery(q); };
    const EditorIme &input = w.host->textInput();
    ASSERT_TRUE(input.connected());
    const QString around = ask(Qt::ImSurroundingText).toString();
    EXPECT_EQ(around, input.lastValue().text);
    EXPECT_TRUE(around.contains(QStringLiteral("two\nthree\nfour"))) << around.toStdString();
    const int cursor = ask(Qt::ImCursorPosition).toInt();
    EXPECT_TRUE(around.left(cursor).endsWith(QStringLiteral("two\nth")));
    EXPECT_EQ(ask(Qt::ImAnchorPosition).toInt(), cursor);
    EXPECT_EQ(ask(Qt::ImAbsolutePosition).toInt(), 10);
    EXPECT_EQ(ask(Qt::ImTextBeforeCursor).toString(), around.left(cursor));
    EXPECT_EQ(ask(Qt::ImTextAfterCursor).toString(), around.mid(cursor));

    // A preedit is in the note but not in what the input method reads.
    QInputMethodEvent preedit(QStringLiteral("xy"), {});
    QApplication::sendEvent(w.host, &preedit);
    EXPECT_EQ(w.host->text(), QStringLiteral("one\ntwo\nthxyree\nfour\nfive"));
    EXPECT_EQ(ask(Qt::ImSurroundingText).toString(), around);
    EXPECT_EQ(ask(Qt::ImCursorPosition).toInt(), cursor);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("xy"));
    QApplication::sendEvent(w.host, &commit);
    EXPECT_TRUE(ask(Qt::ImSurroundingText).toString().contains(QStringLiteral("thxyree")));
    EXPECT_EQ(ask(Qt::ImCursorPosition).toInt(), cursor + 2);

    // A selection the input method sets is in the same text: "two" from the line above.
    const int two = int(ask(Qt::ImSurroundingText).toString().indexOf(QStringLiteral("two")));
    QInputMethodEvent select(QString(), {{QInputMethodEvent::Selection, two, 3, QVariant()}});
    QApplication::sendEvent(w.host, &select);
    const SelectionRange main = w.host->view().state()->selection().main();
    EXPECT_EQ(w.host->view().state()->sliceDoc(main.from(), main.to()), QStringLiteral("two"));
    EXPECT_EQ(ask(Qt::ImCurrentSelection).toString(), QStringLiteral("two"));
}

// Text the input method inserts in several lines at once is a paste: the
// note's paste handlers see it first (an address over selected words links them).
TEST(HostInput, MultiLineInputMethodTextGoesThroughThePasteHandlers) {
    HostWindow w(QStringLiteral("see word here"));
    TransactionSpec select;
    select.selection = EditorSelection::single(4, 8);
    w.host->view().dispatch(select);
    w.host->layoutLines();
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("https://example.org/a\n"));
    QApplication::sendEvent(w.host, &typed);
    EXPECT_EQ(w.host->text().toStdString(), "see [word](https://example.org/a) here");

    // A multi-line insertion no handler claims is inserted as given.
    HostWindow plain(QStringLiteral("ab"));
    plain.caretAt(2);
    QInputMethodEvent lines;
    lines.setCommitString(QStringLiteral("c\nd"));
    QApplication::sendEvent(plain.host, &lines);
    EXPECT_EQ(plain.host->text().toStdString(), "abc\nd");
}

TEST(HostInput, TheInputNamesItsViewOnlyWhileTheViewLives) {
    auto slot = std::make_shared<ViewSlot>();
    const StateRef kept = EditorState::create(QStringLiteral("one\ntwo"), editorInput(slot));
    ManualFrames frames;
    auto shown = std::make_unique<EditorView>(kept, frames);
    EXPECT_EQ(slot->view, shown.get());
    shown.reset();
    EXPECT_EQ(slot->view, nullptr);
    // A state that outlives its view moves by columns, as one never shown.
    const auto &motion = kept->facet(commands::verticalMotion());
    EXPECT_EQ(motion(*kept, EditorSelection::cursor(1), true).head(), 5);
    const auto &atoms = kept->facet(commands::atomicRangesFor());
    for (size_t i = 0; i < atoms.size(); ++i)
        EXPECT_TRUE(atoms[i](*kept).empty());
}

TEST(HostInput, KeyboardSettingsBecomeTheInputMethodsHints) {
    using A = EditorInputAttributes;
    struct Case {
        A given;
        Qt::InputMethodHints hints;
        Qt::EnterKeyType enter;
    };
    const Qt::InputMethodHints bare = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    const Case cases[] = {
        {A{}, Qt::ImhMultiLine | bare, Qt::EnterKeyReturn}, // nothing asked: the platform's plain keyboard
        {A{true, A::Capitalization::sentences, true, A::InputType::multiline, A::InputAction::newline},
         Qt::ImhMultiLine, Qt::EnterKeyReturn},
        {A{false, A::Capitalization::none, false, A::InputType::url, A::InputAction::send},
         Qt::ImhUrlCharactersOnly | bare, Qt::EnterKeySend},
        {A{true, std::nullopt, std::nullopt, A::InputType::text, A::InputAction::done}, Qt::ImhNoAutoUppercase,
         Qt::EnterKeyDone}, // suggestions follow autocorrect
        {A{false, A::Capitalization::words, true, A::InputType::emailAddress, A::InputAction::next},
         Qt::ImhEmailCharactersOnly, Qt::EnterKeyNext},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(inputHintsOf(c.given), c.hints) << int(c.hints);
        EXPECT_EQ(enterKeyOf(c.given), c.enter) << int(c.enter);
    }
    // The note's editor asks for its own keyboard; a stronger setting wins field by field.
    HostWindow plain(QStringLiteral("a"));
    QWidget *asked = plain.host;
    EXPECT_EQ(asked->inputMethodQuery(Qt::ImHints).toInt(), int(Qt::ImhMultiLine));
    EXPECT_EQ(asked->inputMethodQuery(Qt::ImEnterKeyType).toInt(), int(Qt::EnterKeyReturn));
    A send;
    send.inputAction = A::InputAction::send;
    EditorHost::Options options;
    options.extensions.push_back(Prec::highest(EditorViewLike::contentAttributes().of(send)));
    QWidget window;
    QWidget *sending = new EditorHost(QStringLiteral("a"), options, &window);
    EXPECT_EQ(sending->inputMethodQuery(Qt::ImHints).toInt(), int(Qt::ImhMultiLine));
    EXPECT_EQ(sending->inputMethodQuery(Qt::ImEnterKeyType).toInt(), int(Qt::EnterKeySend));
}

// A replacement over a line break joins two lines into one entry: positions on
// the second line still have a place on screen.
TEST(HostGeometry, PositionsPastTheFirstLineOfAJoinedEntryHaveRectangles) {
    QWidget window;
    EditorHost::Options options;
    options.extensions = {EditorViewLike::decorations().of(
        DecorationSource(Decoration::set({Decoration::replace()->range(1, 4)})))}; // "b\nc"
    auto *host = new EditorHost(QStringLiteral("ab\ncd efg\nnext"), options, &window);
    testing::showFocused(window, host);
    host->layoutLines();
    ASSERT_EQ(host->view().blockStructure().lastLineOf(1), 2);
    const int f = 7;
    const auto at = host->view().coordsAtPos(f, 1), start = host->view().coordsAtPos(0, 1);
    ASSERT_TRUE(at.has_value());
    ASSERT_TRUE(start.has_value());
    EXPECT_GT(at->left(), start->left());
    EXPECT_FALSE(host->view().rectsOfRange(f, f + 1).empty());
}

TEST(HostPointer, ClickPlacesTheCaret) {
    HostWindow w(QStringLiteral("first line\nsecond line"));
    const RenderEditorLine *second = w.host->lineOf(2);
    ASSERT_TRUE(second);
    const QRectF at = *second->coordsAtPos(3, 1);
    const QPoint click(int(16 + at.left()), int(w.host->lineTop(2) + at.center().y()));
    QTest::mouseClick(w.host->viewport(), Qt::LeftButton, Qt::NoModifier, click);
    EXPECT_EQ(w.head(), 11 + 3);
}

TEST(HostProperty, RebuiltLinesEqualAFreshView) {
    std::mt19937 random(7);
    QString text = QStringLiteral("# Title\n- one\n- two\n> quote **bold**\nplain *words* here\n```\ncode\n```\nend");
    HostWindow w(text);
    const QStringList pieces{"a", " ", "\n", "- ", "**", "# ", "`", "x y z", "> "};
    for (int round = 0; round < 60; ++round) {
        const int length = w.host->view().state()->doc()->length();
        const int from = int(random() % (length + 1));
        const int to = std::min(length, from + int(random() % 4));
        TransactionSpec desc;
        desc.changes = Change{from, to, pieces[int(random() % pieces.size())]};
        w.host->view().dispatch(desc);
        w.host->layoutLines();
        if (round % 10 != 9)
            continue;
        HostWindow fresh(w.host->text());
        fresh.host->view().setFocused(true);
        TransactionSpec sel;
        sel.selection = w.host->view().state()->selection();
        fresh.host->view().dispatch(sel);
        fresh.host->layoutLines();
        const int lines = w.host->view().state()->doc()->lines();
        for (int n = 1; n <= lines; ++n) {
            const RenderEditorLine *a = w.host->lineOf(n), *b = fresh.host->lineOf(n);
            ASSERT_EQ(bool(a), bool(b)) << "round " << round << " line " << n;
            if (!a)
                continue;
            // Each host compiles its own look: the projections and the layout must agree.
            EXPECT_TRUE(a->desc().projection->same(*b->desc().projection)) << "round " << round << " line " << n;
            EXPECT_EQ(a->desc().runs.size(), b->desc().runs.size());
            EXPECT_EQ(a->desc().hangChars, b->desc().hangChars);
            EXPECT_EQ(a->size(), b->size()) << "round " << round << " line " << n;
        }
    }
}

TEST(HostProperty, MeasuringAboveTheViewportMovesNothingSeen) {
    QString text;
    for (int i = 1; i <= 1000; ++i)
        text += QStringLiteral("line %1 %2\n").arg(i).arg(i % 5 == 0 ? QString(120, u'w') : QString());
    HostWindow w(text);
    w.host->setScrollY(8000);
    w.host->layoutLines();
    const int first = w.host->view().heights().lineAt(w.host->scrollY());
    const int seen = first + 2;
    ASSERT_TRUE(w.host->lineOf(seen));
    const double before = w.host->lineTop(seen) - w.host->scrollY();
    // Scroll up a little: lines above get measured and their heights change.
    w.host->setScrollY(w.host->scrollY() - 30);
    w.host->layoutLines();
    const double after = w.host->lineTop(seen) - w.host->scrollY();
    EXPECT_NEAR(after, before + 30, 0.5);
}

} // namespace
} // namespace stelvane::notes::view

#include "stelvane_notes/src/editor/view/semantics/line_semantics.h"

namespace stelvane::notes::view {
namespace {

TEST(LineSemantics, HeadingsTasksAndTheEditedLine) {
    HostWindow w(QStringLiteral("## Two\n- [x] a\n- [ ] b\nplain\n\n#### Four"));
    w.host->view().setFocused(false);
    w.host->layoutLines();
    EditorView &view = w.host->view();
    auto describe = [&](int n) { return describeLine(view, *w.host->lineOf(n)); };
    const auto heading = describe(1);
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->kind, LineDescription::Kind::heading);
    EXPECT_EQ(heading->level, 2);
    EXPECT_EQ(heading->label, QStringLiteral("## Two"));
    EXPECT_EQ(describe(2)->kind, LineDescription::Kind::task);
    EXPECT_TRUE(describe(2)->checked);
    EXPECT_FALSE(describe(3)->checked);
    EXPECT_EQ(describe(4)->kind, LineDescription::Kind::text);
    EXPECT_FALSE(describe(5)); // blank: no node of its own
    EXPECT_EQ(describe(6)->level, 4);
    // The focused line with the caret is a text field with its selection.
    view.setFocused(true);
    w.caretAt(25);
    const auto field = describe(4);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->kind, LineDescription::Kind::field);
    EXPECT_EQ(field->selectionTo, 25 - w.host->lineOf(4)->from);
    EXPECT_EQ(headingLevelOf(QStringLiteral("lineH4"), QStringLiteral("###### six")), 6);
    EXPECT_EQ(headingLevelOf(QStringLiteral("lineQuote"), QStringLiteral("# not")), 0);
}

TEST(LineSemantics, BoxesLinksAndBlankLinesReadAnyWhiteSpace) {
    HostWindow w(QString::fromUtf8("-\u00A0[x]\u3000a\n[w](https://a.example/x\u00A0y)\nx\n\uFEFF\nend"));
    w.host->view().setFocused(false);
    w.host->layoutLines();
    EditorView &view = w.host->view();
    auto describe = [&](int n) { return describeLine(view, *w.host->lineOf(n)); };
    ASSERT_TRUE(describe(1));
    EXPECT_EQ(describe(1)->kind, LineDescription::Kind::task);
    EXPECT_TRUE(describe(1)->checked);
    const Line second = view.state()->doc()->line(2);
    const std::vector<LinkNode> links = linksOn(*view.state(), second.from, second.to);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].url, QStringLiteral("https://a.example/x"));
    EXPECT_FALSE(describe(4)); // a lone U+FEFF is blank: no node of its own
}

} // namespace
} // namespace stelvane::notes::view

#include <QAccessible>

namespace stelvane::notes::view {
namespace {

TEST(LineSemantics, ScreenReadersSeeOneNodePerLine) {
    HostWindow w(QStringLiteral("## Two\n- [x] a\n\nplain"));
    w.host->view().setFocused(false);
    w.host->layoutLines();
    QAccessibleInterface *editor = QAccessible::queryAccessibleInterface(w.host);
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->childCount(), 3); // the blank line has no node
    QAccessibleInterface *heading = editor->child(0);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Name), QStringLiteral("## Two"));
    EXPECT_EQ(heading->text(QAccessible::Description), QStringLiteral("heading level 2"));
    QAccessibleInterface *task = editor->child(1);
    EXPECT_EQ(task->role(), QAccessible::CheckBox);
    EXPECT_TRUE(task->state().checked);
    EXPECT_EQ(editor->indexOfChild(task), 1);
    EXPECT_EQ(editor->child(2)->role(), QAccessible::StaticText);
}

TEST(LineSemantics, LinksAreChildNodesAndLinesOfferAPress) {
    HostWindow w(QStringLiteral("see [the docs](<https://a.example/x y>) or https://b.example/\n"
                                "[https://c.example/](https://d.example/) and [](no-scheme)\n"
                                "- [ ] a box\n"
                                "plain"));
    w.host->view().setFocused(false);
    w.host->layoutLines();
    QAccessibleInterface *editor = QAccessible::queryAccessibleInterface(w.host);
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->childCount(), 4);
    // A written link reads its words and its address up to the first space; a bare one reads itself.
    QAccessibleInterface *first = editor->child(0);
    ASSERT_EQ(first->childCount(), 2);
    QAccessibleInterface *docs = first->child(0);
    EXPECT_EQ(docs->role(), QAccessible::Link);
    EXPECT_EQ(docs->text(QAccessible::Name), QStringLiteral("the docs"));
    EXPECT_EQ(docs->text(QAccessible::Value), QStringLiteral("https://a.example/x"));
    EXPECT_EQ(docs->parent(), first);
    EXPECT_EQ(first->indexOfChild(docs), 0);
    EXPECT_TRUE(first->rect().contains(docs->rect()));
    EXPECT_EQ(first->child(1)->text(QAccessible::Name), QStringLiteral("https://b.example/"));
    // An address inside a link's words is no second link; an address without a
    // scheme gives no URL, and empty words read the address.
    QAccessibleInterface *second = editor->child(1);
    ASSERT_EQ(second->childCount(), 2);
    EXPECT_EQ(second->child(0)->text(QAccessible::Value), QStringLiteral("https://d.example/"));
    EXPECT_EQ(second->child(1)->text(QAccessible::Name), QStringLiteral("no-scheme"));
    EXPECT_EQ(second->child(1)->text(QAccessible::Value), QString());

    // A press ticks a task line's box; on a plain line it puts the cursor at its end.
    QAccessibleInterface *task = editor->child(2);
    ASSERT_TRUE(task->actionInterface());
    EXPECT_EQ(task->actionInterface()->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()}));
    task->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(w.host->text().contains(QStringLiteral("- [x] a box")));
    editor->child(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(w.head(), w.host->text().size());
    // Entered and focused, the line is a text field whose selection a screen reader moves.
    w.host->view().setFocused(true);
    w.host->layoutLines();
    QAccessibleInterface *field = editor->child(3);
    ASSERT_TRUE(field->textInterface());
    EXPECT_TRUE(field->actionInterface()->actionNames().isEmpty());
    EXPECT_EQ(field->textInterface()->cursorPosition(), 5);
    field->textInterface()->setSelection(0, 1, 4);
    const int plainAt = int(w.host->text().lastIndexOf(QStringLiteral("plain")));
    EXPECT_EQ(w.host->view().state()->selection().main().from(), plainAt + 1);
    EXPECT_EQ(w.head(), plainAt + 4);
    EXPECT_EQ(field->textInterface()->selectionCount(), 1);
    field->textInterface()->setCursorPosition(99);
    EXPECT_EQ(w.head(), plainAt + 5);

    EditorHost::Options options;
    options.readOnly = true;
    EditorHost still(QStringLiteral("- [ ] a box\nplain"), options, &w.window);
    still.resize(300, 200);
    still.show();
    still.layoutLines();
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(&still);
    ASSERT_EQ(shown->childCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(shown->child(i)->actionInterface()->actionNames().isEmpty()) << i;
}

} // namespace
} // namespace stelvane::notes::view
