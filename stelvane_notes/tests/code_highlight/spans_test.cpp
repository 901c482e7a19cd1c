/*
 * Checks the runs that registered languages report for their text, and how far a work reads under
 * a position or a time budget. The first test looks up one word per snippet across many languages
 * and compares its classes. The other two use JavaScript on long generated texts: a work is
 * started, advanced by work() and asked for runs through spans(), with parsedTo() and done()
 * telling how far it has come. Asking for runs before any reading gives none, so work() has to
 * come first.
 */
#include "stelvane_notes/src/editor/code/registry.h"
#include "stelvane_notes/tests/code_highlight/highlight_test_util.h"

#include <gtest/gtest.h>

using namespace stelvane::notes::code;
using namespace stelvane::notes::code::hltest;

namespace {

// One expectation: the classes of one word in one snippet. A snippet with several interesting
// words appears in several rows, each of which parses it afresh.
struct SpanCase {
    const char *language;
    const char *text;
    const char *word;
    const char *classes; // "" when the word has no class
};

TEST(CodeSpans, RegisteredLanguagesColourSnippetsOfEachFamily) {
    const SpanCase cases[] = {
        {"JavaScript", "const x = 'a'; // note", "const", "codeKeyword"},
        {"JavaScript", "const x = 'a'; // note", "'a'", "codeString"},
        {"JavaScript", "const x = 'a'; // note", "// note", "codeComment"},
        {"JavaScript", "let y = true", "true", "codeLiteral"},
        {"TypeScript", "let n: number = 2", "2", "codeLiteral"},
        {"JSON", "{\"a\": 1}", "1", "codeLiteral"},
        {"CSS", "a.b { color: #fff }", "#fff", "codeLiteral"},
        {"CSS", "a.b { color: #fff }", "b", "codeType"},
        {"Python", "def f():\n    return 'x'  # c\n", "'x'", "codeString"},
        {"Python", "def f():\n    return 'x'  # c\n", "# c", "codeComment"},
        {"Rust", "fn main() { let s = \"q\"; }", "let", "codeKeyword"},
        {"Rust", "fn main() { let s = \"q\"; }", "\"q\"", "codeString"},
        {"Rust", "use std::fmt;", "std", "codeType"},
        {"C++", "auto s = \"t\\n\";", "\\n", "codeLiteral"},
        {"SQL", "SELECT 'v' -- c", "'v'", "codeString"},
        {"SQL", "SELECT 'v' -- c", "-- c", "codeComment"},
        {"HTML", "<p class=\"x\">hi</p>", "p", "codeType"},
        {"HTML", "<p class=\"x\">hi</p>", "class", "codeProperty"},
        {"HTML", "<p class=\"x\">hi</p>", "hi", ""},
        // nested: the script of a page is JavaScript
        {"HTML", "<script>const z = 1</script>", "const", "codeKeyword"},
        {"LESS", ".a { width: 2px; } // c", "2", "codeLiteral"},
        {"LESS", ".a { width: 2px; } // c", "px", "codeKeyword"},
        {"LESS", ".a { width: 2px; } // c", "// c", "codeComment"},
        // templates: the HTML between tags is HTML
        {"Liquid", "<b>{{ name }}</b>", "b", "codeType"},
        {"Jinja", "<i>{% if x %}y{% endif %}</i>", "i", "codeType"},
        {"Jinja", "<i>{% if x %}y{% endif %}</i>", "if", "codeKeyword"},
        {"PHP", "<p><?php echo 'v'; ?></p>", "'v'", "codeString"},
        {"PHP", "<p><?php echo 'v'; ?></p>", "p", "codeType"},
        {"PHP", "<?php return \"Hi $n\\n\" . f($n);", "Hi", "codeString"},
        {"PHP", "<?php return \"Hi $n\\n\" . f($n);", "f", "codeName"},
        {"Vue", "<template><a :href=\"u\">{{ n }}</a></template>", "a", "codeType"},
        // native line modes and a script-hosted one
        {"Ruby", "def x\n  'r'\nend\n", "'r'", "codeString"},
        {"Shell", "echo \"s\" # c\n", "# c", "codeComment"},
        {"Haskell", "-- hello\nmain = 1\n", "-- hello", "codeComment"},
    };
    for (const SpanCase &c : cases) {
        const CodeLanguageRef language = languageNamed(QString::fromUtf8(c.language));
        // The language is dereferenced below, so a name that is not registered has to end the test
        // here.
        ASSERT_TRUE(language) << c.language;
        const QString text = QString::fromUtf8(c.text);
        const std::vector<CodeRun> runs = runsOf(*language, text);
        // The conversion to std::string makes this compare contents; two plain char pointers would
        // be compared by address. A word without classes gives an empty string, which matches the
        // "" of its row.
        EXPECT_EQ(classesOf(runs, text, QString::fromUtf8(c.word)).toStdString(), c.classes)
            << c.language << ": '" << c.word << "' in '" << c.text << "'";
    }
}

TEST(CodeSpans, RunsAreAscendingClippedAndOnlyOfWhatWasRead) {
    const CodeLanguageRef js = languageNamed(QStringLiteral("JavaScript"));
    QString text;
    // 2000 lines make about 37,000 characters, far more than the 200 asked for below, so that the
    // work is still unfinished when its runs are looked at.
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("const v%1 = 'x';\n").arg(i);
    CodeWorkRef work = js->start(text);
    std::vector<CodeRun> none;
    work->spans(0, 10, [&](int f, int t, const QString &c) { none.push_back({f, t, c}); });
    EXPECT_TRUE(none.empty()) << "nothing is reported before any reading";

    work->work(200, Budget());
    ASSERT_FALSE(work->done());
    std::vector<CodeRun> runs;
    // The range is the whole text although only its beginning was read, so the runs have to stop
    // by themselves.
    work->spans(0, int(text.size()), [&](int f, int t, const QString &c) { runs.push_back({f, t, c}); });
    // This must stop the test on failure, because back() on an empty vector further down is
    // undefined.
    ASSERT_FALSE(runs.empty());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_LT(runs[i].from, runs[i].to);
        EXPECT_FALSE(runs[i].classes.isEmpty());
        if (i) {
            EXPECT_LE(runs[i - 1].to, runs[i].from);
        }
    }
    // A run may end a little past the position read to; 64 characters is the slack allowed.
    EXPECT_LE(runs.back().to, work->parsedTo() + 64) << "runs stop near what was read";

