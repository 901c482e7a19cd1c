/*
 * Checks how script values convert, compare, add, hold properties and print, by evaluating script
 * and comparing the text form of the result. Single expressions go through a table of source and
 * expected text; cases that need several statements run as a function body and often return their
 * findings as one array. The text form tells integers from doubles, so 2 and 2.0 are different
 * expectations. The last two tests look from the C++ side, at the argument converters and at the
 * text of an exception that reaches the host.
 */
#include "stelvane_notes/tests/code_script/script_source.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::js {
namespace {

using script_testing::describeOutcome;

// expected is the text form of the result, so a script text needs its own quotes inside the C++
// literal: "\"5\"" is the text 5, "5" the integer.
struct ValuesCase {
    const char *expr;
    const char *expected;
};

// EXPECT_EQ lets the rest of the table run after a failure, and the expression is printed with it
// because all rows share one source line.
void expectValues(const std::vector<ValuesCase> &cases) {
    for (const ValuesCase &c : cases)
        EXPECT_EQ(describeOutcome(QString::fromUtf8(c.expr)).toStdString(), c.expected) << c.expr;
}

// String() drops the mark of a double, so 5.0 becomes "5". Exponents begin at 1e21 and at 1e-7;
// 1e19 and 0.000001 are written out. An object with name and message prints like an error, and a
// function's text does not show its source.
TEST(ScriptValues, ConversionsToText) {
    expectValues({
        {"String(5.0)", "\"5\""},
        {"String(-0.0)", "\"0\""},
        {"String(0.1 + 0.2)", "\"0.30000000000000004\""},
        {"String(1e21)", "\"1e+21\""},
        {"String(1e-7)", "\"1e-7\""},
        {"String(1.5e-7)", "\"1.5e-7\""},
        {"String(0.000001)", "\"0.000001\""},
        {"String(123.456)", "\"123.456\""},
        {"String(1e19)", "\"10000000000000000000\""},
        {"String(18446744073709551616.0)", "\"18446744073709551616\""},
        {"String(1.5e300)", "\"1.5e+300\""},
        {"String(-1/0)", "\"-Infinity\""},
        {"String(0/0)", "\"NaN\""},
        {"String([1, null, undefined, [2, 3]])", "\"1,,,2,3\""},
        {"String({name: 'TypeError', message: 'm'})", "\"TypeError: m\""},
        {"String({})", "\"[object Object]\""},
        {"String(/a+/gi)", "\"/a+/gi\""},
        {"String(function () {})", "\"function () { [code] }\""},
    });
}

// Whole digits give an integer, while a point or exponent gives a double, even for '1.' and '1e3'.
// Digits too large for 64 bits become a double instead of wrapping. Arrays go through their text:
// [] is '' and so 0, [7] is '7', and [1, 2] is '1,2' and so NaN.
TEST(ScriptValues, ConversionsToNumber) {
    expectValues({
        {"Number('')", "0"},
        {"Number(' \\n 42 \\n ')", "42"},
        {"Number('0x1F')", "31"},
        {"Number('-0x1F')", "-31"},
        {"Number('1e3')", "1000.0"},
        {"Number('1.')", "1.0"},
        {"Number('.5')", "0.5"},
        {"Number('12px')", "NaN"},
        {"Number('0b1')", "NaN"},
        {"Number('Infinity')", "Infinity"},
        {"Number('99999999999999999999')", "100000000000000000000.0"},
        {"Number([])", "0"},
        {"Number([7])", "7"},
        {"Number([1, 2])", "NaN"},
        {"Number({})", "NaN"},
        {"Number(undefined)", "NaN"},
        {"Number(null)", "0"},
        {"Number(true)", "1"},
        // No valueOf protocol: a script method is never consulted.
        {"Number({valueOf: function () { return 3; }})", "NaN"},
        {"+{toString: function () { return '4'; }}", "NaN"},
    });
}

// Two texts compare by characters, so '10' is below '9', but with a number on one side both
// compare as numbers. undefined becomes NaN, which makes both < and >= false. Integer and double
// forms of one number are strictly equal.
TEST(ScriptValues, EqualityAndComparison) {
    expectValues({
        {"null == undefined", "true"},
        {"null == 0", "false"},
        {"'1' == 1", "true"},
        {"true == '1'", "true"},
        {"[1] == '1'", "true"},
        {"NaN == NaN", "false"},
        {"({}) == ({})", "false"},
        {"({}) === ({})", "false"},
        {"1 === 1.0", "true"},
        {"0 === -0.0", "true"},
        {"'10' < '9'", "true"},
        {"'10' < 9", "false"},
        {"undefined < 1", "false"},
        {"undefined >= 1", "false"},
        {"[2] > 1", "true"},
    });
}

// 922337203685477580 * 10 + 7 is the largest 64-bit value, so adding 1 gives the smallest. 2^62 *
// 4 is 2^64, which wraps to 0. 2^53 + 1 stays exact, which a double could not hold. Division gives
// a double even when it comes out even, hence 2.0.
TEST(ScriptValues, AdditionAndIntegerWrapping) {
    expectValues({
        {"[1] + 1", "\"11\""},
        {"({}) + 1", "\"[object Object]1\""},
        {"null + 1", "1"},
        {"true + true", "2"},
        {"undefined + 1", "NaN"},
        {"1 + 2.5", "3.5"},
        // Integers wrap at 64 bits instead of turning into doubles.
        {"922337203685477580 * 10 + 7 + 1", "-9223372036854775808"},
        {"4611686018427387904 * 4", "0"},
        {"-922337203685477580 * 10 - 7 - 2", "9223372036854775807"},
        {"4503599627370496 * 2 + 1", "9007199254740993"},
        {"6 / 3", "2.0"},
    });
}

// A text key works as an index only in its plain decimal form: '1' finds "b", '01' finds nothing.
// The byte order mark counts as a character and is not stripped.
TEST(ScriptValues, PropertyAccessOnEveryKind) {
    expectValues({
        {"'abc'[1]", "\"b\""},
        {"'abc'['1']", "\"b\""},
        {"'abc'[3]", "undefined"},
        {"'abc'['3']", "undefined"},
        {"'abc'['01']", "undefined"},
        {"'abc'.length", "3"},
        {"'\\ufeffx'.length", "2"},
        {"'abc'[NaN]", "undefined"},
        {"(5).x", "undefined"},
        {"true.toString()", "\"true\""},
    });
    // Reading from undefined or null throws with the property name in the message, whereas other
    // primitives just give undefined.
    EXPECT_EQ(describeOutcome("undefined.y"), "JsThrow: Cannot read properties of undefined (reading 'y')");
    EXPECT_EQ(describeOutcome("null.y"), "JsThrow: Cannot read properties of null (reading 'y')");
    EXPECT_EQ(script_testing::describe(script_testing::evalScript(
                  "try { var u; u.y = 1; } catch (e) { return e.message; }")),
              "\"Cannot set properties of undefined (setting 'y')\"");
    // Writing a property on a number is silently ignored, unlike the same write on undefined
    // above.
    EXPECT_EQ(script_testing::describe(script_testing::evalScript("var n = 5; n.x = 1; return n.x;")), "undefined");
}

TEST(ScriptValues, DenseArraysAndTheirKeys) {
    const auto run = [](const char *body) { return script_testing::describe(script_testing::evalScript(body)); };
    // Arrays have no holes. Writing index 3 fills 0 to 2 with undefined as real elements, so '0'
    // in a is true and all four keys are listed.
    EXPECT_EQ(run("var a = []; a[3] = 1; return [a.length, a[0], '0' in a, Object.keys(a)];"),
              "[4, undefined, true, [\"0\", \"1\", \"2\", \"3\"]]");
    // Shrinking drops the elements for good; growing again adds undefined and does not bring back
    // 2 and 3.
    EXPECT_EQ(run("var a = [1, 2, 3]; a.length = 1; var b = a.length; a.length = 3; return [b, a];"),
              "[1, [1, undefined, undefined]]");
    // delete on an element leaves undefined in its place and keeps the length.
    EXPECT_EQ(run("var a = [1, 2]; delete a[0]; return [a[0], a.length];"), "[undefined, 2]");
    // '01' is stored as a named property and does not touch the length, while '1' is an index and
    // makes it 2. Indexes are listed before names.
    EXPECT_EQ(run("var a = []; a['01'] = 5; a['1'] = 6; return [a.length, a['01'], Object.keys(a)];"),
              "[2, 5, [\"0\", \"1\", \"01\"]]");
    // Integer keys come first in ascending order, then names in the order they were added.
    EXPECT_EQ(run("var o = {}; o.b = 1; o[2] = 1; o.a = 1; o[1] = 1; return Object.keys(o);"),
              "[\"1\", \"2\", \"b\", \"a\"]");
    // Past a handful of keys the map is indexed; deleting and adding again moves a key to the end.
    EXPECT_EQ(run("var o = {}; for (var i = 0; i < 20; i++) o['k' + i] = i; delete o.k3; delete o.k10; o.k3 = 'again';"
                  "o.k5 = 'kept'; var ks = Object.keys(o); return [ks.length, ks[2], ks[3], ks[18], o.k5, o.k10, o.k19];"),
              "[19, \"k2\", \"k4\", \"k3\", \"kept\", undefined, 19]");
}

TEST(ScriptValues, ForInWalksEnumerablePrototypes) {
    const auto run = [](const char *body) { return script_testing::describe(script_testing::evalScript(body)); };
    // Own keys come before inherited ones, and y, present on both objects, is visited once.
    EXPECT_EQ(run("var p = {x: 1, y: 2}; var o = Object.create(p); o.y = 3; var k = [];"
                  "for (var n in o) k.push(n); return k;"),
              "[\"y\", \"x\"]");
    // Methods of a class are not enumerable, so the walk over an instance gives its own fields
    // alone.
    EXPECT_EQ(run("class C { constructor() { this.own = 1; } m() {} }"
                  "var k = []; for (var n in new C()) k.push(n); return k;"),
              "[\"own\"]");
    // A text is walked by its indexes; a number has nothing to walk and raises no error.
    EXPECT_EQ(run("var k = []; for (var i in 'ab') k.push(i); for (var j in 5) k.push(j); return k;"),
              "[\"0\", \"1\"]");
}

// Writing an array that holds itself writes the inner occurrence empty.
TEST(ScriptValues, SelfContainingArrayWritesInnerOccurrenceEmpty) {
    const auto run = [](const char *body) { return script_testing::describe(script_testing::evalScript(body)); };
    // a is [1, 2, a]; the inner a becomes empty, which leaves the trailing comma.
    EXPECT_EQ(run("var a = [1, 2]; a.push(a); return String(a);"), "\"1,2,\"");
    // The guard also covers a cycle through a second array: a is [1, b] and b is [a, 2], so b is
    // written as ",2" and the join gives "1-,2".
    EXPECT_EQ(run("var a = [1]; var b = [a, 2]; a.push(b); return a.join('-');"), "\"1-,2\"");
}

TEST(ScriptValues, ArrayLengthIsCapped) {
    // 2^24 elements at most.
    const auto run = [](const char *body) { return script_testing::describe(script_testing::evalScript(body)); };
    // Index 16777216 would need a length of 16777217, one over the cap. The length read in the
    // catch is still 0, so the refusal comes before the array changes.
    EXPECT_EQ(run("try { var a = []; a[16777216] = 1; } catch (e) { return [e.name, e.message, a.length]; }"),
              "[\"RangeError\", \"Invalid array length\", 0]");
    EXPECT_EQ(run("try { var a = []; a.length = 1e9; } catch (e) { return e.message; }"), "\"Invalid array length\"");
    EXPECT_EQ(run("try { Array(1e9); } catch (e) { return e.message; }"), "\"Invalid array length\"");
    EXPECT_EQ(run("try { Array(1/0); } catch (e) { return e.message; }"), "\"Invalid array length\"");
    // The highest index allowed, which gives exactly the capped length.
    EXPECT_EQ(run("var a = []; a[16777215] = 1; return a.length;"), "16777216");
    // This index is the largest 64-bit integer, so index + 1 would overflow; it has to be refused
    // without relying on that sum.
    EXPECT_EQ(run("try { [][9223372036854775807] = 1; } catch (e) { return e.message; }"), "\"Invalid array length\"");
}

TEST(ScriptValues, IntArgAndInt32) {
    const Args inf{Value(std::numeric_limits<double>::infinity())};
    // Infinity gives a fixed large value, whereas the finite 1e300 below is clamped to the largest
    // qint64.
    EXPECT_EQ(_intArg(inf, 0, 7), 1073741823);
    // An undefined argument and a missing one both take the default, here 7.
    EXPECT_EQ(_intArg(Args{Value()}, 0, 7), 7);
    EXPECT_EQ(_intArg(Args{}, 0, 7), 7);
    EXPECT_EQ(_intArg(Args{Value(1e300)}, 0, 7), std::numeric_limits<qint64>::max());
    // The result is the value modulo 2^32 read as signed: 2^32 gives 0 and 2^31 gives -2^31.
    // Fractions are cut toward zero, so -1.9 gives -1.
    EXPECT_EQ(_int32(Value(4294967296.0)), 0);
    EXPECT_EQ(_int32(Value(2147483648.0)), -2147483648);
    EXPECT_EQ(_int32(Value(-1.9)), -1);
    // 1e19 does not fit in a qint64, so the reduction must not go through one. The remainder
    // modulo 2^32 is 2313682944, and minus 4294967296 that is -1981284352.
    EXPECT_EQ(_int32(Value(1e19)), -1981284352);
}

TEST(ScriptValues, ThrownValuesPrintForTheHost) {
    // Gives an empty text when nothing is thrown, which matches none of the expectations below.
    const auto thrown = [](const char *body) {
        try {
            script_testing::evalScript(body);
        } catch (const JsThrow &t) {
            return t.toString();
        }
        return QString();
    };
    // For an Error object the host text carries the message without the name; other values use
    // their normal text conversion.
    EXPECT_EQ(thrown("throw new Error('bad');"), "JsThrow: bad");
    EXPECT_EQ(thrown("throw 42;"), "JsThrow: 42");
    EXPECT_EQ(thrown("throw {a: 1};"), "JsThrow: [object Object]");
}

} // namespace
} // namespace stelvane::notes::code::js
