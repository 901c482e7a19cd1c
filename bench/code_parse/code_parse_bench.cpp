// LR parse throughput of the registered languages on large inputs made by
// repeating real text (this repository's own scripts and C++ sources, and a
// style sheet written here), and the time of a re-parse after a one-character
// edit. Throughput is reported as bytes/s (the inputs are ASCII, one byte a
// character).
//
// Garbage/<language>/<kind>: 1 MB of random text read, highlighted and freed
// in every LR language; goal under 5 s and a memory peak ("peak MB") under
// 200 MB. Big/<language>: 50 MB of this repository's sources repeated, read
// and freed without a crash (slow: run them with --benchmark_filter=Big).
#include "stelvane_notes/src/editor/code/lezer/lr_language.h"
#include "stelvane_notes/src/editor/code/registry.h"
#include "bench/code_parse/peak_memory.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <climits>
#include <random>

using namespace stelvane::notes::code;

namespace {

QString readSources(const QString &folder, const QStringList &patterns) {
    QString out;
    QDir dir(QStringLiteral(STELVANE_SOURCE_DIR "/") + folder);
    for (const QString &name : dir.entryList(patterns, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            out += QString::fromUtf8(file.readAll()) + u'\n';
    }
    return out;
}

QString repeatedTo(const QString &unit, qsizetype size) {
    QString out;
    if (unit.isEmpty())
        return out;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out += unit;
    return out;
}

const QString &javascriptInput() {
    static const QString text = repeatedTo(readSources(QStringLiteral("tools"), {QStringLiteral("*.mjs")}) +
                                               readSources(QStringLiteral("stelvane_notes/src/editor/code/stream/modes"), {QStringLiteral("*.js")}),
                                           1 << 20);
    return text;
}

const QString &cppInput() {
    static const QString text =
        repeatedTo(readSources(QStringLiteral("stelvane_notes/src/editor/code/lezer"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}),
                   1 << 20);
    return text;
}

const QString &cssInput() {
    static const QString unit = QStringLiteral(
        "/* Panels and their parts */\n"
        ":root { --accent: #3b82f6; --gap: 0.75rem; }\n"
        "body, html { margin: 0; padding: 0; font: 14px/1.4 \"Inter\", sans-serif; }\n"
        ".panel > .title:hover, .panel[data-open=\"true\"] { color: var(--accent); border: 1px solid rgba(0, 0, 0, .1); }\n"
        "#main .list li:nth-child(2n + 1)::before { content: \"\\2022\"; margin-right: calc(var(--gap) * 2); }\n"
        "@media (max-width: 600px) and (prefers-color-scheme: dark) {\n"
        "  .panel { display: grid; grid-template-columns: repeat(2, minmax(0, 1fr)); }\n"
        "}\n"
        "@keyframes fade { from { opacity: 0 } to { opacity: 1 !important } }\n"
        "a:not(.plain) { transition: color 120ms ease-in-out, background-color 0.2s; }\n");
    static const QString text = repeatedTo(unit, 200 * 1024);
    return text;
}

void parseWhole(benchmark::State &state, const char *language, const QString &text) {
    const CodeLanguageRef lang = languageNamed(QString::fromUtf8(language));
    if (!lang || text.size() < 1000) {
        state.SkipWithError("language or input missing");
        return;
    }
    lang->start(QStringLiteral("x"))->work(INT_MAX, Budget()); // tables decoded outside the timing
    for (auto _ : state) {
        CodeWorkRef work = lang->start(text);
        work->work(INT_MAX, Budget());
        if (!work->done())
            state.SkipWithError("parse did not finish");
        benchmark::DoNotOptimize(work->parsedTo());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
    state.counters["input KB"] = double(text.size()) / 1024;
}

void ParseJavaScript1MB(benchmark::State &state) { parseWhole(state, "JavaScript", javascriptInput()); }
void ParseCpp1MB(benchmark::State &state) { parseWhole(state, "C++", cppInput()); }
void ParseCss200KB(benchmark::State &state) { parseWhole(state, "CSS", cssInput()); }

// A one-character edit in the middle of a parsed file, read again to the end.
void reparseAfterEdit(benchmark::State &state, const char *language, const QString &text) {
    const CodeLanguageRef lang = languageNamed(QString::fromUtf8(language));
    CodeWorkRef base = lang->start(text);
    base->work(INT_MAX, Budget());
    // A space after a line break: the same tokens, one position on.
    const int at = int(text.indexOf(u'\n', text.size() / 2)) + 1;
    const QString edited = text.left(at) + u' ' + text.mid(at);
    for (auto _ : state) {
        CodeWorkRef work = lang->resume(base, edited);
        work->work(INT_MAX, Budget());
        if (!work->done())
            state.SkipWithError("re-parse did not finish");
        benchmark::DoNotOptimize(work->parsedTo());
    }
}

void ReparseJavaScript1MBAfterOneCharacter(benchmark::State &state) {
    reparseAfterEdit(state, "JavaScript", javascriptInput());
}
void ReparseCpp1MBAfterOneCharacter(benchmark::State &state) { reparseAfterEdit(state, "C++", cppInput()); }

// Any ASCII but NUL, or words, digits, brackets and operators.
QString garbageText(bool words, qsizetype size) {
    std::mt19937 random(words ? 9 : 7);
    QString out;
    out.reserve(size + 8);
    const char *pieces[] = {"x", "foo", "1", " ", "\n", "#"};
    const QString punctuation = QStringLiteral("{}()[];,.<>=+-*&|!?:");
    while (out.size() < size) {
        if (!words) {
            out += QChar(char16_t(1 + random() % 127));
            continue;
        }
        const size_t pick = random() % (std::size(pieces) + size_t(punctuation.size()));
        out += pick < std::size(pieces) ? QString::fromLatin1(pieces[pick]) : QString(punctuation[qsizetype(pick - std::size(pieces))]);
    }
    out.truncate(size);
    return out;
}

void readAndFree(benchmark::State &state, const QString &language, const QString &text) {
    const CodeLanguageRef lang = languageNamed(language);
    lang->start(QStringLiteral("x"))->work(INT_MAX, Budget());
    PeakMemory memory;
    double peak = 0;
    for (auto _ : state) {
        memory.reset();
        {
            CodeWorkRef work = lang->start(text);
            work->work(INT_MAX, Budget());
            if (!work->done())
                state.SkipWithError("the parse did not finish");
            work->spans(0, int(text.size()), [](int, int, const QString &) {});
        }
        peak = std::max(peak, memory.peakMb());
    }
    state.counters["peak MB"] = peak;
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

void registerHostileInputs() {
    for (const QString &name : registeredLanguages()) {
        if (!dynamic_cast<lr::LrWork *>(languageNamed(name)->start(QString()).get()))
            continue;
        for (const bool words : {false, true})
            benchmark::RegisterBenchmark(
                QStringLiteral("Garbage/%1/%2").arg(name, words ? u"words" : u"ascii").toStdString().c_str(),
                [name, words](benchmark::State &state) {
                    static const QString ascii = garbageText(false, 1 << 20), soup = garbageText(true, 1 << 20);
                    readAndFree(state, name, words ? soup : ascii);
                })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        benchmark::RegisterBenchmark(QStringLiteral("Big/%1").arg(name).toStdString().c_str(),
                                     [name](benchmark::State &state) {
                                         static const QString big = repeatedTo(cppInput(), 50 << 20);
                                         readAndFree(state, name, big);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
}

// Half a megabyte of directives with a bare macro line every third line and
// no real content: each macro line splits the parse (macro or name) while
// the skipped run since the content keeps growing. Goal: linear, like the
// rest (it took 47 s and, before, 700 MB).
void ParseCDirectiveRunWithMacroLines(benchmark::State &state) {
    QString text;
    for (int i = 0; i < 32000; ++i)
        text += i % 3 ? QStringLiteral("#define A%1 B%1\n").arg(i) : QStringLiteral("XX%1\n").arg(i);
    text += QStringLiteral("struct s { int a; };\n");
    readAndFree(state, QStringLiteral("C"), text);
}

BENCHMARK(ParseCDirectiveRunWithMacroLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ParseJavaScript1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseCpp1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseCss200KB)->Unit(benchmark::kMillisecond);
BENCHMARK(ReparseJavaScript1MBAfterOneCharacter)->Unit(benchmark::kMillisecond);
BENCHMARK(ReparseCpp1MBAfterOneCharacter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    registerHostileInputs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
