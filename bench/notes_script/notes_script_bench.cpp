// The mode interpreter's cost per highlighted line: a JavaScript-like
// line mode (keywords, names, numbers, strings, comments, operators) run
// through the interpreter over a 10,000-line file of about 100 characters a
// line, token by token as the stream host calls it. Goal: well under 1 ms
// per 100-character line.
#include "stelvane_notes/src/editor/code/stream/js/builtins.h"
#include "stelvane_notes/tests/code_script/script_source.h"

#include <benchmark/benchmark.h>

using namespace stelvane::notes::code;
using namespace stelvane::notes::code::js;

namespace {

// The least of a stream object: position, token start and pattern matching.
class BenchStream : public JsObject {
public:
    explicit BenchStream(QString line) : JsObject(Class::Host), string(std::move(line)) {}
    QString string;
    qint64 pos = 0, start = 0;

    // The cast is unchecked, so self must hold a BenchStream. That is the case when the mode calls
    // these methods on the stream it was passed.
    static BenchStream *of(const Value &v) { return static_cast<BenchStream *>(v.object()); }
    static const NativeTable &methods() {
        // Built on the first call and shared by every stream, so making a stream for each line
        // doesn't rebuild the table.
        static const NativeTable t = _natives({
            {QStringLiteral("next"), [](const Value &self, const Args &) {
                 BenchStream *s = of(self);
                 // At the end of the line this gives an empty Value, which the mode's "!= null"
                 // test in tokenString relies on to leave its loop.
                 return s->pos < s->string.size() ? Value(QString(s->string[s->pos++])) : Value();
             }},
            {QStringLiteral("peek"), [](const Value &self, const Args &) {
                 BenchStream *s = of(self);
                 return s->pos < s->string.size() ? Value(QString(s->string[s->pos])) : Value();
             }},
            {QStringLiteral("eol"), [](const Value &self, const Args &) {
                 BenchStream *s = of(self);
                 return Value(s->pos >= s->string.size());
             }},
            {QStringLiteral("skipToEnd"), [](const Value &self, const Args &) {
                 BenchStream *s = of(self);
                 s->pos = s->string.size();
                 return Value();
             }},
            {QStringLiteral("match"), [](const Value &self, const Args &args) {
                 BenchStream *s = of(self);
                 JsRegExp *re = _arg(args, 0).asRegExp();
                 if (!re) return Value(false);
                 // The mode treats a hit as text that begins at pos. A hit found further along
                 // would swallow the characters in between, because pos jumps to the match's end.
                 auto m = matchFrom(*re, s->string, qsizetype(s->pos), true);
                 if (!m) return Value(false);
                 s->pos = m->end();
                 return Value(true);
             }},
        });
        return t;
    }
    // Methods are looked up first, then the three fields, then the base object. The fields are
    // read at each call, so the script sees pos as the last match left it.
    Value get(const QString &key) override {
        if (Native *n = tableEntry(methods(), key)) return Value(Ref<Native>(n));
        if (key == u"pos") return Value(pos);
        if (key == u"start") return Value(start);
        if (key == u"string") return Value(string);
        return JsObject::get(key);
    }
};

// Each call to token takes one piece and must move the stream on, or the host loop below would
// never end; the closing stream.next() sees to that for characters no pattern takes. For "var
// total" the calls give "keyword", null for the space, then "variable". An opening quote stores a
// tokenString function in the state, which stays there until the closing quote, even across lines.
// In '\\' the second backslash clears escaped, so the quote after it closes the string.
const char *kMode = R"JS(
var keywords = {"var": true, "function": true, "return": true, "if": true, "else": true, "for": true,
                "while": true, "new": true, "this": true, "typeof": true};
var ident = /[A-Za-z_$][\w$]*/, number = /0x[\da-f]+|\d+(?:\.\d*)?(?:e[+-]?\d+)?/i, space = /\s+/;
var operators = /[+\-*\/%=<>!&|^~?:]+/;
function tokenString(quote) {
  return function (stream, state) {
    var escaped = false, ch;
    while ((ch = stream.next()) != null) {
      if (ch == quote && !escaped) { state.tokenize = null; break; }
      escaped = !escaped && ch == "\\";
    }
    return "string";
  };
}
export var mode = {
  startState: function () { return {tokenize: null, depth: 0}; },
  token: function (stream, state) {
    if (state.tokenize) return state.tokenize(stream, state);
    if (stream.match(space)) return null;
    var ch = stream.peek();
    if (ch == '"' || ch == "'") { stream.next(); state.tokenize = tokenString(ch); return state.tokenize(stream, state); }
    if (ch == "/" && stream.match(/\/\/.*/)) return "comment";
    if (stream.match(number)) return "number";
    if (stream.match(ident)) return keywords.hasOwnProperty(lastWord(stream)) ? "keyword" : "variable";
    if (stream.match(operators)) return "operator";
    if ("{[(".indexOf(ch) >= 0) state.depth++;
    else if ("}])".indexOf(ch) >= 0) state.depth--;
    stream.next();
    return null;
  }
};
function lastWord(stream) { return stream.string.slice(stream.start, stream.pos); }
)JS";

