/*
 * Checks how the editor copies, cuts, pastes and matches shortcuts, first on bare states and then
 * through a focused widget. The state tests build a selection with clipState, pass it to the copy
 * or paste functions, apply the transaction that comes back and compare text and carets. One
 * LinewiseCopy goes to both copyOf and pasteOf and links them: a paste goes in as a whole line
 * when its text matches what the last line-wise copy left there. The widget tests send key events
 * to a ClipHost; the one that pastes uses the application's clipboard, so it fills that clipboard
 * itself beforehand.
 */
#include "stelvane_notes/src/editor/state/history.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/input/clipboard_text.h"
#include "stelvane_notes/src/editor/view/input/key_shortcuts.h"
#include "stelvane_notes/src/editor/view/markdown_rules.h"
#include "stelvane_notes/tests/view/host_window.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

struct ClipRange {
    int anchor, head;
};

// The facet lets the state hold several ranges at once. The selection is set by a transaction
// after creation, so callers get the state that follows the update.
StateRef clipState(const QString &doc, const std::vector<ClipRange> &ranges, bool readOnly = false) {
    const StateRef start = EditorState::create(doc, extensionList({EditorState::allowMultipleSelections().of(true),
                                                                    EditorState::readOnlyFacet().of(readOnly)}));
    std::vector<SelectionRange> list;
    for (const ClipRange &r : ranges)
        list.push_back(EditorSelection::range(r.anchor, r.head));
    TransactionSpec desc;
    desc.selection = EditorSelection::create(list);
    return start->update(desc)->state();
}

// Lists only the heads, joined by commas in range order, so one string comparison checks the
// number of carets and their places.
QString headsOf(const EditorState &state) {
    QStringList out;
    for (const SelectionRange &r : state.selection().ranges())
        out.push_back(QString::number(r.head()));
    return out.join(u',');
}

TEST(ClipboardText, CopiesTheSelectionOrWholeLines) {
    struct Case {
        const char *doc;
        std::vector<ClipRange> ranges;
        const char *text;
        bool linewise;
    };
    // Offsets count a break as one character: in "ab\ncd\nef" the breaks stand at 2 and 5, so 1 is
    // in the first line, 4 in the second and 7 in the third. In the last case 2 to 5 gives "cde",
    // and the caret at 8, at the start of "h", does not add its line because another range has
    // text.
    const Case cases[] = {
        {"ab\ncd\nef", {{1, 1}}, "ab", true},                 // a caret takes its line (the cut takes its break)
        {"ab\ncd\nef", {{7, 7}}, "ef", true},
        {"abcd\nef", {{1, 1}, {3, 3}}, "abcd", true},        // two carets on one line: the line once
        {"ab\ncd\nef", {{1, 1}, {4, 4}}, "ab\ncd", true},      // two lines, joined by one break
        {"abcdefg\nh", {{2, 5}, {8, 8}}, "cde", false},       // empty ranges are left out
    };
    for (const Case &c : cases) {
        const StateRef s = clipState(QString::fromUtf8(c.doc), c.ranges);
        const Copied copied = copiedRange(*s);
        EXPECT_EQ(copied.text, QString::fromUtf8(c.text)) << c.doc;
        EXPECT_EQ(copied.linewise, c.linewise) << c.doc;
    }
}

TEST(ClipboardText, CutRemovesTheLineAndReadOnlyOnlyCopies) {
    LinewiseCopy memory;
    const StateRef s = clipState(QStringLiteral("ab\ncd"), {{1, 1}});
    CopyResult cut = copyOf(*s, true, memory);
    ASSERT_TRUE(cut.cut);
    // The copied text is "ab" without its break, but the change removes the break too; otherwise
    // an empty first line would stay above "cd".
    EXPECT_EQ(s->update(*cut.cut)->state()->doc()->toString(), QStringLiteral("cd"));
    EXPECT_EQ(memory.text, QStringLiteral("ab"));

    // Here the range has text and the state is read-only: the text is still handed out for the
    // clipboard, but there is no transaction to apply.
    const StateRef locked = clipState(QStringLiteral("ab\ncd"), {{0, 2}}, true);
    cut = copyOf(*locked, true, memory);
    EXPECT_FALSE(cut.cut);
    EXPECT_EQ(cut.text, QStringLiteral("ab"));
    EXPECT_FALSE(memory.text) << "a copy that is not line-wise clears the line-wise memory";

}

