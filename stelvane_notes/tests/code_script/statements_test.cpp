/*
 * Runs small scripts and compares what they return, or which exception comes out, with a written
 * expectation. Most cases are function bodies whose result is turned into text; cases about
 * imports, exports and environments run whole modules and then call the exported functions. Three
 * exception types are kept apart: JsRefusal for source that is not read, JsThrow for a value the
 * script threw, and JsFault for an internal or loader error. The import tests share a loader set
 * before and cleared after each test, and the environment tests measure the shared counter
 * Env::live against a baseline.
 */
#include "stelvane_notes/tests/code_script/script_source.h"

#include "stelvane_notes/src/editor/code/stream/js/compile.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::js {
namespace {

using script_testing::callExport;
using script_testing::describe;
using script_testing::evalScript;
using script_testing::runScript;

// The body runs inside a function, so it can use return, and the result is compared with its
// number form: the integer 2 gives "2", a double would give "2.0".
QString statementsRun(const char *body) { return describe(evalScript(QString::fromUtf8(body))); }

// Catches JsRefusal alone. A JsThrow or JsFault passes through and fails the test, so a script
// that starts running before it is refused cannot be mistaken for a refusal.
QString refusalOf(const char *source) {
    try {
        runScript(QString::fromUtf8(source));
    } catch (const JsRefusal &r) {
        return r.sentence();
    }
    return QStringLiteral("(accepted)");
}

// A loader over a few in-memory modules, as the host's loader would be.
class StatementsModules : public ::testing::Test {
protected:
    // The name is recorded before the lookup, so loads also shows requests that fail. A found
    // source goes through runScript again, which lets a module in sources import another one.
    void SetUp() override {
        setModuleLoader([this](const QString &name) -> Exports {
            loads << name;
            auto it = sources.find(name);
            if (it == sources.end()) throw JsFault(QStringLiteral("No mode file ") + name);
            return runScript(it->second);
        });
    }
    // The loader captured this fixture, so it must be cleared before the fixture is destroyed; a
    // later import would otherwise call into a dead object.
    void TearDown() override { setModuleLoader({}); }
    std::map<QString, QString> sources;
    QStringList loads;
};

TEST_F(StatementsModules, ImportsAndExports) {
    sources[QStringLiteral("simple-mode")] = QStringLiteral("export function twice(x) { return x * 2; }");
    sources[QStringLiteral("lib/x")] = QStringLiteral("export var v = 7;");
    // Covers a renamed import, two spellings of one module name, and an export under another name.
    // The exported count is 2 although n was 1 at the export statement, so exports take the value
    // left when the top level ends.
    const Exports ex = runScript(QStringLiteral(
        "import {twice as t} from './simple-mode.js';"
        "import {twice} from 'simple-mode';"
        "import {v} from 'lib/x.js';"
        "var n = 1; export {n as count}; n = 2;"
        "export function run() { return [t(3), twice(4), v, early()]; }"
        "function early() { return 'hoisted'; }"));
    // The leading "./" and the trailing ".js" are gone when the loader sees a name, while the
    // folder in "lib/x" stays. Two import statements for one module ask the loader twice, so any
    // caching is up to the loader.
    EXPECT_EQ(loads, QStringList({"simple-mode", "simple-mode", "lib/x"}));
    ASSERT_EQ(ex.size(), 2u);
    EXPECT_EQ(ex[0].first, "count");
    EXPECT_EQ(describe(ex[0].second), "2");
    EXPECT_EQ(describe(callExport(ex, QStringLiteral("run"))), "[6, 8, 7, \"hoisted\"]");
}

TEST_F(StatementsModules, MissingImportFailsBeforeTheTopLevelRuns) {
    sources[QStringLiteral("clike")] = QStringLiteral("export var other = 1;");
    try {
        // If the top level ran before the imports were checked, the caught value would be the text
        // 'ran' instead of the SyntaxError object.
        runScript(QStringLiteral("import {token} from './clike.js'; throw 'ran';"));
        FAIL() << "no error";
    } catch (const JsThrow &t) {
        EXPECT_EQ(describe(t.value), "{name: \"SyntaxError\", message: \"clike does not export token\"}");
    }
    // A JsFault from the loader reaches the caller unchanged; it does not become a script
    // exception.
    EXPECT_THROW(runScript(QStringLiteral("import {a} from 'absent';")), JsFault);
}

TEST(ScriptStatements, RefusalsNameWhatIsNotRead) {
    const std::pair<const char *, const char *> cases[] = {
        {"import x from 'm';", "ImportDefaultSpecifier"},
        {"import * as x from 'm';", "ImportNamespaceSpecifier"},
        {"export default 1;", "ExportDefaultDeclaration"},
        {"export * from 'm';", "ExportAllDeclaration"},
        {"var {a} = {};", "a ObjectPattern where a name is declared"},
        {"function f(...r) {}", "a RestElement where a name is declared"},
        {"for (var x of []) {}", "ForOfStatement"},
        {"function *g() {}", "a generator or an async function"},
        {"async function g() {}", "a generator or an async function"},
        {"class A extends B {}", "a class that extends another"},
        {"class A { static m() {} }", "a class with MethodDefinition"},
        {"class A { get x() {} }", "a class with a get"},
        {"for (1 in {}) {}", "assigning to a Literal"},
        {"var f = () => 1;", "ArrowFunctionExpression"},
        {"var a = [...b];", "a spread in an array"},
        {"f(...b);", "a spread among arguments"},
        {"var o = {get x() {}};", "a getter or a setter"},
        {"1 = 2;", "assigning to a Literal"},
        {"x &&= 1;", "the operator &&="},
        {"x ?\?= 1;", "the operator ?\?="},
        {"var y = 2 ** 3;", "the operator **"},
        {"x **= 3;", "the operator **"},
        {"1++;", "++ of a Literal"},
        {"delete x;", "delete of a Identifier"},
    };
    for (const auto &[source, what] : cases)
        EXPECT_EQ(refusalOf(source), QStringLiteral("JavaScript this does not read: ") + QString::fromUtf8(what)) << source;
    // Refused before anything of the module runs.
    EXPECT_EQ(refusalOf("throw 1; var f = () => 1;"), "JavaScript this does not read: ArrowFunctionExpression");
}

TEST(ScriptStatements, ScopesAndHoisting) {
    // var and function declarations inside blocks belong to the whole function, so both names are
    // still visible after their blocks close.
    EXPECT_EQ(statementsRun("{ var x = 1; } if (true) { function g() { return 2; } } return [x, g()];"), "[1, 2]");
    // A let name ends with its block. Reading it afterwards throws an error that the script itself
    // can catch.
    EXPECT_EQ(statementsRun("{ let y = 1; } try { return y; } catch (e) { return e.message; }"), "\"y is not defined\"");
    // A function declared in a block does not see that block's let names.
    EXPECT_EQ(statementsRun("{ let z = 1; function h() { return typeof z; } } return h();"), "\"undefined\"");
    // The inner a is a separate variable: a2 picks up its 5 while the outer a stays 1.
    EXPECT_EQ(statementsRun("let a = 1; let a2 = a; { let a = 5; a2 = a; } return [a, a2];"), "[1, 5]");
    // A let without an initial value is reset to undefined on each pass, so the value stored at
    // the end of one pass is not seen by the next.
    EXPECT_EQ(statementsRun("var r = []; for (var i = 0; i < 3; i++) { let x; r.push(x); x = i; } return r;"),
              "[undefined, undefined, undefined]");
    // With var, the declaration does not reset x. The passes push undefined, then the 0 and the 1
    // left by the pass before.
    EXPECT_EQ(statementsRun("var r = []; for (var i = 0; i < 3; i++) { var x; r.push(x); x = i; } return r;"),
              "[undefined, 0, 1]");
    // Functions made in different iterations share the loop variable's slot.
    EXPECT_EQ(statementsRun("var fs = []; for (let i = 0; i < 3; i++) fs.push(function () { return i; });"
                            "return [fs[0](), fs[2]()];"),
              "[3, 3]");
    // Assigning an undeclared name is an error even for a global.
    EXPECT_EQ(statementsRun("try { Math = 1; } catch (e) { return [e.name, e.message, typeof Math]; }"),
              "[\"ReferenceError\", \"Math is not defined\", \"object\"]");
}

TEST(ScriptStatements, ArgumentsDefaultsAndSelfNames) {
    // arguments holds what was passed, not what was declared: three entries for two parameters in
    // the first call, one entry in the second.
    EXPECT_EQ(statementsRun("function f(a, b) { return [a, b, arguments]; } return [f(1, 2, 3), f(1)];"),
              "[[1, 2, [1, 2, 3]], [1, undefined, [1]]]");
    // A parameter called arguments takes precedence over the built-in list, so the result is 5 and
    // not [5].
    EXPECT_EQ(statementsRun("function f(arguments) { return arguments; } return f(5);"), "5");
    // A default applies to a missing or undefined argument, while null and 0 are kept. The default
    // can already call g, because functions of the body are hoisted before defaults are evaluated.
    EXPECT_EQ(statementsRun("function f(a = g()) { function g() { return 'd'; } return a; }"
                            "return [f(), f(undefined), f(null), f(0)];"),
              "[\"d\", \"d\", null, 0]");
    // The name of a function expression is visible inside it, which makes recursion work: 5 * 4 *
    // 3 * 2 * 1 = 120.
    EXPECT_EQ(statementsRun("var fact = function me(n) { return n < 2 ? 1 : n * me(n - 1); }; return fact(5);"),
              "120");
    // A parameter with the same name hides the function's own name.
    EXPECT_EQ(statementsRun("var f = function me(me) { return me; }; return f(3);"), "3");
    // The top level of a module is not a function call, so arguments does not exist there, and
    // typeof of an unknown name gives a text instead of throwing.
    EXPECT_EQ(describe(runScript(QStringLiteral("export var a = typeof arguments;"))[0].second), "\"undefined\"");
}

TEST(ScriptStatements, LoopsLabelsAndSwitch) {
    // The labelled continue leaves the inner loop at j == 1 and still runs the outer i++, so one
    // entry is pushed for each i.
    EXPECT_EQ(statementsRun("var r = []; outer: for (var i = 0; i < 3; i++) { for (var j = 0; j < 3; j++) {"
                            "if (j == 1) continue outer; r.push(i + ':' + j); } } return r;"),
              "[\"0:0\", \"1:0\", \"2:0\"]");
    EXPECT_EQ(statementsRun("var r = 0; b: { r = 1; break b; r = 2; } return r;"), "1");
    EXPECT_EQ(statementsRun("var i = 0; do { i++; } while (i < 5); return i;"), "5");
    EXPECT_EQ(statementsRun("var r = []; switch (3) { case 1: r.push(1); } return r;"), "[]");
    // Cases after default are tried before default is chosen. 9 matches none of them, so control
    // enters at default, falls through into case 2 and stops at its break.
    EXPECT_EQ(statementsRun("var r = []; switch (9) { case 1: r.push(1); default: r.push('d'); case 2: r.push(2); break;"
                            "case 3: r.push(3); } return r;"),
              "[\"d\", 2]");
    // continue inside a switch belongs to the enclosing loop: for i = 1 it skips the push as well,
    // where a break would have left only the switch.
    EXPECT_EQ(statementsRun("var r = []; for (var i = 0; i < 3; i++) { switch (i) { case 1: continue; } r.push(i); }"
                            "return r;"),
              "[0, 2]");
    EXPECT_EQ(statementsRun("function f(x) { switch (x) { case 'a': return 1; } return 0; } return [f('a'), f('b')];"),
              "[1, 0]");
    // Cases compare strictly and stop evaluating at the first match.
    EXPECT_EQ(statementsRun("var seen = []; function t(v) { seen.push(v); return v; }"
                            "switch (1) { case t('1'): break; case t(1): break; case t(2): break; } return seen;"),
              "[\"1\", 1]");
}

TEST(ScriptStatements, FinallyRunsOnEveryPath) {
    // An exception thrown by the catch block still passes through finally first, then reaches the
    // outer catch, hence the order c, f, 2.
    EXPECT_EQ(statementsRun("var r = []; try { try { throw 1; } catch (e) { r.push('c'); throw 2; }"
                            "finally { r.push('f'); } } catch (e) { r.push(e); } return r;"),
              "[\"c\", \"f\", 2]");
    EXPECT_EQ(statementsRun("var r = []; try { try { throw 1; } finally { r.push('f'); } } catch (e) { r.push(e); }"
                            "return r;"),
              "[\"f\", 1]");
    // A return in finally replaces the one already under way in try.
    EXPECT_EQ(statementsRun("function f() { try { return 'try'; } finally { return 'finally'; } } return f();"),
              "\"finally\"");
    // The same return also discards a pending exception, so the caller sees a normal result.
    EXPECT_EQ(statementsRun("function f() { try { throw 1; } finally { return 'swallowed'; } } return f();"),
              "\"swallowed\"");
    // continue runs finally before the next pass begins, so both values of i are recorded.
    EXPECT_EQ(statementsRun("var r = []; for (var i = 0; i < 2; i++) { try { continue; } finally { r.push(i); } }"
                            "return r;"),
              "[0, 1]");
    // An internal error is no script exception: neither the catch nor the
    // finally runs.
    const Exports ex = runScript(QStringLiteral(
        "export var log = []; export function f() { try { (5).toFixed(99); } catch (e) { log.push('caught'); }"
        "finally { log.push('finally'); } }"));
    // toFixed(99) is the internal error here. The log is read after the call through the exported
    // array, and it must still be empty.
    EXPECT_THROW(callExport(ex, QStringLiteral("f")), JsFault);
    EXPECT_EQ(describe(ex[0].second), "[]");
}

// A call whose inner functions did not escape leaves nothing behind; a
// returned inner function keeps its environment until it is dropped, and
// the cycle between them is then collected.
TEST(ScriptStatements, CallsFreeTheirEnvironments) {
    // In helperUser the functions refer to each other only through their call's environment. In
    // factory the returned function holds its environment, which in turn holds the function by
    // name, so the pair is a cycle.
    const Exports ex = runScript(QStringLiteral(
        "function helperUser(n) { function inner() { return n; } var alias = function () { return inner(); }; return alias(); }"
        "function factory(q) { function tokenString() { return q; } tokenString.isString = true; return tokenString; }"
        "export function token() { for (var i = 0; i < 1000; i++) helperUser(i); return 1; }"
        "export function strings() { var state = {}; for (var i = 0; i < 1000; i++) { state.tokenize = factory(i);"
        "  state.self = state; } return state.tokenize(); }"
        "export var kept = [];"
        "export function escape() { function inner() {} kept.push(inner); }"));
    // Garbage left by earlier tests must go first; if it were collected later, the difference from
    // the baseline would be wrong.
    collectCycles();
    const qint64 before = Env::live;
    callExport(ex, QStringLiteral("token"));
    // No collection is requested here: the 1000 calls to helperUser must have released their
    // environments by themselves.
    EXPECT_EQ(Env::live, before);
    // Every pass overwrites state.tokenize, so the last function made answers, with q = 999. The
    // replaced functions and the self-referring state are left to the collector.
    EXPECT_EQ(describe(callExport(ex, QStringLiteral("strings"))), "999");
    collectCycles();
    EXPECT_EQ(Env::live, before);
    callExport(ex, QStringLiteral("escape"));
    collectCycles();
    // kept still holds inner, and inner holds the environment of the escape call, so exactly one
    // more environment survives a collection.
    EXPECT_EQ(Env::live, before + 1);
    EXPECT_EQ(describe(getNamed(*findExport(ex, QStringLiteral("kept")), QStringLiteral("length"))), "1");
}

// Calls collect on their own once many nodes were made.
TEST(ScriptStatements, CyclesAreCollectedDuringLongCalls) {
    // Every factory call leaves a cycle of function and environment, and the next assignment to f
    // drops the last outside reference to it.
    const Exports ex = runScript(QStringLiteral(
        "function factory(q) { function t() { return q; } return t; }"
        "export function token() { var f; for (var i = 0; i < 200000; i++) f = factory(i); return f(); }"));
    collectCycles();
    const qint64 before = Env::live;
    EXPECT_EQ(describe(callExport(ex, QStringLiteral("token"))), "199999");
    // The test does not collect after the call, so a difference below 200000 means some cycles
    // went while the loop ran. The exact count depends on when collections happen, so only the
    // bound is checked.
    EXPECT_LT(Env::live - before, 200000);
}

// Classes are functions with a prototype: typeof gives "function", and calling Q without new gives
// undefined instead of throwing. When a method name occurs twice, the later definition wins.
TEST(ScriptStatements, Classes) {
    EXPECT_EQ(statementsRun("class P { constructor(x) { this.x = x; } get2() { return this.x * 2; } }"
                            "var p = new P(4); return [p.x, p.get2(), p instanceof P, typeof P];"),
              "[4, 8, true, \"function\"]");
    // Without a constructor, new still makes an instance of the prototype.
    EXPECT_EQ(statementsRun("class Q { m() { return 'm'; } } var q = new Q(); return [q.m(), q instanceof Q, Q()];"),
              "[\"m\", true, undefined]");
    EXPECT_EQ(statementsRun("class R { a() { return 1; } a() { return 2; } } return new R().a();"), "2");
}

} // namespace
} // namespace stelvane::notes::code::js
