/*
 * Runs small script modules through the adapter that turns an exported `mode` object into a stream
 * mode, and checks what scripts see and what their faults cost. hostMode() evaluates a source and
 * wraps its export; tokenMode() does so for a bare token function. Most checks read results back
 * through the style a token returns, either by calling the mode directly or by styling whole
 * lines. The fault tests also read state shared between modes: the reasons recorded by name in
 * unloadedModes(), and the running total in failedModeCalls().
 */
#include "stelvane_notes/src/editor/code/stream/js_mode.h"
#include "stelvane_notes/src/editor/code/stream/js/js.h"
#include "stelvane_notes/tests/code_script/script_source.h"
#include "stelvane_notes/tests/code_stream/stream_test_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::stream {
namespace {

using testing::styledLines;

// The mode exported as `mode` by a module written as source.
std::shared_ptr<StreamModeBase> hostMode(const QString &name, const QString &source) {
    // Null means the source exports no `mode`; a `mode` of the wrong shape comes back as noMode()
    // instead, with a reason recorded under the name.
    const js::Exports ex = script_testing::runScript(source);
    const js::Value *mode = js::findExport(ex, QStringLiteral("mode"));
    return mode ? jsModeOf(name, *mode) : nullptr;
}

// A mode whose token function is `body`.
std::shared_ptr<StreamModeBase> tokenMode(const QString &body) {
    return hostMode(QStringLiteral("Probe"),
                    QStringLiteral("export var mode = { token: function (stream, state) { %1 } };").arg(body));
}

// The any must hold a js::Value, since any_cast on an address answers null for another type. The
// reference points into the any, so it is valid no longer than that.
const js::Value &hostState(const std::any &state) { return *std::any_cast<js::Value>(&state); }

TEST(ScriptHostStream, MethodsReadAndMoveTheLine) {
    struct Case {
        const char *line;
        // Where the line is entered; it becomes both the position and the token start.
        int pos;
        const char *body;
        // The string the body returns. The host passes it on as the token's style, which is how a
        // script value gets back to the test.
        const char *style;
        int posAfter;
    };
    // Results are made into strings so that null and undefined can be told apart. In the regular
    // expression row, "12" + "2" + 0 + "12a" gives "122012a". In the long row, eatSpace moves to 2
    // and eatWhile to 4, skipTo finds d at 6 and backUp returns to 5, where c is next. join()
    // writes undefined as nothing, hence the two trailing commas in "true,x,true,,".
    const Case cases[] = {
        {"ABCd", 0, "return '' + stream.match('abc', true, true);", "true", 3},
        {"ABCd", 0, "return '' + stream.match('abc');", "null", 0},
        {"ABCd", 0, "return '' + stream.match('AB', false);", "true", 0},
        {"x1", 0, "return '' + stream.match(/\\d/);", "null", 0},
        {"12a", 0, "var m = stream.match(/(\\d)(\\d)/); return m[0] + m[2] + m.index + m.input;", "122012a", 2},
        {"12a", 0, "return '' + stream.match(/\\d+/, false)[0];", "12", 0},
        {"ab", 2, "return '[' + stream.eat('') + ']';", "[]", 2},
        {"ab", 0, "return '[' + stream.eat('') + ']';", "[undefined]", 0},
        {"a1", 0, "return [stream.eat(/\\w/), stream.eat(function (c) { return c == '1'; }), stream.eat('z')].join();",
         "a,1,", 2},
        {"a1", 0, "try { stream.eat(5); } catch (e) { return e; }", "match is not a function", 0},
        {"abc", 0, "stream.pos = 2.7; return '' + stream.pos;", "2", 2},
        {"  ab\tcd", 0,
         "stream.eatSpace(); stream.start = stream.pos; stream.eatWhile(/[a-z]/); var c = stream.current();"
         "stream.skipTo('d'); stream.backUp(1);"
         "return [c, stream.column(), stream.indentation(), stream.pos, stream.peek()].join();",
         "ab,2,2,5,c", 5},
        {"x", 0, "return [stream.sol(), stream.next(), stream.eol(), stream.next(), stream.peek()].join();",
         "true,x,true,,", 1},
        {"q", 0, "return [stream.string, stream.indentUnit, stream.tabSize, stream.start].join();", "q,2,4,0", 0},
        {"q", 0, "return '' + stream.skipTo('z');", "undefined", 0},
        // Methods win over properties of the same name.
        {"q", 0, "stream.peek = 1; return typeof stream.peek;", "function", 0},
    };
    for (const Case &c : cases) {
        auto mode = tokenMode(QString::fromUtf8(c.body));
        // A mode that fails to load is noMode(), and the reason is looked up under the name
        // tokenMode() gives its modes.
        ASSERT_NE(mode, noMode()) << c.body << ": " << unloadedModes().value(QStringLiteral("Probe")).toStdString();
        std::any state = mode->startStateAny(2);
        StringStream stream(QString::fromUtf8(c.line));
        stream.pos = stream.start = c.pos;
        EXPECT_EQ(mode->tokenAny(stream, state), QString::fromUtf8(c.style)) << c.body;
        EXPECT_EQ(stream.pos, c.posAfter) << c.body;
    }
}

TEST(ScriptHostStream, PropertiesOnTheStreamLastOneLine) {
    auto mode = tokenMode(QStringLiteral(
        "stream.next(); if (stream.seen === undefined) { stream.seen = 1; return 'first'; } return 'again';"));
    // The second token of "ab" still sees the property set by the first, but "c" on the next line
    // reads "first" again.
    EXPECT_EQ(styledLines(*mode, QStringLiteral("ab\nc\n\nde")),
              QStringList({"[a]first [b]again", "[c]first", "", "[d]first [e]again"}));
}

TEST(ScriptHostStates, StartAndDefaultCopy) {
    // No start state: the state is true, and the default copy answers it as it is.
    auto plain = tokenMode(QStringLiteral("stream.skipToEnd();"));
    const std::any start = plain->startStateAny(2);
    EXPECT_TRUE(hostState(start).isBool() && hostState(start).boolean());
    EXPECT_TRUE(hostState(plain->copyStateAny(start)).boolean());

    // One level deep: arrays are new, nested objects shared.
    auto listed = hostMode(QStringLiteral("Listed"), QStringLiteral(
        "export var mode = { startState: function (unit) { return {list: [unit], inner: {n: 1}, k: 'v'}; },"
        "  token: function (stream) { stream.skipToEnd(); } };"));
    const std::any s = listed->startStateAny(2);
    const std::any copy = listed->copyStateAny(s);
    const js::Value &a = hostState(s), &b = hostState(copy);
    // Identity is compared, not content: a changed `list` in one state must not show in the other.
    EXPECT_NE(a.object(), b.object());
    EXPECT_NE(js::getNamed(a, QStringLiteral("list")).object(), js::getNamed(b, QStringLiteral("list")).object());
    // The 2 is the unit given to startStateAny, which arrives as the argument of startState.
    EXPECT_EQ(script_testing::describe(js::getNamed(b, QStringLiteral("list"))), "[2]");
    EXPECT_EQ(js::getNamed(a, QStringLiteral("inner")).object(), js::getNamed(b, QStringLiteral("inner")).object());
    EXPECT_EQ(js::toStr(js::getNamed(b, QStringLiteral("k"))), "v");

    // A null start state copies as a new empty object, on which the mode can keep its counts.
    auto nullStart = hostMode(QStringLiteral("NullStart"), QStringLiteral(
        "export var mode = { startState: function () { return null; },"
        "  token: function (stream, state) {"
        "    stream.skipToEnd(); state.n = (state.n || 0) + 1; return 'n' + state.n; } };"));
    // Reading state.n would throw on null, so "n1" shows that the token got an object, and "n2"
    // that the count is carried to the next line.
    EXPECT_EQ(styledLines(*nullStart, QStringLiteral("a\nb")), QStringList({"[a]n1", "[b]n2"}));
    const std::any nullCopy = nullStart->copyStateAny(nullStart->startStateAny(2));
    ASSERT_TRUE(hostState(nullCopy).isObject());
    EXPECT_TRUE(hostState(nullCopy).object()->ownKeys().isEmpty());

    // A copy function that fails falls back to the default copy.
    auto failing = hostMode(QStringLiteral("FailingCopy"), QStringLiteral(
        "export var mode = { startState: function () { return {list: [1]}; },"
        "  copyState: function () { throw new Error('no'); },"
        "  token: function (stream) { stream.skipToEnd(); } };"));
    const std::any f = failing->startStateAny(2);
    const std::any fc = failing->copyStateAny(f);
    // Two distinct arrays show that the default copy ran, and that the original state was not
    // handed back.
    EXPECT_NE(js::getNamed(hostState(fc), QStringLiteral("list")).object(),
              js::getNamed(hostState(f), QStringLiteral("list")).object());
}

TEST(ScriptHostStates, OnlyTheMarkedLanguagesRestartAfterAChange) {
    const QString source = QStringLiteral("export var mode = { token: function (stream) { stream.skipToEnd(); } };");
    // The source is the same throughout, so the name alone decides. "Elmish" below shows that the
    // whole name is compared, not its beginning.
    for (const char *name : {"Elm", "MscGen", "Xù", "MsGenny"})
        EXPECT_FALSE(hostMode(QString::fromUtf8(name), source)->resumable()) << name;
    EXPECT_TRUE(hostMode(QStringLiteral("Elmish"), source)->resumable());
}

TEST(ScriptHostFaults, WrongShapesAreRecordedAndHighlightNothing) {
    struct Case {
        const char *name, *source, *why;
    };
    const Case cases[] = {
        {"No token", "export var mode = { name: 'x' };", "has no token function"},
        {"Not an object", "export var mode = 'text';", "is not an object"},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        // Building the mode is what records the reason, so it has to come before the lookup in
        // unloadedModes().
        EXPECT_EQ(hostMode(name, QString::fromUtf8(c.source)), noMode()) << c.name;
        EXPECT_TRUE(unloadedModes().value(name).contains(QString::fromUtf8(c.why))) << c.name;
    }
}

// A failing call costs the rest of its line: the first character of every
// line is a keyword, the second token misbehaves, and the next line starts afresh.
TEST(ScriptHostFaults, HostileTokensCostOnlyTheRestOfTheLine) {
    struct Hostile {
        const char *body;
        int failures; // lines on which the call fails
    };
    // A count of 3 means the second token fails on each of the three lines. In the row that
    // doubles `s`, the length goes from 16384 to 32768 before the loop stops, and the added "!"
    // defeats the `$`. In the last row, a caught error would show up as a "caught" token to the
    // end of the line.
    const Hostile hostile[] = {
        {"while (true) {}", 3},
        {"function down(n) { return down(n + 1) + 1; } down(0);", 3},
        {"var a = []; a[1e9] = 1;", 3},
        {"var a = [1]; a.length = 1e9;", 3},
        {"Array(1e9);", 3},
        {"var s = 'a'; while (s.length < 20000) s += s; /^(a+)+$/.test(s + '!');", 3},
        // Only the long line of a's makes this pattern backtrack without end.
        {"stream.match(/^(a|aa)+$/);", 1},
        {"throw new Error('bad');", 3},
        {"null.x;", 3},
        // An internal error passes every script try: a finally that throws
        // cannot turn it into an exception that an outer try catches.
        {"try { try { (5).toFixed(99); } finally { throw 1; } } catch (e) { stream.skipToEnd(); return 'caught'; }", 3},
    };
    // The closing "!" keeps a pattern of a's ending in `$` from matching the middle line. The
    // first and last lines are short and fail that pattern at once.
    const QString text = QStringLiteral("ab cd\n") + QString(5000, u'a') + u'!' + QStringLiteral("\nxy");
    for (const Hostile &h : hostile) {
        const char *body = h.body;
        // At the line start the token takes one character and counts it, so the body first runs on
        // the second call, when sol() is false.
        auto mode = hostMode(QStringLiteral("Counted"), QStringLiteral(
            "export var mode = { startState: function () { return {n: 0}; },"
            "  token: function (stream, state) { if (stream.sol()) { stream.next(); state.n++; return 'keyword'; } %1 } };")
                                           .arg(QLatin1String(body)));
        ASSERT_NE(mode, noMode()) << body;
        std::any state = mode->startStateAny(2);
        // The total also holds failures from other modes, so just the difference belongs to this
        // one.
        const int failuresBefore = failedModeCalls();
        QStringList lines;
        for (const QString &line : text.split(u'\n')) {
            // The state that went through a failed call is copied before the next line, so it must
            // still be usable.
            state = mode->copyStateAny(state);
            QStringList tokens;
            readStreamLine(*mode, line, state, [&](int from, int to, const QString &style) {
                tokens << QStringLiteral("%1-%2 %3").arg(from).arg(to).arg(style);
            });
            lines << tokens.join(u' ');
        }
        EXPECT_EQ(lines, QStringList({"0-1 keyword", "0-1 keyword", "0-1 keyword"})) << body;
        // The state stays as the script left it: the first tokens counted.
        EXPECT_EQ(js::toStr(js::getNamed(hostState(state), QStringLiteral("n"))), "3") << body;
        // Errors thrown from deep inside nested calls must still bring the depth back to 0, or
        // later calls would start with less room.
        EXPECT_EQ(js::CallDepth::depth, 0) << body;
        EXPECT_EQ(failedModeCalls() - failuresBefore, h.failures) << body;
    }
}

TEST(ScriptHostFaults, AStartStateThatFailsLeavesTheLanguageUnhighlighted) {
    for (const char *body : {"throw new Error('no start');", "while (true) {}"}) {
        // The body is part of the name, so the two modes have separate entries in unloadedModes().
        const QString name = QStringLiteral("Unstartable %1").arg(QLatin1String(body));
        auto mode = hostMode(name, QStringLiteral(
            "export var mode = { startState: function () { %1 },"
            "  token: function (stream) { stream.skipToEnd(); return 'keyword'; } };").arg(QLatin1String(body)));
        auto language = std::make_shared<StreamLanguage>(name, [mode] { return mode; });
        CodeWorkRef work = language->start(QStringLiteral("one\ntwo"));
        // "one\ntwo" has 7 characters, so this covers the whole text.
        work->work(7, Budget::unlimited());
        int spans = 0;
        work->spans(0, 7, [&](int, int, const QString &) { ++spans; });
        // The token function would style both lines as keywords; no spans means it was not used
        // once the start state had failed.
        EXPECT_EQ(spans, 0) << body;
        EXPECT_FALSE(unloadedModes().value(name).isEmpty()) << body;
        EXPECT_EQ(language->mode(), noMode()) << body;
    }
}

} // namespace
} // namespace stelvane::notes::code::stream