TEST(ClipboardText, PastesLineWiseByLineOrWhole) {
    LinewiseCopy memory;
    // A line-wise copy pasted with a caret mid-line goes above that line; the caret keeps its column.
    const StateRef source = clipState(QStringLiteral("one\ntwo\nthree"), {{1, 1}});
    const QString copied = *copyOf(*source, false, memory).text;
    EXPECT_EQ(copied, QStringLiteral("one"));
    // Offset 9 is one character into "three", which starts at 8. The paste puts "one" and a break
    // in at 8, four characters, so the caret moves to 13 and is still one character into "three".
    const StateRef target = clipState(QStringLiteral("one\ntwo\nthree"), {{9, 9}});
    StateRef pasted = target->update(pasteOf(*target, copied, memory))->state();
    EXPECT_EQ(pasted->doc()->toString(), QStringLiteral("one\ntwo\none\nthree"));
    EXPECT_EQ(headsOf(*pasted), QStringLiteral("13"));

    // Edited elsewhere, the same text pastes normally.
    memory.text = QStringLiteral("other");
    pasted = target->update(pasteOf(*target, copied, memory))->state();
    EXPECT_EQ(pasted->doc()->toString(), QStringLiteral("one\ntwo\ntonehree"));

    // Three carets take one line each; two carets take the whole text each.
    const StateRef three = clipState(QStringLiteral("a\nb\nc"), {{1, 1}, {3, 3}, {5, 5}});
    pasted = three->update(pasteOf(*three, QStringLiteral("x\ny\nz"), memory))->state();
    EXPECT_EQ(pasted->doc()->toString(), QStringLiteral("ax\nby\ncz"));
    EXPECT_EQ(headsOf(*pasted), QStringLiteral("2,5,8"));
    const StateRef two = clipState(QStringLiteral("a\nb"), {{1, 1}, {3, 3}});
    pasted = two->update(pasteOf(*two, QStringLiteral("x\ny\nz"), memory))->state();
    EXPECT_EQ(pasted->doc()->toString(), QStringLiteral("ax\ny\nz\nbx\ny\nz"));
}