// The four shapes repeat in turn, and strings opened on a line close on it, so none spills into
// the next. The second shape leaves one brace open, so the mode's depth goes up by one every four
// lines.
QStringList sampleFile(int lines) {
    const QStringList shapes = {
        QStringLiteral("  var total = items.length * 2 + offset; // count the rows that are shown in the table below"),
        QStringLiteral("  function render(node, depth) { return node.children.map(function (c) { return draw(c, depth + 1); });"),
        QStringLiteral("  if (typeof value === \"string\" && value.indexOf('\\\\') >= 0) { value = value.replace(\"a\", 'b'); }"),
        QStringLiteral("  for (var i = 0x1f; i < 1.5e3; i++) { sum += weights[i] / (i + 1) - bias * scale; }  "),
    };
    QStringList out;
    for (int i = 0; i < lines; ++i) out << shapes[i % shapes.size()];
    return out;
}

void HighlightTenThousandLines(benchmark::State &state) {
    // Set before each entry into the interpreter: once here for the module's top level, then again
    // before startState and before every token call.
    fuel = kModuleFuel;
    const Exports ex = runModule(script_testing::parseScript(QString::fromUtf8(kMode)));
    // The script exports only mode, so the first entry is the one wanted. A second export placed
    // ahead of it would break this.
    JsObject *mode = ex[0].second.object();
    JsCallable *token = mode->get(QStringLiteral("token")).asCallable();
    const Value member(mode);
    const QStringList lines = sampleFile(10000);
    qint64 tokens = 0;
    for (auto _ : state) {
        fuel = kCallFuel;
        // One state serves the whole file, so an open string or the depth carries over from line
        // to line. The script's startState ignores the argument.
        const Value st = mode->get(QStringLiteral("startState")).asCallable()->call(member, {Value(qint64(2))});
        for (const QString &line : lines) {
            auto stream = make<BenchStream>(line);
            const Value sv(stream);
            while (stream->pos < line.size()) {
                // The token's start has to be set before the call, since lastWord slices the
                // string from start to pos to look the word up among the keywords.
                stream->start = stream->pos;
                fuel = kCallFuel;
                benchmark::DoNotOptimize(token->call(member, {sv, st}));
                ++tokens;
            }
        }
    }
    // Items are lines, so the reported rate turns straight into the goal's unit: 20,000 items per
    // second is 0.05 ms a line.
    state.SetItemsProcessed(int64_t(state.iterations()) * lines.size());
    // The count runs over all passes, so it is divided by passes times lines. Runs of spaces and
    // single punctuation marks count as tokens too.
    state.counters["tokens/line"] = double(tokens) / double(state.iterations() * lines.size());
}
BENCHMARK(HighlightTenThousandLines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
