/*
 * Pins down the built-in functions of the script interpreter, mostly as tables of an expression
 * and the text its result is described with. Cases that need statements run as function bodies
 * instead. Errors come in two kinds that must not be mixed up: a JsThrow belongs to the script and
 * shows up in the described text, while a JsFault ends the host's call and is checked with
 * EXPECT_THROW. Several rows record behaviour particular to this interpreter, so they should not
 * be adjusted from knowledge of another script engine.
 */
#include "stelvane_notes/tests/code_script/script_source.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::js {
namespace {

using script_testing::describe;
using script_testing::describeOutcome;
using script_testing::evalScript;

// expected holds the described form, so a text result carries its own quotes: "\"ff\"" is a text
// and "16" a number.
struct LibraryCase {
    const char *expr;
    const char *expected;
};

// The expression is added to each failure message, since all rows report from this same place.
void expectLibrary(std::initializer_list<LibraryCase> cases) {
    for (const LibraryCase &c : cases)
        EXPECT_EQ(describeOutcome(QString::fromUtf8(c.expr)).toStdString(), c.expected) << c.expr;
}

// For bodies with several statements; the value has to be handed back with return. Errors are not
// turned into text here.
QString libraryRun(const char *body) { return describe(evalScript(QString::fromUtf8(body))); }

TEST(ScriptLibrary, ParseIntAndParseFloat) {
    // Reading stops at the first character that does not fit: '1e3' gives 1, and '0x10' in radix
    // 10 gives 0. A radix outside 2 to 36 gives NaN, though one that is itself NaN or infinite is
    // a JsFault, tested further down. The 24-digit text is too large for a 64-bit integer and
    // becomes a floating-point number. Whole results such as 3.0 are described as 3, whereas 1e20
    // keeps a ".0".
    expectLibrary({
        {"parseInt('  -0x1A')", "-26"},
        {"parseInt('12px')", "12"},
        {"parseInt('px')", "NaN"},
        {"parseInt('10', 2)", "2"},
        {"parseInt('z', 36)", "35"},
        {"parseInt('08')", "8"},
        {"parseInt('1e3')", "1"},
        {"parseInt('0x10', 16)", "16"},
        {"parseInt('0x10', 10)", "0"},
        {"parseInt('1', 1)", "NaN"},
        {"parseInt('1', 37)", "NaN"},
        {"parseInt('1', 1e300)", "NaN"},
        {"parseInt('-0')", "0"},
        {"parseInt('+-1')", "NaN"},
        {"parseInt('123456789012345678901234') === 1.2345678901234568e23", "true"},
        {"typeof parseInt('123456789012345678901234')", "\"number\""},
        {"parseFloat('3.0')", "3"},
        {"parseFloat('.5abc')", "0.5"},
        {"parseFloat('-Infinityx')", "-Infinity"},
        {"parseFloat('5.')", "5"},
        {"parseFloat('1e400')", "Infinity"},
        {"parseFloat('1e20')", "100000000000000000000.0"},
        {"parseFloat('abc')", "NaN"},
    });
}

TEST(ScriptLibrary, MathAndConstructors) {
    // Halves round towards positive infinity, so 2.5 gives 3 but -2.5 gives -2. Character codes
    // are cut to 16 bits: 65601 - 65536 = 65, which is "A". Array takes a single number as a
    // length and a single text as an element; 2.5 gives three places and -1 gives none.
    // Object.assign skips null, and the later a replaces the value while keeping its first place.
    // The last row records that Object.getPrototypeOf does not exist here.
    expectLibrary({
        {"Math.max(1, NaN, 3)", "NaN"},
        {"Math.max(1, 2)", "2"},
        {"Math.max()", "-Infinity"},
        {"Math.min()", "Infinity"},
        {"Math.min(1, '2')", "1"},
        {"Math.max(1.5, 1)", "1.5"},
        {"Math.floor(-0.5)", "-1"},
        {"Math.floor(2.5)", "2"},
        {"Math.ceil(2.1)", "3"},
        {"Math.round(0.5)", "1"},
        {"Math.round(2.5)", "3"},
        {"Math.round(-2.5)", "-2"},
        {"Math.round(-0.4)", "0"},
        {"Math.floor(1e300)", "1e+300"},
        {"Math.abs(-3)", "3"},
        {"Math.abs(-3.5)", "3.5"},
        {"Number()", "0"},
        {"Number(undefined)", "NaN"},
        {"String()", "\"\""},
        {"String(null)", "\"null\""},
        {"Boolean()", "false"},
        {"Boolean('0')", "true"},
        {"isNaN('abc')", "true"},
        {"isFinite(null)", "true"},
        {"String.fromCharCode(72, 105)", "\"Hi\""},
        {"String.fromCharCode(65601)", "\"A\""},
        {"Object.keys('ab')", "[\"0\", \"1\"]"},
        {"Object.keys(5)", "[]"},
        {"Object.assign(5, {a: 1})", "5"},
        {"Object.assign({a: 1}, null, {b: 2}, {a: 3})", "{a: 3, b: 2}"},
        {"Object(5)", "{}"},
        {"Array(3)", "[undefined, undefined, undefined]"},
        {"Array(2.5)", "[undefined, undefined, undefined]"},
        {"Array(-1)", "[]"},
        {"Array('3')", "[\"3\"]"},
        {"Array(1, 2)", "[1, 2]"},
        {"Array.isArray([])", "true"},
        {"String(new Error('m'))", "\"Error: m\""},
        {"Object.getPrototypeOf", "undefined"},
    });
}

TEST(ScriptLibrary, InstanceTests) {
    // Plain texts and numbers are instances of nothing. An object with a message counts as an
    // Error even when it was not made by Error, while the empty object does not.
    expectLibrary({
        {"[] instanceof Object", "true"},
        {"[] instanceof Array", "true"},
        {"'a' instanceof Object", "false"},
        {"(function () {}) instanceof Function", "true"},
        {"5 instanceof Number", "false"},
        {"/a/ instanceof RegExp", "true"},
        {"new Error('m') instanceof Error", "true"},
        {"({message: 'x'}) instanceof Error", "true"},
        {"({}) instanceof Error", "false"},
    });
}

TEST(ScriptLibrary, NumberAndFunctionMembers) {
    // 1.005 is stored slightly below that value and so gives "1.00"; 0.125 is stored exactly, and
    // its tie goes up to "0.13". The product of the two tiny numbers underflows to negative zero,
    // whose sign is kept. 0.5 keeps its decimal text even in radix 2, and 1e21 is written in
    // exponent form whatever the digits asked for. A second argument of apply that is no list
    // counts as no arguments, hence -Infinity.
    expectLibrary({
        {"(255).toString(16)", "\"ff\""},
        {"(-255).toString(2)", "\"-11111111\""},
        {"(0.5).toString(2)", "\"0.5\""},
        {"(5).toFixed()", "\"5\""},
        {"(1.005).toFixed(2)", "\"1.00\""},
        {"(0.125).toFixed(2)", "\"0.13\""},
        {"(-1e-300 * 1e-300).toFixed(2)", "\"-0.00\""},
        {"(2.5).toFixed(0)", "\"3\""},
        {"(1e21).toFixed(2)", "\"1e+21\""},
        {"(123.456).toFixed(1)", "\"123.5\""},
        {"(5).valueOf()", "5"},
        {"Object.prototype.hasOwnProperty.call({k: 1}, 'k')", "true"},
        {"({}).hasOwnProperty('toString')", "false"},
        {"[1].propertyIsEnumerable('length')", "false"},
        {"[1].propertyIsEnumerable(0)", "true"},
        {"Math.max.apply(undefined, [1, 5, 2])", "5"},
        {"Math.max.apply(undefined, 7)", "-Infinity"},
        {"Math.max.call.call(5)", "JsThrow: not a function"},
        {"Function.prototype.call", "undefined"},
    });
    // bind settles this for good: neither the receiver o, with n = 2, nor the object passed to
    // call, with n = 3, replaces the bound one, with n = 1.
    EXPECT_EQ(libraryRun("function who() { return this.n; } var b = who.bind({n: 1}); var o = {n: 2, b: b};"
                         "return [o.b(), b.call({n: 3})];"),
              "[1, 1]");
    // Arguments given to bind come before those of the later call.
    EXPECT_EQ(libraryRun("function add(a, b, c) { return [a, b, c]; } return add.bind(null, 1)(2, 3);"), "[1, 2, 3]");
    // A digit count above 20 and a radix below 2 are faults of the host's call and not script
    // errors, so describeOutcome is not used for them.
    EXPECT_THROW(evalScript(QStringLiteral("(5).toFixed(21);")), JsFault);
    EXPECT_THROW(evalScript(QStringLiteral("(5).toString(1);")), JsFault);
}

TEST(ScriptLibrary, FunctionConstructorNeverRuns) {
    // While no syntaxCheck is set, even a well-formed body is refused.
    EXPECT_EQ(describeOutcome("Function('x', 'x + 1')"), "JsThrow: Unexpected end of input");
    // The check sees the body and answers whether it may pass. This one refuses any body with an
    // opening brace, which is enough to show both answers.
    syntaxCheck = [](const QString &body) { return !body.contains(u'{'); };
    // A body that passes gives a value of type function, but calling it throws. The text given to
    // Function is checked and never run.
    EXPECT_EQ(libraryRun("var f = Function('x', 'x + 1'); try { f(1); } catch (e) { return [typeof f, e.name, e.message]; }"),
              QStringLiteral("[\"function\", \"Error\", \"A function made by Function(\u2026) is not run here\"]"));
    EXPECT_EQ(describeOutcome("Function('{')"), "JsThrow: Unexpected end of input");
    // syntaxCheck outlives the test, so it is emptied again; otherwise later tests in the same
    // program would run with this check in place.
    syntaxCheck = {};
}

TEST(ScriptLibrary, TextMembers) {
    // substring swaps its bounds when they are reversed, so (2, 0) gives "ab", whereas slice(2, 1)
    // gives an empty text. A missing argument of indexOf is read as the text "undefined", which is
    // found at 0 in that very word. In the last row the number used as this becomes "12345" before
    // it is cut.
    expectLibrary({
        {"'abc'.charAt(-1)", "\"\""},
        {"'abc'.charAt(1)", "\"b\""},
        {"'abc'.charCodeAt(5)", "NaN"},
        {"'abc'.charCodeAt()", "97"},
        {"'abc'.slice(-2)", "\"bc\""},
        {"'abc'.slice(2, 1)", "\"\""},
        {"'abc'.substring(2, 0)", "\"ab\""},
        {"'abc'.substr(-2, 1)", "\"b\""},
        {"'abc'.substr(1)", "\"bc\""},
        {"'abc'.substr(1, 0)", "\"\""},
        {"'abc'.indexOf('')", "0"},
        {"'abc'.indexOf('c', 9)", "-1"},
        {"'undefined'.indexOf()", "0"},
        {"'abc'.lastIndexOf('c', 1)", "-1"},
        {"'abcabc'.lastIndexOf('b')", "4"},
        {"'abc'.endsWith('abcd')", "false"},
        {"'abc'.endsWith('')", "true"},
        {"'abc'.startsWith('b', 1)", "true"},
        {"'abc'.includes('bc')", "true"},
        {"'ab'.concat(1, null)", "\"ab1null\""},
        {"' \\u00a0x\\t'.trim()", "\"x\""},
        {"'\\u00e9A'.toUpperCase()", "\"\u00c9A\""},
        {"'\\u00c9a'.toLowerCase()", "\"\u00e9a\""},
        {"''.slice.call(12345, 1, 3)", "\"23\""},
    });
}

TEST(ScriptLibrary, ReplaceAndTemplates) {
    expectLibrary({
        {"'a-b-c'.replace('-', '+')", "\"a+b-c\""},
        {"'a-b-c'.replace(/-/g, '+')", "\"a+b+c\""},
        {"'abc'.replace(/(b)/, '[$1$&$`$\\'$$]')", "\"a[bbac$]c\""},
        {"'abc'.replace(/b/, '$1')", "\"a$1c\""},
        {"'x'.replace(/(x)/, '$10')", "\"x0\""},
        {"'x'.replace(/(x)/, '$01')", "\"x\""},
        {"'x'.replace(/(x)/, '$0')", "\"$0\""},
        {"'x'.replace('x', '$&$&')", "\"xx\""},
        {"'x'.replace('x', '$1')", "\"$1\""},
        {"'x'.replace('x', '$<n>$')", "\"$<n>$\""},
        {"'x'.replace('x')", "\"undefined\""},
        {"'abc'.replace(/x*/g, '-')", "\"-a-b-c-\""},
        {"'aaa'.replace(/a*/g, '-')", "\"--\""},
    });
    // The callback gets the match, the groups, the position and the whole text. A text pattern has
    // no groups, so it passes three values; a group that took no part is passed as undefined.
    EXPECT_EQ(libraryRun("var seen = []; function f() { seen.push([].slice.call(arguments)); return '_'; }"
                         "'abc'.replace('b', f); 'abc'.replace(/(b)(z)?/, f); return seen;"),
              "[[\"b\", 1, \"abc\"], [\"b\", \"b\", undefined, 1, \"abc\"]]");
    // An error thrown by the callback leaves replace as the script's own error.
    EXPECT_EQ(describeOutcome("'abc'.replace('b', function () { throw 'stop'; })"), "JsThrow: stop");
}

TEST(ScriptLibrary, SplitMatchAndSearch) {
    // A limit of -1 gives an empty list with a text separator but counts as no limit with a
    // pattern. Groups in the separator are put between the pieces, as with (\d). A text given to
    // match is compiled as a pattern, so '.' matches the "a" and not the dot.
    expectLibrary({
        {"'a,b,,c'.split(',')", "[\"a\", \"b\", \"\", \"c\"]"},
        {"'abc'.split('')", "[\"a\", \"b\", \"c\"]"},
        {"''.split(',')", "[\"\"]"},
        {"''.split('')", "[]"},
        {"'a,b'.split(',', 1)", "[\"a\"]"},
        {"'a,b'.split(',', -1)", "[]"},
        {"'a,b'.split(',', 0)", "[]"},
        {"'a,b'.split()", "[\"a,b\"]"},
        {"'a1b2c'.split(/(\\d)/)", "[\"a\", \"1\", \"b\", \"2\", \"c\"]"},
        {"'a1b2c'.split(/\\d/, -1)", "[\"a\", \"b\", \"c\"]"},
        {"'abc'.split(/(?:)/)", "[\"a\", \"b\", \"c\"]"},
        {"''.split(/x/)", "[\"\"]"},
        {"''.split(/(?:)/)", "[]"},
        {"'aaa'.match(/a/g)", "[\"a\", \"a\", \"a\"]"},
        {"'abc'.match(/x/g)", "null"},
        {"'abc'.match(/(b)/)", "[\"b\", \"b\"]"},
        {"'abc'.match(/(b)/).index", "1"},
        {"'abc'.match(/(b)/).input", "\"abc\""},
        {"'a.c'.match('.')", "[\"a\"]"},
        {"'abc'.search(/c/)", "2"},
        {"'abc'.search('x')", "-1"},
    });
    // A text pattern of search that does not compile is no script error.
    EXPECT_THROW(evalScript(QStringLiteral("'a(b'.search('(');")), JsFault);
    // The same broken pattern written as a literal does give a script error. Only the start is
    // compared, because the rest is the message of the pattern engine.
    EXPECT_TRUE(describeOutcome("'a(b'.search(/(/)").startsWith("JsThrow: Invalid regular expression: /(/: "));
}

TEST(ScriptLibrary, ArrayMembers) {
    // Without a comparer, items are ordered as text, so 10 comes before 9, and undefined goes
    // last. A comparer that returns NaN counts as "equal" and leaves [2, 1] alone, and one that is
    // no function is ignored. A negative start counts from the end: -1 in a list of three begins
    // at index 2. forEach looks at its callback only when there is an element to pass, so 5 is
    // accepted on an empty list. includes does not find NaN here.
    expectLibrary({
        {"[3, 1, 2].sort()", "[1, 2, 3]"},
        {"[10, 9, 1].sort()", "[1, 10, 9]"},
        {"[3, undefined, 1].sort()", "[1, 3, undefined]"},
        {"[10, 9, 1].sort(function (a, b) { return a - b; })", "[1, 9, 10]"},
        {"[2, 1].sort(function () { return NaN; })", "[2, 1]"},
        {"[3, 2, 1].sort(5)", "[1, 2, 3]"},
        {"[1, 2, 3].indexOf(2, -1)", "-1"},
        {"[1, 2, 3].indexOf(3, -1)", "2"},
        {"[NaN].includes(NaN)", "false"},
        {"[1, '1'].indexOf('1')", "1"},
        {"[1, 2, 1].lastIndexOf(1)", "2"},
        {"[1, [2, 3]].concat(4, [5])", "[1, [2, 3], 4, 5]"},
        {"[1, null, 2].join('-')", "\"1--2\""},
        {"[].join()", "\"\""},
        {"[1, 2].join(undefined)", "\"1,2\""},
        {"[].pop()", "undefined"},
        {"[].shift()", "undefined"},
        {"[1, 2].push(3, 4)", "4"},
        {"[1, 2, 3].slice(-2)", "[2, 3]"},
        {"[1, 2, 3].reverse()", "[3, 2, 1]"},
        {"[1, 2, 3].map(function (x, i) { return x * i; })", "[0, 2, 6]"},
        {"[1, 2, 3].filter(function (x) { return x != 2; })", "[1, 3]"},
        {"[1, 2, 3].some(function (x) { return x > 2; })", "true"},
        {"[1, 2, 3].every(function (x) { return x > 2; })", "false"},
        {"[].forEach(5)", "undefined"},
        {"[1].forEach(5)", "JsThrow: 5 is not a function"},
        {"[].push.call({}, 1)", "JsThrow: not an array"},
        {"Array.prototype.toString.call(5)", "\"5\""},
    });
    // Leaving the count out removes everything from the start index on. An explicit undefined,
    // tested a few lines below, counts as 0 and removes nothing.
    EXPECT_EQ(libraryRun("var a = [1, 2, 3]; var r = a.splice(1); return [r, a];"), "[[2, 3], [1]]");
    EXPECT_EQ(libraryRun("var a = [1, 2, 3]; var r = a.splice(1, 1, 'a', 'b'); return [r, a];"),
              "[[2], [1, \"a\", \"b\", 3]]");
    // -1 starts at the last element, and the count of 5 is cut to the one element left.
    EXPECT_EQ(libraryRun("var a = [1, 2, 3]; var r = a.splice(-1, 5); return [r, a];"), "[[3], [1, 2]]");
    EXPECT_EQ(libraryRun("var a = [1, 2, 3]; var r = a.splice(1, undefined); return [r, a];"), "[[], [1, 2, 3]]");
    EXPECT_EQ(libraryRun("var a = [2]; var n = a.unshift(0, 1); return [n, a];"), "[3, [0, 1, 2]]");
    // The length is read again on each step, so elements added on the way are visited: 1 adds 3, 2
    // adds 4, 3 adds 5, and from 4 on nothing more is added.
    EXPECT_EQ(libraryRun("var a = [1, 2]; var seen = []; a.forEach(function (x) { seen.push(x); if (x < 4) a.push(x + 2); });"
                         "return seen;"),
              "[1, 2, 3, 4, 5]");
    // For the same reason a list cut short during the walk ends it early. filter differs: emptying
    // its list from the callback is a fault, as the next test shows.
    EXPECT_EQ(libraryRun("var a = [1, 2, 3]; var seen = []; a.forEach(function (x) { seen.push(x); a.length = 1; });"
                         "return seen;"),
              "[1]");
}

// Misuse below the script: no try sees these, they end the host's call.
TEST(ScriptLibrary, InternalErrors) {
    // The last body wraps its call in a script try, which must not stop the fault from reaching
    // the host.
    for (const char *body : {
             "String.fromCharCode(NaN);", "String.fromCharCode(1 / 0);", "parseInt('1', NaN);", "parseInt('1', 1 / 0);",
             "(5).toFixed(-1);", "(5).toFixed(21);", "(0 / 0).toString(2);", "(1 / 0).toString(16);", "(5).toString(1);",
             "(5).toString(37);", "(5).toFixed.call('x');", "(5).toString.call('x', 2);", "var a = []; a.length = -1;",
             "var a = []; a.length = 0 / 0;", "[1, 2].filter(function (x, i, a) { a.length = 0; return true; });",
             "try { String.fromCharCode(NaN); } catch (e) { e = 0; }"})
        EXPECT_THROW(evalScript(QString::fromUtf8(body)), JsFault) << body;
}

// Sorting keeps equal keys in their order on both paths (insertion below 32
// elements, merging from 32 on) and sorts whole runs cheaply.
TEST(ScriptLibrary, SortIsStable) {
    // Every capital N in this text is replaced by the element count, so the body may use that
    // letter for nothing else. The keys (i * 7) % 3 run 0, 1, 2, 0, 1, 2 and so on, which gives
    // many equal ones; i keeps the original place, and among equal keys it has to go on rising.
    const char *stableBody =
        "var a = []; for (var i = 0; i < N; i++) a.push({k: (i * 7) % 3, i: i});"
        "a.sort(function (x, y) { return x.k - y.k; });"
        "for (var j = 1; j < a.length; j++) {"
        "  if (a[j - 1].k > a[j].k || (a[j - 1].k == a[j].k && a[j - 1].i > a[j].i)) return 'unstable at ' + j; }"
        "return 'ok';";
    // 31 and 32 sit on either side of the change from insertion to merging, and the larger sizes
    // need runs to be merged.
    for (int n : {10, 31, 32, 40, 200})
        EXPECT_EQ(describe(evalScript(QString::fromUtf8(stableBody).replace(QStringLiteral("N"), QString::number(n)))), "\"ok\"")
            << n;
    // A list of 100 already in order takes one comparison for each pair of neighbours, 99 in all.
    // More calls would mean that a finished run is being sorted again.
    EXPECT_EQ(libraryRun("var calls = 0; var a = []; for (var i = 0; i < 100; i++) a.push(i);"
                         "a.sort(function (x, y) { calls++; return x - y; }); return calls;"),
              "99");
    // The list runs from 40 down to 1, a single descending run that has to come out turned round.
    EXPECT_EQ(libraryRun("var a = []; for (var i = 0; i < 40; i++) a.push(40 - i); a.sort(function (x, y) { return x - y; });"
                         "return [a[0], a[39]];"),
              "[1, 40]");
    // The comparer empties the list while it is being sorted. The list stays empty afterwards: the
    // sorted items are not written back into it.
    EXPECT_EQ(libraryRun("var a = [5, 4, 9, 1, 3]; a.sort(function (x, y) { a.length = 0; return x - y; }); return a;"), "[]");
    // An error thrown by the comparer ends the sort and reaches the script unchanged.
    EXPECT_EQ(describeOutcome("[3, 1, 2].sort(function () { throw 'stop'; })"), "JsThrow: stop");
    // A strictly descending run is only reversed when strict, so equal items keep their order.
    EXPECT_EQ(libraryRun("var a = [{k: 2, n: 'a'}, {k: 1, n: 'b'}, {k: 1, n: 'c'}];"
                         "a.sort(function (x, y) { return x.k - y.k; }); return a.map(function (x) { return x.n; });"),
              "[\"b\", \"c\", \"a\"]");
}

} // namespace
} // namespace stelvane::notes::code::js
