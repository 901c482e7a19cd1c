/*
 * Checks which classes the Markdown language puts on stretches of text and how the work object
 * behind them behaves. A work comes from start() with a text, parses on work(), and hands its runs
 * to a callback through spans(), which reports nothing until work() has been called. The first two
 * tests compare classes at chosen words, the third follows a work through its states and through
 * resume(), and the last feeds random markup in and checks only the shape of the runs.
 */
#include "stelvane_notes/src/editor/code/markdown_code.h"
#include "stelvane_notes/src/editor/code/registry.h"
#include "stelvane_notes/tests/code_highlight/highlight_test_util.h"

#include <gtest/gtest.h>

#include <random>

using namespace stelvane::notes::code;
using namespace stelvane::notes::code::hltest;

namespace {

// The static reference keeps the language alive until the program ends, so the plain reference
// returned here stays valid for every test.
const CodeLanguage &markdownCode() {
    static const CodeLanguageRef md = languageNamed(QStringLiteral("Markdown"));
    return *md;
}

TEST(MarkdownCode, NodesTakeTheNoteClassesInheritedOuterFirst) {
    const QString text = QStringLiteral("# Title\n\n> *a* b\n\n```js\nlet q\n```\n");
    const std::vector<CodeRun> runs = runsOf(markdownCode(), text);
    EXPECT_EQ(classesOf(runs, text, QStringLiteral("#")), QStringLiteral("h1 mark"));
    EXPECT_EQ(classesOf(runs, text, QStringLiteral(" Title")), QStringLiteral("h1"));
    EXPECT_EQ(classesOf(runs, text, QStringLiteral(">")), QStringLiteral("quote mark"));
    // The "a" lies in emphasis inside a quote, so it carries both classes, the quote first. The
    // star around it adds its own "mark" at the end, while " b" is past the emphasis and keeps
    // only "quote".
    EXPECT_EQ(classesOf(runs, text, QStringLiteral("a")), QStringLiteral("quote em"));
    EXPECT_EQ(classesOf(runs, text, QStringLiteral("*")), QStringLiteral("quote em mark"));
    EXPECT_EQ(classesOf(runs, text, QStringLiteral(" b")), QStringLiteral("quote"));
    // A fenced block inside keeps the markdown classes; its code is not read as JavaScript.
    EXPECT_EQ(classesOf(runs, text, QStringLiteral("```")), QStringLiteral("mark"));
    EXPECT_EQ(classesOf(runs, text, QStringLiteral("js")), QStringLiteral("codeInfo"));
    EXPECT_EQ(classesOf(runs, text, QStringLiteral("let q")), QStringLiteral("code"));
    // Adjacent text of one class is one run; runs are ascending and never overlap.
    for (size_t i = 1; i < runs.size(); ++i) {
        EXPECT_LE(runs[i - 1].to, runs[i].from);
        if (runs[i - 1].to == runs[i].from) {
            // Two runs that touch must differ in class, otherwise they should have been one run.
            EXPECT_NE(runs[i - 1].classes, runs[i].classes);
        }
    }
}

TEST(MarkdownCode, InlineHtmlIsColouredByTheHtmlLanguage) {
    const QString text = QStringLiteral("x <b class=\"k\">y</b> z\n");
    const std::vector<CodeRun> runs = runsOf(markdownCode(), text);
    EXPECT_EQ(classesOf(runs, text, QStringLiteral("b")), QStringLiteral("codeType"));
    EXPECT_EQ(classesOf(runs, text, QStringLiteral("class")), QStringLiteral("codeProperty"));
    EXPECT_EQ(classesOf(runs, text, QStringLiteral("<")), QStringLiteral("codePunctuation"));
    // The 17 moves the search past the opening tag: "b" stands at 3 and again at 18, and only the
    // second belongs to the closing tag.
    EXPECT_EQ(classesOf(runs, text, QStringLiteral("b"), 17), QStringLiteral("codeType")) << "the closing tag";
    EXPECT_EQ(classesOf(runs, text, QStringLiteral("x ")), QString());
    EXPECT_EQ(classesOf(runs, text, QStringLiteral("y")), QString());

    // A window starting inside the tag reports only its visible part, at text positions.
    CodeWorkRef work = markdownCode().start(text);
    // Although upTo is 0, this parses the whole text, so the window below has runs to report.
    work->work(0, Budget());
    std::vector<CodeRun> part;
    // The window covers the "b" at 3 and the blank at 4. The blank has no class, so a single run
    // ending at 4 comes back.
    work->spans(3, 5, [&](int f, int t, const QString &c) { part.push_back({f, t, c}); });
    EXPECT_EQ(part, (std::vector<CodeRun>{{3, 4, QStringLiteral("codeType")}}));
}

TEST(MarkdownCode, WorksParseWholeOnceAndResumeOnlyAnEqualText) {
    const QString text = QStringLiteral("*e*\n");
    CodeWorkRef work = markdownCode().start(text);
    std::vector<CodeRun> before;
    work->spans(0, 4, [&](int f, int t, const QString &c) { before.push_back({f, t, c}); });
    EXPECT_TRUE(before.empty()) << "no runs before the first work call";
    EXPECT_FALSE(work->done());
    EXPECT_EQ(work->parsedTo(), 0);

    work->work(1, Budget(0)); // upTo and budget do not matter
    EXPECT_TRUE(work->done());
    EXPECT_EQ(work->parsedTo(), 4);
    EXPECT_EQ(markdownCode().resume(work, text), work);
    // The new text has the same length as the old and differs in one letter, so comparing lengths
    // would not be enough to tell them apart.
    CodeWorkRef changed = markdownCode().resume(work, QStringLiteral("*f*\n"));
    EXPECT_NE(changed, work);
    EXPECT_FALSE(changed->done()) << "a changed text starts over";
    // A work of another language is never taken over.
    CodeWorkRef js = languageNamed(QStringLiteral("JavaScript"))->start(text);
    // The text is equal here, so the language is the only reason to refuse the work.
    EXPECT_NE(markdownCode().resume(js, text), js);
}

TEST(MarkdownCode, RandomMarkupGivesOrderedRunsWithoutTheInnerMarker) {
    std::mt19937 random(113);
    // Characters that open or close HTML tags, entities, quotes, headings, emphasis and code, so
    // that short random texts often break off in the middle of a construct.
    const QString alphabet = QStringLiteral("<>/ab =\"'#*>`\n-&;!");
    for (int round = 0; round < 200; ++round) {
        QString text;
        const int length = int(random() % 120);
        for (int i = 0; i < length; ++i)
            text += alphabet[int(random() % uint32_t(alphabet.size()))];
        CodeWorkRef work = markdownCode().start(text);
        work->work(0, Budget());
        // An empty text has no position to pick, and a remainder by zero is undefined, so the
        // window then starts at 0.
        const int from = length ? int(random() % uint32_t(length)) : 0;
        std::vector<CodeRun> runs;
        work->spans(from, length, [&](int f, int t, const QString &c) { runs.push_back({f, t, c}); });
        // Starting at the window's edge makes the first check also prove that no run begins before
        // the window.
        int at = from;
        for (const CodeRun &r : runs) {
            ASSERT_LE(at, r.from) << text.toStdString();
            ASSERT_LT(r.from, r.to) << text.toStdString();
            ASSERT_LE(r.to, length);
            ASSERT_FALSE(r.classes.isEmpty());
            ASSERT_FALSE(r.classes.contains(QChar(0x0001))) << text.toStdString();
            at = r.to;
        }
    }
}

} // namespace
