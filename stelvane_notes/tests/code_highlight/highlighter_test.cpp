/*
 * Runs the code highlighter over a minimal view, without a real editor widget, and compares the
 * marks it draws. The view holds the state and passes each transaction to the highlighter, which
 * reads the state and visible ranges back and may dispatch to ask for a redraw. A highlighter is
 * built from the view first and attached to it afterwards; until then updates do not reach it.
 * Incremental results are judged against a new highlighter built over the same state, and
 * background reading is stepped through a hand-driven timer queue.
 */
#include "stelvane_notes/src/editor/code/code_highlighter.h"
#include "stelvane_notes/src/editor/syntax/language.h"
#include "stelvane_notes/src/editor/syntax/syntax_field.h"
#include "stelvane_notes/src/editor/view/nested_language.h"
#include "stelvane_notes/src/editor/view/syntax_tree.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

using namespace stelvane::notes;
using namespace stelvane::notes::code;

namespace {

// Default equality lets whole lists of marks be compared in a single assertion.
struct HlMark {
    int from;
    int to;
    QString classes;
    bool operator==(const HlMark &) const = default;
};

void PrintTo(const HlMark &m, std::ostream *os) {
    *os << "[" << m.from << "," << m.to << ") " << m.classes.toStdString();
}

// Flattens the set in order. The cast is unchecked, so the set may hold nothing but CodeMark
// values.
std::vector<HlMark> marksOf(const RangeSetRef &set) {
    std::vector<HlMark> out;
    set->between(0, kFar, [&](int from, int to, const RangeValueRef &v) {
        out.push_back({from, to, static_cast<const CodeMark &>(*v).classes()});
        return true;
    });
    return out;
}

// Timers that run only when the test says so.
struct HlTimers {
    // Each entry pairs a callback with a shared flag that says whether it is still wanted.
    std::deque<std::pair<std::shared_ptr<bool>, std::function<void()>>> queue;
    SliceTimer timer() {
        return [this](int ms, std::function<void()> run) -> std::function<void()> {
            // Each slice has to be asked for with the same 32 ms delay; the queue itself keeps no
            // time.
            EXPECT_EQ(ms, 32);
            auto live = std::make_shared<bool>(true);
            queue.emplace_back(live, std::move(run));
            // Cancelling only clears the flag and leaves the entry queued. The flag is shared, so
            // the cancel function may be called even after its entry has gone.
            return [live] { *live = false; };
        };
    }
    // Runs the next live timer; false when none is left.
    bool runNext() {
        while (!queue.empty()) {
            // Copied out before the pop, which would leave a reference dangling. The callback may
            // then queue its next slice while it runs.
            auto [live, run] = queue.front();
            queue.pop_front();
            if (*live) {
                *live = false;
                run();
                return true;
            }
        }
        return false;
    }
};

// With no ranges set, the whole document counts as visible and grows with the text. Ranges set by
// a test are fixed offsets and are not moved by edits.
class HlView : public CodeView {
public:
    explicit HlView(const QString &doc, Extension extra = {})
        : _state(EditorState::create(doc, extensionList({syntax::markdownSyntax(syntax::brenikMarkdown()), extra}))) {}

    StateRef state() const override { return _state; }
    std::vector<std::pair<int, int>> visibleRanges() const override {
        if (!visible.empty())
            return visible;
        return {{0, _state->doc()->length()}};
    }
    // Only the highlighter comes in through here; tests call apply() or edit(). The counter
    // therefore tells redraws it asked for from changes made by the test.
    void dispatch(const TransactionSpec &asked) override {
        ++dispatched;
        apply(asked);
    }
    // The new state is stored before the highlighter hears of it, so a call back to state() during
    // the update agrees with the transaction it was given.
    void apply(const TransactionSpec &asked, bool viewportChanged = false) {
        TransactionRef tr = _state->update(asked);
        StateRef start = _state;
        _state = tr->state();
        if (highlighter)
            highlighter->update({start, _state, {tr}, viewportChanged});
    }
    void edit(int from, int to, const QString &insert) {
        TransactionSpec asked;
        asked.changes = ChangeSpec(Change{from, to, insert});
        apply(asked);
    }
    // Gives the first match at or after from, or -1 when the text is absent.
    int posOf(const QString &word, int from = 0) const {
        return int(_state->doc()->sliceString(0, _state->doc()->length()).indexOf(word, from));
    }

