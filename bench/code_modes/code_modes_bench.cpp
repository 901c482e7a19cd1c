// Script-hosted stream modes: highlighting a 10,000-line JavaScript file with
// the stored JavaScript mode run by the interpreter. Goal: under 1 ms per
// 100-character line (the "time/line" counter).
//
// Mode10MB/<language>: every registered stream mode over 10 MB of this
// repository's C++ and script sources; goal under 30 s and a memory peak
// ("peak MB") under 500 MB (slow: run them with --benchmark_filter=Mode10MB).
#include "bench/code_parse/peak_memory.h"
#include "stelvane_notes/src/editor/code/lezer/lr_language.h"
#include "stelvane_notes/src/editor/code/registry.h"
#include "stelvane_notes/src/editor/code/stream/js_mode.h"
#include "stelvane_notes/src/editor/code/stream/stream_language.h"

#include <QDir>

#include <climits>

#include <benchmark/benchmark.h>

using namespace stelvane::notes::code;

namespace {

// Lines of the usual shapes, each padded with a trailing comment to about
// 100 characters.
QString javascriptFile(int lines) {
    // Fourteen shapes taken in turn: 10,000 lines make 714 full rounds and 4 lines more, so the
    // text ends inside an open function. The empty entry keeps blank lines in the mix.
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
        // Brings a short line to exactly 100 characters: for "}" that is 1, then 4 for the comment
        // opening, then 95 letters. Empty lines stay empty and lines of 96 or more are left alone.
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
    // Asked only after start, which loads the module. Without this check a failed load would be
    // timed as if it were highlighting.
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
    // A rate divides by the measured time and kInvert turns it over: 5 runs in 10 s are 50,000
    // lines, so 5,000 lines/s and 0.0002 s a line.
    state.counters["time/line"] = benchmark::Counter(double(lines) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(HighlightJavaScript10kLines)->Unit(benchmark::kMillisecond);

const QString &tenMegabytes() {
    // Read on first use, which is inside a Mode10MB run, so a filter that leaves those out never
    // touches the source files. Later modes share the same text.
    static const QString text = [] {
        QString unit;
        for (const char *folder : {"stelvane_notes/src/editor/code/lezer", "stelvane_notes/src/editor/code/stream",
                                   "stelvane_notes/src/editor/code/stream/modes"}) {
            QDir dir(QStringLiteral(STELVANE_SOURCE_DIR "/") + QString::fromUtf8(folder));
            // The listing does not go into subfolders, which is why stream/modes is named apart
            // from stream. Sorting by name keeps the order steady, and a file that cannot be
            // opened is passed over.
            for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
                QFile file(dir.filePath(name));
                if (file.open(QIODevice::ReadOnly)) unit += QString::fromUtf8(file.readAll()) + u'\n';
            }
        }
        QString out;
        while (!unit.isEmpty() && out.size() < 10'000'000) out += unit;
        // A unit of 3,000,000 characters is added four times and cut back from 12,000,000. An
        // empty unit skips the loop, which could otherwise never end, and leaves the text empty.
        out.truncate(10'000'000);
        return out;
    }();
    return text;
}

void registerModes() {
    for (const QString &name : registeredLanguages()) {
        const CodeLanguageRef language = languageNamed(name);
        // An LR language is known by the type of work it starts, so an empty text is started just
        // to look at it; Markdown is left out by name. What remains is taken for a stream mode.
        if (name == u"Markdown" || dynamic_cast<lr::LrWork *>(language->start(QString()).get())) continue;
        // The runs start after registerModes has returned, so the language is captured by value.
        benchmark::RegisterBenchmark(QStringLiteral("Mode10MB/%1").arg(name).toStdString().c_str(),
                                     [language](benchmark::State &state) {
                                         const QString &text = tenMegabytes();
                                         // A first pass over one character gets one-time loading
                                         // done before the timing and the memory reset.
                                         language->start(QStringLiteral("x"))->work(INT_MAX, Budget());
                                         PeakMemory memory;
                                         double peak = 0;
                                         for (auto _ : state) {
                                             memory.reset();
                                             {
                                                 // The inner block lets go of the work before the
                                                 // iteration ends, so that release is timed as well.
                                                 CodeWorkRef work = language->start(text);
                                                 work->work(INT_MAX, Budget());
                                                 // The callback drops its spans: walking the whole
                                                 // text for them is timed, storing them is not.
                                                 work->spans(0, int(text.size()), [](int, int, const QString &) {});
                                             }
                                             peak = std::max(peak, memory.peakMb());
                                         }
                                         state.counters["peak MB"] = peak;
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
}

} // namespace

int main(int argc, char **argv) {
    // Has to come before RunSpecifiedBenchmarks, which runs only what is registered by then.
    registerModes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