TEST(KeyShortcuts, NormalisedNames) {
    struct Case {
        const char *text;
        const char *name;
    };
    // The cases fix these rules: a capital letter means Shift, modifiers come out in the order
    // Shift, Ctrl, Alt whatever order they were typed in, and two spellings of one modifier count
    // once. A final "-" is the key itself and not a separator, so "Mod--" is Ctrl with the minus
    // key.
    const Case cases[] = {
        {"Alt-A", "Shift-Alt-a"}, {"Mod--", "Ctrl--"},      {"mod-shift-z", "Shift-Ctrl-z"},
        {"c-a-Space", "Ctrl-Alt- "}, {"Cmd-m-x", "Meta-x"}, {"-", "-"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizedKeyName(QString::fromUtf8(c.text), KeyPlatform::win), QString::fromUtf8(c.name)) << c.text;
    // "Mod" depends on the platform argument: it becomes Ctrl for win and Meta for mac.
    EXPECT_EQ(normalizedKeyName(QStringLiteral("Mod-z"), KeyPlatform::mac), QStringLiteral("Meta-z"));
    try {
        normalizedKeyName(QStringLiteral("Hyper-x"), KeyPlatform::win);
        // Reached only when nothing was thrown; without it the test would pass silently on an
        // accepted name.
        ADD_FAILURE() << "an unknown modifier is an error";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Unrecognized modifier name: Hyper");
    }
}

TEST(KeyShortcuts, LogicalKeys) {
    // Function key ids run on with the key's number: F1 ends in 0x801, and eleven further on F12
    // ends in 0x80c. A single character has its own code as id.
    EXPECT_EQ(keyNamed(QStringLiteral("F12"))->id, 0x10000080cULL);
    EXPECT_EQ(keyNamed(QStringLiteral("F12"))->qtKey, int(Qt::Key_F12));
    EXPECT_EQ(keyNamed(QStringLiteral("F1"))->id, 0x100000801ULL);
    // The entire name has to match, so neither a number beyond the known keys nor a known name
    // with a letter added finds a key.
    EXPECT_FALSE(keyNamed(QStringLiteral("F99")));
    EXPECT_FALSE(keyNamed(QStringLiteral("Insertx")));
    EXPECT_EQ(keyNamed(QStringLiteral("z"))->id, quint64(u'z'));
    EXPECT_EQ(keyNamed(QStringLiteral("z"))->qtKey, int(Qt::Key_Z));
    EXPECT_EQ(keyNamed(QStringLiteral("-"))->qtKey, int(Qt::Key_Minus));
    EXPECT_EQ(keyNamed(QStringLiteral("ArrowLeft"))->qtKey, int(Qt::Key_Left));
}

TEST(KeyShortcuts, HistoryActivatorsOnThisPlatform) {
    const EditorKeymap keys(historyKeymap());
    EXPECT_EQ(keys.names(), QStringList({"Ctrl-z", "Ctrl-y", "Ctrl-u", "Alt-u"}));
    EXPECT_EQ(keys.intentFor({Qt::Key_Z, Qt::ControlModifier})->name, QStringLiteral("Ctrl-z"));
    EXPECT_EQ(keys.intentFor({Qt::Key_U, Qt::AltModifier})->name, QStringLiteral("Alt-u"));
    // Modifiers must match exactly. Ctrl-z is bound, but holding Shift or Alt as well gives no
    // intent at all instead of falling back to Ctrl-z.
    EXPECT_FALSE(keys.intentFor({Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}));
    EXPECT_FALSE(keys.intentFor({Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier})) << "an unnamed modifier is held";

    commands::KeyBinding shifted;
    // The capital in the binding stands for Shift, so the press must carry Shift as well as Alt;
    // Alt with a plain "a" finds nothing.
    shifted.key = QStringLiteral("Alt-A");
    shifted.run = [](EditorViewLike &) { return true; };
    const EditorKeymap alt({shifted});
    EXPECT_EQ(alt.intentFor({Qt::Key_A, Qt::AltModifier | Qt::ShiftModifier})->name, QStringLiteral("Shift-Alt-a"));
    EXPECT_FALSE(alt.intentFor({Qt::Key_A, Qt::AltModifier}));
}

// The host gets the window as its parent and is not deleted here. The window member already exists
// when the constructor's body runs, so its address can be passed on.
struct ClipHost {
    explicit ClipHost(const QString &text) {
        EditorHost::Options options;
        options.clipboard = QApplication::clipboard();
        options.extensions.push_back(history::history());
        host = new EditorHost(text, options, &window);
        testing::showFocused(window, host);
    }
    void select(int anchor, int head) { testing::selectIn(host, anchor, head); }
    QWidget window;
    EditorHost *host = nullptr;
};

TEST(HostClipboardKeys, UndoRedoByKeysAndTheLinuxRedoDoesNothing) {
    // The braces matter: with round brackets around QString() this line would declare a function
    // instead of a variable.
    ClipHost w{QString()};
    QTest::keyClicks(w.host, QStringLiteral("abc"));
    EXPECT_EQ(w.host->text(), QStringLiteral("abc"));
    // How much one undo takes depends on the typing's timing; that it undoes and redoes does not.
    QTest::keyClick(w.host, Qt::Key_Z, Qt::ControlModifier);
    const QString undone = w.host->text();
    EXPECT_NE(undone, QStringLiteral("abc"));
    // Ctrl-Shift-z is not bound on this platform, so the text must stay exactly as the undo left
    // it.
    QTest::keyClick(w.host, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.host->text(), undone);
    // One redo brings back what one undo took, however much that was, so the full text is expected
    // here.
    QTest::keyClick(w.host, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w.host->text(), QStringLiteral("abc"));
}

// A keyboard's own Undo and Redo keys are the platform's undo requests: they
// run the note's undo and redo, which fall through to the history.
TEST(HostClipboardKeys, TheKeyboardsUndoAndRedoKeysUndoAndRedo) {
    // QTest has no text for these keys: send the events themselves.
    auto press = [](QWidget *to, Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(to, &down);
    };
    ClipHost w{QString()};
    QTest::keyClicks(w.host, QStringLiteral("abc"));
    press(w.host, Qt::Key_Undo);
    const QString undone = w.host->text();
    EXPECT_NE(undone, QStringLiteral("abc"));
    press(w.host, Qt::Key_Redo);
    EXPECT_EQ(w.host->text(), QStringLiteral("abc"));

    ClipHost bare{QStringLiteral("x")};  // nothing recorded: both keys leave the text
    press(bare.host, Qt::Key_Undo);
    press(bare.host, Qt::Key_Redo);
    EXPECT_EQ(bare.host->text(), QStringLiteral("x"));
}

TEST(HostClipboardKeys, EnterContinuesAnOrderedListElseBreaksTheLine) {
    ClipHost list{QStringLiteral("1. a\n2. b")};
    // Offset 4 is the end of the first item. Enter there opens an empty item "2. " and the old
    // second item is renumbered to 3.
    list.select(4, 4);
    QTest::keyClick(list.host, Qt::Key_Return);
    EXPECT_EQ(list.host->text(), QStringLiteral("1. a\n2. \n3. b"));

    ClipHost plain{QStringLiteral("ab")};
    plain.select(1, 1);
    // The keypad's Enter is a different Qt key from Return and comes with the keypad modifier, yet
    // must break the line in the same way.
    QTest::keyClick(plain.host, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(plain.host->text(), QStringLiteral("a\nb"));
}

TEST(HostClipboardKeys, LineWiseCopyPasteAndALinkOverTheSelection) {
    ClipHost w(QStringLiteral("one\ntwo"));
    w.select(1, 1);
    QTest::keyClick(w.host, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one"));
    w.select(5, 5);
    QTest::keyClick(w.host, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.host->text(), QStringLiteral("one\none\ntwo"));
    // The caret was at 5, one character into "two"; the pasted line and its break add four.
    EXPECT_EQ(w.host->view().state()->selection().main().head(), 9);
    QTest::keyClick(w.host, Qt::Key_X, Qt::ControlModifier);
    // The caret is now on the last line, which has no break of its own to take. Only "two" goes,
    // and the break before it stays.
    EXPECT_EQ(w.host->text(), QStringLiteral("one\none\n"));

    ClipHost link(QStringLiteral("abc"));
    link.select(0, 3);
    // This text comes from outside the editor. As a URL pasted over a selection, it wraps the
    // selected text as a link instead of replacing it.
    QApplication::clipboard()->setText(QStringLiteral("https://x.org"));
    QTest::keyClick(link.host, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(link.host->text(), QStringLiteral("[abc](https://x.org)"));
}

TEST(DelimitedLines, SharedPerMarkerSetAndNoneForAnEmptyMarker) {
    const syntax::BrenikFormat highlight{QStringLiteral("Highlight"), QStringLiteral("==")};
    const syntax::BrenikFormat spoiler{QStringLiteral("Spoiler"), QStringLiteral("||")};
    const auto fact = delimitedLines({highlight, spoiler});
    ASSERT_TRUE(fact);
    // The order in which the formats are listed makes no difference to the result.
    EXPECT_EQ(fact, delimitedLines({spoiler, highlight}));
    const DocRef doc = Doc::of({QStringLiteral("plain"), QStringLiteral("a == b"), QStringLiteral("x||y||")});
    // Lines are numbered from 1. A line without any marker gives no value, while a lone "==" is
    // enough for true: the marker need not be closed.
    EXPECT_FALSE(fact->at(doc, 1));
    EXPECT_EQ(fact->at(doc, 2), true);
    EXPECT_EQ(fact->at(doc, 3), true);

    // One empty marker is enough to give nothing for the whole set, even with a usable format
    // beside it.
    EXPECT_FALSE(delimitedLines({highlight, syntax::BrenikFormat{QStringLiteral("Empty"), QString()}}));
    EXPECT_FALSE(delimitedLines({}));
    EXPECT_FALSE(delimitedLines({syntax::BrenikFormat{QStringLiteral("Strikethrough"), QStringLiteral("~~")}}))
        << "a format the parser already reads inline";
}

} // namespace
} // namespace stelvane::notes::view
