// Script-hosted stream modes: highlighting a 10,000-line JavaScript file with
// the stored JavaScript mode run by the interpreter. Goal: under 1 ms per
// 100-character line (the "time/line" counter).
#include "stelvane_notes/src/editor/code/stream/js_mode.h"
#include "stelvane_notes/src/editor/code/stream/stream_language.h"

#include <benchmark/benchmark.h>

using namespace stelvane::notes::code;

namespace {

// Lines of the usual shapes, each padded with a trailing comment to about
// 100 characters.
QString javascriptFile(int lines) {
    const char *const shapes[] = {
        "function parseHeader(input, options) {",
        "  const fields = input.split(/\\r?\\n/).filter((line) => line.length > 0);",
        "  let total = 0, index = fields.length - 1;",
        "  for (let i = 0; i < fields.length; i++) { total += fields[i].charCodeAt(0) * 31; }",
        "  if (options && options.strict === true) throw new TypeError(\"bad header: \" + input);",
        "  return { name: fields[0], value: `${total}`, rest: fields.slice(1) };",
        "}",
        "/* A block comment that explains the next class in a few words */",
        "class Cache extends Map { get(key) { return super.get(String(key)) ?? null; } }",
        "export const limits = [0x1f, 1e3, 3.25, -7, 'single', \"double\", /re+gex/gi];",
        "async function load(url) { const res = await fetch(url, { method: 'GET' }); return res.json(); }",
        "  while (queue.length) { const next = queue.shift(); if (!next) break; else visit(next); }",
        "  switch (kind) { case 'a': return 1; case 'b': return 2; default: return -1; }",
        "",
    };
    QString out;
    for (int i = 0; i < lines; ++i) {
        QString line = QString::fromUtf8(shapes[size_t(i) % std::size(shapes)]);
        if (!line.isEmpty() && line.size() < 96) line += QStringLiteral(" // ") + QString(96 - line.size(), u'n');
        out += line;
        out += u'\n';
    }
    return out;
}

void HighlightJavaScript10kLines(benchmark::State &state) {
    const int lines = 10000;
    const QString text = javascriptFile(lines);
    auto language = stream::scriptStreamLanguage(QStringLiteral("JavaScript"), QStringLiteral("javascript"),
                                                 QStringLiteral("javascript"));
    language->start(QStringLiteral("x")); // the module is loaded once, outside the timing
    if (language->mode() == stream::noMode()) {
        state.SkipWithError("the JavaScript mode did not load");
        return;
    }
    for (auto _ : state) {
        CodeWorkRef work = language->start(text);
        work->work(int(text.size()), Budget::unlimited());
        benchmark::DoNotOptimize(work->parsedTo());
    }
    state.counters["lines/s"] = benchmark::Counter(double(lines) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["time/line"] = benchmark::Counter(double(lines) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(HighlightJavaScript10kLines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