    // Clipping: a range inside "const" reports just that piece; an empty range nothing.
    std::vector<CodeRun> clipped;
    // The keyword fills 0 to 5, and the range 1 to 3 cuts it on both sides, so the run has the
    // ends of the range and not those of the word.
    work->spans(1, 3, [&](int f, int t, const QString &c) { clipped.push_back({f, t, c}); });
    EXPECT_EQ(clipped, (std::vector<CodeRun>{{1, 3, QStringLiteral("codeKeyword")}}));
    clipped.clear();
    work->spans(3, 3, [&](int f, int t, const QString &c) { clipped.push_back({f, t, c}); });
    EXPECT_TRUE(clipped.empty());

    // An equal text resumes as the very same work.
    EXPECT_EQ(js->resume(work, text), work);
}

TEST(CodeSpans, LimitedBudgetsBoundEachCallOnALargeInput) {
    const CodeLanguageRef js = languageNamed(QStringLiteral("JavaScript"));
    QString text;
    // Whole copies of the snippet are added until the length reaches a million, so the text ends
    // on a complete line and may be slightly longer than that.
    while (text.size() < 1000000)
        text += QStringLiteral("function f(a, b) { return a + b * 2; } // sum\nconst s = `t${1}`;\n");
    CodeWorkRef work = js->start(text);
    // A budget with limit 0 is spent at its first test: some progress, far from the end.
    work->work(int(text.size()), Budget(0));
    // Kept to show that the next call goes on from here: parsedTo() must grow past this value and
    // not start over.
    const int first = work->parsedTo();
    EXPECT_GT(first, 0);
    // A quarter of the text, 250,000 characters, is a generous ceiling for a call whose budget is
    // already spent at its first test.
    EXPECT_LT(first, 1000000 / 4);
    // The build limit of a rebuild (3 ms) does not read a megabyte.
    work->work(int(text.size()), Budget(3000));
    // Budgets are given in microseconds, so 3000 is the 3 ms named above. The call has to move
    // forward and still leave part of the text unread.
    EXPECT_GT(work->parsedTo(), first);
    EXPECT_LT(work->parsedTo(), int(text.size()));
    // Slices of 4 ms finish it in a bounded number of calls.
    int calls = 0;
    // The cap on calls turns a work that stops advancing into a failed check below instead of a
    // test that hangs.
    while (!work->done() && calls < 100000) {
        work->work(int(text.size()), Budget(4000));
        ++calls;
    }
    EXPECT_TRUE(work->done());
    EXPECT_EQ(work->parsedTo(), int(text.size()));
    // A budget without a limit never reports spent.
    const Budget unlimited;
    // The default budget is the one the other tests pass when they want no time limit; a limit of
    // 0 is its opposite and counts as spent at once.
    EXPECT_FALSE(unlimited.spent());
    EXPECT_TRUE(Budget(0).spent());
}

} // namespace
