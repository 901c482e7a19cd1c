/*
 * Evaluates small scripts and compares the outcome, written as text, with the text expected.
 * Single expressions go through describeOutcome, which also turns a script error into "JsThrow: "
 * and its message; longer bodies go through a helper and hand back their result with return. Texts
 * are described with quotes, so "3" and 3 stay apart in the comparisons.
 */
#include "stelvane_notes/tests/code_script/script_source.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::js {
namespace {

using script_testing::describe;
using script_testing::describeOutcome;
using script_testing::evalScript;

// Takes a function body, so a script without return would give undefined. Nothing is caught here:
// an error that leaves evalScript fails the test.
QString expressionsRun(const char *body) { return describe(evalScript(QString::fromUtf8(body))); }

TEST(ScriptExpressions, OperatorTable) {
    // Shift counts use their low five bits, so 1 << 33 shifts by 33 - 32 = 1 and gives 2. The
    // smallest 64-bit integer % -1 has a row because the same operation overflows in C++. x and z
    // are declared nowhere: those rows pass only if the side not taken is never evaluated.
    const std::pair<const char *, const char *> cases[] = {
        {"7 % 0", "NaN"},
        {"7 % NaN", "NaN"},
        {"-7 % 2", "-1"},
        {"7.5 % 2", "1.5"},
        {"(-9223372036854775807 - 1) % -1", "0"},
        {"1 << 31", "-2147483648"},
        {"-1 >>> 0", "4294967295"},
        {"1 << 33", "2"},
        {"-8 >> 1", "-4"},
        {"5 & 3", "1"},
        {"5 | 3", "7"},
        {"5 ^ 3", "6"},
        {"~5", "-6"},
        {"1 / 0", "Infinity"},
        {"0 / 0", "NaN"},
        {"'5' - 2", "3"},
        {"'5' * '2'", "10"},
        {"-'3'", "-3"},
        {"+'1.5'", "1.5"},
        {"!''", "true"},
        {"void 1", "undefined"},
        {"null ?? 1", "1"},
        {"undefined ?? 1", "1"},
        {"0 ?? 1", "0"},
        {"0 || 1", "1"},
        {"'' && x", "\"\""},
        {"1 ? 'y' : z", "\"y\""},
        {"(1, 2, 3)", "3"},
        {"typeof undeclared", "\"undefined\""},
        {"typeof null", "\"object\""},
        {"typeof []", "\"object\""},
        {"typeof /a/", "\"object\""},
        {"typeof Math.max", "\"function\""},
        {"typeof function () {}", "\"function\""},
        {"'length' in []", "true"},
        {"'push' in []", "true"},
        {"'x' in {x: undefined}", "true"},
        {"'toString' in {}", "true"},
        {"'prototype' in function () {}", "true"},
        {"delete (5).x", "true"},
    };
    for (const auto &[expr, expected] : cases)
        EXPECT_EQ(describeOutcome(QString::fromUtf8(expr)).toStdString(), expected) << expr;
}

TEST(ScriptExpressions, ErrorsOfCallsNewAndIn) {
    // The message names the property that was called, even a computed one: 'k' + 1 gives k1. A
    // callee that is itself the result of a call has no name and is written as "that".
    const std::pair<const char *, const char *> cases[] = {
        {"({}).nope()", "JsThrow: nope is not a function"},
        {"({})['k' + 1]()", "JsThrow: k1 is not a function"},
        {"(function () { return 1; })()()", "JsThrow: that is not a function"},
        {"Math()", "JsThrow: Math is not a function"},
        {"new 5", "JsThrow: 5 is not a constructor"},
        {"'a' in 5", "JsThrow: Cannot use 'in' operator to search for 'a' in 5"},
        {"1 instanceof 2", "JsThrow: Right-hand side of 'instanceof' is not callable"},
        {"nobody", "JsThrow: nobody is not defined"},
    };
    for (const auto &[expr, expected] : cases)
        EXPECT_EQ(describeOutcome(QString::fromUtf8(expr)).toStdString(), expected) << expr;
    // The callee is settled before any argument runs.
    EXPECT_EQ(expressionsRun("var r = []; try { (5)(r.push(1)); } catch (e) { e = 0; } try { new (5)(r.push(2)); } catch (e) { e = 0; }"
                             "return r;"),
              "[]");
}

TEST(ScriptExpressions, ThisCallsAndNew) {
    // Calling through g loses the object, and this is then undefined rather than a global object.
    EXPECT_EQ(expressionsRun("var o = {f: function () { return this; }}; var g = o.f; return [o.f() === o, g()];"),
              "[true, undefined]");
    // A text passed as this stays a plain text; wrapped in an object it would give "object".
    EXPECT_EQ(expressionsRun("var o = {f: function () { return typeof this; }}; return o.f.call('s');"), "\"string\"");
    EXPECT_EQ(expressionsRun("function P() { this.a = 1; } P.prototype.b = 2; var p = new P(); return [p.a, p.b];"),
              "[1, 2]");
    // An object returned by a constructor replaces the new one. The 4 from Q is no object, so the
    // new, empty object is kept.
    EXPECT_EQ(expressionsRun("function P() { return {c: 3}; } function Q() { return 4; } return [new P(), new Q()];"),
              "[{c: 3}, {}]");
    // new String and new Number give the plain value here, not a wrapper object.
    EXPECT_EQ(expressionsRun("return [new String('x'), new Number(5), new Error('m')];"),
              "[\"x\", 5, {name: \"Error\", message: \"m\"}]");
}

TEST(ScriptExpressions, LiteralsAssignmentsAndUpdates) {
    // A literal without g gives the same object on each evaluation; one with g gives a new object
    // each time, so a position kept in it cannot leak into the next use.
    EXPECT_EQ(expressionsRun("function f() { return /a/; } function g() { return /a/g; } return [f() === f(), g() === g()];"),
              "[true, false]");
    // A repeated key keeps its first place but takes the last value, so a stays in front with 3.
    // Spreading 5 adds nothing, and the key 1 stays where it was written.
    EXPECT_EQ(expressionsRun("var k = 'b'; return {a: 1, [k]: 2, a: 3, ...{c: 4}, ...5, 1: 'one'};"),
              "{a: 3, b: 2, c: 4, 1: \"one\"}");
    EXPECT_EQ(expressionsRun("var order = []; var o = {[order.push('k')]: order.push('v')}; return order;"),
              "[\"k\", \"v\"]");
    // The postfix form yields the old value already converted to a number: y is 5, not "5".
    EXPECT_EQ(expressionsRun("var x = '5'; var y = x++; return [x, y];"), "[6, 5]");
    // The missing property reads as undefined, becomes NaN, and NaN is also what gets written
    // back.
    EXPECT_EQ(expressionsRun("var o = {}; var y = o.n--; return [o.n, y];"), "[NaN, NaN]");
    EXPECT_EQ(expressionsRun("var a = [1]; a[0] += 2; a.x = 1; a.x <<= 3; var s = 'a'; s += 1; return [a[0], a.x, s];"),
              "[3, 8, \"a1\"]");
    // Whole numbers wrap round at 64 bits here instead of turning into floating point.
    EXPECT_EQ(expressionsRun("var i = 9223372036854775807; i++; return i;"), "-9223372036854775808");
    EXPECT_EQ(expressionsRun("var o = {a: 1}; delete o.a; delete o['b']; return ['a' in o, Object.keys(o)];"),
              "[false, []]");
}

} // namespace
} // namespace stelvane::notes::code::js
