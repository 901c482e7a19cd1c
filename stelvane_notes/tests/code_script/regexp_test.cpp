/*
 * Checks regular expressions mostly from the script side: a small script is parsed, run and its
 * result rendered as text, which is compared with the expected text. Table tests evaluate single
 * expressions, while regexpRun takes a whole function body when several steps on one regexp
 * matter, such as the movement of lastIndex. The last two tests go beneath the script and look at
 * the size of the compiled pattern cache and at the functions C++ callers use directly.
 */
#include "stelvane_notes/tests/code_script/script_source.h"

#include "stelvane_notes/src/editor/code/stream/js/builtins.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::js {
namespace {

using script_testing::describe;
using script_testing::describeOutcome;
using script_testing::evalScript;

// The text becomes the body of a function, so it must use return to hand back a result; a script
// error escapes as an exception, unlike in describeOutcome.
QString regexpRun(const char *body) { return describe(evalScript(QString::fromUtf8(body))); }

// Rows hold an expression and its rendered value, so the quotes around text are part of the
// expectation: "true" is a boolean and "\"gi\"" is a string.
TEST(ScriptRegExp, SourcesFlagsAndProperties) {
    const std::pair<const char *, const char *> cases[] = {
        {"/a/gi.flags", "\"gi\""},
        {"new RegExp('a', 'ig').flags", "\"ig\""},
        {"new RegExp('a', 'gx').global", "true"},
        {"new RegExp('a/b').source", "\"a\\/b\""},
        {"new RegExp('[/]').source", "\"[/]\""},
        {"new RegExp('a\\nb').source", "\"a\\nb\""},
        {"new RegExp('\\\\/').source", "\"\\/\""},
        {"String(new RegExp(''))", "\"/(?:)/\""},
        {"String(RegExp())", "\"/(?:)/\""},
        {"[new RegExp(/ab/g).source, new RegExp(/ab/g).flags, new RegExp(/ab/g, 'i').flags]", "[\"ab\", \"g\", \"i\"]"},
        {"/a/s.dotAll", "undefined"},
        {"[/a/m.multiline, /a/y.sticky, /a/u.unicode, /a/i.ignoreCase]", "[true, true, true, true]"},
        {"'lastIndex' in /a/", "false"},
        {"'test' in /a/", "false"},
        {"/a/.toString()", "\"/a/\""},
    };
    for (const auto &[expr, expected] : cases)
        EXPECT_EQ(describeOutcome(QString::fromUtf8(expr)).toStdString(), expected) << expr;
    // A write to lastIndex is converted to an integer ('3' gives 3, 2.9 gives 2), while writes to
    // source and global are ignored without an error.
    EXPECT_EQ(regexpRun("var r = /a/; r.lastIndex = '3'; var a = r.lastIndex; r.lastIndex = 2.9; r.global = false;"
                        "r.source = 'x'; return [a, r.lastIndex, r.source, r.global, r.flags];"),
              "[3, 2, \"a\", false, \"\"]");
    EXPECT_THROW(evalScript(QStringLiteral("var r = /a/; r.lastIndex = 1 / 0;")), JsFault);
}

TEST(ScriptRegExp, BadPatternFailsAtFirstUse) {
    // The constructor call stands outside the try, so the test also shows that building the object
    // with a bad pattern does not throw.
    EXPECT_EQ(regexpRun("var r = new RegExp('('); try { r.test('x'); } catch (e) { return [e.name, e.message]; }"),
              "[\"SyntaxError\", \"Invalid regular expression: /(/: missing closing parenthesis\"]");
    // Nothing is cached, so the next use fails again.
    EXPECT_EQ(regexpRun("var r = new RegExp('['); var n = 0; for (var i = 0; i < 2; i++) try { r.exec('x'); } catch (e) { n++; }"
                        "return n;"),
              "2");
}

TEST(ScriptRegExp, ExecTestAndLastIndex) {
    // With g the search resumes at lastIndex: a match at 0 leaves 1, a match at 2 leaves 3, and
    // the failure after that resets it to 0.
    EXPECT_EQ(regexpRun("var r = /a/g; var out = [];"
                        "for (var i = 0; i < 3; i++) { var m = r.exec('aXa'); out.push(m ? m.index : null, r.lastIndex); }"
                        "return out;"),
              "[0, 1, 2, 3, null, 0]");
    // With y the match must begin exactly at lastIndex: position 0 holds "b" and fails, position 1
    // holds "a" and moves lastIndex to 2.
    EXPECT_EQ(regexpRun("var r = /a/y; var first = r.exec('ba'); var i0 = r.lastIndex; r.lastIndex = 1;"
                        "var m = r.exec('ba'); return [first, i0, m.index, r.lastIndex];"),
              "[null, 0, 1, 2]");
    // A group that took no part keeps its slot as undefined, so later groups keep their numbers.
    EXPECT_EQ(regexpRun("var m = /(a)|(b)/.exec('b'); return [m, m.index, m.input];"), "[[\"b\", undefined, \"b\"], 0, \"b\"]");
    EXPECT_EQ(regexpRun("var r = /a/; var t = r.test('xa'); return [t, r.lastIndex];"), "[true, 0]");
    EXPECT_EQ(regexpRun("var r = /x/g; return [r.test('x'), r.lastIndex, r.test('x'), r.lastIndex];"), "[true, 1, false, 0]");
    // A start beyond the end of the text is a failed match, which also resets lastIndex.
    EXPECT_EQ(regexpRun("var r = /a/g; r.lastIndex = 5; return [r.exec('aa'), r.lastIndex];"), "[null, 0]");
    // An empty match does not move lastIndex, so a script looping over exec has to step forward
    // itself.
    EXPECT_EQ(regexpRun("var r = /a?/g; r.exec('b'); return r.lastIndex;"), "0");
    EXPECT_THROW(evalScript(QStringLiteral("var r = /a/g; r.lastIndex = -1; r.exec('a');")), JsFault);
    EXPECT_THROW(evalScript(QStringLiteral("/a/.test.call({}, 'a');")), JsFault);
}

// Patterns the stored modes write, taken unchanged.
TEST(ScriptRegExp, EcmaScriptPatternsAsWritten) {
    // Backslashes are doubled for C++, so the script sees half of them: "/\\d+/" arrives as /\d+/,
    // and '\\n' as an escape the script lexer decodes.
    const std::pair<const char *, const char *> cases[] = {
        {"/^\\u0041\\x42/.test('AB')", "true"},
        {"/\\bfoo\\b/.exec('a foo b').index", "2"},
        {"/a(?=b)/.exec('acab').index", "2"},
        {"/a(?!b)/.exec('abac').index", "2"},
        {"/(?<=\\$)\\d+/.exec('cost $42')[0]", "\"42\""},
        {"/(\\w)\\1/.exec('abccd')[0]", "\"cc\""},
        {"/(a)|\\1b/.exec('b')[0]", "\"b\""},
        {"/a+?/.exec('aaa')[0]", "\"a\""},
        {"/a{2,3}/.exec('aaaa')[0]", "\"aaa\""},
        {"/a{,/.test('a{,')", "true"},
        {"/(?<year>\\d{4})/.exec('in 2024')[1]", "\"2024\""},
        {"/(?<year>\\d{4})/.exec('in 2024').groups", "undefined"},
        {"/[^]/.test('\\n')", "true"},
        {"/[]/.test('a')", "false"},
        {"/a$/.test('a\\n')", "false"},
        {"/a$/m.test('a\\nb')", "true"},
        {"/^b/m.test('a\\nb')", "true"},
        {"/a.b/.test('a\\nb')", "false"},
        {"/a.b/s.test('a\\nb')", "true"},
        {"/ABC/i.test('abc')", "true"},
        {"/\\u{1F600}/u.test('\\ud83d\\ude00')", "true"},
        {"/^.$/u.test('\\ud83d\\ude00')", "true"},
        {"/^.$/.test('\\ud83d\\ude00')", "false"},
        {"/[\\w$]+/.exec('$ab1 c')[0]", "\"$ab1\""},
        {"/\\//.test('a/b')", "true"},
        {"/\\j\\-\\q/.test('j-q')", "true"},
        {"/\\u{2}/.test('uu')", "true"},
        {"/\\x4/.test('x4')", "true"},
        {"/\\d+(?:\\.\\d*)?/.exec('x 3.25')[0]", "\"3.25\""},
    };
    for (const auto &[expr, expected] : cases)
        EXPECT_EQ(describeOutcome(QString::fromUtf8(expr)).toStdString(), expected) << expr;
}

TEST(ScriptRegExp, EmptyMatchesAdvanceByWholeCharactersInUnicodeMode) {
    // The text is one character in two UTF-16 units. With u, empty matches fall at 0 and 2;
    // without it they fall at 0, 1 and 2.
    EXPECT_EQ(regexpRun("return '\\ud83d\\ude00'.match(/(?:)/gu).length;"), "2");
    EXPECT_EQ(regexpRun("return '\\ud83d\\ude00'.match(/(?:)/g).length;"), "3");
    // A start inside a pair matches nothing, and a lone half does not stop the
    // rest of the text from matching.
    EXPECT_EQ(regexpRun("var r = /./uy; r.lastIndex = 1; var lone = String.fromCharCode(0xd83d) + 'a';"
                        "return [r.exec('\\ud83d\\ude00'), /a/u.exec(lone).index];"),
              "[null, 1]");
}

TEST(ScriptRegExp, CompiledCacheIsBounded) {
    // 4,100 distinct patterns exceed the limit, so the cache has to be emptied at least once
    // during the loop.
    evalScript(QStringLiteral("for (var i = 0; i < 4100; i++) new RegExp('a' + i).test('x');"));
    // At most 4,001 entries: emptied whole when it holds more than 4,000.
    EXPECT_LE(compiledCacheSize(), 4001);
    // Patterns compiled after the emptying stay, which also proves that the loop went through the
    // cache.
    EXPECT_GT(compiledCacheSize(), 0);
}

TEST(ScriptRegExp, HostEntryPoints) {
    auto re = make<JsRegExp>(QStringLiteral("b+"), QString());
    EXPECT_TRUE(re->test(QStringLiteral("abbc")));
    const Value m = re->exec(QStringLiteral("abbc"));
    EXPECT_EQ(describe(m), "[\"bb\"]");
    EXPECT_EQ(describe(m.asArray()->get(QStringLiteral("index"))), "1");
    // A text argument is taken as a pattern without flags, so the first match "1" comes back and
    // "22" is not collected.
    EXPECT_EQ(describe(stringMatch(QStringLiteral("x1y22"), Value(QStringLiteral("\\d+")))), "[\"1\"]");
    EXPECT_EQ(describe(stringMatch(QStringLiteral("abc"), Value())), "[\"\"]");
}

} // namespace
} // namespace stelvane::notes::code::js