    std::vector<std::pair<int, int>> visible;
    CodeHighlighter *highlighter = nullptr;
    int dispatched = 0;

private:
    StateRef _state;
};

// One mark must cover the whole span; two that only meet inside it do not count. An empty result
// means that nothing is drawn there.
QString classesAt(const std::vector<HlMark> &marks, int from, int to) {
    for (const HlMark &m : marks)
        if (m.from <= from && m.to >= to)
            return m.classes;
    return QString();
}

TEST(CodeHighlighter, FencesWithAKnownLanguageAndHtmlAreColoured) {
    HlView view(QStringLiteral("Some text\n\n```js\nconst a = 1;\n```\n\n```nonesuch\nconst b\n```\n\nsee <b>x</b>\n"),
                codeHighlight());
    HlTimers timers;
    CodeHighlighter hl(view, timers.timer());
    const std::vector<HlMark> marks = marksOf(hl.decorations());
    const int a = view.posOf(QStringLiteral("const a"));
    EXPECT_EQ(classesAt(marks, a, a + 5), QStringLiteral("codeKeyword"));
    const int b = view.posOf(QStringLiteral("const b"));
    EXPECT_EQ(classesAt(marks, b, b + 5), QString()) << "an unknown fence is left to the markdown highlighter";
    const int tag = view.posOf(QStringLiteral("<b>"));
    // The span tag + 1 to tag + 2 is the tag's name alone, without its angle brackets.
    EXPECT_EQ(classesAt(marks, tag + 1, tag + 2), QStringLiteral("codeType"));
    for (const HlMark &m : marks)
        EXPECT_GE(m.from, a) << "nothing before the first fence's code";

    // codeDraws: the code lines of the known fence and HTML nodes, not the unknown fence.
    const syntax::TreeRef tree = view::syntaxTreeOrNull(*view.state());
    ASSERT_TRUE(tree);
    std::vector<std::pair<int, bool>> draws;
    tree->iterate(
        [&](const syntax::NodeRef &node) {
            if (node->name() == QLatin1String("CodeText") || node->name() == QLatin1String("HTMLTag"))
                draws.emplace_back(node->from(), codeDraws(*view.state(), node));
            if (node->name() == QLatin1String("CodeText")) {
                // The view's own question about who draws a node has to get the same answer, or
                // code text would be styled twice or not at all.
                EXPECT_EQ(view::drawnElsewhere(*view.state(), node), codeDraws(*view.state(), node));
            }
            return true;
        },
        0, view.state()->doc()->length());
    // The closing tag starts at tag + 4, after the four characters of "<b>x". Opening and closing
    // tags are separate nodes and are both drawn.
    EXPECT_EQ(draws, (std::vector<std::pair<int, bool>>{{a, true}, {b, false}, {tag, true}, {tag + 4, true}}));
}

// A directive's value is script whichever quote encloses it.
TEST(CodeHighlighter, AVueFenceColoursDirectiveScriptsInEitherQuote) {
    HlView view(QStringLiteral("```vue\n<a @click='go(2)' :title=\"say(3)\">x</a>\n```\n"), codeHighlight());
    HlTimers timers;
    CodeHighlighter hl(view, timers.timer());
    const std::vector<HlMark> marks = marksOf(hl.decorations());
    for (const char *word : {"go", "say"}) {
        // Each word and digit occurs once in the text, so the first match is the one inside its
        // directive.
        const int at = view.posOf(QString::fromUtf8(word));
        EXPECT_EQ(classesAt(marks, at, at + int(qstrlen(word))), QStringLiteral("codeName")) << word;
    }
    for (const char *digit : {"2", "3"}) {
        const int at = view.posOf(QString::fromUtf8(digit));
        EXPECT_EQ(classesAt(marks, at, at + 1), QStringLiteral("codeLiteral")) << digit;
    }
}

// The code is read with the "> " prefixes taken out, so run offsets have to be mapped back to
// document positions and cut wherever a prefix lies between.
TEST(CodeHighlighter, RunsInsideAQuoteSkipTheQuoteMarks) {
    HlView view(QStringLiteral("> ```js\n> let a = `xy\n> zw`;\n> ```\n"));
    CodeHighlighter hl(view, HlTimers().timer());
    const std::vector<HlMark> marks = marksOf(hl.decorations());
    const int let = view.posOf(QStringLiteral("let"));
    EXPECT_EQ(classesAt(marks, let, let + 3), QStringLiteral("codeKeyword"));
    // The template string is one run in the code text, drawn in two pieces around "> ".
    const int s1 = view.posOf(QStringLiteral("`xy"));
    const int s2 = view.posOf(QStringLiteral("zw`"));
    EXPECT_EQ(classesAt(marks, s1, s1 + 3), QStringLiteral("codeString"));
    EXPECT_EQ(classesAt(marks, s2, s2 + 3), QStringLiteral("codeString"));
    // No mark may cover a quote sign, which a template string drawn as one piece from the first
    // line to the second would do.
    for (const HlMark &m : marks) {
        const QString covered = view.state()->doc()->sliceString(m.from, m.to);
        EXPECT_FALSE(covered.contains(QLatin1Char('>'))) << m.from << " " << covered.toStdString();
    }
}

TEST(CodeHighlighter, EditsGiveWhatAFreshHighlighterDraws) {
    HlView view(QStringLiteral("Intro\n\n```js\nconst a = 1;\n```\n\nMiddle <i>t</i>\n\n```python\ndef f(): return 2\n```\n"));
    HlTimers timers;
    CodeHighlighter hl(view, timers.timer());
    view.highlighter = &hl;
    struct Step {
        const char *at; // insert before this text
        const char *insert;
    };
    // Each step tries a different relation between an edit and the blocks: text above only shifts
    // them, while text inside makes one be read again. The last returns to a block that has been
    // both moved and changed.
    const Step steps[] = {
        {"Intro", "More "},      // a paragraph above both blocks
        {"= 1", "+ 2 "},         // inside the first block
        {"return", "if 1: "},    // inside the second block
        {"<i>", "<em>e</em> "},  // inline HTML between them
        {"const", "let q = 0; "} // the first block again
    };
    for (const Step &step : steps) {
        // Looked up again at each step because the earlier inserts have moved the text.
        const int at = view.posOf(QString::fromUtf8(step.at));
        ASSERT_GE(at, 0);
        view.edit(at, at, QString::fromUtf8(step.insert));
        // Built over the state just reached and never attached, so it shows what a full reading
        // gives with nothing carried over.
        CodeHighlighter fresh(view, HlTimers().timer());
        EXPECT_EQ(marksOf(hl.decorations()), marksOf(fresh.decorations())) << "after inserting " << step.insert;
    }
    // Deleting a whole block drops its marks.
    const int from = view.posOf(QStringLiteral("```python"));
    view.edit(from, view.state()->doc()->length(), QString());
    CodeHighlighter fresh(view, HlTimers().timer());
    EXPECT_EQ(marksOf(hl.decorations()), marksOf(fresh.decorations()));
    EXPECT_EQ(classesAt(marksOf(hl.decorations()), view.posOf(QStringLiteral("def")), view.posOf(QStringLiteral("def")) + 3),
              QString());
}

// The setting sits in a compartment, so turning it on changes the configuration and not one
// character. The highlighter has to notice that without a document change, and the offsets c and
// tag stay valid throughout.
TEST(CodeHighlighter, TheLanguageSettingTurnsFencesOffButNotHtml) {
    auto slot = Compartment::make();
    HlView view(QStringLiteral("```js\nconst a\n```\n\n<b>x</b>\n"), slot->of(codeLanguages().of(false)));
    CodeHighlighter hl(view, HlTimers().timer());
    view.highlighter = &hl;
    const int c = view.posOf(QStringLiteral("const"));
    EXPECT_EQ(classesAt(marksOf(hl.decorations()), c, c + 5), QString());
    const int tag = view.posOf(QStringLiteral("<b>"));
    EXPECT_EQ(classesAt(marksOf(hl.decorations()), tag + 1, tag + 2), QStringLiteral("codeType"));

    TransactionSpec on;
    on.effects.push_back(slot->reconfigure(codeLanguages().of(true)));
    view.apply(on);
    EXPECT_EQ(classesAt(marksOf(hl.decorations()), c, c + 5), QStringLiteral("codeKeyword"));
    EXPECT_EQ(classesAt(marksOf(hl.decorations()), tag + 1, tag + 2), QStringLiteral("codeType"));
}

// The fence's text is read as a note of its own: its heading gets the note class h1, and the HTML
// inside is still coloured as code.
TEST(CodeHighlighter, MarkdownFencesNestTheNoteClasses) {
    HlView view(QStringLiteral("```markdown\n# T\n\n<i>x</i>\n```\n"));
    CodeHighlighter hl(view, HlTimers().timer());
    const std::vector<HlMark> marks = marksOf(hl.decorations());
    const int t = view.posOf(QStringLiteral("T\n"));
    EXPECT_EQ(classesAt(marks, t, t + 1), QStringLiteral("h1"));
    const int i = view.posOf(QStringLiteral("<i>"));
    EXPECT_EQ(classesAt(marks, i + 1, i + 2), QStringLiteral("codeType"));
}

TEST(CodeHighlighter, ALongBlockIsReadOnInBackgroundSlicesAndRedrawn) {
    QString code;
    // The line is 32 characters long, so the loop ends at exactly 200000 and, after the six
    // characters of the fence line, the last statement starts at 200006.
    while (code.size() < 200000)
        code += QStringLiteral("function f(a) { return a * 2; }\n");
    code += QStringLiteral("const last = 1;\n");
    HlView view(QStringLiteral("```js\n") + code + QStringLiteral("```\n"));
    const int last = view.posOf(QStringLiteral("const last"));
    // Only the end of the block is visible, so the reader has to get through all the code before
    // it. The timer checks below rely on that being more than the constructor does in one go.
    view.visible = {{last - 50, last + 20}};
    HlTimers timers;
    CodeHighlighter hl(view, timers.timer());
    view.highlighter = &hl;
    EXPECT_TRUE(hl.timerRunning());
    EXPECT_TRUE(hl.pendingWork());

    int slices = 0;
    // Each slice may queue the next, so this runs until none is left; the cap keeps a reader that
    // never finishes from hanging the test.
    while (timers.runNext() && slices < 100000)
        ++slices;
    EXPECT_GT(view.dispatched, 0) << "a slice that made progress for the unfinished window asks for a redraw";
    EXPECT_FALSE(hl.timerRunning());
    EXPECT_EQ(classesAt(marksOf(hl.decorations()), last, last + 5), QStringLiteral("codeKeyword"));
    // Nothing outside the visible window is drawn.
    for (const HlMark &m : marksOf(hl.decorations())) {
        // Marks are tested for touching the window, not for lying inside it, since a run may cross
        // either edge.
        EXPECT_GE(m.to, last - 50);
        EXPECT_LE(m.from, last + 20);
    }
}

TEST(CodeHighlighter, ADocumentWithoutFencesOrAnglesDrawsNothingAndStopsItsTimer) {
    QString code;
    while (code.size() < 200000)
        code += QStringLiteral("let v = [1, 2, 3];\n");
    HlView view(QStringLiteral("```js\n") + code + QStringLiteral("```\n"));
    // Leaves reading unfinished, so that a timer is pending when the text is replaced.
    view.visible = {{code.size() - 10, code.size()}};
    HlTimers timers;
    CodeHighlighter hl(view, timers.timer());
    view.highlighter = &hl;
    ASSERT_TRUE(hl.timerRunning());
    // The replacement has 12 characters while the visible range stays near offset 200000, so the
    // update must also cope with a window past the end of the document. With no block left to
    // read, the pending slice has to be cancelled and not left to fire.
    view.edit(0, view.state()->doc()->length(), QStringLiteral("plain words\n"));
    EXPECT_FALSE(hl.timerRunning());
    EXPECT_TRUE(hl.decorations()->isEmpty());
    hl.destroy();
}

TEST(CodeHighlighter, RandomEditsGiveWhatAFreshHighlighterDraws) {
    HlView view(QStringLiteral("# Note\n\n```js\nconst a = [1, 2];\n```\n\n> ```css\n> a { color: red }\n> ```\n\n"
                               "Some <b>bold</b> and <i>x</i>\n\n<div>\nblock\n</div>\n\n```python\nx = 'y'\n```\n"));
    CodeHighlighter hl(view, HlTimers().timer());
    view.highlighter = &hl;
    // The fixed seed gives the same edits on every run, so a failing step can be reproduced.
    std::mt19937 random(31);
    // Mostly characters that open, close or break fences, quotes, tags and strings, so that blocks
    // keep appearing, merging and falling apart.
    const QString alphabet = QStringLiteral("ab <>`\n#'{}=;/");
    for (int step = 0; step < 300; ++step) {
        const int length = view.state()->doc()->length();
        // The extra one makes the end of the text a possible position, for appending.
        const int at = int(random() % uint32_t(length + 1));
        if (random() % 3 == 0 && length > 0) {
            // Deletes one to four characters, cut off at the end of the text; when at is already
            // the end, the change is empty.
            const int to = std::min(length, at + int(random() % 4) + 1);
            view.edit(at, to, QString());
        } else {
            view.edit(at, at, QString(alphabet[int(random() % uint32_t(alphabet.size()))]));
        }
        CodeHighlighter fresh(view, HlTimers().timer());
        // Stops at the first difference, as later steps would only repeat it, and prints the text
        // that led there.
        ASSERT_EQ(marksOf(hl.decorations()), marksOf(fresh.decorations()))
            << "step " << step << " text:\n" << view.state()->doc()->sliceString(0, kFar).toStdString();
    }
}

// Leaves out the timer argument, so the default timers drive the slices and the event loop has to
// be pumped for them to fire.
TEST(CodeHighlighter, QtTimersRunTheSlicesUntilTheBlockIsRead) {
    QString code;
    while (code.size() < 300000)
        code += QStringLiteral("if (a) { b = [c, 'd']; }\n");
    code += QStringLiteral("const end = 0;\n");
    HlView view(QStringLiteral("```js\n") + code + QStringLiteral("```\n"));
    const int end = view.posOf(QStringLiteral("const end"));
    // The window lies past 300000 characters of code, which keeps the timer running once the
    // constructor returns.
    view.visible = {{end - 30, end + 10}};
    CodeHighlighter hl(view);
    view.highlighter = &hl;
    ASSERT_TRUE(hl.timerRunning());
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !hl.timerRunning(); }, 60000));
    EXPECT_GT(view.dispatched, 0);
    EXPECT_EQ(classesAt(marksOf(hl.decorations()), end, end + 5), QStringLiteral("codeKeyword"));
}

