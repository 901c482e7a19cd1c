/*
 * Runs scripts that loop, recurse, nest or allocate without restraint and checks that each ends in
 * a script error or a normal result. Every script exports functions that hostileOutcome calls by
 * name, so one loaded module can serve several checks. Two limits do most of the work, a budget of
 * loop steps and a count of call depth, and the depth has to be back at zero once a call has
 * ended.
 */
#include "stelvane_notes/tests/code_script/script_source.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::js {
namespace {

using script_testing::callExport;
using script_testing::describe;
using script_testing::runScript;

// What a call into a mode ends with: its value, or the error's name and message.
QString hostileOutcome(const Exports &ex, const char *fn = "token") {
    // Only JsThrow is turned into text. Any other exception passes through and fails the test.
    try {
        return describe(callExport(ex, QString::fromUtf8(fn)));
    } catch (const JsThrow &t) {
        return t.toString();
    }
}

TEST(ScriptHostile, EndlessLoopSpendsTheBudget) {
    // counter has to stay the first export, because the check below reads it as ex[0]. caught()
    // starts a second endless loop inside its handler, to show that catching the error does not
    // win the script more time.
    const Exports ex = runScript(QStringLiteral(
        "export var counter = {n: 0};"
        "export function token() { while (true) counter.n++; }"
        "export function caught() { try { for (;;) {} } catch (e) { var again = 'no';"
        "  try { do {} while (true); } catch (e2) { again = e2.message; } return [e.name, again]; } }"));
    EXPECT_EQ(hostileOutcome(ex), "JsThrow: A mode ran too long on one token");
    // 2,000,000 iterations in one call, then the next one throws.
    EXPECT_EQ(describe(getNamed(ex[0].second, QStringLiteral("n"))), "2000000");
    EXPECT_EQ(hostileOutcome(ex, "caught"), "[\"RangeError\", \"A mode ran too long on one token\"]");
}

TEST(ScriptHostile, DeepRecursionIsARangeError) {
    // viaSort recurses through the sort function of the host, so the depth has to count calls that
    // pass through native code as well as direct ones.
    const Exports ex = runScript(QStringLiteral(
        "function down(n) { return down(n + 1) + 1; }"
        "function viaSort(n) { return [2, 1].sort(function (a, b) { return viaSort(n + 1); }); }"
        "export function token() { return down(0); }"
        "export function sorted() { return viaSort(0); }"
        "export function survives() { try { down(0); } catch (e) { return down.call === undefined ? 0 : 'caught ' + e.name; } }"));
    EXPECT_EQ(hostileOutcome(ex), "JsThrow: Maximum call stack size exceeded");
    EXPECT_EQ(hostileOutcome(ex, "sorted"), "JsThrow: Maximum call stack size exceeded");
    EXPECT_EQ(hostileOutcome(ex, "survives"), "\"caught RangeError\"");
    // Depth is counted back down after the error.
    EXPECT_EQ(CallDepth::depth, 0);
}

TEST(ScriptHostile, DeepNestingIsARangeError) {
    // Both loops build their chain step by step without recursion. The depth is used up only
    // afterwards, when String(a) descends through the arrays or f() passes through the 100,000
    // bound functions.
    const Exports ex = runScript(QStringLiteral(
        "export function token() { var a = []; for (var i = 0; i < 100000; i++) a = [a]; return String(a); }"
        "export function bound() { var f = function () { return 1; }; for (var i = 0; i < 100000; i++) f = f.bind(null);"
        "  return f(); }"));
    EXPECT_EQ(hostileOutcome(ex), "JsThrow: Maximum call stack size exceeded");
    EXPECT_EQ(hostileOutcome(ex, "bound"), "JsThrow: Maximum call stack size exceeded");
    EXPECT_EQ(CallDepth::depth, 0);
}

TEST(ScriptHostile, HugeArraysAreRefused) {
    // viaPush asks for 16777217 elements, one more than 2^24. viaConcat joins two arrays that are
    // each below 2^24 but together would hold 33,554,000.
    const Exports ex = runScript(QStringLiteral(
        "export function token() { var a = []; a[1e9] = 1; }"
        "export function viaLength() { var a = [1]; a.length = 1e9; }"
        "export function viaPush() { var a = []; a.length = 16777216; a.push(1); }"
        "export function viaConcat() { var a = []; a.length = 16777000; return a.concat(a); }"));
    for (const char *fn : {"token", "viaLength", "viaPush", "viaConcat"})
        EXPECT_EQ(hostileOutcome(ex, fn), "JsThrow: Invalid array length") << fn;
}

TEST(ScriptHostile, CatastrophicPatternIsBounded) {
    // The final "!" keeps $ from matching, and the nested + lets the run of a's be divided in a
    // vast number of ways. The loop that builds the text takes just 5,000 steps, so it is the
    // matching that spends the budget.
    const Exports ex = runScript(QStringLiteral(
        "export function token() { var s = ''; for (var i = 0; i < 5000; i++) s += 'a'; return /^(a+)+$/.test(s + '!'); }"));
    EXPECT_EQ(hostileOutcome(ex), "JsThrow: A mode ran too long on one token");
}

TEST(ScriptHostile, LongChainsAreFreedWithoutDeepRecursion) {
    // A million links stay within the 2,000,000 loop steps. When c goes away the whole chain is
    // released, and a destructor recursing once per link could exhaust the stack.
    const Exports ex = runScript(QStringLiteral(
        "export function token() { var c = null; for (var i = 0; i < 1000000; i++) c = {prev: c}; return 1; }"));
    EXPECT_EQ(hostileOutcome(ex), "1");
}

} // namespace
} // namespace stelvane::notes::code::js