TEST(CodeHighlighter, ABlockSeenInTwoVisibleRangesIsColouredInBoth) {
    HlView view(QStringLiteral("```js\nconst a = 1;\nlet b = 2;\nvar c = 3;\n```\n"));
    const int a = view.posOf(QStringLiteral("const"));
    const int c = view.posOf(QStringLiteral("var"));
    // The offsets are 6 to 14 and 30 to 38, with the middle line starting at 19. Both ranges
    // belong to one block, which must be drawn for each of them and not only for the first.
    view.visible = {{a, a + 8}, {c, c + 8}}; // a fold hides the line between
    CodeHighlighter hl(view, HlTimers().timer());
    view.highlighter = &hl;
    const std::vector<HlMark> marks = marksOf(hl.decorations());
    EXPECT_EQ(classesAt(marks, a, a + 5), QStringLiteral("codeKeyword"));
    EXPECT_EQ(classesAt(marks, c, c + 3), QStringLiteral("codeKeyword"));
    const int b = view.posOf(QStringLiteral("let"));
    EXPECT_EQ(classesAt(marks, b, b + 3), QString()) << "the hidden line is not drawn";
    // An edit elsewhere in the block keeps both windows drawn.
    view.edit(c + 7, c + 8, QStringLiteral("4"));
    EXPECT_EQ(classesAt(marksOf(hl.decorations()), a, a + 5), QStringLiteral("codeKeyword"));
    EXPECT_EQ(classesAt(marksOf(hl.decorations()), c + 7, c + 8), QStringLiteral("codeLiteral"));
}

} // namespace
